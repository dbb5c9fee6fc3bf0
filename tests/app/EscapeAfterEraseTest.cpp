// Escape in the upgrader's window once Erase has put the controller into firmware upgrade mode: a box says
// what quitting does to the controller before the program quits, and the reset it promises is sent.

#include "guisupport/CountingQuitApp.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/ModalBoxes.h"
#include "guisupport/WizardTestAccess.h"
#include "testkit/EmulatedController.h"
#include "testkit/VirtualMidiBus.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using Access = WizardTestAccess;
using Mode = EmulatedController::Mode;
using test::ModalBoxAnswerer;

// Each test starts with the warning confirmed, the main window there and an emulated controller in
// normal mode. The waits are scaled down to keep the tests short.
class EscapeAfterErase : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!test::displayAvailable())
            GTEST_SKIP() << "needs an X display";
        test::behaveAsStandaloneApplication();

        WizardSettings settings;
        settings.timings = settings.timings.scaledDown(10);
        app = std::make_unique<test::CountingQuitApp>(bus, settings);
        {
            // The answer must be queued first: the warning is modal, so initialise returns only
            // after it is closed.
            ModalBoxAnswerer answerer;
            answerer.expect("Trellan-M&X Olvex Upgrader About To Start").press("OK");
            app->initialise({});
        }
        ASSERT_NE(app->getMainWindow(), nullptr);

        EmulatedController::Settings quick;
        quick.restartDelayMs = 100;
        controller = std::make_unique<EmulatedController>(bus, 171, quick);
        // Without this wait Connect could run before the controller's ports are there.
        ASSERT_TRUE(controller->waitForMode(Mode::normal, 5000));
    }

    // GoogleTest also runs this after a skipped or failed SetUp, and a test may have dropped the
    // application itself, hence the null check. The application goes first, while there is still a
    // controller for its reset to reach.
    void TearDown() override
    {
        if (app != nullptr)
            app->shutdown();
        app = nullptr;
        controller = nullptr;
    }

    FirmwareUpgradeComponent& wizard() { return app->getMainWindow()->getWizard(); }

    void clickStep(int step)
    {
        auto& button = Access::stepButton(wizard(), step);
        ASSERT_TRUE(button.isEnabled());
        bool handled = false;
        // JUCE calls onClick after the button's listeners, so the flag turns true only once they
        // have finished, including any modal box they opened.
        button.onClick = [&handled] { handled = true; };
        button.triggerClick();
        EXPECT_TRUE(test::pumpUntil([&handled] { return handled; }, 30000));
        // The lambda refers to a local variable, so it must not outlive this call.
        button.onClick = nullptr;
    }

    bool pressEscape() { return test::sendKeyPress(wizard(), juce::KeyPress(juce::KeyPress::escapeKey)); }

    // Declared first and so destroyed last: the application and the controller both use it.
    VirtualMidiBus bus;
    std::unique_ptr<test::CountingQuitApp> app;
    std::unique_ptr<EmulatedController> controller;
};

TEST_F(EscapeAfterErase, SaysWhatQuittingDoesThenQuitsAndTheControllerComesBack)
{
    {
        // The controller is the only device: the dialog has it chosen.
        ModalBoxAnswerer answerer;
        answerer.expect("Choose Your Torvix Device").press("Connect");
        clickStep(0);
        clickStep(1);
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }
    // Step 1 with a requested upgrade mode is the state in which Escape has to ask.
    ASSERT_EQ(Access::currentStep(wizard()), 1);
    ASSERT_EQ(controller->getMode(), Mode::upgrade);

    {
        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Upgrade")
            .withMessage(
                "Quitting now sends your controller the reset: it leaves firmware upgrade mode and "
                "starts again as \"Trellan-X Olvex V2\", with its firmware as it was, since nothing was "
                "written.")
            .press("Stay");
        // The key counts as used whichever button is chosen, so only quitRequests tells Stay from
        // Quit.
        EXPECT_TRUE(pressEscape());
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }
    EXPECT_EQ(app->quitRequests, 0);

    {
        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Upgrade").press("Quit");
        EXPECT_TRUE(pressEscape());
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }
    // The request is only counted; the application lives on until shutdown below.
    EXPECT_EQ(app->quitRequests, 1);

    // The program's end sends the reset, as the box said.
    app->shutdown();
    app = nullptr;
    EXPECT_TRUE(controller->waitForMode(Mode::normal, 5000));
    EXPECT_TRUE(controller->hasCompletedReset());
}

} // namespace
} // namespace torvix
