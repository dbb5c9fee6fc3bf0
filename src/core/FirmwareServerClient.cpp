#include "core/FirmwareServerClient.h"

#include "core/CatalogueHelpers.h"
#include "core/FirmwareUploader.h"
#include "core/HttpSession.h"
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
} // namespace

FirmwareServerClient::FirmwareServerClient(juce::String baseUrlToUse, FirmwareServerLimits limitsToUse,
                                           HttpHelpers::Wait waitToUse, juce::String publicKeyToUse,
                                           juce::int64 oldestSignatureToUse)
    : baseUrl(std::move(baseUrlToUse)), limits(limitsToUse), wait(std::move(waitToUse)),
      publicKey(std::move(publicKeyToUse)), oldestSignature(oldestSignatureToUse)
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
    // The document and its signature go out on the connection the request before left open. The
    // probe's own is closed, as its body is never read.
    HttpSession session;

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
    if (const auto answer = session.get(catalogueUrl, probe, wait); !answer.succeeded())
    {
        catalogue.problem =
            answer.complete ? "answered with " + whyNot(answer) : "could not be reached: " + whyNot(answer);
        return catalogue;
    }

    HttpHelpers::Limits document;
    document.totalTimeoutMs = timeLeftMs();
    document.maxBodyBytes = CatalogueHelpers::maxDocumentBytes;
    const auto response = document.totalTimeoutMs > 0 // zero would mean no limit at all
                              ? session.get(catalogueUrl, document, wait)
                              : HttpHelpers::Response{false, 0, {}, "the catalogue's time limit was reached"};
    if (!response.succeeded())
    {
        catalogue.problem = response.complete ? "answered with " + whyNot(response)
                                              : "could not be reached: " + whyNot(response);
        return catalogue;
    }

    if (publicKey.isEmpty())
        return SignedCatalogueHelpers::check(response.body, nullptr, {}, {}, productId);

    // The signature beside it, within the time that is left.
    HttpHelpers::Limits ofTheSignature;
    ofTheSignature.totalTimeoutMs = timeLeftMs();
    ofTheSignature.maxBodyBytes = SignatureHelpers::maxSignatureFileBytes;
    const auto signature =
        ofTheSignature.totalTimeoutMs > 0
            ? session.get(catalogueUrl + ".minisig", ofTheSignature, wait)
            : HttpHelpers::Response{false, 0, {}, "the catalogue's time limit was reached"};
    return SignedCatalogueHelpers::check(response.body, signature.succeeded() ? &signature.body : nullptr,
                                         whyNot(signature), publicKey, productId, oldestSignature);
}

juce::URL FirmwareServerClient::imageUrlFor(const juce::ValueTree& entry) const
{
    return entry.isValid() ? juce::URL(baseUrl + entry["fw"].toString()) : juce::URL();
}

juce::URL FirmwareServerClient::notesUrlFor(const juce::ValueTree& entry) const
{
    return ReleaseNotes::isNamedBy(entry) ? juce::URL(baseUrl + entry[ReleaseNotes::pathAttribute].toString())
                                          : juce::URL();
}

std::vector<ReleaseNotes::Notes>
FirmwareServerClient::fetchReleaseNotes(const juce::ValueTree& catalogue) const
{
    HttpSession session;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.releaseNotesTimeoutMs);
    std::vector<ReleaseNotes::Notes> notes;
    for (const auto& entry : catalogue)
        notes.push_back(fetchNotes(session, entry, deadline));
    return notes;
}

ReleaseNotes::Notes FirmwareServerClient::fetchReleaseNotesOf(const juce::ValueTree& entry) const
{
    HttpSession session;
    return fetchNotes(session, entry,
                      std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(limits.releaseNotesTimeoutMs));
}

ReleaseNotes::Notes FirmwareServerClient::fetchNotes(HttpSession& session, const juce::ValueTree& entry,
                                                     std::chrono::steady_clock::time_point deadline) const
{
    if (!ReleaseNotes::isNamedBy(entry))
        return {};

    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return ReleaseNotes::Notes::unreadable("could not be fetched: the time for release notes ran out");

    // Notes are a nicety: a slow server costs the user a few seconds at most, never the upgrade.
    HttpHelpers::Limits ofTheNotes;
    ofTheNotes.totalTimeoutMs = static_cast<int>(left.count());
    ofTheNotes.connectTimeoutMs = juce::jmin(ofTheNotes.totalTimeoutMs, limits.probeConnectTimeoutMs);
    ofTheNotes.stallTimeoutMs = ofTheNotes.connectTimeoutMs;
    ofTheNotes.maxBodyBytes = ReleaseNotes::maxBytes;
    const auto response = session.get(notesUrlFor(entry).toString(true), ofTheNotes, wait);
    if (!response.succeeded())
        return ReleaseNotes::Notes::unreadable("could not be fetched: " + whyNot(response));
    return ReleaseNotes::fromBytes(entry, response.body);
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

    auto response = HttpHelpers::get(imageUrl.toString(true), download, wait);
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

juce::String FirmwareServerClient::imageNameOf(const juce::ValueTree& entry)
{
    return juce::URL::removeEscapeChars(entry["fw"].toString()).fromLastOccurrenceOf("/", false, false);
}

bool FirmwareServerClient::imageNameFits(const juce::ValueTree& entry, int productId)
{
    return ProductHelpers::firmwareFileMatches(
        juce::File::getCurrentWorkingDirectory().getChildFile(imageNameOf(entry)), productId);
}

} // namespace torvix
