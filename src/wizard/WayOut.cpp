// The way out of firmware upgrade mode before anything is written: Erase makes sure the controller came
// back in that mode, "Leave Upgrade Mode" sends it back to its firmware, and Escape says what quitting
// does to it.

#include "wizard/FirmwareUpgradeComponent.h"

#include "core/DeviceHelpers.h"
#include "core/TextHelpers.h"
#include "wizard/MidiInputHandler.h"
#include "wizard/UpgradeHelpers.h"

#include <algorithm>

namespace torvix
{

namespace
{
// Compare ports by identifier or by raw name, not by this text: it holds the name's display form.
juce::String quoted(const juce::String& name)
{
    return "\"" + TextHelpers::forDisplay(name) + "\"";
}

// Whole seconds get no decimals and other values get one: 3000 gives "3 s", 2500 gives "2.5 s".
juce::String seconds(int milliseconds)
{
    return (milliseconds % 1000 == 0 ? juce::String(milliseconds / 1000)
                                     : juce::String(milliseconds / 1000.0, 1)) +
           " s";
}

// Both identifiers must match for a port to count as the same one. The name is not compared, so
// another controller showing the same name is not mistaken for it.
bool isPresent(const UpgradeModeSwitch::UpgradePort& port,
               const std::vector<UpgradeModeSwitch::UpgradePort>& ports)
{
    return std::any_of(ports.begin(), ports.end(),
                       [&port](const auto& each) {
                           return each.inputIdentifier == port.inputIdentifier &&
                                  each.outputIdentifier == port.outputIdentifier;
                       });
}

// Only an input missing from the earlier list counts. One that has gone since then does not make
// this true.
bool hasNewInput(MidiService& midiService, const juce::Array<juce::MidiDeviceInfo>& before)
{
    for (const auto& input : midiService.getAvailableInputs())
        if (!before.contains(input))
            return true;
    return false;
}

const juce::String leaveTitle{"Leave Upgrade Mode"};
} // namespace

// True only between Erase and the writing, for a controller this wizard itself sent into upgrade
// mode and whose port it knows. Both doLeaveUpgradeMode and agreesToQuit rest on it when they say
// that nothing was written.
bool FirmwareUpgradeComponent::mayLeaveUpgradeMode() const
{
    return upgradeModeEntry.requested && upgradeModeEntry.port.isValid() && currentStep >= 1 &&
           currentStep <= 3 && !upgradeRunning;
}

// True means the step is done and nothing needs to be sent. Each false return comes before
// anything is changed or shown, so the caller can carry on as if this had not been called.
bool FirmwareUpgradeComponent::goOnInUpgradeMode(const UpgradeModeSwitch& modeSwitch)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A controller that this wizard's request sent into firmware upgrade mode has left its own port; asking
    // again would find nothing there.
    if (!upgradeModeEntry.requested ||
        DeviceHelpers::indexOfName(midiService.getAvailableOutputs(), deviceName) >= 0)
        return false;

    const auto ports = modeSwitch.findUpgradePorts();
    // A remembered port that is still there is kept, however many others there are. With none, or
    // with two unknown ones, there is no telling which is the controller, so no port is chosen.
    if (!isPresent(upgradeModeEntry.port, ports))
    {
        // Came back after Erase had stopped waiting: the one upgrade port there is taken for it.
        if (ports.size() != 1)
            return false;
        upgradeModeEntry.port = ports.front();
    }

    showAlert(juce::MessageBoxIconType::InfoIcon, "Step 2",
              "Your controller is already in firmware upgrade mode: it is there as " +
                  quoted(upgradeModeEntry.port.name) + ". Nothing was sent.\nClick \"" +
                  UpgradeHelpers::buttonNameForStep(2, serverMode) + "\" to go on.");
    updateProgress(1);
    return true;
}

// Both lists must be taken before the controller is told to change mode. A list taken later could
// already hold the new port, which would then never count as new.
void FirmwareUpgradeComponent::waitForTheUpgradePort(
    const UpgradeModeSwitch& modeSwitch, const std::vector<UpgradeModeSwitch::UpgradePort>& before,
    const juce::Array<juce::MidiDeviceInfo>& inputsBefore)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Nothing is clicked while the window is live meanwhile.
    for (auto& button : stepButtons)
        button.setEnabled(false);

    // Test mode takes any port in Activate, so there any port that turns up counts.
    bool quitting = false;
    // The callback does the actual waiting, a slice at a time, and returns false to end the wait
    // early. The result goes straight into the entry, so isValid below tells a port that was found
    // from a wait that ran out.
    upgradeModeEntry.port = modeSwitch.waitForNewUpgradePort(
        settings.timings.upgradeModeWaitMs,
        [this, &quitting, &inputsBefore](int ms)
        {
            quitting = !waitWithTheWindowLive(ms);
            return !quitting && !(bTest && hasNewInput(midiService, inputsBefore));
        },
        before);
    if (quitting)
        return;

    // The new input is looked for again because in test mode it can end the wait without any valid
    // upgrade port.
    if (upgradeModeEntry.port.isValid() || (bTest && hasNewInput(midiService, inputsBefore)))
    {
        updateProgress(1);
        return;
    }

    // Unplugged or switched off while it restarted: Activate would list nothing.
    updateProgress(0);
    showFailure(
        juce::MessageBoxIconType::WarningIcon, "Step 2",
        "Your controller did not come back in firmware upgrade mode (as \"" +
            juce::String(DeviceHelpers::upgradePortPhrase) + "\") within " +
            seconds(settings.timings.upgradeModeWaitMs) +
            ": it may have been unplugged or switched off.\nCheck that it is connected and switched on, "
            "then click \"" +
            UpgradeHelpers::buttonNameForStep(1, serverMode) + "\" again.");
}

