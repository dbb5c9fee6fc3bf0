// The Upgrade step: writes the image held by the MIDI input handler into a controller in firmware
// upgrade mode and reports the outcome. The upload itself is the engine's.

#include "core/StopRequestGuard.h"
#include "core/UploadPowerGuard.h"
#include "wizard/MidiInputHandler.h"

namespace torvix
{

void FirmwareUpgradeComponent::doUpgrade()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Erase took it, unless the controller was already in upgrade mode some other way.
    if (!takeWriterLock())
        return;

    upgradeRunning = true;
    updateProgress(3);

    ensureMidiInputHandler();

    for (auto& button : stepButtons)
        button.setEnabled(false);
    uploadQuartersAnnounced = 0;
    announce("Step 5 of 5: installing the firmware. Do not touch the controller until the result appears.");

    auto result = juce::Result::ok();
    {
        // Windows holds a shutdown or log-off up while the quit request is held, and shows this window's
        // reason; the computer does not go to sleep meanwhile. Ctrl-Z in the terminal the program was
        // started from stops it only after the reset.
        auto* peer = getTopLevelComponent()->getPeer();
        const UploadPowerGuard powerGuard(peer != nullptr ? peer->getNativeHandle() : nullptr);
        const StopRequestGuard stopAfterTheReset;
        result = midiInputHandler->upgradeFirmware();
    }
    midiInputHandler->stop();
    writerLock = nullptr;

    const auto& timings = settings.timings;
    juce::Thread::sleep(timings.afterUploadMs);
    // After a success the label says what the controller now holds, and goes on saying it once the wizard
    // is back at its start; the success box keeps its own words.
    const auto outcome =
        result.wasOk() ? midiInputHandler->installedSentence() : juce::String("Firmware Upgrade");
    progressLabel.setText(outcome, juce::dontSendNotification);

    // A model picked for the way back lasts until the wizard is back at its start after this attempt,
    // unless the way back is offered again now.
    bool wayBackTaken = false;
    if (result.failed())
    {
        showFailure(juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade Error",
                    result.getErrorMessage());
        // A controller whose upload broke off may start only in firmware upgrade mode from now on; one
        // that was sent nothing is as it was.
        if (midiInputHandler->controllerTouched())
            wayBackTaken = offerTheWayBack();
    }
    else
    {
        showAlert(juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade Success",
                  "Your firmware has been upgraded!");
        juce::Thread::sleep(timings.afterSuccessMs);
        updateProgress(4);
    }

    juce::Thread::sleep(timings.beforeButtonsMs);
    for (auto& button : stepButtons)
        button.setEnabled(true);
    updateProgress(-1);

    juce::Thread::sleep(timings.beforeRestartMs);
    deviceName = {};
    bootloaderDeviceName = {};
    if (!wayBackTaken)
        recoveryProductId = ProductHelpers::noProduct;
    progressLabel.setText(outcome, juce::dontSendNotification);

    upgradeRunning = false;
    if (onUpgradeFinished != nullptr)
        onUpgradeFinished();
}

juce::Result FirmwareUpgradeComponent::MidiInputHandler::upgradeFirmware()
{
    JUCE_ASSERT_MESSAGE_THREAD
    touched = false;
    lastUploadLog = {};
    if (midiInput == nullptr)
        return juce::Result::fail("No MIDI Input device is open");
    if (midiOutput == nullptr)
        return juce::Result::fail("No MIDI Output device is open");

    const auto sliceMs = owner.settings.timings.sliceMs;
    auto* messageManager = juce::MessageManager::getInstance();
    FirmwareUploader uploader(
        *midiOutput, replies(), deviceProductId, *this,
        [messageManager, sliceMs] { messageManager->runDispatchLoopUntil(sliceMs); }, owner.settings.timings);

    const auto result = uploader.upload(reinterpret_cast<const juce::uint8*>(programData.get()),
                                        static_cast<size_t>(programSize));
    touched = uploader.sentAnything();
    lastUploadLog = uploader.getLog();
    return result;
}

void FirmwareUpgradeComponent::MidiInputHandler::uploadPhaseChanged(const juce::String& phaseText)
{
    owner.progressLabel.setText(phaseText, juce::dontSendNotification);
    owner.announce(phaseText);
}

void FirmwareUpgradeComponent::MidiInputHandler::uploadProgressed(double unitsDone, double totalUnits)
{
    // The upload fills the last fifth of the bar, after the four steps before it.
    owner.progress = 0.8 + 0.2 * unitsDone / totalUnits;
    owner.announceUploadShare(unitsDone / totalUnits);
}

} // namespace torvix
