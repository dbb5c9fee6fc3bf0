#pragma once

#include <juce_core/juce_core.h>

namespace torvix::TextHelpers
{

/** The stand-in shown in place of a character that would steer a terminal or reorder the text around it
    rather than be shown: U+FFFD, the replacement character. */
inline constexpr juce::juce_wchar standIn = 0xfffd;

/** Whether a character is one that a line of text from outside (a catalogue, a MIDI port's name) may not
    carry onto a screen: C0 controls, DEL, C1 controls and the bidirectional embeddings, overrides,
    isolates and marks. */
bool isControlOrBidi(juce::juce_wchar character);

/** One line of outside text as it may be shown to a user: every control and bidi character replaced by
    the stand-in. Tabs and line breaks are replaced too: such a text is shown on one line. */
juce::String forDisplay(const juce::String& text);

} // namespace torvix::TextHelpers
