/*
 * Stamps each reply on arrival and later derives the upload's wait slices from the gaps between
 * first replies. A mutex guards the list, and a reused clock needs clearing between runs, or
 * earlier replies count as the first.
 */
#include "ReplyClock.h"

#include "UploadFloor.h"

namespace torvix::bench
{

ReplyClock::ReplyClock()
{
    replies.reserve(256);
}

void ReplyClock::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // Taken before the lock, so waiting for the mutex does not shift the recorded time.
    const auto at = wallSeconds();
    const std::scoped_lock lock(mutex);
    replies.push_back({BootloaderHelpers::replyCodeOf(message), at});
}

void ReplyClock::clear()
{
    const std::scoped_lock lock(mutex);
    replies.clear();
}

double ReplyClock::firstReply(int code) const
{
    const std::scoped_lock lock(mutex);
    for (const auto& reply : replies)
        if (reply.code == code)
            return reply.at;
    return -1.0;
}

int ReplyClock::slicesForFirstReplies() const
{
    const auto connect = firstReply(BootloaderHelpers::connectCommand);
    const auto erase = firstReply(BootloaderHelpers::eraseCommand);
    const auto firstWrite = firstReply(BootloaderHelpers::writeCommand);
    const auto halfSlice = sliceSeconds / 2;
    int slices = 0;
    // With 17 paced messages and a 33 ms slice the limit is 17 + 16.5 = 33.5 ms: a 19 ms gap adds
    // nothing, 52 ms adds one. A missing reply (-1) skips the test.
    if (connect >= 0 && erase >= 0 && erase - connect > pacedPacketBytes * 0.001 + halfSlice)
        ++slices;
    if (erase >= 0 && firstWrite >= 0 && firstWrite - erase > halfSlice)
        ++slices;
    return slices;
}

} // namespace torvix::bench
