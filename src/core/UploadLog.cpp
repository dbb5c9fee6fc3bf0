/*
 * Records an upload as it runs: begin clears the log, enter sets the phase, and each sent is
 * closed by answered or unanswered, which time the one pending packet.
 */
#include "core/UploadLog.h"

#include "core/BootloaderMessages.h"

namespace torvix
{

juce::String UploadLog::phaseText(Phase phase)
{
    switch (phase)
    {
    case Phase::connecting:
        return "Connecting...";
    case Phase::erasing:
        return "Erasing...";
    case Phase::installing:
        return "Installing...";
    case Phase::resetting:
        return "Resetting...";
    case Phase::notStarted:
    case Phase::sizeRefused:
    case Phase::finished:
        break;
    }
    return {};
}

void UploadLog::begin(size_t imageBytes)
{
    *this = {};
    const auto blockSize = static_cast<size_t>(BootloaderHelpers::blockSize);
    // Rounds up: with blocks of 512 bytes, 1025 bytes make 3 blocks and 1024 make 2.
    blocks = static_cast<int>((imageBytes + blockSize - 1) / blockSize);
}

void UploadLog::enter(Phase phaseReached)
{
    phase = phaseReached;
}

void UploadLog::sent(Packet packet, int block)
{
    // Overwrites the packet before it, so its outcome must be noted first.
    pending = {packet, block, 0};
    sentAtMs = juce::Time::getMillisecondCounterHiRes();
}

void UploadLog::answered()
{
    pending.milliseconds = juce::Time::getMillisecondCounterHiRes() - sentAtMs;
    replies.push_back(pending);
}

void UploadLog::unanswered()
{
    // Only the latest unanswered packet is kept, and it does not join the replies.
    pending.milliseconds = juce::Time::getMillisecondCounterHiRes() - sentAtMs;
    missing = pending;
}

} // namespace torvix
