// The firmware server's true limits, once each, in real time: a server that stops sending costs the
// user this long and no longer.

#include "core/FirmwareServerClient.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using test::TestHttpServer;
using Stall = TestHttpServer::Stall;

FirmwareServerClient clientOf(const TestHttpServer& server)
{
    return {server.baseUrl(),
            {},
            [](int ms)
            {
                juce::Thread::sleep(ms);
                return true;
            }};
}

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - start;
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

TEST(FirmwareServerStall, ACatalogueRequestEndsAfterTenSeconds)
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

} // namespace
} // namespace torvix
