/*
 * Reassembles packets from single bytes with a small state machine. Incoming bytes queue in
 * pending, drain feeds them one by one to consume, and consume grows frame until it is complete or
 * broken. A broken frame's bytes go back to the front of pending, so the same drain loop searches
 * them again before any newer byte. An empty frame is itself the state "looking for a preamble",
 * so it must be cleared whenever a frame ends.
 */
#include "testkit/BootloaderFrameDecoder.h"

namespace torvix
{

namespace
{
constexpr std::uint8_t preambleByte = 0x55;
constexpr std::uint8_t headerBytes[] = {0x1D, 0x03, 0x00, 0x49};
constexpr size_t commandOffset = 14;
constexpr size_t trailerOffset = 16;
constexpr std::uint8_t writeCommand = 0x01;

bool isKnownCommand(std::uint8_t command)
{
    return command == 0x7F || command == 0x00 || command == writeCommand || command == 0x02;
}
} // namespace

std::vector<BootloaderFrameDecoder::Frame>
BootloaderFrameDecoder::processMessage(const juce::MidiMessage& message)
{
    if (message.getRawDataSize() != 3 || message.getRawData()[0] != 0x9F)
        return {};

    const auto high = message.getRawData()[1];
    const auto low = message.getRawData()[2];
    if (high <= 0x0F && low <= 0x0F)
        return processByte(static_cast<std::uint8_t>((high << 4) | low));

    // Outside a frame only the preamble count is lost. Inside one, discardFrame refills pending,
    // which is why drain has to run here too.
    std::vector<Frame> frames;
    if (frame.empty())
        preambleRun = 0;
    else
        discardFrame(Outcome::brokenFrame, frames);
    drain(frames);
    return frames;
}

std::vector<BootloaderFrameDecoder::Frame> BootloaderFrameDecoder::processByte(std::uint8_t byte)
{
    std::vector<Frame> frames;
    pending.push_back(byte);
    drain(frames);
    return frames;
}

void BootloaderFrameDecoder::reset()
{
    pending.clear();
    frame.clear();
    preambleRun = 0;
}

std::uint8_t BootloaderFrameDecoder::checksumOf(const std::uint8_t* bytes, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

void BootloaderFrameDecoder::drain(std::vector<Frame>& frames)
{
    while (!pending.empty())
    {
        const auto next = pending.front();
        pending.pop_front();
        consume(next, frames);
    }
}

void BootloaderFrameDecoder::consume(std::uint8_t byte, std::vector<Frame>& frames)
{
    if (frame.empty())
    {
        if (byte == preambleByte)
        {
            ++preambleRun;
        }
        else if (byte == headerBytes[0] && preambleRun >= preambleLength)
        {
            // A longer preamble is cut to ten bytes, so after thirteen 0x55 the 0x1D still sits at
            // index 10. The fixed offsets and the checksum rely on this.
            frame.assign(preambleLength, preambleByte);
            frame.push_back(byte);
            preambleRun = 0;
        }
        else
        {
            preambleRun = 0;
        }
        return;
    }

    frame.push_back(byte);
    const auto position = frame.size() - 1;

    if (position < preambleLength + sizeof(headerBytes))
    {
        if (byte != headerBytes[position - preambleLength])
            discardFrame(Outcome::brokenFrame, frames);
        return;
    }
    if (position == commandOffset && !isKnownCommand(byte))
    {
        discardFrame(Outcome::brokenFrame, frames);
        return;
    }
    // Only for writes: in a 17-byte packet, index 16 is already the checksum.
    if (position == trailerOffset && frame[commandOffset] == writeCommand && byte != 0x00)
    {
        discardFrame(Outcome::brokenFrame, frames);
        return;
    }

    if (static_cast<int>(frame.size()) < expectedSize())
        return;

    // For command 0x7F with byte 15 zero the sum is 850 + 105 + 127 = 1082, whose low 8 bits are
    // 0x3A.
    if (checksumOf(frame.data(), frame.size() - 1) == frame.back())
    {
        frames.push_back({Outcome::packet, std::move(frame)});
        frame.clear();
        preambleRun = 0;
        return;
    }

    discardFrame(Outcome::badChecksum, frames);
}

void BootloaderFrameDecoder::discardFrame(Outcome outcome, std::vector<Frame>& frames)
{
    // Copied, not moved, because the bytes are queued again below. Dropping the first one leaves
    // nine 0x55 before the 0x1D, too few to start the same frame again, so the search ends.
    frames.push_back({outcome, frame});
    // The frame may have swallowed the start of the next packet: look at its bytes again.
    pending.insert(pending.begin(), frame.begin() + 1, frame.end());
    frame.clear();
    preambleRun = 0;
}

int BootloaderFrameDecoder::expectedSize() const
{
    // Until the command byte is in, the larger size keeps the frame open.
    if (frame.size() <= commandOffset)
        return writePacketSize;
    return frame[commandOffset] == writeCommand ? writePacketSize : shortPacketSize;
}

} // namespace torvix
