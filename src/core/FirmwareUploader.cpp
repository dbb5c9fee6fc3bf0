#include "core/FirmwareUploader.h"

#include "core/BootloaderMessages.h"

#include <cstring>

namespace torvix
{

FirmwareUploader::FirmwareUploader(MidiOutputPort& outputToUse, BootloaderReplies repliesToUse,
                                   int productIdToUse, Listener& listenerToUse,
                                   std::function<void()> waitOneSliceToUse, UpgradeTimings timingsToUse)
    : output(outputToUse), replies(repliesToUse), productId(productIdToUse), listener(listenerToUse),
      waitOneSlice(std::move(waitOneSliceToUse)), timings(timingsToUse)
{
}

juce::Result FirmwareUploader::upload(const juce::uint8* image, size_t imageSize)
{
    replies.clear();
    anythingSent = false;
    log.begin(imageSize);

    if (imageSize > largestImage || imageSize < smallestImage)
    {
        log.enter(UploadLog::Phase::sizeRefused);
        return juce::Result::fail("Wrong file size, or cannot find this file!");
    }

    const auto total = static_cast<double>(imageSize) + 3.0;
    listener.uploadProgressed(0, total);
    enter(UploadLog::Phase::connecting);

    const auto connect = BootloaderHelpers::makeConnectPacket();
    anythingSent = true;
    sendBootloaderPacket(output, connect.data(), static_cast<int>(connect.size()), 1);
    log.sent(UploadLog::Packet::connect);
    if (!noteReply(waitForReply(replies.connect)))
        return failWith("Could not connect to hardware");

    listener.uploadProgressed(1, total);
    enter(UploadLog::Phase::erasing);

    // One count of waited slices runs from the erase through every block: a slow erase leaves the first
    // block less time before its extra slices begin.
    int waitCount = 0;
    if (!noteReply(eraseAndKeepTheWaitCount(waitCount)))
        return failWith("Could not erase existing firmware");

    listener.uploadProgressed(2, total);
    enter(UploadLog::Phase::installing);

    for (size_t offset = 0; offset < imageSize; offset += BootloaderHelpers::blockSize)
    {
        if (!noteReply(writeBlock(image, imageSize, offset, waitCount)))
            return failWith("Could not write new firmware");
        // The last block counts only the bytes that remain, so the units never pass the total.
        listener.uploadProgressed(
            static_cast<double>(juce::jmin(offset + BootloaderHelpers::blockSize, imageSize)), total);
    }

    enter(UploadLog::Phase::resetting);
    replies.reset = false;
    const auto reset = BootloaderHelpers::makeResetPacket();
    sendBootloaderPacket(output, reset.data(), static_cast<int>(reset.size()), 2);
    log.sent(UploadLog::Packet::reset);
    for (int slice = 0; slice < timings.replySlices; ++slice)
    {
        waitOneSlice();
        if (replies.reset)
            break;
    }
    if (!noteReply(replies.reset))
        return failWith("Could not reset the device");

    listener.uploadProgressed(total, total);
    log.enter(UploadLog::Phase::finished);
    replies.clear();
    return juce::Result::ok();
}

void FirmwareUploader::enter(UploadLog::Phase phase)
{
    log.enter(phase);
    listener.uploadPhaseChanged(UploadLog::phaseText(phase));
}

bool FirmwareUploader::noteReply(bool answered)
{
    if (answered)
        log.answered();
    else
        log.unanswered();
    return answered;
}

bool FirmwareUploader::waitForReply(std::atomic<bool>& flag)
{
    for (int slice = 0; slice < timings.replySlices && !flag; ++slice)
        waitOneSlice();
    return flag;
}

bool FirmwareUploader::eraseAndKeepTheWaitCount(int& waitCount)
{
    const auto erase = BootloaderHelpers::makeErasePacket(productId);
    sendBootloaderPacket(output, erase.data(), static_cast<int>(erase.size()), 1);
    log.sent(UploadLog::Packet::erase);
    for (;;)
    {
        if (replies.erase)
            break;
        waitOneSlice();
        if (++waitCount == timings.replySlices)
        {
            waitCount = 0;
            break;
        }
    }
    return replies.erase;
}

bool FirmwareUploader::writeBlock(const juce::uint8* image, size_t imageSize, size_t offset, int& waitCount)
{
    // The last block of an image that is not a whole number of blocks is filled up with 0xFF, the value
    // of erased flash, so nothing is read past the image.
    std::array<juce::uint8, BootloaderHelpers::blockSize> block;
    block.fill(0xFF);
    std::memcpy(block.data(), image + offset, juce::jmin(block.size(), imageSize - offset));

    const auto blockNumber = static_cast<juce::uint8>(offset / BootloaderHelpers::blockSize);
    const auto packet = BootloaderHelpers::makeWritePacket(blockNumber, block.data());
    replies.write = false;
    sendBootloaderPacket(output, packet.data(), static_cast<int>(packet.size()), 0);
    log.sent(UploadLog::Packet::write, blockNumber);

    // The shared count first: a reply is looked for only after each slice, and the count that runs out
    // starts again from 0 for the extra slices.
    for (;;)
    {
        waitOneSlice();
        if (waitCount >= timings.replySlices - 1)
        {
            waitCount = 0;
            break;
        }
        ++waitCount;
        if (replies.write)
            return true;
    }

    for (;;)
    {
        if (replies.write)
            return true;
        waitOneSlice();
        if (++waitCount == timings.extraBlockSlices)
            return false;
    }
}

juce::Result FirmwareUploader::failWith(const char* message)
{
    replies.clear();
    return juce::Result::fail(message);
}

} // namespace torvix
