#include "core/HttpHelpers.h"
#include "core/HttpSession.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using test::TestHttpServer;

const auto sleepOneSlice = HttpHelpers::blockingWait(10);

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
    const auto response =
        HttpHelpers::get(server.baseUrl() + "image.bin", limits,
                         HttpHelpers::blockingWait(10, [&slices] { return ++slices < 20; }));

    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 10000.0);
    EXPECT_EQ(slices, 20);
    EXPECT_FALSE(response.complete);
    EXPECT_TRUE(response.body.isEmpty());
}

// The waiting thread is woken as the transfer ends: a caller whose slices are a minute long does not
// wait one out.
TEST(HttpHelpers, TheWaitEndsWhenTheTransferEnds)
{
    TestHttpServer server;
    server.serve("/image.bin", 200, test::makeImage(1000));

    int slices = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto response =
        HttpHelpers::get(server.baseUrl() + "image.bin", {},
                         HttpHelpers::blockingWait(60000, [&slices] { return ++slices > 0; }));

    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 30000.0);
    EXPECT_TRUE(response.succeeded());
    EXPECT_EQ(response.body, test::makeImage(1000));
    EXPECT_LE(slices, 1);
}

// One session's requests go out on one connection while the server keeps it open, and each is still
// held to its own checks and limits on it: a redirect away from this machine, a body past its size.
TEST(HttpSession, RequestsShareAConnectionAndEachKeepsItsChecks)
{
    TestHttpServer server(TestHttpServer::Connections::keptOpen);
    const auto port = server.baseUrl().fromLastOccurrenceOf(":", false, false).trimCharactersAtEnd("/");
    server.serve("/firmware.xml", 200, test::makeImage(3000));
    server.serve("/firmware.xml.minisig", 200, test::makeImage(300));
    server.serveRedirect("/to-any-address", "http://0.0.0.0:" + port + "/firmware.xml");

    HttpSession session;
    EXPECT_TRUE(session.get(server.baseUrl() + "firmware.xml", {}, sleepOneSlice).succeeded());
    EXPECT_TRUE(session.get(server.baseUrl() + "firmware.xml.minisig", {}, sleepOneSlice).succeeded());
    EXPECT_EQ(server.countConnections(), 1);

    EXPECT_FALSE(session.get(server.baseUrl() + "to-any-address", {}, sleepOneSlice).succeeded());
    HttpHelpers::Limits small;
    small.maxBodyBytes = 2999;
    const auto tooLarge = session.get(server.baseUrl() + "firmware.xml", small, sleepOneSlice);
    EXPECT_FALSE(tooLarge.complete);
    EXPECT_TRUE(tooLarge.body.isEmpty());
    EXPECT_EQ(server.countRequests("/firmware.xml"), 2);

    const auto again = session.get(server.baseUrl() + "firmware.xml", {}, sleepOneSlice);
    EXPECT_TRUE(again.succeeded());
    EXPECT_EQ(again.body, test::makeImage(3000));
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
