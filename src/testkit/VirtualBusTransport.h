#pragma once

#include "testkit/ControllerTransport.h"
#include "testkit/VirtualMidiBus.h"

namespace torvix
{

/** An emulated controller's devices on the in-process virtual MIDI bus; its work runs on the bus
    thread. */
class VirtualBusTransport : public ControllerTransport
{
public:
    explicit VirtualBusTransport(VirtualMidiBus& bus);

    std::shared_ptr<Device> plugIn(const juce::String& name, Receiver receiver) override;
    void callAfter(int delayMs, std::function<void()> work) override;

private:
    VirtualMidiBus& bus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualBusTransport)
};

} // namespace torvix
