// The wizard's link to the firmware server: the catalogue for the connected product and the download of
// one image, both waited for while the message loop runs.

#include "wizard/FirmwareUpgradeComponent.h"

#include "core/FirmwareServerClient.h"

namespace torvix
{

namespace
{
// The message loop runs in 1 ms slices, which it takes as long as a slice of any other length takes
// between two looks at its queue, until the request has ended: its end is noticed within a
// millisecond. Once the application has been asked to quit, the loop returns at once: the request is
// abandoned then rather than waited for in a busy loop.
bool runMessageLoopUntilEnded(const juce::WaitableEvent& ended)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* messageManager = juce::MessageManager::getInstance();
    while (!ended.wait(0))
        if (!messageManager->runDispatchLoopUntil(1))
            return false;
    return true;
}
} // namespace

FirmwareServerClient FirmwareUpgradeComponent::firmwareServer() const
{
    return {settings.firmwareServerBaseUrl, settings.serverLimits, runMessageLoopUntilEnded,
            settings.firmwarePublicKey, settings.oldestCatalogueSignature};
}

void FirmwareUpgradeComponent::fetchFirmwareCatalogue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Nothing of an earlier catalogue is offered while this one is waited for.
    firmwareCatalogue = juce::ValueTree("firmwares");
    const auto catalogue = firmwareServer().fetchCheckedCatalogue(productId);
    firmwareCatalogue = catalogue.entries;
    // Nothing of a list that does not carry the maker's signature is offered; the user is told why
    // before the file chooser opens instead.
    if (catalogue.unverified)
        juce::AlertWindow::showMessageBox(
            juce::MessageBoxIconType::WarningIcon, "Firmware Verification",
            "The list of firmware from the server could not be verified, so nothing from it will be "
            "installed.\n\nThe list " +
                catalogue.problem + ".",
            {}, this);
}

bool FirmwareUpgradeComponent::downloadFirmware(const juce::URL& imageUrl, juce::MemoryBlock& image)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return firmwareServer().download(imageUrl, image);
}

} // namespace torvix
