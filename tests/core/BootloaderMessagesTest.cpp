#include "core/BootloaderMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <numeric>
#include <vector>

using namespace torvix;
using namespace torvix::BootloaderHelpers;

namespace
{
using Bytes = std::vector<int>;

// Widens the bytes to int, so packets of different sizes and brace lists of literals compare as
// one type.
template <size_t N> Bytes toBytes(const std::array<juce::uint8, N>& packet)
{
    return Bytes(packet.begin(), packet.end());
}

Bytes rawBytes(const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return Bytes(data, data + message.getRawDataSize());
}

// The count must not exceed the vector's size, or the range would start before its first byte.
Bytes tail(const Bytes& bytes, size_t count)
{
    return Bytes(bytes.end() - static_cast<std::ptrdiff_t>(count), bytes.end());
}

// The last byte is the low eight bits of the sum of the 16 before it: ten times 0x55 is 850, the
// rest add 232, and 1082 - 1024 = 58 = 0x3A.
const Bytes connectPacket{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                          0x55, 0x1D, 0x03, 0x00, 0x49, 0x7F, 0x00, 0x3A};

/** An output that keeps every message it is given, with the moment it arrived. */
class RecordingOutput : public MidiOutputPort
{
public:
    using Clock = std::chrono::steady_clock;

    // The bytes are copied out of the message, so a record stays valid after the call that
    // delivered it.
    struct Sent
    {
        Bytes bytes;
        double timeStamp;
        Clock::time_point when;
    };

    juce::String getName() const override { return "Recorder"; }
    juce::String getIdentifier() const override { return "recorder"; }

    void sendMessageNow(const juce::MidiMessage& message) override
    {
        sent.push_back({rawBytes(message), message.getTimeStamp(), Clock::now()});
    }

    std::vector<Sent> sent;
};

double millisecondsBetween(RecordingOutput::Clock::time_point from, RecordingOutput::Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}
} // namespace

TEST(BootloaderMessages, PacketsHoldTheExpectedBytes)
{
    EXPECT_EQ(toBytes(makeConnectPacket()), connectPacket);

    for (const int id : {157, 158, 171})
    {
        SCOPED_TRACE(id);
        const auto erase = toBytes(makeErasePacket(id));
        ASSERT_EQ(erase.size(), 17u);
        // Connect and erase share their first 14 bytes, which sum to 955. The erase tail adds 0x00
        // and 0x70 (112), giving 1067, whose low eight bits are 0x2B.
        EXPECT_EQ(Bytes(erase.begin(), erase.begin() + 14),
                  Bytes(connectPacket.begin(), connectPacket.begin() + 14));
        EXPECT_EQ(tail(erase, 3), (Bytes{0x00, 0x70, 0x2B}));
    }

    EXPECT_EQ(tail(toBytes(makeResetPacket()), 3), (Bytes{0x02, 0x00, 0xBD}));

    // The templates themselves stay untouched by the builders.
    EXPECT_EQ(midiErase[15], 0x72);
    // The template has 0 where the built connect packet has its checksum 0x3A, so a builder
    // writing into the template would show here.
    EXPECT_EQ(midiConnect[16], 0x00);
}

TEST(BootloaderMessages, EraseParameterStaysInsideTheTable)
{
    struct Case
    {
        int productId;
        int parameter;
    };
    // Ids 0 to 199 read their own table entry. Anything below or above, up to the extremes of int,
    // must give 0x72 without indexing the table; that is also the value the erase template holds.
    for (const auto& c :
         {Case{0, 0x70}, Case{94, 0x71}, Case{130, 0x71}, Case{157, 0x70}, Case{158, 0x70}, Case{171, 0x70},
          Case{199, 0x70}, Case{-1, 0x72}, Case{200, 0x72}, Case{2000, 0x72},
          Case{std::numeric_limits<int>::min(), 0x72}, Case{std::numeric_limits<int>::max(), 0x72}})
    {
        SCOPED_TRACE(c.productId);
        EXPECT_EQ(eraseParameterFor(c.productId), c.parameter);
        EXPECT_EQ(makeErasePacket(c.productId)[15], c.parameter);
    }

    // Guards the entries that the cases above do not visit: of the ids 0 to 199, only 94 and 130
    // differ from 0x70.
    EXPECT_EQ(std::count(erase15.begin(), erase15.end(), 0x70), 198);
}

