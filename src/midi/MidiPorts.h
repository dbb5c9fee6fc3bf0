#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace torvix
{

/** An open MIDI input. Replies arrive at the callback given when it was opened, on a thread that is
    not the message thread.
*/
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    virtual juce::String getName() const = 0;
    virtual juce::String getIdentifier() const = 0;

    virtual void start() = 0;

    /** Once this returns, no callback is running and none will follow until start() is called again. */
    virtual void stop() = 0;
};

/** An open MIDI output. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    virtual juce::String getName() const = 0;
    virtual juce::String getIdentifier() const = 0;

    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;
};

} // namespace torvix
