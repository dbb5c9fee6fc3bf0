#pragma once

#include "midi/MidiService.h"

namespace torvix::DeviceHelpers
{

/** The MIDI output (true) or input (false) names in the service's order, exact duplicates and blank
    names removed. */
juce::StringArray getDeviceNames(MidiService& midiService, bool output);

/** Position of the first device with exactly this name, or -1. */
int indexOfName(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name);

/** The phrase in a MIDI device name that marks a controller in firmware upgrade mode. */
inline constexpr const char* upgradePortPhrase = "Torvix firmware upgrade";

/** Whether the name carries the phrase as whole words, in any letter case. */
bool isUpgradePortName(const juce::String& name);

} // namespace torvix::DeviceHelpers
