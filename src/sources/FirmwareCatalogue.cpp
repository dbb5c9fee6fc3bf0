// The maker's firmware server: its catalogue firmware.xml, filtered for the connected product, and the
// download of one image into a file. Both run on the message thread.

#include "wizard/FirmwareUpgradeComponent.h"

#include "sources/ProductModels.h"

#include <atomic>

namespace torvix
{

namespace
{
constexpr int probeTimeoutMs = 3000;
constexpr int downloadPollMs = 32;

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// A first GET whose body is never read: it tells a server that is down or answers with an error page
// apart from one that serves the catalogue, within a connection timeout of our own.
bool catalogueIsServed(const juce::URL& catalogueUrl)
{
    const auto stream =
        catalogueUrl.createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                                           .withConnectionTimeoutMs(probeTimeoutMs));

    auto* web = dynamic_cast<juce::WebInputStream*>(stream.get());
    return web != nullptr && isSuccessStatus(web->getStatusCode());
}

// The entry's product id as the catalogue writes it: the leading decimal number of the text, 0 when
// there is none.
int productIdOf(const juce::ValueTree& entry)
{
    return static_cast<int>(entry["pid"]);
}

// An error page, or a transfer cut short, must never be taken for an image.
bool transferSucceeded(const juce::URL::DownloadTask& task)
{
    if (task.hadError() || !isSuccessStatus(task.statusCode()))
        return false;

    const auto announced = task.getTotalLength();
    return announced < 0 || task.getLengthDownloaded() == announced;
}
} // namespace

void FirmwareUpgradeComponent::fetchFirmwareCatalogue()
{
    firmwareCatalogue = juce::ValueTree("firmwares");

    // Each way out below leaves the empty catalogue; the selection step then offers the file chooser
    // and shows no message, so none is composed here.
    if (productId < 0 || productId == ProductHelpers::noProduct)
        return;

    const juce::URL catalogueUrl(settings.firmwareServerBaseUrl + "firmware.xml");
    if (!catalogueIsServed(catalogueUrl))
        return;

    const auto document = juce::parseXML(catalogueUrl.readEntireTextStream(false));
    if (document == nullptr)
        return;

    firmwareCatalogue = juce::ValueTree::fromXml(*document);

    // Collected first and removed afterwards, so the removals do not disturb the scan.
    juce::Array<juce::ValueTree> otherProducts;
    for (const auto& entry : firmwareCatalogue)
        if (productIdOf(entry) != productId)
            otherProducts.add(entry);

    for (const auto& entry : otherProducts)
        firmwareCatalogue.removeChild(entry, nullptr);
}

bool FirmwareUpgradeComponent::downloadFirmware(const juce::URL& imageUrl, const juce::File& target)
{
    // The task's own finished flag is a plain bool written by its thread; the end is learnt through an
    // atomic set by the task's last call instead, which also makes its outcome safe to read afterwards.
    struct TransferEnd : juce::URL::DownloadTaskListener
    {
        void finished(juce::URL::DownloadTask*, bool) override { ended = true; }
        std::atomic<bool> ended{false};
    } transferEnd;

    juce::URL url(imageUrl); // downloadToFile is not const
    auto task = url.downloadToFile(target, juce::URL::DownloadTaskOptions().withListener(&transferEnd));
    if (task == nullptr)
        return false;

    // The transfer runs on its own thread; the user interface stays live meanwhile.
    while (!transferEnd.ended)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(downloadPollMs);

    const auto succeeded = transferSucceeded(*task);

    // The task holds the target open: it goes before anyone reads or deletes the file.
    task.reset();
    return succeeded;
}

} // namespace torvix