// Stops the MIDI input, sends the reset if the upgrade port is still there, then waits for the
// controller's own port. There are three endings: it is back, it is still in upgrade mode, or it
// is nowhere to be seen.
void FirmwareUpgradeComponent::doLeaveUpgradeMode()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!mayLeaveUpgradeMode())
        return;

    // The wait below keeps the window live, so a click could otherwise start a step in the middle
    // of this one.
    for (auto& button : stepButtons)
        button.setEnabled(false);
    leaveUpgradeModeButton.setEnabled(false);

    // Activate's ports go: the controller leaves them as it restarts.
    if (midiInputHandler != nullptr)
        midiInputHandler->stop();

    UpgradeModeSwitch modeSwitch(midiService, settings.timings);
    // A copy, so that the check after the wait and the message are about the port the reset went
    // to.
    const auto upgradePort = upgradeModeEntry.port;
    // With the port gone there is nothing to send to, but the wait still follows: the controller
    // may already be restarting.
    if (isPresent(upgradePort, modeSwitch.findUpgradePorts()))
        modeSwitch.sendReset(upgradePort);

    const auto labelBefore = progressLabel.getText();
    progressLabel.setText("Waiting for " + quoted(deviceName) + "...", juce::dontSendNotification);
    bool quitting = false;
    const auto back = modeSwitch.waitForPortNamed(deviceName, settings.timings.normalModeWaitMs,
                                                  [this, &quitting](int ms)
                                                  {
                                                      quitting = !waitWithTheWindowLive(ms);
                                                      return !quitting;
                                                  });
    // Put back before the quitting check, so that the waiting text goes on every path.
    progressLabel.setText(labelBefore, juce::dontSendNotification);
    if (quitting)
        return;

    // Matters only when the controller's own port did not appear: it separates a controller that
    // stayed in upgrade mode from one that has gone.
    const auto stillThere = isPresent(upgradePort, modeSwitch.findUpgradePorts());
    const auto within = " within " + seconds(settings.timings.normalModeWaitMs);
    if (back)
    {
        // Nothing is being written from here until the next Erase.
        upgradeModeEntry = {};
        writerLock = nullptr;
        updateProgress(0);
        showAlert(juce::MessageBoxIconType::InfoIcon, leaveTitle,
                  "Your controller is back as " + quoted(deviceName) +
                      ", with its firmware as it was: nothing was written.\nClick \"" +
                      UpgradeHelpers::buttonNameForStep(1, serverMode) +
                      "\" to start the upgrade again, or close the upgrader.");
    }
    else if (stillThere)
    {
        // The entry and the lock are kept here, unlike in the other two endings, because the
        // upgrade can still go on with the same port.
        updateProgress(1);
        showFailure(
            juce::MessageBoxIconType::WarningIcon, leaveTitle,
            "Your controller did not come back as " + quoted(deviceName) + within +
                ": it is still in firmware upgrade mode, as " + quoted(upgradePort.name) +
                ".\nSwitch it off and on: nothing was written, so it then starts as it was. Or click \"" +
                UpgradeHelpers::buttonNameForStep(2, serverMode) + "\" to go on with the upgrade.",
            leaveTitle);
    }
    else
    {
        // No port is left to go on with, so the wizard forgets the controller and starts again
        // from before the first step.
        upgradeModeEntry = {};
        writerLock = nullptr;
        updateProgress(-1);
        showFailure(
            juce::MessageBoxIconType::WarningIcon, leaveTitle,
            "Your controller did not come back as " + quoted(deviceName) + within +
                ".\nCheck that it is connected and switched on: nothing was written, so it then starts as "
                "it was. Then click \"" +
                UpgradeHelpers::buttonNameForStep(0, serverMode) + "\".",
            leaveTitle);
    }
}

// Only asks: the reset that the texts promise is not sent from here. The two cases differ in the
// firmware, which is whole if this wizard requested the mode and incomplete if the controller was
// already in it.
bool FirmwareUpgradeComponent::agreesToQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String whatQuittingDoes;
    if (mayLeaveUpgradeMode())
        whatQuittingDoes =
            "Quitting now sends your controller the reset: it leaves firmware upgrade mode and "
            "starts again as " +
            quoted(deviceName) + ", with its firmware as it was, since nothing was written.";
    else if (upgradeModeEntry.alreadyThere && currentStep >= 1 && currentStep <= 3 && !upgradeRunning)
        whatQuittingDoes =
            "Quitting now sends your controller the reset, but its firmware is incomplete: it "
            "starts again in firmware upgrade mode. To install its firmware, start the upgrader "
            "again and click \"" +
            UpgradeHelpers::buttonNameForStep(0, serverMode) + "\".";
    // No text means that neither case applies, so quitting needs no question.
    if (whatQuittingDoes.isEmpty())
        return true;

    juce::AlertWindow box("Firmware Upgrade", whatQuittingDoes, juce::MessageBoxIconType::QuestionIcon);
    // Only the result 1 quits. Escape is bound to Stay, so pressing it a second time backs out
    // instead of confirming.
    box.addButton("Quit", 1, juce::KeyPress(juce::KeyPress::returnKey));
    box.addButton("Stay", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    const auto quit = box.runModalLoop() == 1;
    takeBackKeyboardFocus();
    return quit;
}

} // namespace torvix
