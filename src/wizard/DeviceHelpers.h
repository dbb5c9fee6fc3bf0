#pragma once

#include "midi/MidiService.h"

namespace torvix::DeviceHelpers
{

/** The MIDI output (true) or input (false) names in the service's order, exact duplicates and blank
    names removed. */
juce::StringArray getDeviceNames(MidiService& midiService, bool output);

/** Position of the first device with exactly this name, or -1. */
int indexOfName(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name);

} // namespace torvix::DeviceHelpers
