/*
 * Drives the switch into upgrade mode and back against emulated controllers on a virtual MIDI bus.
 * The tests follow the order a caller needs: note the upgrade ports already there, send the
 * request, hold while the controller restarts, wait for a port that was not there before, and
 * finally send the reset to that port. Controllers in upgrade mode share one port name, so several
 * tests keep a second one plugged in to show that the identifiers decide. The emulators run on
 * their own time, hence the wait for a known state before each request to one.
 */
#include "core/UpgradeModeSwitch.h"
#include "testkit/EmulatedController.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
const auto fast = UpgradeTimings{}.scaledDown(10);

// Passed as the waiting side of the polling calls. Returning true means go on waiting; the last
// test shows that false ends the wait.
bool sleepFor(int ms)
{
    juce::Thread::sleep(ms);
    return true;
}

// With stuck set, the controller begins in upgrade mode and offers its upgrade port without being
// asked. The short restart keeps the tests quick.
EmulatedController::Settings quickRestart(bool stuck = false)
{
    EmulatedController::Settings settings;
    settings.restartDelayMs = 100;
    settings.startInUpgradeMode = stuck;
    return settings;
}

TEST(UpgradeModeSwitch, TheRequestBringsTheControllerBackAsItsUpgradePort)
{
    for (const int productId : {157, 158, 171})
    {
        SCOPED_TRACE(productId);
        VirtualMidiBus bus;
        EmulatedController controller(bus, productId, quickRestart());
        // The request goes to a port found by name, so the controller must have come up in normal
        // mode first.
        ASSERT_TRUE(controller.waitForMode(EmulatedController::Mode::normal, 5000));

        UpgradeModeSwitch modeSwitch(bus, fast);
        EXPECT_TRUE(modeSwitch.findUpgradePorts().empty());
        EXPECT_EQ(modeSwitch.sendRequest(EmulatedController::defaultNameFor(productId), productId),
                  UpgradeModeSwitch::Request::sent);
        modeSwitch.holdWhileTheControllerRestarts();

        EXPECT_EQ(modeSwitch.waitForNewUpgradePort(10000, sleepFor).name, "Torvix firmware upgrade");
        EXPECT_EQ(controller.getMode(), EmulatedController::Mode::upgrade);
    }
}

TEST(UpgradeModeSwitch, AControllerAlreadyInUpgradeModeIsSentNothing)
{
    VirtualMidiBus bus;
    EmulatedController controller(bus, 171, quickRestart(true));
    ASSERT_TRUE(controller.waitForDevice("Torvix firmware upgrade", 5000));

    UpgradeModeSwitch modeSwitch(bus, fast);
    EXPECT_EQ(modeSwitch.sendRequest("Torvix firmware upgrade", 171),
              UpgradeModeSwitch::Request::alreadyInUpgradeMode);
    modeSwitch.holdWhileTheControllerRestarts();
    // Packets may still be on their way when the call returns. Only once the bus is idle do the
    // empty list and the zero count below prove that nothing was sent.
    bus.waitUntilIdle();

    EXPECT_TRUE(controller.getAcceptedPackets().empty());
    EXPECT_EQ(controller.getRejectedPacketCount(), 0);
    ASSERT_EQ(modeSwitch.findUpgradePorts().size(), 1u);
    EXPECT_EQ(modeSwitch.findUpgradePorts().front().name, "Torvix firmware upgrade");
}

