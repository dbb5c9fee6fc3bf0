/*
 * Builds the lookups by position and by name on the device lists and the open by identifier that a
 * concrete service supplies.
 */
#include "midi/MidiService.h"

namespace torvix
{

namespace
{
juce::StringArray namesOf(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add(device.name);
    return names;
}
} // namespace

std::unique_ptr<MidiOutputPort> MidiService::openOutput(int index)
{
    const auto outputs = getAvailableOutputs();
    // Refuses negative positions as well, so the -1 of a failed search opens nothing.
    if (!juce::isPositiveAndBelow(index, outputs.size()))
        return nullptr;
    return openOutput(outputs.getReference(index).identifier);
}

juce::StringArray MidiService::getInputNames()
{
    return namesOf(getAvailableInputs());
}

juce::StringArray MidiService::getOutputNames()
{
    return namesOf(getAvailableOutputs());
}

} // namespace torvix
