// One program at a time writes firmware: the window takes the lock at Erase (or at Upgrade when Erase was
// not needed) and holds it to the end of the reset; while another program holds it, the window sends
// nothing and names that program in a box.

#include "core/WriterLock.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"
#include "support/ProgramRun.h"
#include "support/PromptedProgram.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <unistd.h>
#endif

namespace torvix
{
namespace
{
using test::ModalBoxAnswerer;
using Mode = EmulatedController::Mode;

/** Runs the action once, from the message loop, as soon as the condition holds. */
class OnceWhen : private juce::Timer
{
public:
    OnceWhen(std::function<bool()> conditionToWatch, std::function<void()> actionToRun)
        : condition(std::move(conditionToWatch)), action(std::move(actionToRun))
    {
        startTimer(5);
    }

private:
    void timerCallback() override
    {
        if (!condition())
            return;
        stopTimer();
        action();
    }

    std::function<bool()> condition;
    std::function<void()> action;
};

class OneWriter : public test::UpgradeFixture
{
protected:
    // The lock the simulations take, trellan-upgrade-sim's among them, under a name of the test's.
    static WizardSettings simulationSettings()
    {
        auto settings = quickSettings();
        settings.writerLockName = WriterLock::simulationName;
        settings.programName = "the upgrader under test";
        return settings;
    }

    void connect()
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, controller->getDeviceName());
        clickStep(0);
        ASSERT_EQ(Access::currentStep(*wizard), 0);
    }
};

#if JUCE_WINDOWS
TEST_F(OneWriter, TheWindowAndTheCommandLineRefuseEachOther)
{
    GTEST_SKIP() << "starts the command line as a second process with POSIX calls";
}
#else
juce::String refusalNaming(const juce::String& holder)
{
    return "Another program is writing firmware into a controller: " + holder +
           ". Wait until it has finished, then try again.";
}

// The window and the command line at once, each refused while the other writes.
TEST_F(OneWriter, TheWindowAndTheCommandLineRefuseEachOther)
{
    makeWizard(2000, simulationSettings());
    plugController();
    connect();

    {
        // The command line waits at its prompt, the lock taken.
        test::PromptedProgram commandLine({TORVIX_CLI_SIM_BINARY, "upgrade", "--latest"});
        ASSERT_TRUE(commandLine.waitForOutput("[y/N] ", 30000)) << commandLine.output;

        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Upgrade")
            .withMessage(refusalNaming("trellan-upgrade-sim (process " + juce::String(commandLine.pid) + ")"))
            .withIcon(juce::MessageBoxIconType::WarningIcon)
            .press("OK");
        clickStep(1);
        EXPECT_EQ(answerer.pendingAnswers(), 0);
        bus.waitUntilIdle();
        EXPECT_EQ(controller->getMode(), Mode::normal) << "the upgrade-mode request went out";
        EXPECT_EQ(Access::currentStep(*wizard), 0);
        EXPECT_TRUE(Access::stepButton(*wizard, 1).isEnabled());
    } // the command line ends, and its lock with it

    {
        ModalBoxAnswerer noBoxes;
        clickStep(1);
        EXPECT_TRUE(noBoxes.seen().empty());
    }
    EXPECT_TRUE(controller->waitForMode(Mode::upgrade, 5000));

    // From Erase on, the window holds the lock: a recover now would write the controller it is about to.
    const auto run = test::runProgram(juce::File(TORVIX_CLI_SIM_BINARY),
                                      "--sim-stuck recover --model 171 --latest --yes", 60000);
    EXPECT_EQ(run.exitStatus, 3) << run.output;
    EXPECT_TRUE(run.output.contains(
        refusalNaming("the upgrader under test (process " + juce::String(static_cast<int>(getpid())) + ")")))
        << run.output;

    // Connect starts again: the lock goes.
    {
        ModalBoxAnswerer answerer;
        answerer.expect(deviceDialogTitle).press("Cancel");
        clickStep(0);
    }
    const WriterLock free(WriterLock::simulationName, "test");
    EXPECT_TRUE(free.isHeld()) << free.whyRefused();
}
#endif

// A controller put into upgrade mode some other way: Upgrade takes the lock itself, or is refused with
// nothing sent; it lets go once the controller has been reset, and not before.
TEST_F(OneWriter, UpgradeHoldsTheLockFromItsFirstPacketToTheReset)
{
    makeWizard(171);
    plugController();
    enterUpgradeMode();
    openUpgradePorts().openProgram(writeImage(8 * 512));
    wizard->updateProgress(3);

    {
        const WriterLock other(WriterLock::controllersName, "another upgrader");
        ASSERT_TRUE(other.isHeld()) << other.whyRefused();
        juce::String message;
        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Upgrade")
            .withIcon(juce::MessageBoxIconType::WarningIcon)
            .run([&message](const test::ModalBox& box) { message = box.message; })
            .press("OK");
        clickStep(4);
        EXPECT_TRUE(message.startsWith(
            "Another program is writing firmware into a controller: another upgrader (process "))
            << message;
        bus.waitUntilIdle();
        EXPECT_TRUE(controller->getAcceptedPackets().empty());
        EXPECT_FALSE(wizard->isUpgradeRunning());
        EXPECT_EQ(Access::currentStep(*wizard), 3);
    }

    // Another writer is refused while the blocks go out; by the result box the reset is done and the lock
    // free.
    juce::String refusedMidWrites;
    bool freeAtTheResult = false;
    OnceWhen midWrites([this] { return controller->getAcceptedPackets().size() >= 4; }, [&refusedMidWrites]
                       { refusedMidWrites = WriterLock(WriterLock::controllersName, "test").whyRefused(); });
    ModalBoxAnswerer answerer(60000);
    answerer.expect("Firmware Upgrade Success")
        .run([&](const test::ModalBox&)
             { freeAtTheResult = WriterLock(WriterLock::controllersName, "test").isHeld(); })
        .press("OK");
    clickStep(4, 60000);

    EXPECT_TRUE(refusedMidWrites.startsWith(
        "Another program is writing firmware into a controller: Trellan-M&X Olvex Upgrader (process "))
        << refusedMidWrites;
    EXPECT_TRUE(controller->hasCompletedReset());
    EXPECT_TRUE(freeAtTheResult);
}

} // namespace
} // namespace torvix