// Two controllers in upgrade mode share the port name: the one that was there before the request is
// never taken for the one that was asked.
TEST(UpgradeModeSwitch, OnlyAnUpgradePortThatAppearedAfterTheRequestCounts)
{
    VirtualMidiBus bus;
    EmulatedController stuck(bus, 157, quickRestart(true));
    EmulatedController asked(bus, 171, quickRestart());
    ASSERT_TRUE(stuck.waitForMode(EmulatedController::Mode::upgrade, 5000));
    ASSERT_TRUE(asked.waitForMode(EmulatedController::Mode::normal, 5000));

    UpgradeModeSwitch modeSwitch(bus, fast);
    const auto before = modeSwitch.findUpgradePorts();
    ASSERT_EQ(before.size(), 1u);
    // An upgrade port is there all the while, but it is in the list of earlier ones, so the wait
    // must run out without a result.
    EXPECT_FALSE(modeSwitch.waitForNewUpgradePort(300, sleepFor, before).isValid());

    ASSERT_EQ(modeSwitch.sendRequest(EmulatedController::defaultNameFor(171), 171),
              UpgradeModeSwitch::Request::sent);
    modeSwitch.holdWhileTheControllerRestarts();
    const auto found = modeSwitch.waitForNewUpgradePort(10000, sleepFor, before);
    ASSERT_TRUE(found.isValid());
    // The names are equal, so only the identifiers can show that the port found is the other
    // controller's. Both directions are checked, as the port carries an input and an output.
    EXPECT_NE(found.inputIdentifier, before.front().inputIdentifier);
    EXPECT_NE(found.outputIdentifier, before.front().outputIdentifier);
    EXPECT_EQ(modeSwitch.findUpgradePorts().size(), 2u);
}

// The reset goes to the one upgrade port named by its identifiers: another controller stuck in upgrade
// mode under the same name is sent nothing.
TEST(UpgradeModeSwitch, TheResetSendsOnlyTheControllerAskedBackToItsFirmware)
{
    VirtualMidiBus bus;
    EmulatedController stuck(bus, 157, quickRestart(true));
    EmulatedController asked(bus, 171, quickRestart());
    ASSERT_TRUE(stuck.waitForMode(EmulatedController::Mode::upgrade, 5000));
    ASSERT_TRUE(asked.waitForMode(EmulatedController::Mode::normal, 5000));

    UpgradeModeSwitch modeSwitch(bus, fast);
    // Taken before the request. Taken later, the list could already hold the asked controller's
    // new port, which would then never count as new.
    const auto before = modeSwitch.findUpgradePorts();
    ASSERT_EQ(modeSwitch.sendRequest("Trellan-X Olvex V2", 171), UpgradeModeSwitch::Request::sent);
    modeSwitch.holdWhileTheControllerRestarts();
    const auto port = modeSwitch.waitForNewUpgradePort(10000, sleepFor, before);
    ASSERT_TRUE(port.isValid());
    // Makes the wait after the reset mean something: the normal port is really away now, so
    // finding it later shows that it came back.
    EXPECT_FALSE(modeSwitch.waitForPortNamed("Trellan-X Olvex V2", 300, sleepFor))
        << "gone while in upgrade mode";

    EXPECT_TRUE(modeSwitch.sendReset(port));
    EXPECT_TRUE(modeSwitch.waitForPortNamed("Trellan-X Olvex V2", 10000, sleepFor));
    EXPECT_EQ(asked.getMode(), EmulatedController::Mode::normal);
    bus.waitUntilIdle();
    EXPECT_TRUE(stuck.getAcceptedPackets().empty());
    EXPECT_EQ(stuck.getMode(), EmulatedController::Mode::upgrade);

    // Gone meanwhile: nothing opens.
    EXPECT_FALSE(modeSwitch.sendReset(port));
}

TEST(UpgradeModeSwitch, AMissingPortOrUpgradePortIsReported)
{
    VirtualMidiBus bus;
    UpgradeModeSwitch modeSwitch(bus, fast);
    EXPECT_EQ(modeSwitch.sendRequest("Trellan-X Olvex V2", 171), UpgradeModeSwitch::Request::portNotOpened);

    // Polls until the time is up, and stops at once when the waiting side gives up.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE(modeSwitch.waitForNewUpgradePort(300, sleepFor).isValid());
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - started, 300.0);

    int polls = 0;
    // The callback returns true at 1 and 2 and false at 3, so exactly three calls are made. It
    // does not sleep, so the test ends long before the 60 seconds allowed.
    EXPECT_FALSE(modeSwitch.waitForNewUpgradePort(60000, [&polls](int) { return ++polls < 3; }).isValid());
    EXPECT_EQ(polls, 3);
}

} // namespace
} // namespace torvix
