/*
 * Lists MIDI port names, finds a device's position by name and recognises upgrade mode ports,
 * keeping no state between calls.
 */
#include "core/DeviceHelpers.h"

namespace torvix::DeviceHelpers
{

juce::StringArray getDeviceNames(MidiService& midiService, bool output)
{
    auto names = output ? midiService.getOutputNames() : midiService.getInputNames();
    names.removeDuplicates(false);

    juce::StringArray shown;
    // containsOnly is also true for an empty string, so empty names are dropped too.
    for (const auto& name : names)
        if (!name.containsOnly(" \t\n\v\f\r"))
            shown.add(name);
    return shown;
}

int indexOfName(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    for (int i = 0; i < devices.size(); ++i)
        if (devices.getReference(i).name == name)
            return i;
    return -1;
}

bool isUpgradePortName(const juce::String& name)
{
    // A letter or digit touching the phrase, as in "upgrades", prevents a match.
    return name.containsWholeWordIgnoreCase(upgradePortPhrase);
}

} // namespace torvix::DeviceHelpers
