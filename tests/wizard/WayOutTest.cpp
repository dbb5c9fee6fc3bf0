// The way out of firmware upgrade mode before anything is written, through the wizard's own buttons and
// the emulated controller: Erase waits for the controller to come back in that mode and says when it does
// not, a second Erase goes on to Activate, "Leave Upgrade Mode" sends it back, and quitting says what it
// does to it.

#include "core/BootloaderMessages.h"
#include "core/ProductModels.h"
#include "core/WriterLock.h"
#include "guisupport/UpgradeFixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace torvix
{
namespace
{
using test::ModalBoxAnswerer;
using Mode = EmulatedController::Mode;
using Steps = std::array<bool, 5>;

const Steps afterNone{true, false, false, false, false};
const Steps afterConnect{true, true, false, false, false};
const Steps afterErase{true, true, true, false, false};
const Steps afterActivate{false, false, true, true, false};

const juce::String leaveTitle = "Leave Upgrade Mode";
const juce::String notBackInUpgradeMode =
    "Your controller did not come back in firmware upgrade mode (as \"Torvix firmware upgrade\") within 1.5 "
    "s: "
    "it may have been unplugged or switched off.\nCheck that it is connected and switched on, then click "
    "\"Erase\" again.";
const juce::String alreadyInUpgradeMode = "Your controller is already in firmware upgrade mode: it is there "
                                          "as \"Torvix firmware upgrade\". Nothing "
                                          "was sent.\nClick \"Activate\" to go on.";
const juce::String backAsItWas =
    "Your controller is back as \"Trellan-X Olvex V2\", with its firmware as it was: "
    "nothing was written.\nClick \"Erase\" to start the upgrade again, or close the "
    "upgrader.";

class WayOut : public test::UpgradeFixture
{
protected:
    juce::Button& leaveButton() { return Access::leaveUpgradeModeButton(*wizard); }

    void connect(const juce::String& name)
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, name);
        clickStep(0);
        ASSERT_EQ(Access::currentStep(*wizard), 0);
    }

    /** Connect and Erase on the emulated controller, which comes back in firmware upgrade mode. */
    void connectAndErase()
    {
        connect(controller->getDeviceName());
        ModalBoxAnswerer noBoxes;
        clickStep(1);
        EXPECT_TRUE(noBoxes.seen().empty()) << noBoxes.seen().front().describe();
        ASSERT_EQ(Access::currentStep(*wizard), 1);
        ASSERT_EQ(controller->getMode(), Mode::upgrade);
    }

    void activate()
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, upgradeDeviceName);
        clickStep(2);
        ASSERT_EQ(Access::currentStep(*wizard), 2);
    }

    void clickLeave(ModalBoxAnswerer& answerer)
    {
        click(leaveButton());
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }

    /** Whether another program could take the one writer's lock now. */
    static bool lockIsFree() { return WriterLock(WriterLock::controllersName, "another program").isHeld(); }

    void expectStep(int step, const Steps& enabled, bool wayOutOffered)
    {
        EXPECT_EQ(Access::currentStep(*wizard), step);
        EXPECT_EQ(enabledSteps(), enabled);
        EXPECT_EQ(leaveButton().isVisible(), wayOutOffered);
        if (wayOutOffered)
        {
            EXPECT_TRUE(leaveButton().isEnabled());
        }
    }
};

//==============================================================================
TEST_F(WayOut, LeaveUpgradeModeBringsTheControllerBackAsItWas)
{
    enum class Until
    {
        erase,
        activate,
        versionChosen
    };
    for (const auto until : {Until::erase, Until::activate, Until::versionChosen})
    {
        SCOPED_TRACE(static_cast<int>(until));
        makeWizard();
        plugController();
        expectStep(-1, afterNone, false);
        connect(controller->getDeviceName());
        expectStep(0, afterConnect, false);

        connectAndErase();
        expectStep(1, afterErase, true);
        if (until != Until::erase)
            activate();
        if (until == Until::versionChosen)
        {
            handler().openProgram(writeImage(1024));
            wizard->updateProgress(3);
        }
        EXPECT_TRUE(leaveButton().isVisible());

        {
            ModalBoxAnswerer answerer;
            answerer.expect(leaveTitle)
                .withMessage(backAsItWas)
                .withIcon(juce::MessageBoxIconType::InfoIcon)
                .run([this](const auto&) { EXPECT_EQ(controller->getMode(), Mode::normal); })
                .press("OK");
            clickLeave(answerer);
        }

        // The reset went to the controller and nothing else: its firmware is as it was.
        const auto packets = controller->getAcceptedPackets();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets.front().command, BootloaderHelpers::resetCommand);
        EXPECT_EQ(controller->getStatus().blocksWritten, 0);
        expectStep(0, afterConnect, false);
        EXPECT_TRUE(lockIsFree()) << "nothing is being written until the next Erase";
        EXPECT_EQ(Access::progressLabel(*wizard).getText(), "Upgrade Progress");
        if (auto* h = Access::existingHandler(*wizard))
        {
            EXPECT_EQ(Access::midiInput(*h), nullptr) << "Activate's ports are closed";
            EXPECT_EQ(Access::midiOutput(*h), nullptr);
        }

        // As the box says, Erase starts it all again.
        connectAndErase();
        expectStep(1, afterErase, true);
    }
}

