/*
 * Checks which MIDI setup text each operating system gets, then what the texts say. The Linux and
 * Windows texts are searched for phrases they must or must not hold, so their other wording can
 * change freely, while the Mac text is compared whole.
 */
#include "wizard/UpgradeHelpers.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

TEST(MidiSetupText, LinuxAndWindowsGetTheirOwnStepsAndTheMacItsText)
{
    using juce::SystemStats;
    // Copied into juce::String for its contains(), which is case-sensitive: "unplug" would not
    // satisfy "Unplug".
    const juce::String linuxText = UpgradeHelpers::linuxMidiSetupText;
    const juce::String windowsText = UpgradeHelpers::windowsMidiSetupText;

    // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(UpgradeHelpers::midiSetupText(SystemStats::Linux), UpgradeHelpers::linuxMidiSetupText);
    for (const auto os : {SystemStats::Windows7, SystemStats::Windows10, SystemStats::Windows11})
        EXPECT_STREQ(UpgradeHelpers::midiSetupText(os), UpgradeHelpers::windowsMidiSetupText) << os;
    for (const auto os : {SystemStats::MacOSX_10_14, SystemStats::MacOSX_10_15, SystemStats::MacOS_13})
        EXPECT_STREQ(UpgradeHelpers::midiSetupText(os), UpgradeHelpers::macMidiSetupText) << os;

    // On a line of its own, so that no quote or full stop gets typed with it.
    EXPECT_TRUE(linuxText.contains("\naconnect -l\n")) << linuxText;
    // Steps both texts must share, down to the quotes around Connect.
    for (const auto* step :
         {"Unplug", "Wait a few seconds", "Plug it back in directly", "hub", "click \"Connect\" again"})
    {
        EXPECT_TRUE(linuxText.contains(step)) << step;
        EXPECT_TRUE(windowsText.contains(step)) << step;
    }
    for (const auto* step :
         {"Device Manager", "Settings > Bluetooth & devices", "Close every other music program"})
        EXPECT_TRUE(windowsText.contains(step)) << step;
    EXPECT_FALSE(linuxText.contains("pull-down menu")) << "a Mac step";
    // "aconnect" and "terminal" are barred here only, since the Linux text has to give the
    // aconnect command.
    for (const auto* foreign : {"pull-down menu", "aconnect", "terminal"})
        EXPECT_FALSE(windowsText.contains(foreign)) << foreign;
}

TEST(MidiSetupText, MacTextIsTheProductText)
{
    // The adjacent literals join into one string, so a changed space before a line break also
    // fails.
    EXPECT_STREQ(
        UpgradeHelpers::macMidiSetupText,
        "After \"Audio MIDI Setup\" opened.\n\n1. Check \"Show MIDI Window\" \non \"Window\" pull-down "
        "menu, \nat the top task-bar.\n\n2. Turn off your device, drag \nthe sroll-bar to find out your "
        "device, \nand select it.\n\n3. Click \"Remove Device\".\n\nThen turn on your device. \nThe "
        "displaying name of your device \nwill be refreshed!");
}

} // namespace
} // namespace torvix
