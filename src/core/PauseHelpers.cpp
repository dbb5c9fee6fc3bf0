#include "core/PauseHelpers.h"

#include <juce_core/juce_core.h>

#include <thread>

namespace torvix::PauseHelpers
{

namespace
{
// How much of a pause is waited out on the clock rather than slept: more than a sleep of this system
// oversleeps, so that the sleep ends before the pause does.
#if JUCE_WINDOWS
constexpr auto waitedOnTheClock = std::chrono::milliseconds(20);
#else
constexpr auto waitedOnTheClock = std::chrono::microseconds(200);
#endif
} // namespace

void pauseFor(std::chrono::steady_clock::duration length)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + length;
    if (length > waitedOnTheClock)
        std::this_thread::sleep_for(length - waitedOnTheClock);

    // No yield while waiting on the clock: with other threads ready to run, a yield can cost the rest of
    // a time slice, far longer than what is left.
    while (Clock::now() < end)
    {
    }
}

} // namespace torvix::PauseHelpers
