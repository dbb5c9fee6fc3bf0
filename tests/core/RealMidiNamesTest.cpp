#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace torvix
{
namespace
{

// What Linux's USB-MIDI stack called the test kit's controller at each layer, recorded through the real
// kernel by scripts/test-real-midi.sh (which fails when the stack starts naming them otherwise).
nlohmann::json recordedNames()
{
    const juce::File file(juce::String(TORVIX_TEST_FIXTURES) + "/real-midi-names.json");
    return nlohmann::json::parse(file.loadFileAsString().toStdString());
}

TEST(RealMidiNames, TheStacksNamesAreRecognisedAsTheControllersThatMadeThem)
{
    const auto names = recordedNames();
    ASSERT_FALSE(names.empty());
    for (const auto& row : names)
    {
        const auto port = juce::String(row["sequencerPort"].get<std::string>());
        const bool upgrade = row["controllerMode"] == "upgrade";
        SCOPED_TRACE(row["usbProductString"].get<std::string>() + " -> " + port.toStdString());

        // The kernel keeps port names in 32-byte fields.
        EXPECT_LE(port.getNumBytesAsUTF8(), 31u);
        // JUCE names a device by its sequencer port, and so does list.
        EXPECT_EQ(row["listName"], row["sequencerPort"]);

        EXPECT_EQ(DeviceHelpers::isUpgradePortName(port), upgrade);
        const auto model = ProductHelpers::recogniseProduct(port);
        if (upgrade)
            EXPECT_EQ(model, ProductHelpers::noProduct); // in upgrade mode only the user can say which
        else
            EXPECT_EQ(model, row["controllerModel"].get<int>());

        EXPECT_EQ(row["listMode"], upgrade ? "upgrade" : "normal");
        if (upgrade)
            EXPECT_TRUE(row["listModel"].is_null());
        else
            EXPECT_EQ(row["listModel"], row["controllerModel"]);
    }
}

} // namespace
} // namespace torvix