TEST_F(WayOut, LeaveUpgradeModeSaysWhenTheControllerDoesNotComeBack)
{
    // Unplugged after Erase: there is nothing to send the reset to, and nothing comes back.
    {
        SCOPED_TRACE("unplugged");
        plugController();
        connectAndErase();
        controller->unplug();
        ASSERT_TRUE(controller->waitForMode(Mode::unplugged, 5000));

        ModalBoxAnswerer answerer;
        answerer.expect(leaveTitle)
            .withMessage(
                "Your controller did not come back as \"Trellan-X Olvex V2\" within 1.5 s.\nCheck that "
                "it is connected and switched on: nothing was written, so it then starts as it was. "
                "Then click \"Connect\".")
            .withIcon(juce::MessageBoxIconType::WarningIcon)
            .press("OK");
        clickLeave(answerer);
        expectStep(-1, afterNone, false);
        EXPECT_TRUE(lockIsFree());
        EXPECT_TRUE(controller->getAcceptedPackets().empty());
    }

    // A bootloader that takes no reset: the controller stays in firmware upgrade mode.
    SCOPED_TRACE("stays in upgrade mode");
    controller.reset();
    makeWizard();
    std::atomic<int> toTheBootloader{0};
    std::shared_ptr<VirtualMidiBus::Device> ordinary, bootloader;
    ordinary = bus.plugIn("Trellan-X Olvex V2", true, true,
                          [&](const juce::MidiMessage&)
                          {
                              bus.callAfter(0,
                                            [&]
                                            {
                                                ordinary->unplug();
                                                bootloader = bus.plugIn(upgradeDeviceName, true, true,
                                                                        [&](const juce::MidiMessage&)
                                                                        { ++toTheBootloader; });
                                            });
                          });
    connect("Trellan-X Olvex V2");
    clickStep(1);
    expectStep(1, afterErase, true);

    ModalBoxAnswerer answerer;
    answerer.expect(leaveTitle)
        .withMessage(
            "Your controller did not come back as \"Trellan-X Olvex V2\" within 1.5 s: it is still in "
            "firmware upgrade mode, as \"Torvix firmware upgrade\".\nSwitch it off and on: nothing was "
            "written, so it then starts as it was. Or click \"Activate\" to go on with the upgrade.")
        .withIcon(juce::MessageBoxIconType::WarningIcon)
        .press("OK");
    clickLeave(answerer);
    bus.waitUntilIdle();
    EXPECT_GT(toTheBootloader, 0) << "the reset was sent";
    expectStep(1, afterErase, true);
    EXPECT_FALSE(lockIsFree()) << "still in firmware upgrade mode, it may yet be written";
    wizard.reset(); // its farewell reset goes to the bootloader, which goes with the test
}

//==============================================================================
// Unplugged while it restarts, the controller never comes back in firmware upgrade mode: said at once,
// rather than moving on to an Activate that would list nothing.
TEST_F(WayOut, UnpluggingDuringTheEraseWaitIsSaid)
{
    auto settings = quickRestart();
    settings.faults.unplugWhileRestarting = true;
    plugController(171, settings);
    connect(controller->getDeviceName());

    {
        ModalBoxAnswerer answerer;
        answerer.expect("Step 2")
            .withMessage(notBackInUpgradeMode)
            .withIcon(juce::MessageBoxIconType::WarningIcon)
            .withButtons({"OK", "Copy details"})
            .press("OK");
        clickStep(1);
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }
    EXPECT_EQ(controller->getMode(), Mode::unplugged);
    expectStep(0, afterConnect, false);
    EXPECT_DOUBLE_EQ(Access::progress(*wizard), 0.2);

    // Plugged back in, it is there as before, and Erase goes on as the box says.
    controller->setFaults({});
    controller->plugBackIn();
    ASSERT_TRUE(controller->waitForMode(Mode::normal, 5000));
    ModalBoxAnswerer noBoxes;
    clickStep(1);
    EXPECT_TRUE(noBoxes.seen().empty());
    EXPECT_EQ(controller->getMode(), Mode::upgrade);
    expectStep(1, afterErase, true);
}

// Test mode takes any port in Activate: a controller that comes back under another name has come back.
TEST_F(WayOut, InTestModeAnyPortThatTurnsUpAfterTheRequestCounts)
{
    for (const bool testMode : {true, false})
    {
        SCOPED_TRACE(testMode ? "test mode" : "not in test mode");
        makeWizard();
        auto settings = quickRestart();
        settings.upgradeName = "Olvex bootloader";
        plugController(171, settings);
        bTest = testMode;
        connect(controller->getDeviceName());

        ModalBoxAnswerer answerer;
        if (!testMode)
            answerer.expect("Step 2").withMessage(notBackInUpgradeMode).press("OK");
        clickStep(1);
        EXPECT_EQ(answerer.pendingAnswers(), 0);
        EXPECT_EQ(controller->getMode(), Mode::upgrade);
        // Only the reset to a port known as an upgrade port is offered.
        if (testMode)
            expectStep(1, afterErase, false);
        else
            expectStep(0, afterConnect, false);
    }
}

