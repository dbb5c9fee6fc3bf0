#pragma once

#include "midi/MidiService.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace torvix
{

/** MIDI devices that live inside this process.

    Tests and the simulator plug devices in and out while the program runs. What the host sends to a
    device, and what a device sends to the host, is carried by one thread of the bus's own, never the
    sender's, the way an operating system's MIDI thread would carry it: code that reads replies is
    exercised across threads for real.
*/
class VirtualMidiBus : public MidiService
{
public:
    /** A device plugged into the bus. Hold on to it to send, to change its receiver, or to unplug it. */
    class Device
    {
    public:
        virtual ~Device() = default;

        virtual juce::String getName() const = 0;
        virtual bool isPluggedIn() const = 0;

        /** The device sends to every open, started host input of its own. Queued; delivered on the bus
            thread in the order sent. Harmless once unplugged. */
        virtual void send(const juce::MidiMessage& message) = 0;

        /** Called on the bus thread with each message the host sends to this device's output side. */
        virtual void setReceiver(std::function<void(const juce::MidiMessage&)> receiver) = 0;

        /** Removes the device's ports from the lists; its open ports deliver nothing from now on. */
        virtual void unplug() = 0;

        /** While held, the device's ports stay listed but do not open, as a port another program has
            open does on Windows, where a port is held by one program at a time. Ports already open
            stay open. */
        virtual void setHeldByAnotherProgram(bool held) = 0;
    };

    using Receiver = std::function<void(const juce::MidiMessage&)>;

    VirtualMidiBus();
    ~VirtualMidiBus() override;

    /** Plugs in a device. hasInput: the host sees a MIDI input (the device can send). hasOutput: the
        host sees a MIDI output (the device receives). Several devices may share a name. */
    std::shared_ptr<Device> plugIn(const juce::String& name, bool hasInput, bool hasOutput,
                                   Receiver receiver = {});

    /** Runs the function on the bus thread once the delay has passed, in order with the bus's traffic. */
    void callAfter(int delayMs, std::function<void()> function);

    /** Blocks until everything that is due now has been delivered or run. Work scheduled for later
        does not count. Must not be called on the bus thread. */
    void waitUntilIdle();

    bool isBusThread() const;

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier,
                                             juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) override;
    using MidiService::openOutput;

private:
    struct Impl;
    std::shared_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualMidiBus)
};

} // namespace torvix
