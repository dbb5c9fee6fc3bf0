#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace torvix::test
{

/** An HTTP server on 127.0.0.1, at a port the system picks, answering on threads of its own.

    It records every request as it arrives, before answering it. A path that was not given an answer
    gets 404 with a small error page.
*/
class TestHttpServer
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;
        int clientPort = 0; // one per connection
    };

    enum class Connections
    {
        closedAfterEachAnswer, // nothing lingers when the server stops
        keptOpen               // for a client that sends its next request on the same connection
    };

    /** Starts listening at once. */
    explicit TestHttpServer(Connections connections = Connections::closedAfterEachAnswer);

#if !JUCE_WINDOWS // No OpenSSL for MinGW: the test servers speak HTTPS on Linux only.
    /** Speaks HTTPS with this certificate and key (PEM files) instead. */
    TestHttpServer(const juce::File& certificate, const juce::File& privateKey);
#endif

    ~TestHttpServer();

    /** "http://127.0.0.1:<port>/", or "https://..." */
    juce::String baseUrl() const;

    /** Answers the path with this status and body, announcing its length. */
    void serve(const juce::String& path, int status, const juce::MemoryBlock& body,
               const juce::String& contentType = "application/octet-stream");
    void serveText(const juce::String& path, int status, const juce::String& body,
                   const juce::String& contentType = "text/xml");

    /** Answers 200 in chunks, without announcing a length. */
    void serveChunked(const juce::String& path, const juce::MemoryBlock& body);

    /** Announces the whole body's length, sends only its first bytesSent bytes and drops the connection. */
    void serveTruncated(const juce::String& path, const juce::MemoryBlock& body, size_t bytesSent);

    /** Answers with these statuses in turn, the last one from then on, always with the same body. */
    void serveStatuses(const juce::String& path, const std::vector<int>& statuses, const juce::String& body);

    /** Answers 302 (or another status) pointing to the location. */
    void serveRedirect(const juce::String& path, const juce::String& location, int status = 302);

    enum class Stall
    {
        beforeStatus, // sends nothing at all
        midBody       // announces the body's length and sends its first half
    };

    /** Stops sending at that point until the server stops (or a generous deadline passes). */
    void serveStalled(const juce::String& path, Stall where, const juce::MemoryBlock& body);

    /** Answers 200 after headerDelayMs, announcing the body's length, then sends the body one byte each
        byteIntervalMs (all at once when it is 0), as long as the server runs. */
    void serveTrickled(const juce::String& path, const juce::MemoryBlock& body, int headerDelayMs,
                       int byteIntervalMs);

    /** Answers 200 with a body that does not end before hugeBodyBytes, announcing that length or chunked
        without one, for as long as the client takes it. */
    void serveHuge(const juce::String& path, bool announceLength);
    static constexpr size_t hugeBodyBytes = 200 * 1024 * 1024;

    /** Body bytes handed to the connection so far by huge answers. */
    size_t hugeBytesSent() const;

    /** Answers 200 with the first half of the body at once and holds the rest back until release() is
        called (or a generous deadline passes, so that a failing test does not hang). */
    void serveHeld(const juce::String& path, const juce::MemoryBlock& body);
    void release();

    /** Whether a held answer has been sent completely. */
    bool heldAnswerFinished() const;

    std::vector<Request> requests() const;
    int countRequests(const juce::String& path) const;

    /** How many connections the requests so far came on. */
    int countConnections() const;

    /** Closes the port and waits for the answers under way: later connections are refused. */
    void stop();

private:
    void start(const juce::String& scheme, Connections connections);

    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TestHttpServer)
};

/** Bytes 0, 1, 2, ... (wrapping at 251, so that no block of the image repeats another). */
juce::MemoryBlock makeImage(size_t size);

} // namespace torvix::test
