#include "testkit/LoopbackHttpServer.h"

#include <chrono>

#if !JUCE_WINDOWS
#include <csignal>
#include <pthread.h>
#endif

namespace torvix
{

LoopbackHttpServer::LoopbackHttpServer(httplib::Server& serverToRun, const juce::String& schemeToUse)
    : server(serverToRun), scheme(schemeToUse)
{
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return;

    thread = std::thread(
        [this]
        {
#if !JUCE_WINDOWS
            // A client that hangs up while an answer is being written must not end the process; the
            // server's worker threads, started from here, inherit the mask. Windows sockets report an
            // error instead.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
#endif

            server.listen_after_bind();
            listenEnded = true;
        });

    // stop() only takes effect once the server runs.
    while (!server.is_running() && !listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

void LoopbackHttpServer::stop()
{
    if (!thread.joinable())
        return;

    server.stop();
    thread.join();
}

bool LoopbackHttpServer::isRunning() const
{
    return thread.joinable() && !listenEnded;
}

juce::String LoopbackHttpServer::getBaseUrl() const
{
    return scheme + "://127.0.0.1:" + juce::String(port) + "/";
}

} // namespace torvix
