#pragma once

#include <juce_core/juce_core.h>

namespace torvix
{

/** The maker's side of the catalogue: firmware.xml for the images in a folder, each entry with its
    product id and version (from the file's name, by the model table's patterns), its path and sha256,
    and, when a text file of the image's name with .txt in place of .bin lies beside it, that file's path
    and sha256 as the entry's release notes. */
class CatalogueMaker
{
public:
    struct Made
    {
        juce::String document;     // firmware.xml; empty when any image was refused
        juce::StringArray refused; // one line per refused file: its name and why
        int entries = 0;
        int notes = 0; // entries with release notes
    };

    static Made make(const juce::File& folder);

    /** The version at the end of a file's name ("Trellan-X Olvex V2 1.11" gives "1.11"); empty when there
        is none. */
    static juce::String versionInName(const juce::String& nameWithoutExtension);
};

} // namespace torvix
