/*
 * Runs a loopback HTTP or HTTPS server whose answers a test sets per path, including slow,
 * cut-off, stalled and very large ones. Each serve method stores a function under its path; a GET
 * request looks that function up and runs it on a server thread, where it fills in the response or
 * installs a provider that writes the body piece by piece. The answer table, the request log and
 * the flags are shared with the test's thread under one mutex. Blocked answers wait on one
 * condition variable, which release() and stop() signal.
 */
#include "support/TestHttpServer.h"

#include "testkit/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace torvix::test
{

namespace
{
using Answer = std::function<void(httplib::Response&)>;
using Bytes = std::shared_ptr<const juce::MemoryBlock>;

// The offset must lie within the body; nothing checks it here.
const char* dataOf(const Bytes& bytes, size_t offset)
{
    return static_cast<const char*>(bytes->getData()) + offset;
}
} // namespace

struct TestHttpServer::Impl
{
    explicit Impl(std::unique_ptr<httplib::Server> serverToUse) : serverPointer(std::move(serverToUse)) {}

    std::unique_ptr<httplib::Server> serverPointer;
    // Initialised from the pointer above, so it has to be declared after it.
    httplib::Server& server = *serverPointer;
    std::unique_ptr<LoopbackHttpServer> loopback; // after the server: stops before it goes

    mutable std::mutex lock;
    std::condition_variable heldChanged;
    bool released = false;
    bool stopping = false;
    bool heldFinished = false;
    // Atomic rather than guarded by the lock, as the provider adds to it for each block while the
    // test may be reading it. It is not reset between requests.
    std::atomic<size_t> hugeSent{0};
    std::vector<Request> requests;
    std::map<std::string, Answer> answers;

    void answer(const httplib::Request& request, httplib::Response& response)
    {
        Answer found;
        {
            // The function is copied under the lock but called after it is let go. A stalling
            // answer takes the same mutex to wait for the stop, so calling it with the lock held
            // would deadlock, and other requests would be held up too.
            const std::lock_guard<std::mutex> guard(lock);
            if (const auto it = answers.find(request.path); it != answers.end())
                found = it->second;
        }

        if (found)
        {
            found(response);
            return;
        }

        response.status = 404;
        response.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
    }

    void setAnswer(const juce::String& path, Answer answerToGive)
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Replaces an earlier answer for the path. Requests that already copied the old one finish
        // with it.
        answers[path.toStdString()] = std::move(answerToGive);
    }

    // Returns when the server stops, or after a deadline that keeps a failing test from hanging.
    void waitUntilStopping() { waitUntilStoppingFor(60000); }

    // Whether the server began to stop within that time.
    bool waitUntilStoppingFor(int ms)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is checked before waiting, so a stop that has already begun returns true
        // at once. A release() wakes this wait too but does not end it, since only stopping
        // counts.
        return heldChanged.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    bool provideHuge(httplib::DataSink& sink)
    {
        static const std::string block(16 * 1024, '\x5A');
        // Checked before each block, so the total can pass hugeBodyBytes by less than one 16 KiB
        // block when the limit is no multiple of it.
        if (hugeSent >= hugeBodyBytes)
        {
            sink.done();
            return true;
        }
        // A failed write means the client is gone; the block is then not counted.
        if (!sink.write(block.data(), block.size()))
            return false;
        hugeSent += block.size();
        return true;
    }

    // Sends the first half of the body, then waits for release() before sending the rest.
    bool provideHeld(const Bytes& body, size_t offset, size_t length, httplib::DataSink& sink)
    {
        // For a body of 1000 bytes the first call writes bytes 0 to 499. The next call comes with
        // offset 500, waits, and writes the remaining 500. A one-byte body has an empty first
        // half, so it waits before sending anything.
        const auto firstPart = body->getSize() / 2;
        if (offset < firstPart)
            return sink.write(dataOf(body, offset), firstPart - offset);

        {
            std::unique_lock<std::mutex> guard(lock);
            // The released flag stays set, so a release() that comes before the request lets the
            // body through without a pause. After 30 seconds the rest is sent even without one.
            heldChanged.wait_for(guard, std::chrono::seconds(30), [this] { return released || stopping; });
        }

        const auto ok = sink.write(dataOf(body, offset), length);

        const std::lock_guard<std::mutex> guard(lock);
        // Set once the write has returned, whether or not it succeeded.
        heldFinished = true;
        return ok;
    }
};

TestHttpServer::TestHttpServer(Connections connections)
    : impl(std::make_unique<Impl>(std::make_unique<httplib::Server>()))
{
    start("http", connections);
}

#if !JUCE_WINDOWS
namespace
{
std::unique_ptr<httplib::Server> makeTlsServer(const juce::File& certificate, const juce::File& privateKey)
{
    return std::make_unique<httplib::SSLServer>(certificate.getFullPathName().toRawUTF8(),
                                                privateKey.getFullPathName().toRawUTF8());
}
} // namespace

TestHttpServer::TestHttpServer(const juce::File& certificate, const juce::File& privateKey)
    : impl(std::make_unique<Impl>(makeTlsServer(certificate, privateKey)))
{
    start("https", Connections::closedAfterEachAnswer);
}
#endif

