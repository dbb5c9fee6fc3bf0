/*
 * Filters MIDI port names for display, recognises a controller in upgrade mode by its port name
 * alone, and words advice that depends only on the system type passed in.
 */
#include "core/DeviceHelpers.h"

namespace torvix::DeviceHelpers
{

juce::StringArray getDeviceNames(MidiService& midiService, bool output)
{
    auto names = output ? midiService.getOutputNames() : midiService.getInputNames();
    // The comparison is case-sensitive, so names that differ only in case both stay.
    names.removeDuplicates(false);

    juce::StringArray shown;
    // containsOnly is also true for an empty string, so unnamed ports are dropped too.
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

namespace
{
// Windows' longest port name: the product name, "2- " before a second device of that name or
// "MIDIIN2 (...)" around a device's further ports, all cut to this length.
constexpr int windowsNameLength = 31;

bool endsWithCutPhrase(const juce::String& name)
{
    if (name.length() != windowsNameLength)
        return false;

    const juce::String phrase(upgradePortPhrase);
    const auto shortest = phrase.upToLastOccurrenceOf(" ", false, false).length();
    // Runs from 22 characters, one short of the whole phrase that isUpgradePortName matches
    // itself, down to the 15 of "Torvix firmware".
    for (auto kept = phrase.length() - 1; kept >= shortest; --kept)
    {
        const auto start = name.length() - kept;
        // "MIDIIN2 (Torvix firmware upgrad" matches at kept 22, start 9: the "(" before it passes,
        // a letter or digit would not.
        if (name.substring(start).equalsIgnoreCase(phrase.substring(0, kept)))
            return start == 0 || !juce::CharacterFunctions::isLetterOrDigit(name[start - 1]);
    }
    return false;
}
} // namespace

bool isUpgradePortName(const juce::String& name)
{
    return name.containsWholeWordIgnoreCase(upgradePortPhrase) || endsWithCutPhrase(name);
}

juce::String portInUseAdvice(juce::SystemStats::OperatingSystemType os)
{
    // Every Windows version's value includes this bit, so the mask covers them all.
    if ((os & juce::SystemStats::Windows) == 0)
        return {};
    return "If another music program is open, close it and try again: Windows lets only one program at a "
           "time use a MIDI port.";
}

juce::String beforeUploadAdvice(juce::SystemStats::OperatingSystemType os)
{
    if ((os & juce::SystemStats::Windows) == 0)
        return {};
    return "Close other music programs first: they can hold or share the controller's MIDI ports.";
}

} // namespace torvix::DeviceHelpers
