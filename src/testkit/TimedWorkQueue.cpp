/*
 * Runs posted work on one thread, which takes it from a map sorted by due time and then by
 * sequence number. The lock guards the map and the stop flag, and the destructor sets that flag
 * before it wakes and joins the thread.
 */
#include "testkit/TimedWorkQueue.h"

#include <algorithm>

namespace torvix
{

TimedWorkQueue::TimedWorkQueue() : thread([this] { run(); }) {}

TimedWorkQueue::~TimedWorkQueue()
{
    {
        const std::scoped_lock hold(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void TimedWorkQueue::post(int delayMs, std::function<void()> work)
{
    {
        const std::scoped_lock hold(lock);
        queue.emplace(Key{Clock::now() + std::chrono::milliseconds(std::max(0, delayMs)), nextSequence++},
                      std::move(work));
    }
    changed.notify_all();
}

void TimedWorkQueue::run()
{
    std::unique_lock hold(lock);
    while (!stopping)
    {
        if (queue.empty())
        {
            changed.wait(hold);
            continue;
        }
        const auto due = queue.begin()->first.first;
        if (Clock::now() < due)
        {
            // A new entry ends this wait early, as it may be due sooner.
            changed.wait_until(hold, due);
            continue;
        }
        auto work = std::move(queue.begin()->second);
        queue.erase(queue.begin());
        // Unlocked so that the work can itself call post().
        hold.unlock();
        work();
        hold.lock();
    }
}

} // namespace torvix
