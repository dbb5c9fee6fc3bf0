#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace torvix::ReleaseNotes
{

/** An entry of the catalogue may name a text file of release notes, below the server's base URL as its
    image is, with the file's sha256 beside it: a signed catalogue then covers the notes as it covers the
    image. Notes without a sha256 are never shown. */
inline constexpr const char* pathAttribute = "notes";
inline constexpr const char* checksumAttribute = "notes-sha256";

/** A few paragraphs are a few hundred bytes; anything larger is no release notes. */
inline constexpr size_t maxBytes = 16 * 1024;

/** The release notes of one catalogue entry, and what became of them. */
struct Notes
{
    enum class State
    {
        none,      // the entry names no notes
        read,      // fetched and checked: text holds them
        unreadable // named, but could not be fetched or failed a check: problem says why
    };

    State state = State::none;
    juce::String text;    // the notes exactly as written, when read
    juce::String problem; // "are over 16384 bytes", "are not UTF-8 text", "could not be fetched: ..."

    static Notes unreadable(const juce::String& why) { return {State::unreadable, {}, why}; }
};

/** Whether the entry names a notes file. */
bool isNamedBy(const juce::ValueTree& entry);

/** Why the bytes cannot be notes at all: over maxBytes, not well-formed UTF-8, or holding a zero byte
    (a character no text of ours can carry); empty when they can. Checked on the raw bytes, before any
    string function sees them. */
juce::String textProblem(const juce::MemoryBlock& bytes);

/** The entry's notes from the bytes fetched for them: read when they pass textProblem and have the
    entry's notes-sha256, unreadable otherwise. */
Notes fromBytes(const juce::ValueTree& entry, const juce::MemoryBlock& bytes);

/** Notes as they may be shown, line by line: the line ends of every system as line breaks, a leading
    byte order mark dropped, a tab as four spaces, every other character that would steer a terminal or
    hide in the text as the display filter's stand-in (TextHelpers), blank lines at the end dropped. */
juce::String forDisplay(const juce::String& text);

} // namespace torvix::ReleaseNotes
