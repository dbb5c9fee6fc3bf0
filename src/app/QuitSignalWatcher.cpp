#include "app/QuitSignalWatcher.h"

namespace torvix
{

namespace
{
volatile std::sig_atomic_t quitSignalled = 0;

#if JUCE_LINUX || JUCE_BSD
// Runs on whatever thread the signal lands on: it only leaves a mark for the message thread.
void markQuitSignal(int)
{
    quitSignalled = 1;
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
    sigaction(SIGTERM, &action, &previousTerminate);
    startTimer(100);
#endif
}

QuitSignalWatcher::~QuitSignalWatcher()
{
#if JUCE_LINUX || JUCE_BSD
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
#endif
}

void QuitSignalWatcher::timerCallback()
{
    if (quitSignalled == 0)
        return;

    quitSignalled = 0;
    onQuitSignal();
}

} // namespace torvix
