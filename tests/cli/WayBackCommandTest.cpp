// The recover command a failed upload names is copied into a shell as it stands: every argument must come
// back to the program as it was.

#include "cli/WayBackCommand.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

TEST(WayBackCommand, QuotesOnlyWhatTheShellWouldReadOtherwise)
{
    struct Case
    {
        const char* argument;
        bool forWindows;
        const char* quoted;
    };
    const Case cases[] = {
        {"1.11", false, "1.11"},
        {"/home/ana/fw/Trellan-X_Olvex_V2_1.05.bin", false, "/home/ana/fw/Trellan-X_Olvex_V2_1.05.bin"},
        {"/home/ana/My firmware/Trellan-X Olvex V2 1.05.bin", false,
         "\"/home/ana/My firmware/Trellan-X Olvex V2 1.05.bin\""},
        {"/tmp/$HOME `x` \\n!.bin", false, "'/tmp/$HOME `x` \\n!.bin'"},
        {"/tmp/Ana's \"new\".bin", false, "'/tmp/Ana'\\''s \"new\".bin'"},
        {"", false, "\"\""},
        {"C:\\Users\\Ana\\Downloads\\fw.bin", true, "C:\\Users\\Ana\\Downloads\\fw.bin"},
        {"C:\\Users\\Ana\\My firmware\\fw.bin", true, "\"C:\\Users\\Ana\\My firmware\\fw.bin\""},
        {"C:\\fw\\a\\b.bin", false, "'C:\\fw\\a\\b.bin'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WayBackCommand::quoted(juce::String::fromUTF8(c.argument), c.forWindows),
                  juce::String::fromUTF8(c.quoted))
            << c.argument;
}

} // namespace
} // namespace torvix
