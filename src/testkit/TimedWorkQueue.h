#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace torvix
{

/** One thread of its own that runs work once its delay has passed, in order of due time and, within
    the same time, in the order posted. */
class TimedWorkQueue
{
public:
    TimedWorkQueue();

    /** Waits for the work running now; what is still queued is dropped. */
    ~TimedWorkQueue();

    void post(int delayMs, std::function<void()> work);

    bool isQueueThread() const { return std::this_thread::get_id() == thread.get_id(); }

private:
    void run();

    using Clock = std::chrono::steady_clock;
    using Key = std::pair<Clock::time_point, std::uint64_t>;

    std::mutex lock;
    std::condition_variable changed;
    std::map<Key, std::function<void()>> queue;
    std::uint64_t nextSequence = 0;
    bool stopping = false;
    std::thread thread; // last: starts once everything above is built

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimedWorkQueue)
};

} // namespace torvix