void TestHttpServer::start(const juce::String& scheme, Connections connections)
{
    auto& server = impl->server;

    // A limit of one request per connection makes the server close it after the answer, so each
    // request needs a new connection.
    if (connections == Connections::closedAfterEachAnswer)
        server.set_keep_alive_max_count(1);
    else
        server.set_keep_alive_timeout(1); // bounds how long stopping waits for an idle connection

    // Runs before routing, so requests of every method are logged, even those that end in a 404.
    // Unhandled passes the request on to the normal routing.
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response&)
        {
            const std::lock_guard<std::mutex> guard(impl->lock);
            impl->requests.push_back(
                {juce::String(request.method), juce::String(request.path), request.remote_port});
            return httplib::Server::HandlerResponse::Unhandled;
        });

    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response)
               { impl->answer(request, response); });

    // Handlers and limits are in place before this point, so no request can arrive ahead of them.
    impl->loopback = std::make_unique<LoopbackHttpServer>(server, scheme);
    if (!impl->loopback->isRunning())
        ADD_FAILURE() << "the test HTTP server could not listen on 127.0.0.1";
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

juce::String TestHttpServer::baseUrl() const
{
    return impl->loopback->getBaseUrl();
}

void TestHttpServer::serve(const juce::String& path, int status, const juce::MemoryBlock& body,
                           const juce::String& contentType)
{
    // The bytes are copied into the function, so the caller's block may go as soon as this
    // returns.
    impl->setAnswer(path,
                    [status, bytes = std::string(static_cast<const char*>(body.getData()), body.getSize()),
                     type = contentType.toStdString()](httplib::Response& response)
                    {
                        response.status = status;
                        response.set_content(bytes, type.c_str());
                    });
}

void TestHttpServer::serveText(const juce::String& path, int status, const juce::String& body,
                               const juce::String& contentType)
{
    serve(path, status, juce::MemoryBlock(body.toRawUTF8(), body.getNumBytesAsUTF8()), contentType);
}

void TestHttpServer::serveChunked(const juce::String& path, const juce::MemoryBlock& body)
{
    // Copies of the stored function share this one block, which lives as long as any answer still
    // sends from it.
    const Bytes bytes = std::make_shared<const juce::MemoryBlock>(body);
    impl->setAnswer(path,
                    [bytes](httplib::Response& response)
                    {
                        response.set_chunked_content_provider(
                            "application/octet-stream",
                            [bytes](size_t offset, httplib::DataSink& sink)
                            {
                                if (offset >= bytes->getSize())
                                {
                                    sink.done();
                                    return true;
                                }
                                // A body of 250 bytes goes out as chunks of 100, 100 and 50; the
                                // call at offset 250 then ends the answer.
                                return sink.write(dataOf(bytes, offset),
                                                  std::min<size_t>(100, bytes->getSize() - offset));
                            });
                    });
}

void TestHttpServer::serveTruncated(const juce::String& path, const juce::MemoryBlock& body, size_t bytesSent)
{
    const Bytes bytes = std::make_shared<const juce::MemoryBlock>(body);
    impl->setAnswer(path,
                    [bytes, bytesSent](httplib::Response& response)
                    {
                        // The full size is announced although only bytesSent bytes follow, which
                        // is how the client can tell that the body is incomplete. bytesSent must
                        // not exceed the body's size.
                        response.set_content_provider(
                            bytes->getSize(), "application/octet-stream",
                            [bytes, bytesSent](size_t, size_t, httplib::DataSink& sink)
                            {
                                if (bytesSent > 0)
                                    sink.write(dataOf(bytes, 0), bytesSent);
                                return false; // drops the connection
                            });
                    });
}

void TestHttpServer::serveHeld(const juce::String& path, const juce::MemoryBlock& body)
{
    const Bytes bytes = std::make_shared<const juce::MemoryBlock>(body);
    impl->setAnswer(path,
                    [this, bytes](httplib::Response& response)
                    {
                        response.set_content_provider(
                            bytes->getSize(), "application/octet-stream",
                            [this, bytes](size_t offset, size_t length, httplib::DataSink& sink)
                            { return impl->provideHeld(bytes, offset, length, sink); });
                    });
}

void TestHttpServer::serveStatuses(const juce::String& path, const std::vector<int>& statuses,
                                   const juce::String& body)
{
    // Shared, because each request runs its own copy of the function; a plain captured counter
    // would start from zero every time.
    auto answered = std::make_shared<std::atomic<size_t>>(0);
    impl->setAnswer(path,
                    [statuses, answered, text = body.toStdString()](httplib::Response& response)
                    {
                        // The last status repeats: with 503 and 200 the first request gets 503 and
                        // all later ones 200. The list needs at least one entry, as the size minus
                        // one is the highest index.
                        const auto index = std::min(answered->fetch_add(1), statuses.size() - 1);
                        response.status = statuses[index];
                        response.set_content(text, "text/xml");
                    });
}

