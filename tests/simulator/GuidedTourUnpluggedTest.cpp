// The guided tour's route of a controller unplugged during the upload, on the virtual bus: the same route
// the window's tour takes through the real USB-MIDI stack, here against the simulation in this process.

#include "guisupport/CountingQuitApp.h"
#include "guisupport/GuiHelpers.h"
#include "simulator/GuidedTour.h"
#include "simulator/SimulationTourRig.h"
#include "simulator/SimulatorApplication.h"

#include <gtest/gtest.h>

#include <optional>

namespace torvix
{
namespace
{
constexpr int unplugAtBlock = 30;

/** The simulation without the controller's window, whose cable comes out at block 30: a power cycle puts
    it back for good, as with the USB controller behind the real stack. */
class CableRig : public SimulationTourRig
{
public:
    explicit CableRig(Simulation& sim) : SimulationTourRig(sim), simulation(sim) {}

    void switchOffAndOn() override
    {
        simulation.getController().setFaults({});
        SimulationTourRig::switchOffAndOn();
    }

    bool hasControllerWindow() const override { return false; }

private:
    Simulation& simulation;
};

int writesAccepted(const EmulatedController& controller)
{
    int writes = 0;
    for (const auto& packet : controller.getAcceptedPackets())
        writes += packet.command == 0x01 ? 1 : 0;
    return writes;
}

// The failure box names the broken upload, the way back is offered once the controller is back in
// upgrade mode, and the second upload leaves the whole image in the flash.
TEST(GuidedTourUnplugged, TheWayBackAfterTheFailureInstallsTheWholeImage)
{
    if (!test::displayAvailable())
        GTEST_SKIP() << "needs an X display";
    test::behaveAsStandaloneApplication();

    Simulation simulation(171);
    EmulatorFaults faults;
    faults.unplugAtBlock = unplugAtBlock;
    simulation.getController().setFaults(faults);
    auto settings = SimulatorApplication::settingsFor(simulation);
    // A lock of its own: simulators of other test runs on this machine write at the same time.
    settings.writerLockName = "trellan-olvex-tour-test-" + juce::Uuid().toString();
    test::CountingQuitApp app(simulation.getBus(), settings);
    CableRig rig(simulation);
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("torvix_tour_unplugged_" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory());

    std::optional<int> outcome;
    {
        // The watchdog ends the process only after the test's own time limit would.
        GuidedTour tour(
            app, rig, folder, GuidedTour::Route::unplugged, [&outcome](int status) { outcome = status; },
            80000);
        app.initialise({});
        test::pumpUntil([&outcome] { return outcome.has_value(); }, 90000);
    }

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, 0);
    const auto imageBlocks = (simulation.getFirmware().entriesFor(171).front()->image.getSize() +
                              EmulatedController::blockSize - 1) /
                             EmulatedController::blockSize;
    EXPECT_EQ(writesAccepted(simulation.getController()), unplugAtBlock + static_cast<int>(imageBlocks));
    for (const auto* name : {"10-upload-broken-off", "11-choose-model", "22-finished"})
        EXPECT_TRUE(
            juce::ImageFileFormat::loadFrom(folder.getChildFile(juce::String(name) + ".png")).isValid())
            << name;

    app.shutdown();
    folder.deleteRecursively();
}

} // namespace
} // namespace torvix
