#include "testkit/Simulation.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

// What the controller's window says, as the controller goes through the states a user can bring about.
TEST(Simulation, DescribesTheControllerAsItIs)
{
    Simulation fresh(171);
    EXPECT_EQ(fresh.installedVersion(), "v1.09") << "it comes with the oldest version";
    EXPECT_EQ(fresh.describeController(), "Normal firmware v1.09\nMIDI device: \"Trellan-X Olvex V2\"");

    Simulation stuck(157, true);
    EXPECT_EQ(stuck.installedVersion(), "");
    EXPECT_EQ(stuck.describeController(),
              "Upgrade mode, firmware incomplete\nMIDI device: \"Torvix firmware upgrade\"");

    stuck.getController().unplug();
    ASSERT_TRUE(stuck.getController().waitForMode(EmulatedController::Mode::unplugged, 5000));
    EXPECT_EQ(stuck.describeController(), "Unplugged\nMIDI device: none");
}

} // namespace
} // namespace torvix
