#include "testkit/FirmwareServer.h"

#include "testkit/LoopbackHttpServer.h"
#include "testkit/SimulationSigner.h"

#include <atomic>
#include <map>
#include <string>

namespace torvix
{

struct FirmwareServer::Impl
{
    httplib::Server server;
    std::unique_ptr<LoopbackHttpServer> loopback; // after the server: stops before it goes

    SimulationSigner signer;

    // Written before the server starts and only read afterwards, so the answering threads need no lock.
    std::string catalogue;
    std::string signature;                     // empty: none served
    std::map<std::string, std::string> images; // "/path" -> bytes
    std::map<std::string, std::string> notes;  // "/path" -> text
    std::atomic<int> signaturesServed{0};
    std::atomic<size_t> lastImageSize{0};
};

std::optional<FirmwareServer::CatalogueSignature>
FirmwareServer::catalogueSignatureNamed(const juce::String& name)
{
    if (name == "signed")
        return CatalogueSignature::valid;
    if (name == "unsigned")
        return CatalogueSignature::missing;
    if (name == "tampered")
        return CatalogueSignature::tampered;
    return std::nullopt;
}

FirmwareServer::FirmwareServer(const SampleFirmware& firmware, CatalogueSignature signature)
    : impl(std::make_unique<Impl>())
{
    auto catalogue = firmware.getCatalogueXml();
    if (signature != CatalogueSignature::missing)
        impl->signature = impl->signer.sign(catalogue);
    // As a server broken into might do: the first image's checksum names the next one.
    if (const auto& entries = firmware.getEntries(); signature == CatalogueSignature::tampered)
        catalogue = catalogue.replaceFirstOccurrenceOf(entries[0].sha256, entries[1].sha256);
    impl->catalogue = catalogue.toStdString();
    for (const auto& entry : firmware.getEntries())
        impl->images["/" + entry.path.toStdString()] =
            std::string(static_cast<const char*>(entry.image.getData()), entry.image.getSize());
    for (const auto& entry : firmware.getEntries())
        if (entry.notesPath.isNotEmpty())
            impl->notes["/" + entry.notesPath.toStdString()] = entry.notes.toStdString();

    auto& server = impl->server;

    // One request per connection: nothing lingers on a kept-alive connection when the server stops.
    server.set_keep_alive_max_count(1);

    server.Get("/firmware.xml", [this](const httplib::Request&, httplib::Response& response)
               { response.set_content(impl->catalogue, "text/xml"); });
    if (!impl->signature.empty())
        server.Get("/firmware.xml.minisig",
                   [this](const httplib::Request&, httplib::Response& response)
                   {
                       ++impl->signaturesServed;
                       response.set_content(impl->signature, "text/plain");
                   });

    server.Get(".*",
               [this](const httplib::Request& request, httplib::Response& response)
               {
                   if (const auto image = impl->images.find(request.path); image != impl->images.end())
                   {
                       impl->lastImageSize = image->second.size();
                       response.set_content(image->second, "application/octet-stream");
                       return;
                   }
                   if (const auto notes = impl->notes.find(request.path); notes != impl->notes.end())
                   {
                       response.set_content(notes->second, "text/plain; charset=utf-8");
                       return;
                   }
                   response.status = 404;
                   response.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
               });

    impl->loopback = std::make_unique<LoopbackHttpServer>(server);
}

FirmwareServer::~FirmwareServer() = default;

bool FirmwareServer::isRunning() const
{
    return impl->loopback->isRunning();
}

juce::String FirmwareServer::getBaseUrl() const
{
    return impl->loopback->getBaseUrl();
}

juce::String FirmwareServer::getPublicKey() const
{
    return impl->signer.publicKeyLine();
}

int FirmwareServer::getSignaturesServed() const
{
    return impl->signaturesServed;
}

size_t FirmwareServer::getLastImageSize() const
{
    return impl->lastImageSize;
}

} // namespace torvix
