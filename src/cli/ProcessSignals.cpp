#include "cli/ProcessSignals.h"

#include <juce_core/juce_core.h>

#include <csignal>

namespace torvix
{

namespace
{
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void noteSignal(int)
{
    interrupted = true;
}
} // namespace

const std::atomic<bool>& ProcessSignals::install()
{
#if JUCE_WINDOWS
    std::signal(SIGINT, noteSignal);
    std::signal(SIGTERM, noteSignal);
#else
    // No SA_RESTART: a wait in poll() returns at the signal, and the flag is looked at then.
    struct sigaction action
    {
    };
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);

    // A reader that went away (| head, a closed terminal) makes writes fail instead; output is a report
    // of the upload, never a reason to stop it.
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
#endif
    return interrupted;
}

} // namespace torvix
