#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace torvix::VersionHelpers
{

/** Compares two version texts as dotted numbers: "1.10" is newer than "1.9", "1.05" equals "1.5" and
    "2" equals "2.0". Each part counts by its leading digits (none count as 0), however many there are.
    Returns a negative number, 0 or a positive number as a is older than, as new as or newer than b. */
int compare(const juce::String& a, const juce::String& b);

/** The position of the newest entry of a catalogue by its version attribute, the first listed among
    equals; -1 when the catalogue has no entry. */
int newestIndex(const juce::ValueTree& catalogue);

} // namespace torvix::VersionHelpers
