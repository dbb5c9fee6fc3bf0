#include "core/TextHelpers.h"

#include "core/Utf8Helpers.h"

#include <algorithm>
#include <iterator>

namespace torvix::TextHelpers
{

namespace
{
struct Range
{
    juce::juce_wchar first, last;
};

// Sorted and apart. Cc, Cf (Unicode 15), Zl and Zp, with the whole tag block, both blocks of variation
// selectors and the four Hangul fillers (U+115F, U+1160, U+3164, U+FFA0) added.
constexpr Range hidden[] = {
    {0x0000, 0x001f},   {0x007f, 0x009f},   {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},
    {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x115f, 0x1160},
    {0x180e, 0x180e},   {0x200b, 0x200f},   {0x2028, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
    {0x3164, 0x3164},   {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},   {0xffa0, 0xffa0},   {0xfff9, 0xfffb},
    {0x110bd, 0x110bd}, {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a},
    {0xe0000, 0xe007f}, {0xe0100, 0xe01ef},
};

// The length of the UTF-8 sequence this byte starts, were it well-formed; 0 for a byte that starts none.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    return lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
}

// The line's bytes as text, each byte of a malformed sequence as the stand-in.
juce::String decoded(const char* bytes, size_t numBytes)
{
    juce::String text;
    for (size_t i = 0; i < numBytes;)
    {
        // A string cannot hold a zero byte: it is shown as the stand-in as well.
        const auto length = sequenceLength(static_cast<unsigned char>(bytes[i]));
        if (bytes[i] != 0 && length != 0 && length <= numBytes - i && Utf8Helpers::isValid(bytes + i, length))
        {
            text += juce::String::fromUTF8(bytes + i, static_cast<int>(length));
            i += length;
        }
        else
        {
            text += juce::String::charToString(standIn);
            ++i;
        }
    }
    return text;
}
} // namespace

bool isControlOrInvisible(juce::juce_wchar c)
{
    // The first range that ends at or after c holds it, if any does.
    const auto range =
        std::lower_bound(std::begin(hidden), std::end(hidden), c,
                         [](const Range& r, juce::juce_wchar value) { return r.last < value; });
    return range != std::end(hidden) && range->first <= c;
}

juce::String forDisplay(const juce::String& text)
{
    juce::String shown;
    shown.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        shown += juce::String::charToString(isControlOrInvisible(c) ? standIn : c);
    }
    return shown;
}

std::string linesForDisplay(const std::string& bytes)
{
    std::string shown;
    for (size_t start = 0; start < bytes.size();)
    {
        const auto end = std::min(bytes.find('\n', start), bytes.size());
        shown += forDisplay(decoded(bytes.data() + start, end - start)).toStdString();
        if (end < bytes.size())
            shown += '\n';
        start = end + 1;
    }
    return shown;
}

} // namespace torvix::TextHelpers
