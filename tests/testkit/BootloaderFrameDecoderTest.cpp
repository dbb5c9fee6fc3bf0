/*
 * Checks that a decoder fed one MIDI message per byte gives back whole packets and tells what went
 * wrong with the others. The helpers build a 17-byte packet or a 530-byte write packet, split each
 * byte into two nibbles and collect the frames the decoder returns. The tests go from intact
 * packets to garbage before a packet, single wrong bytes and foreign messages in mid-packet. A
 * decoder carries its state from message to message, so table cases that must not affect each
 * other create their own.
 */
#include "testkit/BootloaderFrameDecoder.h"

#include <gtest/gtest.h>

using torvix::BootloaderFrameDecoder;
using Bytes = std::vector<std::uint8_t>;
using Outcome = BootloaderFrameDecoder::Outcome;

namespace
{
// The last byte is the low byte of the sum of the sixteen before it: they add up to 1082, or
// 0x43A, which leaves 0x3A.
const Bytes connectPacket = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                             0x55, 0x1D, 0x03, 0x00, 0x49, 0x7F, 0x00, 0x3A};

Bytes zeroWritePacket(std::uint8_t block)
{
    // Keeps the ten 0x55 and the four fixed header bytes. Three more bytes and 512 zeros make 529,
    // and the checksum makes 530.
    Bytes packet(connectPacket.begin(), connectPacket.begin() + 14);
    packet.push_back(0x01);
    packet.push_back(block);
    packet.push_back(0x00);
    packet.resize(529, 0x00);
    packet.push_back(static_cast<std::uint8_t>(0xBC + block)); // the header alone sums to 0xBC + block
    return packet;
}

juce::MidiMessage noteFor(std::uint8_t byte)
{
    // Both data bytes stay below 16, so any byte value fits into MIDI's seven-bit data: 0x7F
    // travels as 0x9F 0x07 0x0F.
    return juce::MidiMessage(0x9F, byte >> 4, byte & 0x0F);
}

std::vector<BootloaderFrameDecoder::Frame> feed(BootloaderFrameDecoder& decoder, const Bytes& bytes)
{
    std::vector<BootloaderFrameDecoder::Frame> frames;
    for (auto byte : bytes)
        for (auto& frame : decoder.processMessage(noteFor(byte)))
            frames.push_back(std::move(frame));
    return frames;
}

std::vector<Outcome> outcomesOf(const std::vector<BootloaderFrameDecoder::Frame>& frames)
{
    std::vector<Outcome> outcomes;
    for (const auto& frame : frames)
        outcomes.push_back(frame.outcome);
    return outcomes;
}
} // namespace

TEST(BootloaderFrameDecoder, DecodesShortAndWritePacketsFromNibbles)
{
    BootloaderFrameDecoder decoder;

    auto frames = feed(decoder, connectPacket);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].outcome, Outcome::packet);
    EXPECT_EQ(frames[0].bytes, connectPacket);

    // The same decoder goes on, so a finished packet must leave nothing behind that disturbs the
    // next.
    for (std::uint8_t block : {0, 1})
    {
        frames = feed(decoder, zeroWritePacket(block));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].outcome, Outcome::packet);
        EXPECT_EQ(frames[0].bytes.size(), 530u);
    }
}

