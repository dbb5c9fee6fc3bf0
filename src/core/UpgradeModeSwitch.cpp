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
        output.reset();
        return Request::alreadyInUpgradeMode;
    }

    output->sendMessageNow(makeUpgradeModeRequest(productId));
    return Request::sent;
}

void UpgradeModeSwitch::holdWhileTheControllerRestarts()
{
    if (output != nullptr)
        juce::Thread::sleep(timings.upgradeRequestHoldMs);
    output.reset();
}

juce::String UpgradeModeSwitch::findUpgradePort() const
{
    const auto outputs = DeviceHelpers::getDeviceNames(midiService, true);
    for (const auto& name : DeviceHelpers::getDeviceNames(midiService, false))
        if (DeviceHelpers::isUpgradePortName(name) && outputs.contains(name))
            return name;
    return {};
}

juce::String UpgradeModeSwitch::waitForUpgradePort(int timeoutMs,
                                                   const std::function<bool(int)>& waitOneSlice) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        if (auto name = findUpgradePort(); name.isNotEmpty())
            return name;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline || !waitOneSlice(timings.upgradePortPollMs))
            return {};
    }
}

} // namespace torvix
