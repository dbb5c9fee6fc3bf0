#include "core/ProductModels.h"

#include "core/Utf8Helpers.h"

#include <cstring>

namespace torvix::ProductHelpers
{

juce::String displayNameFor(int productId)
{
    switch (productId)
    {
    case trellanM:
        return "Trellan-M Olvex";
    case trellanXV1:
        return "Trellan-X Olvex";
    case trellanXV2:
        return "Trellan-X Olvex 2.0";
    default:
        return "Unknown";
    }
}

juce::String namePatternFor(int productId)
{
    switch (productId)
    {
    case trellanM:
        return "*trellan?m?olvex*";
    case trellanXV1:
        return "*trellan?x*olvex?v1*";
    case trellanXV2:
        return "*trellan?x*olvex?v2*";
    default:
        return {};
    }
}

int recogniseProduct(const juce::String& portName)
{
    const auto name = portName.toLowerCase().trim();

    // Every pattern is tried and the last match wins, so an ambiguous name resolves to the older model.
    int result = noProduct;
    for (const int id : {trellanXV2, trellanXV1, trellanM})
        if (name.matchesWildcard(namePatternFor(id), true))
            result = id;

    return result;
}

bool firmwareFileMatches(const juce::File& file, int productId)
{
    // A path from the file chooser arrives as the system's raw bytes, and JUCE's string functions write
    // past their buffers on some malformed UTF-8: the bytes are checked before any of them runs.
    const auto* path = file.getFullPathName().toRawUTF8();
    if (!Utf8Helpers::isValid(path, std::strlen(path)))
        return false;

    const auto pattern = namePatternFor(productId);
    if (pattern.isEmpty())
        return true;

    return file.getFileNameWithoutExtension().toLowerCase().trim().matchesWildcard(pattern, true);
}

} // namespace torvix::ProductHelpers
