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

TEST(SimulatorOptions, StuckControllerAndRecoveryTour)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    struct Case
    {
        juce::StringArray arguments;
        bool stuck;
        bool tour;
        bool recoveryTour;
        juce::File folder;
        bool error;
    };

    const Case cases[] = {
        {{"--stuck"}, true, false, false, cwd.getChildFile("tour"), false},
        {{"--stuck", "--tour"}, true, true, false, cwd.getChildFile("tour"), false},
        {{"--recovery-tour"}, true, true, true, cwd.getChildFile("recovery-tour"), false},
        {{"--recovery-tour", "way-back", "--model", "157"},
         true,
         true,
         true,
         cwd.getChildFile("way-back"),
         false},
        {{"--tour", "--recovery-tour"}, false, false, false, {}, true},
        {{"--recovery-tour", "--tour"}, false, false, false, {}, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto options = SimulatorOptions::parse(c.arguments);
        EXPECT_EQ(options.error.isNotEmpty(), c.error) << options.error;
        if (c.error)
            continue;
        EXPECT_EQ(options.stuck, c.stuck);
        EXPECT_EQ(options.tour, c.tour);
        EXPECT_EQ(options.recoveryTour, c.recoveryTour);
        EXPECT_EQ(options.tourFolder, c.folder);
    }
}

} // namespace
} // namespace torvix
