#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

// What the same controllers are called on each system: ALSA as the Linux suite has always seen them, and
// Windows, which cuts a port's name to 31 characters, puts "2- " before a second device of the same name,
// "MIDIIN2 (...)" / "MIDIOUT2 (...)" around a device's further ports, and to which JUCE adds "-2" when
// names still collide.
TEST(PortNames, EachSystemsNamesAreRecognisedAsTheSameControllers)
{
    constexpr int none = ProductHelpers::noProduct;
    struct Case
    {
        const char* name;
        int productId;
        bool upgradeMode;
    };
    for (const auto& c : {
             // Linux
             Case{"Trellan-X Olvex V2", 171, false},
             Case{"Trellan-X Olvex V2 MIDI 1", 171, false},
             Case{"Trellan-M Olvex MIDI 2", 157, false},
             Case{"Torvix firmware upgrade", none, true},
             Case{"Torvix firmware upgrade MIDI 1", none, true},
             Case{"torvix FIRMWARE upgrade", none, true},
             Case{"Torvix firmware upgraded", none, false},
             Case{"Trellan-X Olvex 2.0", none, false},
             // Windows: the second device of a name, a device's further ports, JUCE's own suffix
             Case{"2- Trellan-X Olvex V2", 171, false},
             Case{"3- Trellan-X Olvex V1", 158, false},
             Case{"2- Torvix firmware upgrade", none, true},
             Case{"MIDIIN2 (Trellan-X Olvex V2)", 171, false},
             Case{"MIDIOUT2 (Trellan-M Olvex)", 157, false},
             Case{"MIDIOUT3 (2- Trellan-X Olvex V1)", 158, false},
             Case{"Trellan-X Olvex V2-2", 171, false},
             Case{"Torvix firmware upgrade-2", none, true},
             Case{"2- Trellan-X Olvex 2.0", none, false},
             // Windows: cut to 31 characters
             Case{"MIDIIN2 (Torvix firmware upgrad", none, true},
             Case{"MIDIOUT2 (Torvix firmware upgra", none, true},
             Case{"MIDIOUT10 (Torvix firmware upgr", none, true},
             Case{"Trellan-X Olvex V2 USB MIDI Int", 171, false},
             Case{"MIDIOUT2 (Trellan-X Olvex V2 US", 171, false},
             // Linux: "<product> <jack name>", every name cut at 31 bytes; the phrase after other words
             Case{"Trellan-X Olvex V2 Port 1", 171, false},
             Case{"Trellan-X Olvex V2 Limited Edit", 171, false},
             Case{"Trellan Torvix firmware upgrade", none, true},
             Case{"Olvex V2 Torvix firmware upgrad", none, true},
             Case{"Trellan X Torvix firmware upgra", none, true},
             // Windows MIDI Services: "MIDIIN2 (" cut without its parenthesis, the device's name with the
             // jack's, or the jack's alone when both together are too long
             Case{"MIDIIN2 (Trellan-X Olvex V2 MID", 171, false},
             Case{"Trellan-X Olvex V2 MIDI Out", 171, false},
             Case{"Torvix firmware upgrade MIDI In", none, true},
             // macOS: "<device> <endpoint>", and names joined with ", "
             Case{"Trellan-M Olvex Port 1", 157, false},
             Case{"Trellan-X Olvex V1, Port 1", 158, false},
             Case{"Torvix firmware upgrade, Port 1", none, true},
             // renamed by the user: recognised only where the model's name survives
             Case{"Studio keys (Trellan-X Olvex V2)", 171, false},
             Case{"My controller", none, false},
             Case{"USB MIDI Interface Output Port", none, false},
             // cut too short to tell, or not cut by Windows at all: not ours
             Case{"MIDIOUT2 (Some Synth) Torvix fi", none, false},
             Case{"MIDIIN12 (Yet Another Torvix fi", none, false},
             Case{"MIDIIN2 (Torvix firmware upgrad)", none, false},
             Case{"Torvix firmware upgrad", none, false},
             Case{"MIDIOUT2 (XTorvix firmware upgr", none, false},
             Case{"MIDIOUT2 (A Long Trellan-X Olve", none, false},
             Case{"MIDIIN2 (Some Synth Model Name)", none, false},
         })
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProductHelpers::recogniseProduct(c.name), c.productId);
        EXPECT_EQ(DeviceHelpers::isUpgradePortName(c.name), c.upgradeMode);
    }
}

TEST(PortNames, OnlyWindowsIsToldToCloseOtherMusicProgramsWhenAPortDoesNotOpen)
{
    using juce::SystemStats;
    for (const auto os : {SystemStats::Windows10, SystemStats::Windows11, SystemStats::Windows7})
        EXPECT_TRUE(DeviceHelpers::portInUseAdvice(os).contains("close it")) << os;
    for (const auto os : {SystemStats::Linux, SystemStats::MacOSX_10_15, SystemStats::MacOS_13})
        EXPECT_EQ(DeviceHelpers::portInUseAdvice(os), "") << os;
}

TEST(PortNames, OnlyWindowsIsToldToCloseOtherMusicProgramsBeforeEveryUpload)
{
    using juce::SystemStats;
    for (const auto os : {SystemStats::Windows10, SystemStats::Windows11})
        EXPECT_TRUE(DeviceHelpers::beforeUploadAdvice(os).startsWith("Close other music programs")) << os;
    for (const auto os : {SystemStats::Linux, SystemStats::MacOS_13})
        EXPECT_EQ(DeviceHelpers::beforeUploadAdvice(os), "") << os;
}

} // namespace
} // namespace torvix
