/*
 * Turns the raw bytes of a catalogue entry's release notes into text for the screen. The bytes
 * pass the text checks, then the entry's sha256, before they become a string; tidying for display
 * is a separate step on a string.
 */
#include "core/ReleaseNotes.h"

#include "core/TextHelpers.h"
#include "core/Utf8Helpers.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace torvix::ReleaseNotes
{

namespace
{
bool namesAChecksum(const juce::String& sha256)
{
    return sha256.length() == 64 && sha256.containsOnly("0123456789abcdefABCDEF");
}
} // namespace

bool isNamedBy(const juce::ValueTree& entry)
{
    return entry[pathAttribute].toString().isNotEmpty();
}

// Returns the fault as a phrase without its subject, or an empty string when the bytes pass, as an
// empty block does.
juce::String textProblem(const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() > maxBytes)
        return "are over " + juce::String(static_cast<juce::int64>(maxBytes)) + " bytes";
    const auto* data = static_cast<const char*>(bytes.getData());
    if (!Utf8Helpers::isValid(data, bytes.getSize()))
        return "are not UTF-8 text";
    // A string ends at a zero byte: whatever follows it would be lost without a word.
    if (bytes.getSize() > 0 && std::memchr(data, 0, bytes.getSize()) != nullptr)
        return "hold a zero byte, which no text does";
    return {};
}

Notes fromBytes(const juce::ValueTree& entry, const juce::MemoryBlock& bytes)
{
    if (const auto problem = textProblem(bytes); problem.isNotEmpty())
        return Notes::unreadable(problem);

    const auto expected = entry[checksumAttribute].toString();
    if (!namesAChecksum(expected))
        return Notes::unreadable("have no sha256 in the catalogue (" + juce::String(checksumAttribute) +
                                 ", 64 hexadecimal digits)");
    // The hash covers the bytes as received, so line endings must not be changed before this
    // point.
    if (!juce::SHA256(bytes).toHexString().equalsIgnoreCase(expected))
        return Notes::unreadable("do not have the catalogue's sha256");

    const auto* data = static_cast<const char*>(bytes.getData());
    return {Notes::State::read, juce::String::fromUTF8(data, static_cast<int>(bytes.getSize())), {}};
}

juce::String forDisplay(const juce::String& text)
{
    constexpr juce::juce_wchar byteOrderMark = 0xfeff;
    auto plain = text[0] == byteOrderMark ? text.substring(1) : text;
    // The pair goes first: replacing "\r" before it would turn one "\r\n" into two line breaks.
    plain = plain.replace("\r\n", "\n").replace("\r", "\n").replace("\t", "    ");

    auto lines = juce::StringArray::fromLines(plain);
    // Text of nothing but blank lines ends up empty.
    while (!lines.isEmpty() && lines[lines.size() - 1].trim().isEmpty())
        lines.remove(lines.size() - 1);
    // Filtered line by line, so the breaks joined in below never pass through the filter.
    for (auto& line : lines)
        line = TextHelpers::forDisplay(line.trimEnd());
    return lines.joinIntoString("\n");
}

} // namespace torvix::ReleaseNotes
