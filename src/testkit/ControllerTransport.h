#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

namespace torvix
{

/** What carries an emulated controller's MIDI: the in-process virtual bus, or a USB cable through an
    operating system's MIDI stack. The controller's logic sees only this, so both share it.

    All of the controller's own work runs on one thread that the transport owns: callAfter schedules
    it there. A receiver may be called on another thread; it must only hand the message over.
*/
class ControllerTransport
{
public:
    using Receiver = std::function<void(const juce::MidiMessage&)>;

    /** The controller as the host sees it at one time: one MIDI device with an input and an output. */
    class Device
    {
    public:
        virtual ~Device() = default;

        virtual juce::String getName() const = 0;

        /** To the host, in the order sent. Harmless once unplugged. */
        virtual void send(const juce::MidiMessage& message) = 0;

        /** Takes the device away from the host; no message reaches its receiver once this returns. */
        virtual void unplug() = 0;
    };

    virtual ~ControllerTransport() = default;

    /** Makes the controller appear to the host as a device of this name; what the host sends to it
        arrives at the receiver. */
    virtual std::shared_ptr<Device> plugIn(const juce::String& name, Receiver receiver) = 0;

    /** Runs the work on the controller's thread once the delay has passed, in order with the
        transport's traffic. */
    virtual void callAfter(int delayMs, std::function<void()> work) = 0;
};

} // namespace torvix
