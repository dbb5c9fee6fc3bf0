/*
 * Picks the wizard's wording from a step index, an operating system or a port name, and keeps no
 * state between calls.
 */
#include "wizard/UpgradeHelpers.h"

#include "core/TextHelpers.h"

namespace torvix::UpgradeHelpers
{

// Steps count from 0, so the box titled "Step 2" belongs to step 1 here. serverMode matters to
// step 3 alone.
juce::String buttonNameForStep(int step, bool serverMode)
{
    switch (step)
    {
    case 0:
        return "Connect";
    case 1:
        return "Erase";
    case 2:
        return "Activate";
    case 3:
        return serverMode ? "Select Version" : "Load File";
    case 4:
        return "Upgrade";
    default:
        return "Invalid Step";
    }
}

const char* midiSetupText(juce::SystemStats::OperatingSystemType os)
{
    // The system types carry a family bit beside the version, hence a mask and not an equality
    // test.
    if ((os & juce::SystemStats::Linux) != 0)
        return linuxMidiSetupText;
    if ((os & juce::SystemStats::Windows) != 0)
        return windowsMidiSetupText;
    return macMidiSetupText;
}

juce::String unrecognisedPortText(const juce::String& portName, int testModeKey)
{
    // The key is a character code: 84 would read as "T".
    return "Its MIDI port is named \"" + TextHelpers::forDisplay(portName) +
           "\", which fits none of the models' names. If it is your controller under another name, press " +
           juce::String::charToString(static_cast<juce::juce_wchar>(testModeKey)) +
           " in this window to choose its model by hand, then click \"Connect\" again.";
}

} // namespace torvix::UpgradeHelpers
