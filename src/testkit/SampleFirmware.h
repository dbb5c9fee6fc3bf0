#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace torvix
{

/** The firmware the simulator's server offers: a few versions of each product, with images made of
    pseudo-random bytes that are the same on every run, and the catalogue that lists them.

    The catalogue is the server's firmware.xml: a root element with one child per image, carrying pid,
    name, version, fw (the image's path under the server's base URL) and sha256 (the image's digest);
    the newer versions also name their release notes, a text file beside the image (notes, its path, and
    notes-sha256). Within a product the newest version comes first, so the version dialog preselects it.
*/
class SampleFirmware
{
public:
    struct Entry
    {
        int productId = 0;
        juce::String name;
        juce::String version;
        juce::String path; ///< the fw attribute, e.g. "trellan-x-olvex-v2/1.11.bin"
        juce::MemoryBlock image;
        juce::String sha256; ///< 64 lower-case hexadecimal digits
        juce::String notes;  ///< the release notes' text; empty for a version without any
        juce::String
            notesPath; ///< the notes attribute, e.g. "trellan-x-olvex-v2/trellan-x-olvex-v2-1.11.txt"
    };

    /** Builds every image at once; they are small. */
    SampleFirmware();
    ~SampleFirmware();

    const std::vector<Entry>& getEntries() const { return entries; }

    /** The entries of one product, newest first; empty for an unknown product. */
    std::vector<const Entry*> entriesFor(int productId) const;

    /** The entry whose fw attribute is this path, or nullptr. */
    const Entry* findByPath(const juce::String& path) const;

    /** The entry whose notes attribute is this path, or nullptr. */
    const Entry* findByNotesPath(const juce::String& path) const;

    /** The entry the version dialog lists with this text (name, " v", version), or nullptr. */
    const Entry* findByLabel(int productId, const juce::String& label) const;

    /** The firmware.xml document. */
    juce::String getCatalogueXml() const;

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SampleFirmware)
};

} // namespace torvix
