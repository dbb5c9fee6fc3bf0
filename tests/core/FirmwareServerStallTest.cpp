// The firmware server's limits in real time: the true ones once each (a server that stops sending
// costs the user this long and no longer), and the totals scaled down (a server that keeps sending
// slowly costs no more than they allow).

#include "core/FirmwareServerClient.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace torvix
{
namespace
{
using test::TestHttpServer;
using Stall = TestHttpServer::Stall;

FirmwareServerClient clientOf(const TestHttpServer& server, FirmwareServerLimits limits = {})
{
    return {server.baseUrl(), limits, HttpHelpers::blockingWait(limits.waitSliceMs)};
}

// On the clock the client keeps its limits on.
double millisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(FirmwareServerStall, AnImageTransferWithNoByteForFifteenSecondsFails)
{
    TestHttpServer server;
    server.serveStalled("/image.bin", Stall::beforeStatus, {});
    const juce::TemporaryFile target;

    const auto elapsed = millisecondsOf(
        [&] {
            EXPECT_FALSE(
                clientOf(server).download(juce::URL(server.baseUrl() + "image.bin"), target.getFile()));
        });

    EXPECT_GE(elapsed, 15000.0);
    EXPECT_LT(elapsed, 30000.0);
    EXPECT_FALSE(target.getFile().exists());
}

TEST(FirmwareServerStall, AProbeWithNoByteForThreeSecondsEndsTheFetch)
{
    TestHttpServer server;
    server.serveStalled("/firmware.xml", Stall::beforeStatus, {});

    const auto elapsed =
        millisecondsOf([&] { EXPECT_EQ(clientOf(server).fetchCatalogue(171).getNumChildren(), 0); });

    EXPECT_GE(elapsed, 3000.0);
    EXPECT_LT(elapsed, 9000.0);
    EXPECT_EQ(server.countRequests("/firmware.xml"), 1);
}

TEST(FirmwareServerStall, TheCatalogueEndsAfterTenSeconds)
{
    const juce::String catalogue =
        R"(<firmwares><fw pid="171" name="A" version="1" fw="image.bin"/></firmwares>)";
    TestHttpServer server;
    server.serveStalled("/firmware.xml", Stall::midBody,
                        {catalogue.toRawUTF8(), catalogue.getNumBytesAsUTF8()});

    const auto elapsed =
        millisecondsOf([&] { EXPECT_EQ(clientOf(server).fetchCatalogue(171).getNumChildren(), 0); });

    EXPECT_GE(elapsed, 10000.0);
    EXPECT_LT(elapsed, 25000.0);
    EXPECT_EQ(server.countRequests("/firmware.xml"), 2);
}

const juce::String oneEntry = R"(<firmwares><fw pid="171" name="A" version="1" fw="image.bin"/></firmwares>)";

// A server that never stalls but is slow: the image trickles in a byte each 100 ms (3 s in all); each
// catalogue request waits 1.5 s before its answer, which then comes whole.
struct SlowServer
{
    const char* name;
    const char* what; // image or catalogue
    int totalLimitMs;
    bool fetched;
};

class FirmwareServerTotal : public testing::TestWithParam<SlowServer>
{
};

TEST_P(FirmwareServerTotal, EndsASlowTransferAtItsTotalLimit)
{
    const auto& slow = GetParam();
    TestHttpServer server;
    server.serveTrickled("/image.bin", test::makeImage(30), 0, 100);
    server.serveTrickled("/firmware.xml", {oneEntry.toRawUTF8(), oneEntry.getNumBytesAsUTF8()}, 1500, 0);

    FirmwareServerLimits limits;
    limits.probeConnectTimeoutMs = 2000;
    limits.catalogueRequestTimeoutMs = slow.totalLimitMs;
    limits.downloadStallTimeoutMs = 1000;
    limits.downloadTimeoutMs = slow.totalLimitMs;
    const auto client = clientOf(server, limits);

    bool fetched = false;
    const auto elapsed = millisecondsOf(
        [&]
        {
            juce::MemoryBlock image;
            fetched = juce::String(slow.what) == "image"
                          ? client.download(juce::URL(server.baseUrl() + "image.bin"), image)
                          : client.fetchCatalogue(171).getNumChildren() == 1;
        });

    EXPECT_EQ(fetched, slow.fetched);
    if (!slow.fetched)
    {
        EXPECT_GE(elapsed, slow.totalLimitMs);
        EXPECT_LT(elapsed, slow.totalLimitMs + 5000.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Totals, FirmwareServerTotal,
                         testing::Values(SlowServer{"ImagePastItsLimit", "image", 2000, false},
                                         SlowServer{"ImageWithinItsLimit", "image", 5000, true},
                                         // Each request alone fits in the limit, the two together do not.
                                         SlowServer{"CataloguePastItsLimit", "catalogue", 2500, false},
                                         SlowServer{"CatalogueWithinItsLimit", "catalogue", 4000, true}),
                         [](const testing::TestParamInfo<SlowServer>& row)
                         { return std::string(row.param.name); });

} // namespace
} // namespace torvix
