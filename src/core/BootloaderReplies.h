#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace torvix
{

/** One flag per bootloader reply, set when the reply arrives and cleared by the upload before it waits.
    The flags may live elsewhere (the wizard's handler keeps its own): this only refers to them. */
struct BootloaderReplies
{
    std::atomic<bool>& connect;
    std::atomic<bool>& erase;
    std::atomic<bool>& write;
    std::atomic<bool>& reset;

    /** Sets the flag of the message's reply code; any other message changes nothing. Called on the MIDI
        thread. */
    void record(const juce::MidiMessage& message) const;

    void clear() const;
};

} // namespace torvix
