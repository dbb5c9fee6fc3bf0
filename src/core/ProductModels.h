#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace torvix::ProductHelpers
{

inline constexpr int trellanM = 157;
inline constexpr int trellanXV1 = 158;
inline constexpr int trellanXV2 = 171;
inline constexpr int noProduct = 2000;

/** What the upgrader knows of one controller model. */
struct ProductModel
{
    int id;
    const char* displayName;        // in the window title after Connect
    const char* namePattern;        // recognises the model's MIDI port and firmware file names
    int upgradeRequestId;           // bytes 3 and 4 of the upgrade-mode request, as id / 128 and id % 128
    juce::uint8 upgradeRequestLast; // the request's last data byte
    juce::uint8 eraseParameter;     // byte 15 of the erase packet
};

/** The supported models, by product id. */
const std::array<ProductModel, 3>& productModels();

/** The model of a product id, or nullptr. */
const ProductModel* findModel(int productId);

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
