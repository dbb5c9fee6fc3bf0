#pragma once

#include <juce_core/juce_core.h>

namespace torvix::FolderFiles
{

/** What became of reading one file of the maker's folder. */
struct Contents
{
    juce::String problem;    // why nothing was read: "does not exist", "is not a regular file", ...
    juce::MemoryBlock bytes; // the file's bytes, when it was read and is within the bound
    bool tooLarge = false;   // it was read and holds more than the bound: bytes stays empty
};

/** The bytes of a regular file (or of a link to one) of at most maxBytes. Nothing else is opened, as a
    pipe would wait for a writer and a device may never end, and no more than maxBytes + 1 bytes are read
    whatever the file turns out to be. */
Contents read(const juce::File& file, size_t maxBytes);

} // namespace torvix::FolderFiles
