#pragma once

#include <httplib.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace torvix
{

/** Runs an HTTP server, its routes already set, on 127.0.0.1 at a port the system picks, on a thread
    of its own. */
class LoopbackHttpServer
{
public:
    /** Binds and starts listening; returns once the server runs (or could not start). The scheme names
        what the server speaks: "https" for an httplib::SSLServer. */
    explicit LoopbackHttpServer(httplib::Server& server, const juce::String& scheme = "http");

    /** Stops listening and waits for the answers under way. */
    ~LoopbackHttpServer();

    /** Closes the port: later connections are refused. Safe to call more than once. */
    void stop();

    bool isRunning() const;

    /** "<scheme>://127.0.0.1:<port>/" */
    juce::String getBaseUrl() const;

private:
    httplib::Server& server;
    const juce::String scheme;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    int port = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoopbackHttpServer)
};

} // namespace torvix
