#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>

namespace torvix::OpenedPortCheck
{

/** The listed device of this identifier, or nothing: an identifier the system no longer lists is stale
    (a controller that re-enumerated), and some systems open another port for it. */
std::optional<juce::MidiDeviceInfo> listed(const juce::Array<juce::MidiDeviceInfo>& devices,
                                           const juce::String& identifier);

/** Whether the port the system opened is the one chosen: the same identifier and the name it was
    listed under. Nothing is sent to or read from a port that is not. */
bool isTheOneChosen(const juce::MidiDeviceInfo& chosen, const juce::String& openedIdentifier,
                    const juce::String& openedName);

} // namespace torvix::OpenedPortCheck
