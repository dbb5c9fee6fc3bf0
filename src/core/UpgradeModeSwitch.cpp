/*
 * Takes a controller into upgrade mode and back over MIDI, and polls for the ports it shows up as.
 * A sent request leaves its port open in the shared output until holdWhileTheControllerRestarts
 * closes it. For waitForNewUpgradePort to tell a restarted controller from one already waiting,
 * the caller passes it what findUpgradePorts returned before the request. Both waits leave the
 * pausing to the caller's callback, which can also end them.
 */
#include "core/UpgradeModeSwitch.h"

#include "core/BootloaderMessages.h"
#include "core/DeviceHelpers.h"

namespace torvix
{

UpgradeModeSwitch::UpgradeModeSwitch(MidiService& midiServiceToUse, UpgradeTimings timingsToUse)
    : midiService(midiServiceToUse), timings(timingsToUse)
{
}

UpgradeModeSwitch::Request UpgradeModeSwitch::sendRequest(const juce::String& portName, int productId)
{
    output = midiService.openOutput(DeviceHelpers::indexOfName(midiService.getAvailableOutputs(), portName));
    if (output == nullptr)
        return Request::portNotOpened;

    // A controller already in upgrade mode listens only for its bootloader's packets: nothing else is
    // sent to it.
    if (DeviceHelpers::isUpgradePortName(portName))
    {
        // With the output closed here, a later holdWhileTheControllerRestarts has nothing to hold
        // and does not sleep.
        output.reset();
        return Request::alreadyInUpgradeMode;
    }

    output->sendMessageNow(makeUpgradeModeRequest(productId));
    return Request::sent;
}

void UpgradeModeSwitch::holdWhileTheControllerRestarts()
{
    // Blocks the calling thread for the whole hold, but only when a request was sent.
    if (output != nullptr)
        juce::Thread::sleep(timings.upgradeRequestHoldMs);
    output.reset();
}

namespace
{
// The devices of this name, in the service's order.
juce::StringArray identifiersNamed(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    juce::StringArray identifiers;
    for (const auto& device : devices)
        if (device.name == name)
            identifiers.add(device.identifier);
    return identifiers;
}

// One shared identifier is enough to count as known. Pairs are made by position, so when one
// device of a name goes, a remaining input may be paired with another output; such a mixed pair
// must not pass for a new controller.
bool isKnown(const UpgradeModeSwitch::UpgradePort& port,
             const std::vector<UpgradeModeSwitch::UpgradePort>& known)
{
    for (const auto& each : known)
        if (each.inputIdentifier == port.inputIdentifier || each.outputIdentifier == port.outputIdentifier)
            return true;
    return false;
}
} // namespace

std::vector<UpgradeModeSwitch::UpgradePort> UpgradeModeSwitch::findUpgradePorts() const
{
    const auto inputs = midiService.getAvailableInputs();
    const auto outputs = midiService.getAvailableOutputs();
    std::vector<UpgradePort> ports;
    for (const auto& name : DeviceHelpers::getDeviceNames(midiService, false))
    {
        if (!DeviceHelpers::isUpgradePortName(name))
            continue;
        const auto inputIds = identifiersNamed(inputs, name);
        const auto outputIds = identifiersNamed(outputs, name);
        // An input or output without a partner is left out: two inputs and one output give one
        // pair. A later poll finds the other once its partner is listed.
        for (int i = 0; i < juce::jmin(inputIds.size(), outputIds.size()); ++i)
            ports.push_back({name, inputIds[i], outputIds[i]});
    }
    return ports;
}

UpgradeModeSwitch::UpgradePort
UpgradeModeSwitch::waitForNewUpgradePort(int timeoutMs, const std::function<bool(int)>& waitOneSlice,
                                         const std::vector<UpgradePort>& known) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        // Looking comes before the deadline check, so even a timeout of 0 looks once, and a port
        // that appears during the last slice is still found.
        for (const auto& port : findUpgradePorts())
            if (!isKnown(port, known))
                return port;
        // Once the time is up the callback is not called again. A slice is not shortened to the
        // time left, so the wait can run past the deadline by about one slice.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline || !waitOneSlice(timings.upgradePortPollMs))
            return {};
    }
}

bool UpgradeModeSwitch::sendReset(const UpgradePort& port)
{
    // A port of its own, apart from output, that closes on return. The result true tells that the
    // port opened, not that the controller has restarted.
    auto resetPort = midiService.openOutput(port.outputIdentifier);
    if (resetPort == nullptr)
        return false;

    const auto reset = BootloaderHelpers::makeResetPacket();
    sendBootloaderPacket(*resetPort, reset.data(), static_cast<int>(reset.size()), 2);
    return true;
}

bool UpgradeModeSwitch::waitForPortNamed(const juce::String& name, int timeoutMs,
                                         const std::function<bool(int)>& waitOneSlice) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        // The input and the output may be listed at different moments, so both are looked up
        // afresh in each poll. A pair already there at the first look ends the wait at once.
        if (DeviceHelpers::indexOfName(midiService.getAvailableInputs(), name) >= 0 &&
            DeviceHelpers::indexOfName(midiService.getAvailableOutputs(), name) >= 0)
            return true;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline || !waitOneSlice(timings.upgradePortPollMs))
            return false;
    }
}

} // namespace torvix
