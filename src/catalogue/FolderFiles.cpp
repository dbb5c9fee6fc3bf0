#include "catalogue/FolderFiles.h"

#include <filesystem>

namespace torvix::FolderFiles
{

Contents read(const juce::File& file, size_t maxBytes)
{
    Contents contents;
    std::error_code error;
    const auto status =
        std::filesystem::status(std::filesystem::u8path(file.getFullPathName().toStdString()), error);
    if (!std::filesystem::exists(status))
        contents.problem = "does not exist";
    else if (!std::filesystem::is_regular_file(status))
        contents.problem = "is not a regular file";
    if (contents.problem.isNotEmpty())
        return contents;

    // One byte more than the bound tells a file that is too large without reading all of it.
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
    {
        contents.problem = "cannot be read";
        return contents;
    }
    stream.readIntoMemoryBlock(contents.bytes, static_cast<ssize_t>(maxBytes + 1));
    if (contents.bytes.getSize() > maxBytes)
    {
        contents.tooLarge = true;
        contents.bytes.reset();
    }
    return contents;
}

} // namespace torvix::FolderFiles