// Erase once the controller is in firmware upgrade mode: no "Could not reach", but on to Activate. Also
// for one that came back only after the first Erase had stopped waiting.
TEST_F(WayOut, ASecondEraseInUpgradeModeSaysSoAndGoesOnToActivate)
{
    for (const bool slowToComeBack : {false, true})
    {
        SCOPED_TRACE(slowToComeBack ? "slow to come back" : "at once");
        makeWizard();
        auto settings = quickRestart();
        if (slowToComeBack)
            settings.restartDelayMs = 5000;
        plugController(171, settings);
        connect(controller->getDeviceName());
        {
            ModalBoxAnswerer answerer;
            if (slowToComeBack)
                answerer.expect("Step 2").withMessage(notBackInUpgradeMode).press("OK");
            clickStep(1);
            EXPECT_EQ(answerer.pendingAnswers(), 0);
        }
        ASSERT_TRUE(controller->waitForMode(Mode::upgrade, 15000));

        {
            ModalBoxAnswerer answerer;
            answerer.expect("Step 2")
                .withMessage(alreadyInUpgradeMode)
                .withIcon(juce::MessageBoxIconType::InfoIcon)
                .press("OK");
            clickStep(1);
            EXPECT_EQ(answerer.pendingAnswers(), 0);
        }
        expectStep(1, afterErase, true);
        EXPECT_EQ(controller->getMode(), Mode::upgrade);

        activate();
        expectStep(2, afterActivate, true);
    }
}

//==============================================================================
TEST_F(WayOut, QuittingAfterEraseSaysWhatItDoesToTheController)
{
    const juce::String resetsIt = "Quitting now sends your controller the reset: it leaves firmware upgrade "
                                  "mode and starts again as \"Trellan-X Olvex V2\", with its firmware as it "
                                  "was, since nothing was written.";
    plugController();
    connect(controller->getDeviceName());
    {
        ModalBoxAnswerer noBoxes;
        EXPECT_TRUE(wizard->agreesToQuit()) << "before Erase nothing is said";
        EXPECT_TRUE(noBoxes.seen().empty());
    }

    connectAndErase();
    struct Answer
    {
        const char* label;
        std::function<void(ModalBoxAnswerer::Answer&)> give;
        bool quits;
    };
    const Answer answers[] = {
        {"Quit", [](auto& answer) { answer.press("Quit"); }, true},
        {"Stay", [](auto& answer) { answer.press("Stay"); }, false},
        {"Escape", [](auto& answer) { answer.pressEscape(); }, false},
    };
    for (const auto& row : answers)
    {
        SCOPED_TRACE(row.label);
        ModalBoxAnswerer answerer;
        auto& answer = answerer.expect("Firmware Upgrade")
                           .withMessage(resetsIt)
                           .withIcon(juce::MessageBoxIconType::QuestionIcon)
                           .withButtons({"Quit", "Stay"});
        row.give(answer);
        EXPECT_EQ(wizard->agreesToQuit(), row.quits);
        EXPECT_EQ(answerer.pendingAnswers(), 0);
        EXPECT_EQ(controller->getMode(), Mode::upgrade) << "the box itself sends nothing";
    }

    // Once it is back, quitting does nothing to it.
    {
        ModalBoxAnswerer answerer;
        answerer.expect(leaveTitle).press("OK");
        clickLeave(answerer);
    }
    ModalBoxAnswerer noBoxes;
    EXPECT_TRUE(wizard->agreesToQuit());
    EXPECT_TRUE(noBoxes.seen().empty());
}

// A controller whose firmware is incomplete starts in firmware upgrade mode again after the reset.
TEST_F(WayOut, QuittingAStuckControllerAfterEraseSaysItStaysInUpgradeMode)
{
    auto settings = quickRestart();
    settings.startInUpgradeMode = true;
    plugController(171, settings);
    ASSERT_TRUE(controller->waitForMode(Mode::upgrade, 5000));
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, upgradeDeviceName);
        answerer.expect("Firmware Upgrade").press("OK");
        answerer.expect("Incomplete Firmware").press("Trellan-X Olvex 2.0");
        clickStep(0);
        ModalBoxAnswerer noBoxes;
        clickStep(1);
    }
    expectStep(1, afterErase, false);

    ModalBoxAnswerer answerer;
    answerer.expect("Firmware Upgrade")
        .withMessage(
            "Quitting now sends your controller the reset, but its firmware is incomplete: it starts "
            "again in firmware upgrade mode. To install its firmware, start the upgrader again and "
            "click \"Connect\".")
        .press("Quit");
    EXPECT_TRUE(wizard->agreesToQuit());
    EXPECT_EQ(answerer.pendingAnswers(), 0);
}

} // namespace
} // namespace torvix
