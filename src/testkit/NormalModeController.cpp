#include "testkit/NormalModeController.h"

#include <algorithm>
#include <cstdint>

namespace torvix
{

NormalModeController::NormalModeController(int product) : productId(product) {}

juce::String NormalModeController::defaultNameFor(int product)
{
    switch (product)
    {
    case 157:
        return "Trellan-M Olvex";
    case 158:
        return "Trellan-X Olvex V1";
    case 171:
        return "Trellan-X Olvex V2";
    default:
        return "Trellan";
    }
}

bool NormalModeController::isUpgradeRequest(const juce::MidiMessage& message) const
{
    if (productId != 157 && productId != 158 && productId != 171)
        return false;

    // 157 and 158 share one request; 171 has its own.
    const auto requestId = productId == 171 ? 171 : 117;
    const std::uint8_t expected[] = {0xF0,
                                     0x1D,
                                     0x03,
                                     static_cast<std::uint8_t>(requestId / 128),
                                     static_cast<std::uint8_t>(requestId % 128),
                                     0x00,
                                     0x7F,
                                     static_cast<std::uint8_t>(productId == 171 ? 0x7F : 0x7E),
                                     0xF7};
    return message.getRawDataSize() == static_cast<int>(sizeof(expected)) &&
           std::equal(std::begin(expected), std::end(expected), message.getRawData());
}

} // namespace torvix
