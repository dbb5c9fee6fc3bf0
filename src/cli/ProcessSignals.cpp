#include "cli/ProcessSignals.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <csignal>
#endif

namespace torvix
{

namespace
{
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#if JUCE_WINDOWS
// Runs on a thread the system starts for each console event.
BOOL WINAPI noteConsoleEvent(DWORD event)
{
    interrupted = true;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;

    // A closed console window, a log-off or a shutdown ends the process as soon as this returns: wait
    // instead, so that the program stops where it is safe and exits, which ends this thread too, within
    // the seconds Windows grants.
    Sleep(INFINITE);
    return TRUE;
}
#else
extern "C" void noteSignal(int)
{
    interrupted = true;
}
#endif
} // namespace

const std::atomic<bool>& ProcessSignals::install()
{
#if JUCE_WINDOWS
    // Ctrl-C and Ctrl-Break stand for SIGINT, closing the console window for SIGHUP.
    SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
#else
    // No SA_RESTART: a wait in poll() returns at the signal, and the flag is looked at then. SIGQUIT (the
    // terminal's quit key) is one more way to ask the program to end, not a reason to cut an upload short.
    struct sigaction action
    {
    };
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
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
