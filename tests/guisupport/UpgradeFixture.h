#pragma once

#include "guisupport/ModalBoxes.h"
#include "guisupport/WizardTestAccess.h"
#include "testkit/EmulatedController.h"
#include "testkit/VirtualMidiBus.h"

#include <gtest/gtest.h>

#include <array>

namespace torvix::test
{

/** A wizard in a window on the desktop, a virtual MIDI bus, and an emulated controller once one is
    plugged in. Clicks go through the wizard's own buttons; dialogs are answered by a ModalBoxAnswerer. */
class UpgradeFixture : public testing::Test
{
protected:
    using Access = WizardTestAccess;
    using Handler = WizardTestAccess::Handler;

    static constexpr const char* deviceDialogTitle = "Choose Your Torvix Device";
    static constexpr const char* upgradeDeviceName = "Torvix firmware upgrade";

    void SetUp() override;
    void TearDown() override;

    /** Replaces the wizard with a new one, built with this product id and settings, in the same window. */
    void makeWizard(int productId = 2000, WizardSettings settings = quickSettings());

    /** The build's settings with every wait a tenth as long and every count kept: tests of the true
        lengths build their wizard with WizardSettings{}. */
    static WizardSettings quickSettings();

    /** Plugs in an emulated controller. Unless the settings say otherwise it restarts quickly, so that the
        upgrade device is there long before Erase returns. */
    EmulatedController& plugController(int productId = 171,
                                       EmulatedController::Settings settings = quickRestart());
    static EmulatedController::Settings quickRestart();

    /** Clicks the button as a user would and returns once the click has been handled. A disabled button
        fails the test and is not clicked. */
    void click(juce::Button& button, int timeoutMs = 30000);
    void clickStep(int step, int timeoutMs = 30000) { click(Access::stepButton(*wizard, step), timeoutMs); }

    /** Scripts the next device dialog: run the extra action if any, pick this name from the list, then
        press Connect. */
    static ModalBoxAnswerer::Answer& chooseDevice(ModalBoxAnswerer& answerer, const juce::String& name,
                                                  std::function<void(const ModalBox&)> alsoRun = {});

    /** Sends the upgrade-mode request to the controller's normal device and waits for its upgrade device. */
    void enterUpgradeMode();

    /** Opens the upgrade device's ports into the wizard's handler as Activate does (input started),
        without the dialog and the pauses. */
    Handler& openUpgradePorts(bool input = true, bool output = true);

    /** A file of this size in the test's folder; its bytes never are 0xFF, so padding shows in the flash. */
    juce::File writeImage(size_t size, juce::MemoryBlock* bytes = nullptr);

    /** Which of the five step buttons are enabled. */
    std::array<bool, 5> enabledSteps();

    Handler& handler() { return Access::handler(*wizard); }

    VirtualMidiBus bus;
    std::unique_ptr<EmulatedController> controller;
    juce::DocumentWindow window{"Firmware Upgrade", juce::Colours::lightgrey,
                                juce::DocumentWindow::allButtons, false};
    std::unique_ptr<FirmwareUpgradeComponent> wizard;
    juce::File folder;

    /** Every title the window was given, in order, recorded as it is set (also during blocking pauses). */
    juce::StringArray titles;

private:
    struct TitleRecorder : juce::ComponentListener
    {
        explicit TitleRecorder(juce::StringArray& target) : names(target) {}
        void componentNameChanged(juce::Component& component) override { names.add(component.getName()); }
        juce::StringArray& names;
    };

    TitleRecorder titleRecorder{titles};
};

} // namespace torvix::test
