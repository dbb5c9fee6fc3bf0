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

/** Whether the name carries the phrase as whole words, in any letter case. Windows keeps at most 31
    characters of a port's name, so in a name of exactly that length the phrase may also be cut short at
    the end, as long as its first two words are whole ("MIDIIN2 (Torvix firmware upgrad"). */
bool isUpgradePortName(const juce::String& name);

/** Said after a MIDI port did not open. On Windows a port is held by one program at a time, so one that
    another program has open does not open here: the user is told to close the others. Empty on systems
    whose ports are shared. */
juce::String
portInUseAdvice(juce::SystemStats::OperatingSystemType os = juce::SystemStats::getOperatingSystemType());

/** Said before every upload where other programs can hold or share the controller's ports (Windows, and
    its MIDI service shares every port among all programs); empty elsewhere. */
juce::String
beforeUploadAdvice(juce::SystemStats::OperatingSystemType os = juce::SystemStats::getOperatingSystemType());

} // namespace torvix::DeviceHelpers
