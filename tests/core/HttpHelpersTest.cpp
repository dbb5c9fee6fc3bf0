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

} // namespace
} // namespace torvix
