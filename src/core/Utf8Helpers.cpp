#include "core/Utf8Helpers.h"

namespace torvix::Utf8Helpers
{

namespace
{
bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the sequence that starts with this byte, and the range its second byte must lie in
// (which rules out overlong forms, surrogates and values above U+10FFFF); 0 for a byte that cannot
// start one.
int sequenceLength(unsigned char lead, unsigned char& secondMin, unsigned char& secondMax)
{
    secondMin = 0x80;
    secondMax = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        secondMin = lead == 0xE0 ? 0xA0 : 0x80;
        secondMax = lead == 0xED ? 0x9F : 0xBF;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        secondMin = lead == 0xF0 ? 0x90 : 0x80;
        secondMax = lead == 0xF4 ? 0x8F : 0xBF;
        return 4;
    }
    return 0;
}
} // namespace

bool isValid(const char* bytes, size_t numBytes)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < numBytes;)
    {
        unsigned char secondMin = 0, secondMax = 0;
        const auto length = static_cast<size_t>(sequenceLength(text[i], secondMin, secondMax));
        if (length == 0 || numBytes - i < length)
            return false;

        if (length > 1 && (text[i + 1] < secondMin || text[i + 1] > secondMax))
            return false;

        for (size_t k = 2; k < length; ++k)
            if (!isContinuation(text[i + k]))
                return false;

        i += length;
    }
    return true;
}

} // namespace torvix::Utf8Helpers
