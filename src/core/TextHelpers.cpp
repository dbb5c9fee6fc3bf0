#include "core/TextHelpers.h"

namespace torvix::TextHelpers
{

bool isControlOrBidi(juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

juce::String forDisplay(const juce::String& text)
{
    juce::String shown;
    shown.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        shown += juce::String::charToString(isControlOrBidi(c) ? standIn : c);
    }
    return shown;
}

} // namespace torvix::TextHelpers