TEST(BootloaderMessages, WritePacketCarriesBlockNumberDataAndChecksum)
{
    std::array<juce::uint8, blockSize> zeros{};

    const auto first = makeWritePacket(0, zeros.data());
    const auto second = makeWritePacket(1, zeros.data());
    ASSERT_EQ(first.size(), 530u);

    // With a block of zeros the checksum is that of the 17 header bytes alone. Block number 1 in
    // byte 15 raises it by one, from 0xBC to 0xBD.
    EXPECT_EQ(checksum(first.data(), 17), 0xBC);
    EXPECT_EQ(checksum(second.data(), 17), 0xBD);
    EXPECT_EQ(first[529], 0xBC);
    EXPECT_EQ(second[529], 0xBD);
    EXPECT_EQ(second[15], 1);
    EXPECT_EQ(second[16], 0x00);

    std::array<juce::uint8, blockSize> data{};
    // The values vary along the block, so shifted or swapped data fails the comparison below.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<juce::uint8>(i * 37 + i / 3);

    const auto packet = makeWritePacket(123, data.data());
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 15), Bytes(midiWrite.begin(), midiWrite.begin() + 15));
    EXPECT_EQ(packet[15], 123);
    EXPECT_EQ(packet[16], 0x00);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), packet.begin() + 17));

    const auto dataSum = std::accumulate(data.begin(), data.end(), 0u);
    ASSERT_NE(dataSum & 0xFF, 0u); // otherwise a checksum that ignored the data would pass
    // 0xBC is the header's sum for block 0, so block 123 adds 123 to it and the data adds its own
    // sum before the result is cut to eight bits.
    EXPECT_EQ(packet[529], (0xBC + 123 + dataSum) & 0xFF);
}

TEST(BootloaderMessages, ChecksumKeepsTheLowEightBits)
{
    const std::array<juce::uint8, 4> bytes{0xFF, 0xFF, 0x03, 0x00};
    // 255 + 255 + 3 + 0 = 513, which is 2 * 256 + 1, so 0x01 remains.
    EXPECT_EQ(checksum(bytes.data(), bytes.size()), 0x01);
    EXPECT_EQ(checksum(bytes.data(), 0), 0x00);
}

TEST(BootloaderMessages, NibbleMessagesStayNoteOnWithRawBytes)
{
    struct Case
    {
        juce::uint8 byte;
        Bytes raw;
    };
    // The high half of the byte becomes the note and the low half the velocity, which keeps both
    // below 0x80 as MIDI data bytes must be: 0xA5 gives 0x0A and 0x05. For 0x00 and 0xF0 the
    // velocity is 0, which MIDI treats as a note-off, yet the status byte has to stay 0x9F.
    for (const auto& c : {Case{0xA5, {0x9F, 0x0A, 0x05}}, Case{0x00, {0x9F, 0x00, 0x00}},
                          Case{0xF0, {0x9F, 0x0F, 0x00}}, Case{0xFF, {0x9F, 0x0F, 0x0F}}})
    {
        SCOPED_TRACE(c.byte);
        const auto message = makeNibbleMessage(c.byte);
        EXPECT_EQ(rawBytes(message), c.raw);
        EXPECT_EQ(message.getChannel(), 16);
        EXPECT_EQ(message.getTimeStamp(), 0.0);
    }
}

TEST(BootloaderMessages, UpgradeModeRequestByProduct)
{
    struct Case
    {
        int productId;
        Bytes raw;
    };
    // 171 has a request of its own, differing in bytes 3, 4 and 7. Id 2000 gets the same request
    // as 157 and 158, so an id without its own still yields a complete message.
    for (const auto& c : {Case{157, {0xF0, 0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7E, 0xF7}},
                          Case{158, {0xF0, 0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7E, 0xF7}},
                          Case{171, {0xF0, 0x1D, 0x03, 0x01, 0x2B, 0x00, 0x7F, 0x7F, 0xF7}},
                          Case{2000, {0xF0, 0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7E, 0xF7}}})
    {
        SCOPED_TRACE(c.productId);
        const auto message = makeUpgradeModeRequest(c.productId);
        ASSERT_EQ(message.getRawDataSize(), 9);
        EXPECT_TRUE(message.isSysEx());
        EXPECT_EQ(rawBytes(message), c.raw);
    }
}

