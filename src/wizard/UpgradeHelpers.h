#pragma once

#include <juce_core/juce_core.h>

namespace torvix::UpgradeHelpers
{

/** The caption of a step's action button; "Invalid Step" outside 0..4. */
juce::String buttonNameForStep(int step, bool serverMode);

/** The phrase in a MIDI device name that marks a controller in firmware upgrade mode. */
inline constexpr const char* upgradePortPhrase = "Torvix firmware upgrade";

/** Whether the name carries the phrase as whole words, in any letter case. */
bool isUpgradePortName(const juce::String& name);

} // namespace torvix::UpgradeHelpers