void TestHttpServer::serveRedirect(const juce::String& path, const juce::String& location, int status)
{
    impl->setAnswer(path, [status, target = location.toStdString()](httplib::Response& response)
                    { response.set_redirect(target, status); });
}

void TestHttpServer::serveStalled(const juce::String& path, Stall where, const juce::MemoryBlock& body)
{
    const Bytes bytes = std::make_shared<const juce::MemoryBlock>(body);
    impl->setAnswer(path,
                    [this, bytes, where](httplib::Response& response)
                    {
                        // The stall comes either before anything is written, or after the status,
                        // the headers and half of the body. Both last until the server stops or
                        // the waiting deadline passes.
                        if (where == Stall::beforeStatus)
                        {
                            impl->waitUntilStopping(); // nothing is written before the handler returns
                            return;
                        }
                        response.set_content_provider(
                            bytes->getSize(), "application/octet-stream",
                            [this, bytes](size_t offset, size_t, httplib::DataSink& sink)
                            {
                                if (offset == 0)
                                    return sink.write(dataOf(bytes, 0), bytes->getSize() / 2);
                                impl->waitUntilStopping();
                                // Ends the answer short of its announced length.
                                return false;
                            });
                    });
}

void TestHttpServer::serveTrickled(const juce::String& path, const juce::MemoryBlock& body, int headerDelayMs,
                                   int byteIntervalMs)
{
    const Bytes bytes = std::make_shared<const juce::MemoryBlock>(body);
    impl->setAnswer(
        path,
        [this, bytes, headerDelayMs, byteIntervalMs](httplib::Response& response)
        {
            // The handler has not returned yet, so this delay holds back the status and headers as
            // well.
            if (impl->waitUntilStoppingFor(headerDelayMs))
                return; // the server is stopping
            response.set_content_provider(
                bytes->getSize(), "application/octet-stream",
                [this, bytes, byteIntervalMs](size_t offset, size_t length, httplib::DataSink& sink)
                {
                    // With no interval the body goes out in one write, leaving only the header
                    // delay.
                    if (byteIntervalMs == 0)
                        return sink.write(dataOf(bytes, offset), length);
                    // The first byte follows the headers without a pause. Ten bytes at 50 ms
                    // therefore take nine waits, about 450 ms. Waiting on the stop flag instead of
                    // sleeping lets stop() cut a long interval short.
                    if (offset > 0 && impl->waitUntilStoppingFor(byteIntervalMs))
                        return false;
                    return sink.write(dataOf(bytes, offset), 1);
                });
        });
}

void TestHttpServer::serveHuge(const juce::String& path, bool announceLength)
{
    impl->setAnswer(path,
                    [this, announceLength](httplib::Response& response)
                    {
                        // With a length the client can judge the size from the headers; chunked,
                        // it learns it only by reading.
                        if (announceLength)
                            response.set_content_provider(hugeBodyBytes, "application/octet-stream",
                                                          [this](size_t, size_t, httplib::DataSink& sink)
                                                          { return impl->provideHuge(sink); });
                        else
                            response.set_chunked_content_provider("application/octet-stream",
                                                                  [this](size_t, httplib::DataSink& sink)
                                                                  { return impl->provideHuge(sink); });
                    });
}

size_t TestHttpServer::hugeBytesSent() const
{
    return impl->hugeSent;
}

void TestHttpServer::release()
{
    {
        const std::lock_guard<std::mutex> guard(impl->lock);
        impl->released = true;
    }
    // Every held answer goes on, not just one, and later ones no longer pause.
    impl->heldChanged.notify_all();
}

bool TestHttpServer::heldAnswerFinished() const
{
    const std::lock_guard<std::mutex> guard(impl->lock);
    return impl->heldFinished;
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const
{
    const std::lock_guard<std::mutex> guard(impl->lock);
    return impl->requests;
}

int TestHttpServer::countRequests(const juce::String& path) const
{
    // Works on a copy, because requests() takes the lock itself and the mutex is not recursive.
    const auto all = requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(),
                                          [&path](const Request& request) { return request.path == path; }));
}

int TestHttpServer::countConnections() const
{
    // A client port stands for a connection: requests from ports 40001, 40001 and 40002 count as
    // two. A port used again by a later connection is counted once.
    std::set<int> ports;
    for (const auto& request : requests())
        ports.insert(request.clientPort);
    return static_cast<int>(ports.size());
}

void TestHttpServer::stop()
{
    {
        const std::lock_guard<std::mutex> guard(impl->lock);
        // The flag is set and the waiting answers woken before the loopback server is stopped. In
        // the other order a stalled answer could keep its thread busy until its own deadline.
        impl->stopping = true;
    }
    impl->heldChanged.notify_all();

    impl->loopback->stop();
}

juce::MemoryBlock makeImage(size_t size)
{
    juce::MemoryBlock image(size);
    // The values run from 0 to 250 and start again, so byte 251 is 0 and byte 256 is 5. As 251 is
    // odd, the pattern does not line up with blocks of a power of two, and a block that is lost or
    // sent twice shows in a comparison.
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>(i % 251);
    return image;
}

} // namespace torvix::test