TEST(BootloaderMessages, ReplyCodeIsByteOne)
{
    const juce::uint8 sysEx[] = {0xF0, 0x01, 0x42, 0xF7};
    const juce::uint8 noteOn[] = {0x9F, 0x7F, 0x00};

    EXPECT_EQ(replyCodeOf(juce::MidiMessage(noteOn, 3)), 0x7F);
    EXPECT_EQ(replyCodeOf(juce::MidiMessage(sysEx, 4)), 0x01);
    EXPECT_EQ(replyCodeOf(juce::MidiMessage(0x9F, 0x03, 0x40)), 0x03);
    EXPECT_EQ(replyCodeOf(juce::MidiMessage(0xC0, 0x00)), 0x00);
    // A one-byte message has no byte one. The result -1 cannot be mistaken for a code, since 0 is
    // a valid one, as the line above shows.
    EXPECT_EQ(replyCodeOf(juce::MidiMessage(0xFE)), -1);
}

TEST(BootloaderMessages, SendSplitsThePacketIntoNoteOnMessagesInOrder)
{
    RecordingOutput output;
    const auto packet = makeConnectPacket();
    sendBootloaderPacket(output, packet.data(), static_cast<int>(packet.size()), 0);

    ASSERT_EQ(output.sent.size(), 17u);
    for (size_t i = 0; i < packet.size(); ++i)
    {
        EXPECT_EQ(output.sent[i].bytes, rawBytes(makeNibbleMessage(packet[i])));
        EXPECT_EQ(output.sent[i].timeStamp, 0.0);
    }
    // Literal bytes for both ends, independent of makeNibbleMessage: the first packet byte 0x55
    // splits into 5 and 5, the checksum 0x3A into 3 and 0x0A.
    EXPECT_EQ(output.sent.front().bytes, (Bytes{0x9F, 0x05, 0x05}));
    EXPECT_EQ(output.sent.back().bytes, (Bytes{0x9F, 0x03, 0x0A}));
}

// The pause before each message is the protocol's own: never shorter, however short the system's
// sleeps turn out (a pause waits out its end on the clock).
TEST(BootloaderMessages, SendPausesAtLeastThePauseBeforeEveryMessage)
{
    for (const int pauseMs : {1, 2})
    {
        SCOPED_TRACE(pauseMs);
        RecordingOutput output;
        const auto packet = makeResetPacket();

        const auto start = RecordingOutput::Clock::now();
        sendBootloaderPacket(output, packet.data(), static_cast<int>(packet.size()), pauseMs);

        ASSERT_EQ(output.sent.size(), 17u);
        EXPECT_GE(millisecondsBetween(start, output.sent.front().when), pauseMs);
        for (size_t i = 0; i < output.sent.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(output.sent[i].bytes, rawBytes(makeNibbleMessage(packet[i])));
            if (i > 0)
            {
                EXPECT_GE(millisecondsBetween(output.sent[i - 1].when, output.sent[i].when), pauseMs);
            }
        }
    }
}

TEST(BootloaderMessages, SendWithoutPauseSendsAWholeWritePacket)
{
    std::array<juce::uint8, blockSize> data{};
    // Runs from 255 down to 0 twice over the 512 bytes, so every byte value passes through the
    // split into halves.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<juce::uint8>(255 - i % 256);
    const auto packet = makeWritePacket(5, data.data());

    RecordingOutput output;
    sendBootloaderPacket(output, packet.data(), static_cast<int>(packet.size()), 0);

    ASSERT_EQ(output.sent.size(), 530u);
    for (size_t i = 0; i < packet.size(); ++i)
        ASSERT_EQ(output.sent[i].bytes, rawBytes(makeNibbleMessage(packet[i]))) << "message " << i;

    RecordingOutput none;
    // The length alone decides how much is sent: a valid pointer with length 0 gives no message,
    // even with a pause set.
    sendBootloaderPacket(none, packet.data(), 0, 2);
    EXPECT_TRUE(none.sent.empty());
}
