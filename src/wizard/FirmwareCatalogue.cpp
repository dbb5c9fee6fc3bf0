// The maker's firmware server: its catalogue firmware.xml, filtered for the connected product, and the
// download of one image into a file. Both wait for the server on a thread of their own while the message
// loop runs, and both are bounded, whatever the server does.

#include "wizard/FirmwareUpgradeComponent.h"

#include "wizard/MidiInputHandler.h"
#include "core/CatalogueHelpers.h"
#include "core/HttpHelpers.h"
#include "core/ProductModels.h"

namespace torvix
{

namespace
{
// Once the application has been asked to quit, the loop returns at once: the request is abandoned then
// rather than waited for in a busy loop.
std::function<bool()> messageLoopSlice(int milliseconds)
{
    return [milliseconds]
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    };
}
} // namespace

void FirmwareUpgradeComponent::fetchFirmwareCatalogue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    firmwareCatalogue = juce::ValueTree("firmwares");

    // Each way out below leaves the empty catalogue; the selection step then offers the file chooser
    // and shows no message, so none is composed here.
    if (productId < 0 || productId == ProductHelpers::noProduct)
        return;

    const auto& limits = settings.serverLimits;
    const auto catalogueUrl = settings.firmwareServerBaseUrl + "firmware.xml";
    const auto wait = messageLoopSlice(limits.waitSliceMs);

    // A first GET whose body is never read tells a server that is down or answers with an error page
    // apart from one that serves the catalogue. A server that sends nothing for as long as a connection
    // may take counts as down.
    HttpHelpers::Limits probe;
    probe.connectTimeoutMs = limits.probeConnectTimeoutMs;
    probe.stallTimeoutMs = limits.probeConnectTimeoutMs;
    probe.totalTimeoutMs = limits.catalogueRequestTimeoutMs;
    probe.stopAtBody = true;
    if (!HttpHelpers::get(catalogueUrl, probe, wait).succeeded())
        return;

    HttpHelpers::Limits document;
    document.totalTimeoutMs = limits.catalogueRequestTimeoutMs;
    document.maxBodyBytes = CatalogueHelpers::maxDocumentBytes;
    const auto response = HttpHelpers::get(catalogueUrl, document, wait);
    if (!response.succeeded())
        return;

    firmwareCatalogue =
        CatalogueHelpers::parseFirmwareCatalogue(response.body.getData(), response.body.getSize(), productId);
}

bool FirmwareUpgradeComponent::downloadFirmware(const juce::URL& imageUrl, const juce::File& target)
{
    JUCE_ASSERT_MESSAGE_THREAD
    target.deleteFile();

    // The image is kept in memory until it has arrived whole, so a failed transfer leaves nothing on disk
    // and no response can put more than the largest image there.
    HttpHelpers::Limits limits;
    limits.connectTimeoutMs = settings.serverLimits.downloadStallTimeoutMs; // no byte while connecting either
    limits.stallTimeoutMs = settings.serverLimits.downloadStallTimeoutMs;
    limits.maxBodyBytes = MidiInputHandler::largestImage;

    const auto response = HttpHelpers::get(imageUrl.toString(true), limits,
                                           messageLoopSlice(settings.serverLimits.waitSliceMs));
    if (!response.succeeded())
        return false;

    return target.replaceWithData(response.body.getData(), response.body.getSize());
}

} // namespace torvix
