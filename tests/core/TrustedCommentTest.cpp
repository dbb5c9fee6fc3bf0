// What the upgrader reads in a signature's trusted comment, and how it shows the signing time.

#include "core/TrustedComment.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

// Each row gives a comment, the file names expected in their order, and the time, where {} means
// none. That differs from 0, which is a valid time.
TEST(TrustedComment, ReadsTheFileAndOneWellFormedSigningTime)
{
    struct Row
    {
        const char* comment;
        juce::StringArray files;
        std::optional<juce::int64> time;
    };
    // Fields are parted by spaces or tabs and must start with the exact key, so "mytimestamp:1
    // profile:x" gives nothing although both keys occur inside it. Two times give none, while two
    // files are both kept. The row of twenty nines is beyond a 64-bit integer and must be refused,
    // not wrapped.
    const Row rows[] = {
        {"timestamp:1767225600\tfile:firmware.xml\thashed", {"firmware.xml"}, 1767225600},
        {"timestamp:1000000000 file:beta-channel.xml", {"beta-channel.xml"}, 1000000000},
        {"  file:a.xml \t file:b.xml  ", {"a.xml", "b.xml"}, {}},
        {"timestamp:0", {}, 0},
        {"timestamp:253402300799", {}, 253402300799},
        {"timestamp:253402300800", {}, {}}, // after the year 9999
        {"timestamp:99999999999999999999", {}, {}},
        {"timestamp:-1", {}, {}},
        {"timestamp:+1", {}, {}},
        {"timestamp:1e9", {}, {}},
        {"timestamp:", {}, {}},
        {"timestamp:1 timestamp:2", {}, {}},
        {"mytimestamp:1 profile:x", {}, {}},
        {"", {}, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.comment);
        const TrustedComment comment{juce::String(row.comment)};
        EXPECT_EQ(comment.getFiles(), row.files);
        EXPECT_EQ(comment.getSigningTime(), row.time);
    }
}

TEST(TrustedComment, ShowsTheTimeInUtc)
{
    struct Row
    {
        juce::int64 seconds;
        const char* text;
    };
    // The rows sit on the edges of leap days: 951868799 is 86399 seconds after 951782400, still
    // the same 29 February. The last row is the largest time the reading test accepts.
    const Row rows[] = {
        {0, "1970-01-01 00:00:00"},          {951782400, "2000-02-29 00:00:00"},
        {951868799, "2000-02-29 23:59:59"},  {1000000000, "2001-09-09 01:46:40"},
        {4107456000, "2100-02-28 00:00:00"}, {4107542400, "2100-03-01 00:00:00"}, // 2100 has no leap day
        {1767225600, "2026-01-01 00:00:00"}, {TrustedComment::latestTime, "9999-12-31 23:59:59"},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(TrustedComment::asText(row.seconds), juce::String(row.text) + " UTC");
        EXPECT_EQ(TrustedComment::asIso8601(row.seconds), juce::String(row.text).replace(" ", "T") + "Z");
    }
}

} // namespace
} // namespace torvix
