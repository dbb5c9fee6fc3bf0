#pragma once

#include <chrono>

namespace torvix::PauseHelpers
{

/** Returns once the length has passed on the steady clock, never before, and as little after as the
    system allows: a sleep ends too late by up to the system's timer granularity (on Linux its timer
    slack, 50 µs, and the wake-up; on Windows a tick of up to 15.6 ms), so the pause sleeps only until
    shortly before its end and waits out the rest on the clock. */
void pauseFor(std::chrono::steady_clock::duration length);

} // namespace torvix::PauseHelpers
