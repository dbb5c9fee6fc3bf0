// The firmware server's client in a program of its own, for what only another process can show: the
// tests and the measurement of a host name whose lookup stalls (with the stalling resolver preloaded).
//
//   torvix_firmware_fetch catalogue|image BASE_URL LIMIT_MS ABANDON_AFTER_MS
//
// LIMIT_MS shortens every limit of the firmware server to that (0 keeps the true ones);
// ABANDON_AFTER_MS gives the wait up after that long, as a quitting user would (0: never). Prints how
// the request ended and when.

#include "core/FirmwareServerClient.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: %s catalogue|image BASE_URL LIMIT_MS ABANDON_AFTER_MS\n", argv[0]);
        return 2;
    }
    const auto what = juce::String::fromUTF8(argv[1]);
    const auto baseUrl = juce::String::fromUTF8(argv[2]);
    const auto limitMs = std::atoi(argv[3]);
    const auto abandonAfterMs = std::atoi(argv[4]);

    torvix::FirmwareServerLimits limits;
    if (limitMs > 0)
    {
        limits.probeConnectTimeoutMs = limits.catalogueRequestTimeoutMs = limitMs;
        limits.downloadStallTimeoutMs = limits.downloadTimeoutMs = limitMs;
    }

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsedMs = [start] { return juce::Time::getMillisecondCounterHiRes() - start; };
    double abandonedAtMs = 0.0;
    const auto keepWaiting = [&]
    {
        if (abandonAfterMs <= 0 || elapsedMs() < abandonAfterMs)
            return true;
        abandonedAtMs = elapsedMs();
        return false;
    };
    const torvix::FirmwareServerClient client(
        baseUrl, limits, torvix::HttpHelpers::blockingWait(limits.waitSliceMs, keepWaiting));

    juce::MemoryBlock image;
    const auto fetched = what == "catalogue" ? client.fetchCatalogue(171).getNumChildren() > 0
                                             : client.download(juce::URL(baseUrl + "image.bin"), image);
    const auto endedMs = elapsedMs();
    std::printf("%s %s after %.1f ms", what.toRawUTF8(), fetched ? "fetched" : "failed", endedMs);
    if (abandonedAtMs > 0.0)
        std::printf(", %.1f ms after it was abandoned", endedMs - abandonedAtMs);
    std::printf("\n");
    return 0;
}
