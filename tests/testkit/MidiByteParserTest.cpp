/*
 * Runs one table of byte streams through the parser twice, first in one read and then a byte at a
 * time, and expects the same messages both times, so the result must not depend on where a read
 * ends. Each row starts with a new parser, because unfinished messages and running status carry
 * over from one feed to the next.
 */
#include "testkit/MidiByteParser.h"

#include <gtest/gtest.h>

using torvix::MidiByteParser;
using Bytes = std::vector<std::uint8_t>;

namespace
{
std::vector<Bytes> parse(MidiByteParser& parser, const Bytes& bytes)
{
    std::vector<Bytes> messages;
    for (const auto& message : parser.feed(bytes.data(), bytes.size()))
        messages.emplace_back(message.getRawData(), message.getRawData() + message.getRawDataSize());
    return messages;
}

struct Stream
{
    const char* what;
    Bytes bytes;
    std::vector<Bytes> messages;
};

// Order in a row is the order of completion: in the clock row 0xF8 is whole at once and comes out
// first, while 0x9F 0x01 still waits for 0x02. In the last row 0x01, 0x02 and 0xF7 have nothing to
// belong to and vanish, but 0xFE stands alone.
const Stream streams[] = {
    {"whole messages", {0x9F, 0x05, 0x05, 0xC0, 0x05}, {{0x9F, 0x05, 0x05}, {0xC0, 0x05}}},
    {"running status", {0x9F, 0x01, 0x02, 0x03, 0x04}, {{0x9F, 0x01, 0x02}, {0x9F, 0x03, 0x04}}},
    {"a clock byte inside a message", {0x9F, 0x01, 0xF8, 0x02}, {{0xF8}, {0x9F, 0x01, 0x02}}},
    {"System Exclusive",
     {0xF0, 0x1D, 0x03, 0x01, 0x2B, 0x00, 0x7F, 0x7F, 0xF7},
     {{0xF0, 0x1D, 0x03, 0x01, 0x2B, 0x00, 0x7F, 0x7F, 0xF7}}},
    {"System Exclusive cut short by a status byte",
     {0xF0, 0x1D, 0x03, 0x9F, 0x00, 0x00},
     {{0x9F, 0x00, 0x00}}},
    {"a message cut short", {0x9F, 0x01, 0xB0, 0x07, 0x64}, {{0xB0, 0x07, 0x64}}},
    {"System Exclusive ends running status",
     {0x9F, 0x01, 0x02, 0xF0, 0x01, 0xF7, 0x03, 0x04},
     {{0x9F, 0x01, 0x02}, {0xF0, 0x01, 0xF7}}},
    {"data with no status", {0x01, 0x02, 0xF7, 0xFE}, {{0xFE}}},
};
} // namespace

TEST(MidiByteParser, TurnsStreamsBackIntoMessages)
{
    for (const auto& stream : streams)
    {
        MidiByteParser parser;
        EXPECT_EQ(parse(parser, stream.bytes), stream.messages) << stream.what;
    }
}

TEST(MidiByteParser, MessagesSplitAcrossReadsComeOutWhole)
{
    for (const auto& stream : streams)
    {
        MidiByteParser parser;
        std::vector<Bytes> messages;
        for (const auto byte : stream.bytes)
            for (auto& message : parse(parser, {byte}))
                messages.push_back(std::move(message));
        EXPECT_EQ(messages, stream.messages) << stream.what;
    }
}
