// Ctrl-Z and a background program's use of its terminal, while firmware is being written. The test installs
// handlers of its own that count, in place of the default action, which would stop the test; the built
// command line meets the default action itself (tests/cli/CommandLineProgramTest.cpp).

#include "core/StopRequestGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace torvix
{
namespace
{

#if JUCE_WINDOWS
TEST(StopRequestGuard, HoldsAStopUntilTheUploadHasEnded)
{
    GTEST_SKIP() << "Windows has no signal that stops a process";
}
#else
std::atomic<int> stops{0}, reads{0}, writes{0};

extern "C" void countSignal(int signalNumber)
{
    ++(signalNumber == SIGTSTP ? stops : signalNumber == SIGTTIN ? reads : writes);
}

/** Counts the three signals until it goes; the dispositions from before come back then. */
class CountedSignals
{
public:
    CountedSignals()
    {
        stops = reads = writes = 0;
        struct sigaction count
        {
        };
        count.sa_handler = countSignal;
        sigemptyset(&count.sa_mask);
        for (size_t i = 0; i < 3; ++i)
            sigaction(signals[i], &count, &before[i]);
    }

    ~CountedSignals()
    {
        for (size_t i = 0; i < 3; ++i)
            sigaction(signals[i], &before[i], nullptr);
    }

private:
    const int signals[3] = {SIGTSTP, SIGTTIN, SIGTTOU};
    struct sigaction before[3] = {};
};

TEST(StopRequestGuard, HoldsAStopUntilTheUploadHasEnded)
{
    const CountedSignals counted;
    {
        const StopRequestGuard guard;
        EXPECT_FALSE(StopRequestGuard::stopRequested());
        for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU, SIGTSTP})
            std::raise(signalNumber);
        EXPECT_TRUE(StopRequestGuard::stopRequested());
        EXPECT_EQ(stops + reads + writes, 0)
            << "a signal reached the process's own handling during the upload";
    }
    // Once, whatever the number of requests; the terminal's signals are gone, not held.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(reads + writes, 0);

    // What was there before is back.
    for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU})
        std::raise(signalNumber);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(writes, 1);
}

TEST(StopRequestGuard, NoRequestNoStopAndAnIgnoredStopStaysIgnored)
{
    const CountedSignals counted;
    {
        const StopRequestGuard guard;
    }
    EXPECT_EQ(stops, 0);

    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, nullptr);
    {
        const StopRequestGuard guard;
        std::raise(SIGTSTP);
        EXPECT_FALSE(StopRequestGuard::stopRequested());
    }
    struct sigaction after
    {
    };
    sigaction(SIGTSTP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}
#endif

} // namespace
} // namespace torvix
