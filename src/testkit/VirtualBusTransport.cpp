/*
 * Adapts the virtual bus to the transport interface: each device plugged in is wrapped in an
 * object that passes its calls straight on, and delayed work joins the bus's own queue. The bus is
 * held by reference and has to outlive the transport.
 */
#include "testkit/VirtualBusTransport.h"

namespace torvix
{

namespace
{
class BusDevice : public ControllerTransport::Device
{
public:
    explicit BusDevice(std::shared_ptr<VirtualMidiBus::Device> plugged) : device(std::move(plugged)) {}

    juce::String getName() const override { return device->getName(); }
    void send(const juce::MidiMessage& message) override { device->send(message); }
    void unplug() override { device->unplug(); }

private:
    const std::shared_ptr<VirtualMidiBus::Device> device;
};
} // namespace

VirtualBusTransport::VirtualBusTransport(VirtualMidiBus& midiBus) : bus(midiBus) {}

std::shared_ptr<ControllerTransport::Device> VirtualBusTransport::plugIn(const juce::String& name,
                                                                         Receiver receiver)
{
    // Input and output are both requested, so messages can travel either way.
    return std::make_shared<BusDevice>(bus.plugIn(name, true, true, std::move(receiver)));
}

void VirtualBusTransport::callAfter(int delayMs, std::function<void()> work)
{
    bus.callAfter(delayMs, std::move(work));
}

} // namespace torvix
