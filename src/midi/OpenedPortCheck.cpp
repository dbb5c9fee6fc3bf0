#include "midi/OpenedPortCheck.h"

namespace torvix::OpenedPortCheck
{

std::optional<juce::MidiDeviceInfo> listed(const juce::Array<juce::MidiDeviceInfo>& devices,
                                           const juce::String& identifier)
{
    for (const auto& device : devices)
        if (device.identifier == identifier)
            return device;
    return std::nullopt;
}

bool isTheOneChosen(const juce::MidiDeviceInfo& chosen, const juce::String& openedIdentifier,
                    const juce::String& openedName)
{
    return chosen.identifier.isNotEmpty() && openedIdentifier == chosen.identifier &&
           openedName == chosen.name;
}

} // namespace torvix::OpenedPortCheck
