#pragma once

#include <juce_core/juce_core.h>

namespace torvix::ProductHelpers
{

inline constexpr int trellanM = 157;
inline constexpr int trellanXV1 = 158;
inline constexpr int trellanXV2 = 171;
inline constexpr int noProduct = 2000;

/** "Trellan-M Olvex", "Trellan-X Olvex", "Trellan-X Olvex 2.0", or "Unknown". */
juce::String displayNameFor(int productId);

/** The wildcard pattern that recognises the product's port and firmware file names; empty for an id
    without one. */
juce::String namePatternFor(int productId);

/** The product id of a MIDI port name, or noProduct. */
int recogniseProduct(const juce::String& portName);

/** Whether a firmware file's name fits the product. A path that is not well-formed UTF-8 never passes;
    otherwise an id without a pattern lets every file pass. */
bool firmwareFileMatches(const juce::File& file, int productId);

} // namespace torvix::ProductHelpers
