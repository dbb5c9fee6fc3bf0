// The wizard's link to the firmware server: the catalogue for the connected product and the download of
// one image, both waited for in slices of the message loop.

#include "wizard/FirmwareUpgradeComponent.h"

#include "core/FirmwareServerClient.h"

namespace torvix
{

namespace
{
// Once the application has been asked to quit, the loop returns at once: the request is abandoned then
// rather than waited for in a busy loop.
bool runMessageLoopSlice(int milliseconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
} // namespace

FirmwareServerClient FirmwareUpgradeComponent::firmwareServer() const
{
    return {settings.firmwareServerBaseUrl, settings.serverLimits, runMessageLoopSlice};
}

void FirmwareUpgradeComponent::fetchFirmwareCatalogue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Nothing of an earlier catalogue is offered while this one is waited for.
    firmwareCatalogue = juce::ValueTree("firmwares");
    firmwareCatalogue = firmwareServer().fetchCatalogue(productId);
}

bool FirmwareUpgradeComponent::downloadFirmware(const juce::URL& imageUrl, juce::MemoryBlock& image)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return firmwareServer().download(imageUrl, image);
}

} // namespace torvix
