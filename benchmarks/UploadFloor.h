#pragma once

// What an upload cannot go below, and the clock and statistics the upload benchmarks share.

#include "core/BootloaderMessages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace torvix::bench
{

// What the upload cannot go below when every reply comes at once: the paced 17-byte packets (connect
// and erase 1 ms, reset 2 ms before each of their 17 messages) and one 33 ms slice per write packet and
// one for the reset reply.
inline constexpr double pacedPacketBytes = 17.0;
inline constexpr double sliceSeconds = 0.033;

inline int blocksFor(int imageSize)
{
    return (imageSize + BootloaderHelpers::blockSize - 1) / BootloaderHelpers::blockSize;
}

inline double floorSeconds(int imageSize)
{
    return pacedPacketBytes * (0.001 + 0.001 + 0.002) + sliceSeconds * (blocksFor(imageSize) + 1);
}

// A controller answers a packet only once it has all of it, and the upload looks at the connect and erase
// flags the moment the packet's last message is out, with no pause after it: unless the reply wins that
// race it waits a slice for each of the two. Real hardware, a USB round trip away, always loses it.
inline double floorWithFirstRepliesSeconds(int imageSize)
{
    return floorSeconds(imageSize) + 2 * sliceSeconds;
}

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double minimumOf(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

inline double maximumOf(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

inline void withMinMax(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics("min", minimumOf)->ComputeStatistics("max", maximumOf);
}

/** A full upload per repetition, 11 of them, for each image size measured: 512 B, 16 KiB and the largest
    image a controller takes. */
inline void registerUploadSizes(const char* name, void (*upload)(benchmark::State&))
{
    for (const int size : {512, 16 * 1024, 63487})
        withMinMax(benchmark::RegisterBenchmark(name, upload)
                       ->Arg(size)
                       ->ArgName("bytes")
                       ->UseManualTime()
                       ->Unit(benchmark::kMillisecond)
                       ->Iterations(1)
                       ->Repetitions(11)
                       ->ReportAggregatesOnly(true));
}

} // namespace torvix::bench
