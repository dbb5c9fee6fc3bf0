/*
 * Checks that the queue runs work by due time, keeps the posting order among equal times, and
 * drops unfinished work when destroyed. The variables the work refers to are declared outside the
 * queue's block, so they outlive it.
 */
#include "testkit/TimedWorkQueue.h"

#include <gtest/gtest.h>

#include <future>

TEST(TimedWorkQueue, RunsWorkByDueTimeThenInTheOrderPosted)
{
    // Needs no lock: the queue thread fills it before it fulfils the promise, and the test reads
    // it only after waiting for that promise.
    std::vector<int> order;
    std::promise<void> done;
    {
        torvix::TimedWorkQueue queue;
        bool onQueueThread = true;
        // Held up until everything is posted, so the due times alone decide.
        std::promise<void> posted;
        auto allPosted = posted.get_future().share();
        queue.post(0, [allPosted] { allPosted.wait(); });
        queue.post(60, [&] { order.push_back(3); });
        queue.post(0, [&] { order.push_back(1); });
        queue.post(0, [&] { order.push_back(2); });
        queue.post(120,
                   [&]
                   {
                       onQueueThread = queue.isQueueThread();
                       done.set_value();
                   });
        posted.set_value();
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(onQueueThread);
        EXPECT_FALSE(queue.isQueueThread());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TimedWorkQueue, DropsWhatIsStillQueuedWhenItGoes)
{
    bool ran = false;
    {
        torvix::TimedWorkQueue queue;
        // Due in a minute, so it cannot have run by the time the block ends.
        queue.post(60000, [&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}
