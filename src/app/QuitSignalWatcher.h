#pragma once

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>

namespace torvix
{

/** Routes SIGINT, SIGQUIT, SIGTERM and SIGHUP (the terminal it was started from closed) to a quit request on
   the message thread, so that they follow the same rule as the window's close button. Where the platform has
   no such signals for an application, it does nothing. The previous handlers come back when it goes. */
class QuitSignalWatcher : private juce::Timer
{
public:
    explicit QuitSignalWatcher(std::function<void()> onQuitSignal);
    ~QuitSignalWatcher() override;

private:
    void timerCallback() override;

    std::function<void()> onQuitSignal;
#if JUCE_LINUX || JUCE_BSD
    struct sigaction previousInterrupt
    {
    };
    struct sigaction previousQuit
    {
    };
    struct sigaction previousTerminate
    {
    };
    struct sigaction previousHangUp
    {
    };
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuitSignalWatcher)
};

} // namespace torvix
