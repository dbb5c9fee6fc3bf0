// What a click on one of the wizard's buttons runs: Connect, Erase, Activate and the MIDI setup help.
// Every step runs synchronously inside the click, on the message thread.

#include "wizard/FirmwareUpgradeComponent.h"

#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"
#include "core/TextHelpers.h"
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
// A port that did not open may be held by another program, where ports are held by one at a time.
juce::String withPortInUseAdvice(const juce::String& message)
{
    const auto advice = DeviceHelpers::portInUseAdvice();
    return advice.isEmpty() ? message : message + "\n\n" + advice;
}
} // namespace

void FirmwareUpgradeComponent::buttonClicked(juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedValueSetter<bool> running(stepRunning, true);
        parkKeyboardFocus();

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
        else if (button == &leaveUpgradeModeButton)
            doLeaveUpgradeMode();
    }

    takeBackKeyboardFocus();
}

bool FirmwareUpgradeComponent::chooseDevice(juce::String& chosenName, const juce::String& whichPort)
{
    auto selector = std::make_unique<DeviceSelectComponent>(midiService, whichPort);

    const auto chosen = DialogHelpers::runModal("Choose Your Torvix Device", *selector, *this);
    supportReport.notePorts(midiService);
    if (chosen != 1)
        return false;

    // The wizard opens ports by name: of two devices with one name it could open either.
    if (selector->selectedNameIsShared())
    {
        showFailure(juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade",
                    "Several devices are named \"" + TextHelpers::forDisplay(selector->selectedDeviceName) +
                        "\", and the upgrader cannot tell them apart. Nothing was sent.\n"
                        "Unplug all but the controller you want to upgrade, then try again.");
        return false;
    }

    chosenName = selector->selectedDeviceName;
    return true;
}

bool FirmwareUpgradeComponent::waitWithTheWindowLive(int milliseconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A slice always runs its whole length, so the wait ends within a slice of the time asked for.
    const auto sliceMs = juce::jmax(1, settings.timings.sliceMs);
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    for (auto now = juce::Time::getMillisecondCounter(); now < end; now = juce::Time::getMillisecondCounter())
        if (!juce::MessageManager::getInstance()->runDispatchLoopUntil(
                juce::jmin(sliceMs, static_cast<int>(end - now))))
            return false;
    return true;
}

bool FirmwareUpgradeComponent::waitForMidiInputs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto textBefore = titleText;
    const auto titleBefore = windowTitle();
    bool waited = false;

    // A controller that was just plugged in may take a moment to show up. The window stays live meanwhile,
    // its title counting the tries; Connect is off so that no second Connect runs inside this one.
    stepButtons[0].setEnabled(false);
    for (int attempt = 1; attempt <= settings.timings.connectAttempts; ++attempt)
    {
        if (!DeviceHelpers::getDeviceNames(midiService, false).isEmpty())
            break;
        SetTitle(juce::String::formatted("(%d)", attempt));
        waited = true;
        if (!waitWithTheWindowLive(settings.timings.connectRetryMs))
            return false;
    }
    stepButtons[0].setEnabled(true);

    // The count goes once the tries are over.
    if (waited)
    {
        titleText = textBefore;
        setWindowTitle(titleBefore);
    }
    return true;
}

bool FirmwareUpgradeComponent::takeWriterLock()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (writerLock == nullptr)
        writerLock = std::make_unique<WriterLock>(settings.writerLockName, settings.programName);
    if (writerLock->isHeld())
        return true;

    const auto refusal = writerLock->whyRefused();
    writerLock = nullptr;
    showAlert(juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade", refusal);
    return false;
}

