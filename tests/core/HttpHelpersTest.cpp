#include "core/HttpHelpers.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace torvix
{
namespace
{
using test::TestHttpServer;

bool sleepOneSlice()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

// The caller's wait gives up (the application is quitting): the transfer ends at once, whatever its
// own limits.
TEST(HttpHelpers, AnAbandonedWaitEndsTheTransferAtOnce)
{
    TestHttpServer server;
    server.serveStalled("/image.bin", TestHttpServer::Stall::beforeStatus, {});

    HttpHelpers::Limits limits;
    limits.stallTimeoutMs = 60000;
    int slices = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto response = HttpHelpers::get(server.baseUrl() + "image.bin", limits,
                                           [&slices] { return sleepOneSlice() && ++slices < 20; });

    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 10000.0);
    EXPECT_EQ(slices, 20);
    EXPECT_FALSE(response.complete);
    EXPECT_TRUE(response.body.isEmpty());
}

TEST(HttpHelpers, TheProbeStopsAtTheBodyAndKeepsNothing)
{
    TestHttpServer server;
    server.serveHuge("/firmware.xml", false);
    server.serveText("/empty.xml", 204, "");

    HttpHelpers::Limits probe;
    probe.stopAtBody = true;
    for (const char* path : {"firmware.xml", "empty.xml"})
    {
        SCOPED_TRACE(path);
        const auto response = HttpHelpers::get(server.baseUrl() + path, probe, sleepOneSlice);
        EXPECT_TRUE(response.succeeded());
        EXPECT_TRUE(response.body.isEmpty());
    }
    EXPECT_LT(server.hugeBytesSent(), TestHttpServer::hugeBodyBytes / 10);
}

// Plain http goes only to this machine by a loopback name, whether asked for or reached by a redirect.
// 0.0.0.0 reaches the test server too, but is no loopback address; a URL without a scheme is https,
// which the test server does not speak.
TEST(HttpHelpers, PlainHttpGoesOnlyToALoopbackHost)
{
    TestHttpServer server;
    const auto port = server.baseUrl().fromLastOccurrenceOf(":", false, false).trimCharactersAtEnd("/");
    server.serve("/image.bin", 200, test::makeImage(100));
    server.serveRedirect("/to-localhost", "http://localhost:" + port + "/image.bin");
    server.serveRedirect("/to-any-address", "http://0.0.0.0:" + port + "/image.bin");

    struct Case
    {
        juce::String url;
        bool fetched;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + port + "/image.bin", true},
        {"http://localhost:" + port + "/image.bin", true},
        {"http://127.0.0.1:" + port + "/to-localhost", true},
        {"http://0.0.0.0:" + port + "/image.bin", false},
        {"http://127.0.0.1:" + port + "/to-any-address", false},
        {"127.0.0.1:" + port + "/image.bin", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        const auto before = server.countRequests("/image.bin");
        const auto response = HttpHelpers::get(c.url, {}, sleepOneSlice);
        EXPECT_EQ(response.succeeded(), c.fetched);
        EXPECT_EQ(server.countRequests("/image.bin") - before, c.fetched ? 1 : 0);
    }
}

} // namespace
} // namespace torvix
