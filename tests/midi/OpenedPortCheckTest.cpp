/*
 * Checks the two guards around opening a MIDI port: before opening, the identifier must be in the
 * current list, and after opening, the port must be the one that was chosen. Both tests work on a
 * fixed list, so no MIDI device is needed.
 */
#include "midi/OpenedPortCheck.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
const juce::Array<juce::MidiDeviceInfo> listedNow{
    juce::MidiDeviceInfo{"Trellan-X Olvex V2 MIDI 1", "24-0"},
    juce::MidiDeviceInfo{"Torvix firmware upgrade MIDI 1", "28-0"}};

TEST(OpenedPortCheck, OnlyAListedIdentifierIsOpened)
{
    // Asserted, not expected, because the next line dereferences the result. The stale "24" below
    // is only the start of "24-0", so the whole identifier has to match.
    ASSERT_TRUE(OpenedPortCheck::listed(listedNow, "28-0"));
    EXPECT_EQ(OpenedPortCheck::listed(listedNow, "28-0")->name, "Torvix firmware upgrade MIDI 1");
    // Gone with a re-enumeration, or never there.
    for (const auto* stale : {"20-0", "", "24"})
        EXPECT_FALSE(OpenedPortCheck::listed(listedNow, stale)) << stale;
}

TEST(OpenedPortCheck, ThePortOpenedMustBeTheOneChosen)
{
    struct Row
    {
        const char* label;
        const char* identifier;
        const char* name;
        bool chosen;
    };
    const Row rows[] = {
        {"the same port", "24-0", "Trellan-X Olvex V2 MIDI 1", true},
        // What JUCE 7.0.5 on Windows opens for an output identifier that went stale.
        {"the system's synthesizer, unnamed", "", "", false},
        {"another port", "28-0", "Torvix firmware upgrade MIDI 1", false},
        {"the identifier with another name", "24-0", "Microsoft GS Wavetable Synth", false},
        {"the name under another identifier", "25-0", "Trellan-X Olvex V2 MIDI 1", false},
    };
    // Each row is compared with the first listed port, "24-0". Only the row where both identifier
    // and name agree may pass.
    for (const auto& row : rows)
        EXPECT_EQ(OpenedPortCheck::isTheOneChosen(listedNow[0], row.identifier, row.name), row.chosen)
            << row.label;
}

} // namespace
} // namespace torvix