void FirmwareUpgradeComponent::doConnect()
{
    JUCE_ASSERT_MESSAGE_THREAD
    deviceName = {};
    upgradeModeEntry = {};
    updateProgress(-1);
    // Starting again: nothing is being written from here until the next Erase.
    writerLock = nullptr;

    if (!waitForMidiInputs())
        return;

    if (DeviceHelpers::getDeviceNames(midiService, false).isEmpty())
    {
        // A model picked for the way back stays: the controller may just take longer to come back.
        SetTitle(recoveryProductId != ProductHelpers::noProduct
                     ? ProductHelpers::displayNameFor(recoveryProductId)
                     : juce::String());
        showFailure(juce::MessageBoxIconType::WarningIcon, "No MIDI Device Found",
                    UpgradeHelpers::noMidiDeviceText);
        return;
    }

    juce::String chosen;
    if (!chooseDevice(chosen, UpgradeHelpers::controllerPortLine))
    {
        recoveryProductId = ProductHelpers::noProduct;
        SetTitle({});
        return;
    }

    deviceName = chosen;
    productId = deviceProductId = ProductHelpers::recogniseProduct(deviceName);
    connectedProductId = productId;

    if (productId != ProductHelpers::noProduct)
    {
        // A controller that answers under its model's name runs its firmware: no way back is needed.
        recoveryProductId = ProductHelpers::noProduct;
    }
    else if (handPickedProduct() != ProductHelpers::noProduct)
    {
        productId = deviceProductId = handPickedProduct();
    }
    else if (DeviceHelpers::isUpgradePortName(deviceName))
    {
        showAlert(juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade",
                  "It looks like your device is already in firmware upgrade mode. \n"
                  "Please turn off and turn on the device and try again.");
        if (!offerTheWayBack())
            return;
        productId = deviceProductId = recoveryProductId;
    }
    else
    {
        showFailure(juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade",
                    "This device is not able to be upgraded by this software.\n\n" +
                        UpgradeHelpers::unrecognisedPortText(deviceName, settings.testModeKey));
        return;
    }

    SetTitle(ProductHelpers::displayNameFor(productId));
    updateProgress(0);
    announceStepDone(0, "connected to the " + ProductHelpers::displayNameFor(productId));
}

void FirmwareUpgradeComponent::doErase()
{
    JUCE_ASSERT_MESSAGE_THREAD
    updateProgress(0);

    // Held from the upgrade-mode request to the end of the reset: a program that came in between would
    // write the controller this one is about to write, or break this one's upload off.
    if (!takeWriterLock())
        return;

    UpgradeModeSwitch modeSwitch(midiService, settings.timings);
    if (goOnInUpgradeMode(modeSwitch))
        return;
    const auto before = modeSwitch.findUpgradePorts();
    const auto inputsBefore = midiService.getAvailableInputs();
    const auto request = modeSwitch.sendRequest(deviceName, deviceProductId);
    if (request == UpgradeModeSwitch::Request::portNotOpened)
    {
        writerLock = nullptr;
        showFailure(juce::MessageBoxIconType::WarningIcon, "Step 2",
                    withPortInUseAdvice("Could not reach \"" + TextHelpers::forDisplay(deviceName) +
                                        "\".\nPlease check that your device is connected and switched on, "
                                        "then click \"" +
                                        UpgradeHelpers::buttonNameForStep(0, serverMode) + "\" again."));
        return;
    }

    upgradeModeEntry = {request == UpgradeModeSwitch::Request::sent,
                        request == UpgradeModeSwitch::Request::alreadyInUpgradeMode,
                        {}};
    updateProgress(1);

    // The controller restarts now.
    modeSwitch.holdWhileTheControllerRestarts();
    if (upgradeModeEntry.requested)
        waitForTheUpgradePort(modeSwitch, before, inputsBefore);
    announceStepDone(1, "the controller was asked to restart in firmware upgrade mode");
}

void FirmwareUpgradeComponent::doActivate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    updateProgress(1);
    juce::Thread::sleep(settings.timings.activatePauseMs);

    // A handler made for another model would erase with that model's parameter: the recovery model is
    // the one that gets installed.
    if (midiInputHandler != nullptr && recoveryProductId != ProductHelpers::noProduct &&
        midiInputHandler->deviceProductId != recoveryProductId)
        midiInputHandler.reset();

    ensureMidiInputHandler();
    stepButtons[0].setEnabled(false);
    stepButtons[1].setEnabled(false);

    const auto backToErased = [this] { updateProgress(1); };

    juce::String chosen;
    if (!chooseDevice(chosen, UpgradeHelpers::upgradePortLine))
    {
        backToErased();
        return;
    }

    bootloaderDeviceName = chosen;

    if (handPickedProduct() == ProductHelpers::noProduct &&
        !DeviceHelpers::isUpgradePortName(bootloaderDeviceName))
    {
        showFailure(juce::MessageBoxIconType::WarningIcon, "Step 3",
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
        announceStepDone(2, "the firmware upgrade port is open");
        return;
    }

    showFailure(juce::MessageBoxIconType::InfoIcon, "Midi Device",
                withPortInUseAdvice("Could not open the selected MIDI input device: " +
                                    TextHelpers::forDisplay(bootloaderDeviceName)));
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
