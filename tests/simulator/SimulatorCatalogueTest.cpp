// The simulator's upgrader with each catalogue its server can serve (--catalogue): the signed one offers its
// versions; an unsigned or a tampered one is refused with its reason, and the file chooser opens instead.

#include "guisupport/ModalBoxes.h"
#include "simulator/SimulatorApplication.h"
#include "wizard/FirmwareUpgradeComponent.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

TEST(SimulatorCatalogue, OnlyTheSignedOneIsOffered)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";

    using Signature = FirmwareServer::CatalogueSignature;
    struct Row
    {
        const char* name;
        Signature signature;
        const char* reason; // nullptr: the versions are offered
    };
    const Row rows[] = {
        {"Signed", Signature::valid, nullptr},
        {"Unsigned", Signature::missing, "its signature could not be fetched (HTTP status 404)"},
        {"Tampered", Signature::tampered, "the signature does not match the file"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Simulation simulation(171, false, row.signature);
        auto settings = SimulatorApplication::settingsFor(simulation);
        settings.nativeFileChooser = false; // Windows' own chooser is no window of the test's
        FirmwareUpgradeComponent wizard(171, true, simulation.getBus(), settings);
        wizard.updateProgress(2);

        test::ModalBoxAnswerer answerer;
        if (row.reason == nullptr)
            answerer.expect("Firmware Version").press("Cancel");
        else
        {
            answerer.expect("Firmware Verification")
                .withMessage("The list of firmware from the server could not be verified, so nothing from it "
                             "will be installed.\n\nThe list could not be verified: " +
                             juce::String(row.reason) + ".")
                .press("OK");
            answerer.expect("Choose The Firmware File").press("Cancel");
        }
        wizard.doStep4();
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }
}

} // namespace
} // namespace torvix
