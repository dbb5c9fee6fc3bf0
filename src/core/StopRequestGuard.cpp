/*
 * Holds back terminal stop signals for the guard's lifetime and makes up for a held-back stop at
 * its end. The constructor saves the old dispositions and installs its own; the SIGTSTP handler
 * only sets a process-wide flag, which stopRequested reads and the destructor consumes. Because
 * that flag is shared, a second guard made meanwhile would clear the first one's request.
 */
#include "core/StopRequestGuard.h"

#include <atomic>

#if !JUCE_WINDOWS
#include <csignal>
#endif

namespace torvix
{

namespace
{
std::atomic<bool> stopAskedFor{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#if !JUCE_WINDOWS
// A handler may interrupt any code, so it does nothing but store to a lock-free atomic.
extern "C" void noteStopRequest(int)
{
    stopAskedFor = true;
}

bool ignores(const struct sigaction& action)
{
    // sa_handler and sa_sigaction may share storage, so sa_handler has a meaning only when
    // SA_SIGINFO is not set.
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}
#endif
} // namespace

bool StopRequestGuard::stopRequested() noexcept
{
    return stopAskedFor;
}

#if JUCE_WINDOWS
StopRequestGuard::StopRequestGuard() = default;

StopRequestGuard::~StopRequestGuard() = default;
#else
// The empty braces are initialisers, not bodies: each member starts zeroed.
struct StopRequestGuard::Previous
{
    struct sigaction stop
    {
    };
    struct sigaction readFromBackground
    {
    };
    struct sigaction writeFromBackground
    {
    };
};

StopRequestGuard::StopRequestGuard() : previous(std::make_unique<Previous>())
{
    // Cleared before the handler goes in, so that a request arriving right after installation is
    // not lost.
    stopAskedFor = false;

    // SA_RESTART: a write under way when Ctrl-Z comes goes on rather than failing.
    struct sigaction note
    {
    };
    note.sa_handler = noteStopRequest;
    note.sa_flags = SA_RESTART;
    sigemptyset(&note.sa_mask);
    // Only queried at first: the handler is installed in a second call, and not at all if the
    // signal was ignored.
    sigaction(SIGTSTP, nullptr, &previous->stop);
    if (!ignores(previous->stop))
        sigaction(SIGTSTP, &note, nullptr);

    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTIN, &ignore, &previous->readFromBackground);
    sigaction(SIGTTOU, &ignore, &previous->writeFromBackground);
}

StopRequestGuard::~StopRequestGuard()
{
    // The old dispositions must be back before the raise below; with the handler still installed,
    // it would only set the flag again.
    sigaction(SIGTTOU, &previous->writeFromBackground, nullptr);
    sigaction(SIGTTIN, &previous->readFromBackground, nullptr);
    sigaction(SIGTSTP, &previous->stop, nullptr);

    // The stop that was asked for, now that the controller has been reset.
    if (stopAskedFor.exchange(false))
        std::raise(SIGTSTP);
}
#endif

} // namespace torvix
