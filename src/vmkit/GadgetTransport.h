#pragma once

#include "testkit/ControllerTransport.h"
#include "testkit/TimedWorkQueue.h"
#include "vmkit/UsbMidiGadget.h"

#include <functional>

namespace torvix
{

/** An emulated controller behind a USB MIDI gadget: each plugIn enumerates the gadget afresh under the
    device's name, and the bytes of the gadget's own raw MIDI device are the cable's. The controller's
    work runs on a queue thread of the transport's; a thread per device reads the cable.

    Plugging in blocks until this side's raw MIDI device is open (about half a second), as a controller
    is busy while it starts up.
*/
class GadgetTransport : public ControllerTransport
{
public:
    /** Called with each device name once its cable is open, and with an empty name once it is pulled
        out; on the thread that plugged or unplugged. */
    using Observer = std::function<void(const juce::String& deviceName)>;

    explicit GadgetTransport(UsbMidiGadget& gadget, Observer observer = {});
    ~GadgetTransport() override;

    std::shared_ptr<Device> plugIn(const juce::String& name, Receiver receiver) override;
    void callAfter(int delayMs, std::function<void()> work) override;

    /** What went wrong when plugging in last failed. */
    juce::String getError() const;

private:
    class CableDevice;

    UsbMidiGadget& gadget;
    const Observer observer;
    mutable std::mutex errorLock;
    juce::String error;
    TimedWorkQueue queue; // last: its thread stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GadgetTransport)
};

} // namespace torvix
