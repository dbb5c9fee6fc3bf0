#include "core/FirmwareServerClient.h"

#include "core/CatalogueHelpers.h"
#include "core/FirmwareUploader.h"
#include "core/HttpHelpers.h"
#include "core/ProductModels.h"
#include "core/SignatureHelpers.h"

#include <juce_cryptography/juce_cryptography.h>

#include <chrono>

namespace torvix
{

namespace
{
juce::String whyNot(const HttpHelpers::Response& response)
{
    return !response.complete ? response.error : "HTTP status " + juce::String(response.status);
}

bool namesAChecksum(const juce::ValueTree& entry)
{
    const auto sha256 = entry["sha256"].toString();
    return sha256.length() == 64 && sha256.containsOnly("0123456789abcdefABCDEF");
}
} // namespace

FirmwareServerClient::FirmwareServerClient(juce::String baseUrlToUse, FirmwareServerLimits limitsToUse,
                                           std::function<bool(int)> waitOneSliceToUse,
                                           juce::String publicKeyToUse)
    : baseUrl(std::move(baseUrlToUse)), limits(limitsToUse), waitOneSlice(std::move(waitOneSliceToUse)),
      publicKey(std::move(publicKeyToUse))
{
}

juce::ValueTree FirmwareServerClient::fetchCatalogue(int productId, juce::String* problem) const
{
    auto catalogue = fetchCheckedCatalogue(productId);
    if (problem != nullptr)
        *problem = catalogue.problem;
    return catalogue.entries;
}

FirmwareServerClient::Catalogue FirmwareServerClient::fetchCheckedCatalogue(int productId) const
{
    // Each way out below gives no entries; the caller then offers a local file.
    Catalogue catalogue;
    if (productId < 0 || productId == ProductHelpers::noProduct)
        return catalogue;

    const auto catalogueUrl = baseUrl + "firmware.xml";
    const auto wait = [this] { return waitOneSlice(limits.waitSliceMs); };

    // Every request shares one time limit: a server slow with each cannot make the user wait twice.
    const auto started = std::chrono::steady_clock::now();
    const auto timeLeftMs = [this, started]
    {
        const auto spent = std::chrono::steady_clock::now() - started;
        return limits.catalogueRequestTimeoutMs -
               static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
    };

    // A first GET whose body is never read tells a server that is down or answers with an error page
    // apart from one that serves the catalogue. A server that sends nothing for as long as a connection
    // may take counts as down.
    HttpHelpers::Limits probe;
    probe.connectTimeoutMs = limits.probeConnectTimeoutMs;
    probe.stallTimeoutMs = limits.probeConnectTimeoutMs;
    probe.totalTimeoutMs = limits.catalogueRequestTimeoutMs;
    probe.stopAtBody = true;
    if (const auto answer = HttpHelpers::get(catalogueUrl, probe, wait); !answer.succeeded())
    {
        catalogue.problem =
            answer.complete ? "answered with " + whyNot(answer) : "could not be reached: " + whyNot(answer);
        return catalogue;
    }

    HttpHelpers::Limits document;
    document.totalTimeoutMs = timeLeftMs();
    document.maxBodyBytes = CatalogueHelpers::maxDocumentBytes;
    const auto response = document.totalTimeoutMs > 0 // zero would mean no limit at all
                              ? HttpHelpers::get(catalogueUrl, document, wait)
                              : HttpHelpers::Response{false, 0, {}, "the catalogue's time limit was reached"};
    if (!response.succeeded())
    {
        catalogue.problem = response.complete ? "answered with " + whyNot(response)
                                              : "could not be reached: " + whyNot(response);
        return catalogue;
    }

    if (publicKey.isNotEmpty() && !checkSignature(response.body, timeLeftMs(), catalogue))
        return catalogue;

    catalogue.entries =
        CatalogueHelpers::parseFirmwareCatalogue(response.body.getData(), response.body.getSize(), productId);
    // The signature covers an image only through its checksum.
    if (catalogue.signedBy.isNotEmpty())
        for (int i = catalogue.entries.getNumChildren(); --i >= 0;)
            if (!namesAChecksum(catalogue.entries.getChild(i)))
                catalogue.entries.removeChild(i, nullptr);
    return catalogue;
}

// The signature file beside the catalogue, fetched within the time that is left, over the exact bytes
// fetched.
bool FirmwareServerClient::checkSignature(const juce::MemoryBlock& document, int timeLeftMs,
                                          Catalogue& catalogue) const
{
    catalogue.unverified = true;
    const auto key = SignatureHelpers::parsePublicKey(publicKey);
    if (!key.has_value())
    {
        catalogue.problem = "could not be verified: the key it is checked with is not a minisign public key";
        return false;
    }

    HttpHelpers::Limits limitsOfTheSignature;
    limitsOfTheSignature.totalTimeoutMs = timeLeftMs;
    limitsOfTheSignature.maxBodyBytes = SignatureHelpers::maxSignatureFileBytes;
    const auto signature =
        timeLeftMs > 0 ? HttpHelpers::get(baseUrl + "firmware.xml.minisig", limitsOfTheSignature,
                                          [this] { return waitOneSlice(limits.waitSliceMs); })
                       : HttpHelpers::Response{false, 0, {}, "the catalogue's time limit was reached"};
    if (!signature.succeeded())
    {
        catalogue.problem =
            "could not be verified: its signature could not be fetched (" + whyNot(signature) + ")";
        return false;
    }

    const auto verdict = SignatureHelpers::verify(document.getData(), document.getSize(),
                                                  signature.body.getData(), signature.body.getSize(), *key);
    if (!verdict.valid)
    {
        catalogue.problem = "could not be verified: " + verdict.problem;
        return false;
    }

    catalogue.unverified = false;
    catalogue.signedBy = key->keyIdText();
    return true;
}

juce::URL FirmwareServerClient::imageUrlFor(const juce::ValueTree& entry) const
{
    return entry.isValid() ? juce::URL(baseUrl + entry["fw"].toString()) : juce::URL();
}

bool FirmwareServerClient::download(const juce::URL& imageUrl, juce::MemoryBlock& image) const
{
    // No byte while connecting counts as a stall too; a server that keeps sending a byte now and then
    // meets the total limit; nothing beyond the largest image is taken.
    HttpHelpers::Limits download;
    download.connectTimeoutMs = limits.downloadStallTimeoutMs;
    download.stallTimeoutMs = limits.downloadStallTimeoutMs;
    download.totalTimeoutMs = limits.downloadTimeoutMs;
    download.maxBodyBytes = FirmwareUploader::largestImage;

    auto response = HttpHelpers::get(imageUrl.toString(true), download,
                                     [this] { return waitOneSlice(limits.waitSliceMs); });
    if (!response.succeeded())
        return false;

    image = std::move(response.body);
    return true;
}

bool FirmwareServerClient::download(const juce::URL& imageUrl, const juce::File& target) const
{
    target.deleteFile();

    juce::MemoryBlock image;
    return download(imageUrl, image) && target.replaceWithData(image.getData(), image.getSize());
}

bool FirmwareServerClient::matchesChecksum(const juce::ValueTree& entry, const juce::MemoryBlock& image)
{
    if (!entry.hasProperty("sha256"))
        return true;

    return juce::SHA256(image).toHexString().equalsIgnoreCase(entry["sha256"].toString());
}

} // namespace torvix
