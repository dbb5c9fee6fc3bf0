#include "simulator/FirmwareServer.h"

#include <httplib.h>

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <map>
#include <string>
#include <thread>

namespace torvix
{

struct FirmwareServer::Impl
{
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    int port = -1;

    // Written before the server starts and only read afterwards, so the answering threads need no lock.
    std::string catalogue;
    std::map<std::string, std::string> images; // "/path" -> bytes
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
                       response.set_content(image->second, "application/octet-stream");
                       return;
                   }
                   response.status = 404;
                   response.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
               });

    impl->port = server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0)
        return;

    impl->thread = std::thread(
        [this]
        {
            // A client that hangs up while an answer is being written must not end the program; the
            // server's worker threads, started from here, inherit the mask.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

            impl->server.listen_after_bind();
            impl->listenEnded = true;
        });

    // stop() only takes effect once the server runs.
    while (!server.is_running() && !impl->listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FirmwareServer::~FirmwareServer()
{
    if (!impl->thread.joinable())
        return;

    impl->server.stop();
    impl->thread.join();
}

bool FirmwareServer::isRunning() const
{
    return impl->thread.joinable() && !impl->listenEnded;
}

juce::String FirmwareServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + juce::String(impl->port) + "/";
}

} // namespace torvix
