#include "testkit/FirmwareServer.h"

#include "testkit/LoopbackHttpServer.h"

#include <atomic>
#include <map>
#include <string>

namespace torvix
{

struct FirmwareServer::Impl
{
    httplib::Server server;
    std::unique_ptr<LoopbackHttpServer> loopback; // after the server: stops before it goes

    // Written before the server starts and only read afterwards, so the answering threads need no lock.
    std::string catalogue;
    std::map<std::string, std::string> images; // "/path" -> bytes
    std::atomic<size_t> lastImageSize{0};
};

FirmwareServer::FirmwareServer(const SampleFirmware& firmware) : impl(std::make_unique<Impl>())
{
    impl->catalogue = firmware.getCatalogueXml().toStdString();
    for (const auto& entry : firmware.getEntries())
        impl->images["/" + entry.path.toStdString()] =
            std::string(static_cast<const char*>(entry.image.getData()), entry.image.getSize());

    auto& server = impl->server;

    // One request per connection: nothing lingers on a kept-alive connection when the server stops.
    server.set_keep_alive_max_count(1);

    server.Get("/firmware.xml", [this](const httplib::Request&, httplib::Response& response)
               { response.set_content(impl->catalogue, "text/xml"); });

    server.Get(".*",
               [this](const httplib::Request& request, httplib::Response& response)
               {
                   if (const auto image = impl->images.find(request.path); image != impl->images.end())
                   {
                       impl->lastImageSize = image->second.size();
                       response.set_content(image->second, "application/octet-stream");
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

size_t FirmwareServer::getLastImageSize() const
{
    return impl->lastImageSize;
}

} // namespace torvix
