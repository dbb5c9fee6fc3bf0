// What a click on one of the wizard's buttons runs: Connect, Erase, Activate and the MIDI setup help.
// Every step runs synchronously inside the click, on the message thread.

#include "wizard/FirmwareUpgradeComponent.h"

#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"
#include "core/UpgradeModeSwitch.h"
#include "wizard/DeviceSelectComponent.h"
#include "wizard/DialogHelpers.h"
#include "wizard/MidiInputHandler.h"
#include "wizard/UpgradeHelpers.h"

#include <cstdlib>

namespace torvix
{

namespace
{
void showAlert(juce::MessageBoxIconType type, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox(type, title, message, {}, nullptr);
}
} // namespace

void FirmwareUpgradeComponent::buttonClicked(juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (button == &stepButtons[0])
        doConnect();
    else if (button == &stepButtons[1])
        doErase();
    else if (button == &stepButtons[2])
        doActivate();
    else if (button == &stepButtons[3])
        doStep4();
    else if (button == &stepButtons[4])
        doUpgrade();
    else if (button == &midiSetupButton)
        doMidiSetup();

    takeBackKeyboardFocus();
}

bool FirmwareUpgradeComponent::chooseDevice(juce::String& chosenName)
{
    auto selector = std::make_unique<DeviceSelectComponent>(midiService);

    if (DialogHelpers::runModal("Choose Your Torvix Device", *selector, *this) != 1)
        return false;

    chosenName = selector->selectedDeviceName;
    return true;
}

void FirmwareUpgradeComponent::doConnect()
{
    JUCE_ASSERT_MESSAGE_THREAD
    deviceName = {};
    updateProgress(-1);

    // A controller that was just plugged in may take a moment to show up.
    for (int attempt = 1; attempt <= settings.timings.connectAttempts; ++attempt)
    {
        if (!DeviceHelpers::getDeviceNames(midiService, false).isEmpty())
            break;
        juce::Thread::sleep(settings.timings.connectRetryMs);
        SetTitle(juce::String::formatted("(%d)", attempt));
    }

    juce::String chosen;
    if (!chooseDevice(chosen))
    {
        SetTitle({});
        return;
    }

    deviceName = chosen;
    productId = deviceProductId = ProductHelpers::recogniseProduct(deviceName);

    if (productId != ProductHelpers::noProduct)
    {
        SetTitle(ProductHelpers::displayNameFor(productId));
        updateProgress(0);
    }
    else if (bTest)
    {
        productId = deviceProductId = manualProductId;
        SetTitle(ProductHelpers::displayNameFor(productId));
        updateProgress(0);
    }
    else if (DeviceHelpers::isUpgradePortName(deviceName))
    {
        showAlert(juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade",
                  "It looks like your device is already in firmware upgrade mode. \n"
                  "Please turn off and turn on the device and try again.");
    }
    else
    {
        showAlert(juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade",
                  "This device is not able to be upgraded by this software.");
    }
}

void FirmwareUpgradeComponent::doErase()
{
    JUCE_ASSERT_MESSAGE_THREAD
    updateProgress(0);

    UpgradeModeSwitch modeSwitch(midiService, settings.timings);
    const auto request = modeSwitch.sendRequest(deviceName, deviceProductId);
    if (request == UpgradeModeSwitch::Request::portNotOpened)
        return;

    updateProgress(1);

    // The controller restarts now.
    modeSwitch.holdWhileTheControllerRestarts();
}

void FirmwareUpgradeComponent::doActivate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    updateProgress(1);
    juce::Thread::sleep(settings.timings.activatePauseMs);

    ensureMidiInputHandler();
    stepButtons[0].setEnabled(false);
    stepButtons[1].setEnabled(false);

    const auto backToErased = [this]
    {
        updateProgress(1);
        stepButtons[0].setEnabled(true);
    };

    juce::String chosen;
    if (!chooseDevice(chosen))
    {
        backToErased();
        return;
    }

    bootloaderDeviceName = chosen;

    if (!bTest && !DeviceHelpers::isUpgradePortName(bootloaderDeviceName))
    {
        showAlert(juce::MessageBoxIconType::WarningIcon, "Step 3",
                  "Please select the unit \"Torvix firmware upgrade\"");
        backToErased();
        return;
    }

    auto& handler = *midiInputHandler;
    handler.stop();

    const auto inputs = midiService.getAvailableInputs();
    const auto inputIndex = DeviceHelpers::indexOfName(inputs, bootloaderDeviceName);
    const auto inputId = inputIndex >= 0 ? inputs.getReference(inputIndex).identifier : juce::String();
    handler.midiInput = midiService.openInput(inputId, &handler);
    handler.midiOutput = midiService.openOutput(
        DeviceHelpers::indexOfName(midiService.getAvailableOutputs(), bootloaderDeviceName));

    if (handler.midiInput != nullptr)
        handler.midiInput->start();

    if (handler.midiInput != nullptr && handler.midiOutput != nullptr)
    {
        updateProgress(2);
        stepButtons[0].setEnabled(false);
        return;
    }

    showAlert(juce::MessageBoxIconType::InfoIcon, "Midi Device",
              "Could not open the selected MIDI input device: " + bootloaderDeviceName);
    backToErased();
}

void FirmwareUpgradeComponent::doMidiSetup()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Fixed commands only: nothing of the user's or a device's text ever reaches the shell.
    const auto os = juce::SystemStats::getOperatingSystemType();
    const char* command = nullptr;

    if ((os & juce::SystemStats::MacOSX) != 0)
        command = os > 0x10E ? "open /System/Applications/Utilities/Audio\\ MIDI\\ Setup.app"
                             : "open /Applications/Utilities/Audio\\ MIDI\\ Setup.app";
    else if ((os & juce::SystemStats::Linux) != 0 && juce::File("/usr/bin/qjackctl").existsAsFile())
        command = "/usr/bin/qjackctl >/dev/null 2>&1 &";

    if (command != nullptr)
    {
        [[maybe_unused]] const auto ignored = std::system(command);
    }

    showAlert(juce::MessageBoxIconType::NoIcon, {}, UpgradeHelpers::midiSetupText(os));
}

} // namespace torvix
