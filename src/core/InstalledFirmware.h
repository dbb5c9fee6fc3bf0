#pragma once

#include <juce_core/juce_core.h>

namespace torvix::InstalledFirmware
{

/** "Trellan-X Olvex V2 v1.11": a catalogue entry's name and version, as the version dialog lists it. */
juce::String fromCatalogue(const juce::String& name, const juce::String& version);

/** "the file "TRELLAN-X_OLVEX_V2_1.05.bin"": a local image, by its file's name. */
juce::String fromFile(const juce::File& file);

/** What a successful upgrade leaves in the controller, in one sentence: "Installed Trellan-X Olvex V2
    v1.11 into the Trellan-X Olvex 2.0." The firmware is one of the texts above. */
juce::String sentence(const juce::String& firmware, int productId);

} // namespace torvix::InstalledFirmware
