#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace torvix::TextHelpers
{

/** The stand-in shown in place of a character that would steer a terminal, reorder the text around it or
    hide in it rather than be shown: U+FFFD, the replacement character. */
inline constexpr juce::juce_wchar standIn = 0xfffd;

/** Whether a character is one that a line of text from outside (a catalogue, a MIDI port's name) may not
    carry onto a screen: the controls, format characters and line and paragraph separators of Unicode 15
    (categories Cc, Cf, Zl, Zp: C0 and C1 controls, DEL, the bidirectional embeddings, overrides, isolates
    and marks, the zero-width characters, the soft hyphen, the byte order mark, the tag characters), the
    variation selectors and the Hangul fillers, which show as nothing. */
bool isControlOrInvisible(juce::juce_wchar character);

/** One line of outside text as it may be shown to a user: every such character replaced by the stand-in.
    Tabs and line breaks are replaced too: such a text is shown on one line. */
juce::String forDisplay(const juce::String& text);

/** Bytes about to be printed whole, such as a message of the command-line parser that quotes what was
    typed: each line as forDisplay shows it, the line breaks kept, and each byte that is not part of
    well-formed UTF-8 shown as the stand-in. */
std::string linesForDisplay(const std::string& bytes);

} // namespace torvix::TextHelpers
