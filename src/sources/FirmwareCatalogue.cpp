#include "wizard/FirmwareUpgradeComponent.h"

namespace torvix
{

void FirmwareUpgradeComponent::fetchFirmwareCatalogue()
{
    firmwareCatalogue = juce::ValueTree("firmwares");
}

bool FirmwareUpgradeComponent::downloadFirmware(const juce::URL&, const juce::File&)
{
    return false;
}

} // namespace torvix
