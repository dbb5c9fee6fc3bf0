#include "simulator/SimulatorOptions.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

TEST(SimulatorOptions, CommandLines)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    struct Case
    {
        juce::StringArray arguments;
        int productId;
        bool tour;
        juce::File folder;
        bool error;
    };

    const Case cases[] = {
        {{}, 171, false, cwd.getChildFile("tour"), false},
        {{"--model", "157"}, 157, false, cwd.getChildFile("tour"), false},
        {{"--model", "158", "--tour"}, 158, true, cwd.getChildFile("tour"), false},
        {{"--tour", "--model", "157"}, 157, true, cwd.getChildFile("tour"), false},
        {{"--tour", "pictures"}, 171, true, cwd.getChildFile("pictures"), false},
        {{"--tour", "/tmp/tour pictures"}, 171, true, juce::File("/tmp/tour pictures"), false},
        {{"--model", "170"}, 171, false, cwd.getChildFile("tour"), true},
        {{"--model"}, 171, false, cwd.getChildFile("tour"), true},
        {{"--model", "--tour"}, 171, false, cwd.getChildFile("tour"), true},
        {{"--models", "157"}, 171, false, cwd.getChildFile("tour"), true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto options = SimulatorOptions::parse(c.arguments);
        EXPECT_EQ(options.error.isNotEmpty(), c.error) << options.error;
        if (c.error)
            continue;
        EXPECT_EQ(options.productId, c.productId);
        EXPECT_EQ(options.tour, c.tour);
        EXPECT_EQ(options.tourFolder, c.folder);
        EXPECT_FALSE(options.helpRequested);
    }

    EXPECT_TRUE(SimulatorOptions::parse({"--help"}).helpRequested);
}

} // namespace
} // namespace torvix
