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
    };

    /** Starts listening at once. */
    TestHttpServer();
    ~TestHttpServer();

    /** "http://127.0.0.1:<port>/" */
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

    /** Answers 200 with the first half of the body at once and holds the rest back until release() is
        called (or a generous deadline passes, so that a failing test does not hang). */
    void serveHeld(const juce::String& path, const juce::MemoryBlock& body);
    void release();

    /** Whether a held answer has been sent completely. */
    bool heldAnswerFinished() const;

    std::vector<Request> requests() const;
    int countRequests(const juce::String& path) const;

    /** Closes the port and waits for the answers under way: later connections are refused. */
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TestHttpServer)
};

/** Bytes 0, 1, 2, ... (wrapping at 251, so that no block of the image repeats another). */
juce::MemoryBlock makeImage(size_t size);

} // namespace torvix::test
