#include "core/UpgradeModeSwitch.h"
#include "testkit/EmulatedController.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
const auto fast = UpgradeTimings{}.scaledDown(10);

bool sleepFor(int ms)
{
    juce::Thread::sleep(ms);
    return true;
}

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
        ASSERT_TRUE(controller.waitForMode(EmulatedController::Mode::normal, 5000));

        UpgradeModeSwitch modeSwitch(bus, fast);
        EXPECT_EQ(modeSwitch.findUpgradePort(), "");
        EXPECT_EQ(modeSwitch.sendRequest(EmulatedController::defaultNameFor(productId), productId),
                  UpgradeModeSwitch::Request::sent);
        modeSwitch.holdWhileTheControllerRestarts();

        EXPECT_EQ(modeSwitch.waitForUpgradePort(10000, sleepFor), "Torvix firmware upgrade");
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
    bus.waitUntilIdle();

    EXPECT_TRUE(controller.getAcceptedPackets().empty());
    EXPECT_EQ(controller.getRejectedPacketCount(), 0);
    EXPECT_EQ(modeSwitch.findUpgradePort(), "Torvix firmware upgrade");
}

TEST(UpgradeModeSwitch, AMissingPortOrUpgradePortIsReported)
{
    VirtualMidiBus bus;
    UpgradeModeSwitch modeSwitch(bus, fast);
    EXPECT_EQ(modeSwitch.sendRequest("Trellan-X Olvex V2", 171), UpgradeModeSwitch::Request::portNotOpened);

    // Polls until the time is up, and stops at once when the waiting side gives up.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ(modeSwitch.waitForUpgradePort(300, sleepFor), "");
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - started, 300.0);

    int polls = 0;
    EXPECT_EQ(modeSwitch.waitForUpgradePort(60000, [&polls](int) { return ++polls < 3; }), "");
    EXPECT_EQ(polls, 3);
}

} // namespace
} // namespace torvix