TEST(BootloaderFrameDecoder, ResynchronisesOnThePreambleAfterGarbage)
{
    struct Case
    {
        const char* name;
        Bytes garbage;
        // Spoilt frames reported ahead of the good one: 0 where the garbage never starts a frame.
        int discardedFrames;
    };
    // The next packet's first 0x55 lands where the command belongs. That packet has just ten of
    // them, so the byte that spoils the old frame must also count towards the new preamble, or the
    // last frame could not equal connectPacket.
    const Bytes truncatedHeader(connectPacket.begin(), connectPacket.begin() + 14);
    // Here the next 0x55 is taken for the checksum, where 0x3A is due.
    const Bytes missingChecksum(connectPacket.begin(), connectPacket.begin() + 16);
    const std::vector<Case> cases = {
        {"unrelated bytes", {0x00, 0xFF, 0x1D, 0x03, 0x7F, 0xA5}, 0},
        {"a longer preamble", Bytes(15, 0x55), 0},
        {"a short preamble", {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x1D}, 0},
        {"a packet cut after its header", truncatedHeader, 1},
        {"a packet cut before its checksum", missingChecksum, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BootloaderFrameDecoder decoder;
        auto bytes = c.garbage;
        bytes.insert(bytes.end(), connectPacket.begin(), connectPacket.end());

        const auto frames = feed(decoder, bytes);
        ASSERT_EQ(static_cast<int>(frames.size()), c.discardedFrames + 1);
        for (int i = 0; i < c.discardedFrames; ++i)
            EXPECT_NE(frames[static_cast<size_t>(i)].outcome, Outcome::packet);
        EXPECT_EQ(frames.back().outcome, Outcome::packet);
        EXPECT_EQ(frames.back().bytes, connectPacket);
    }
}

TEST(BootloaderFrameDecoder, RejectsBadChecksumsAndMalformedHeaders)
{
    struct Case
    {
        const char* name;
        size_t offset;
        std::uint8_t value;
        Outcome outcome;
    };
    // For block 0 the right checksum is 0xBC. The three brokenFrame cases leave it alone, so their
    // sums are wrong too: the outcome shows that the header is judged before the checksum.
    const std::vector<Case> cases = {
        {"wrong checksum", 529, 0xBD, Outcome::badChecksum},
        {"wrong header byte", 13, 0x48, Outcome::brokenFrame},
        {"unknown command", 14, 0x03, Outcome::brokenFrame},
        {"write trailer not zero", 16, 0x01, Outcome::brokenFrame},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BootloaderFrameDecoder decoder;
        auto packet = zeroWritePacket(0);
        packet[c.offset] = c.value;

        const auto frames = feed(decoder, packet);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0].outcome, c.outcome);
        // One spoilt packet may yield several frames, and none of them may pass as a packet.
        for (const auto& frame : frames)
            EXPECT_NE(frame.outcome, Outcome::packet);
    }
}

TEST(BootloaderFrameDecoder, IgnoresOtherMessagesButBreaksOnNoteOnsWithoutNibbles)
{
    BootloaderFrameDecoder decoder;
    const std::uint8_t sysEx[] = {0x1D, 0x03};

    // Only three-byte 0x9F messages carry packet bytes: the others in between change nothing.
    std::vector<BootloaderFrameDecoder::Frame> frames;
    for (size_t i = 0; i < connectPacket.size(); ++i)
    {
        // Twelve bytes are in by now, the preamble and 0x1D 0x03, so the foreign messages fall
        // inside the header.
        if (i == 12)
        {
            EXPECT_TRUE(decoder.processMessage(juce::MidiMessage(0xB0, 0x07, 0x01)).empty());
            EXPECT_TRUE(decoder.processMessage(juce::MidiMessage(0x8F, 0x01, 0x00)).empty());
            EXPECT_TRUE(decoder.processMessage(juce::MidiMessage::createSysExMessage(sysEx, 2)).empty());
        }
        for (auto& frame : decoder.processMessage(noteFor(connectPacket[i])))
            frames.push_back(std::move(frame));
    }
    EXPECT_EQ(outcomesOf(frames), std::vector<Outcome>{Outcome::packet});

    // A Note On that cannot carry a nibble breaks the frame; the rest of that packet is not one.
    frames.clear();
    for (size_t i = 0; i < connectPacket.size(); ++i)
    {
        // 0x40 is above 0x0F and so is no nibble. The five bytes that follow hold no preamble,
        // which leaves brokenFrame as the only outcome.
        if (i == 12)
            for (auto& frame : decoder.processMessage(juce::MidiMessage(0x9F, 0x40, 0x40)))
                frames.push_back(std::move(frame));
        for (auto& frame : decoder.processMessage(noteFor(connectPacket[i])))
            frames.push_back(std::move(frame));
    }
    EXPECT_EQ(outcomesOf(frames), std::vector<Outcome>{Outcome::brokenFrame});

    // The decoder must recover from the broken frame by itself, without being replaced.
    EXPECT_EQ(outcomesOf(feed(decoder, connectPacket)), std::vector<Outcome>{Outcome::packet});
}
