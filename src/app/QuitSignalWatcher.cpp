#include "app/QuitSignalWatcher.h"

#include <atomic>

namespace torvix
{

namespace
{
// The signal may land on any thread, so a lock-free atomic rather than a volatile flag.
std::atomic<bool> quitSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#if JUCE_LINUX || JUCE_BSD
// Only leaves a mark for the message thread.
void markQuitSignal(int)
{
    quitSignalled = true;
}
#endif
} // namespace

QuitSignalWatcher::QuitSignalWatcher(std::function<void()> callback) : onQuitSignal(std::move(callback))
{
    JUCE_ASSERT_MESSAGE_THREAD
#if JUCE_LINUX || JUCE_BSD
    // Replaces JUCE's own SIGINT handler too, which ends the message loop at once.
    struct sigaction action
    {
    };
    action.sa_handler = markQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGQUIT, &action, &previousQuit);
    sigaction(SIGTERM, &action, &previousTerminate);
    sigaction(SIGHUP, &action, &previousHangUp);
    startTimer(100);
#endif
}

QuitSignalWatcher::~QuitSignalWatcher()
{
#if JUCE_LINUX || JUCE_BSD
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGQUIT, &previousQuit, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    sigaction(SIGHUP, &previousHangUp, nullptr);
#endif
}

void QuitSignalWatcher::timerCallback()
{
    if (quitSignalled.exchange(false))
        onQuitSignal();
}

} // namespace torvix
