#include "simulator/TourPictures.h"
#include "guisupport/GuiHelpers.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

// The tour takes a step's picture only once the bar shows the step's value: a bar still on its way
// must not look like it.
TEST(TourPictures, ABarLooksLikeAValueOnlyOnceItShowsIt)
{
    double progress = 0.6;
    juce::ProgressBar bar(progress);
    bar.setPercentageDisplay(true);
    bar.setColour(juce::ProgressBar::foregroundColourId, juce::Colours::skyblue);
    bar.setSize(434, 24);
    bar.setVisible(true);

    const auto looksLike = [&bar](double value)
    {
        return TourPictureHelpers::samePixels(bar.createComponentSnapshot(bar.getLocalBounds(), false, 1.0f),
                                              TourPictureHelpers::pictureOfBarAt(bar, value));
    };
    EXPECT_TRUE(looksLike(0.6));

    progress = 0.8;
    EXPECT_FALSE(looksLike(0.8)) << "the bar moves there over a while";
    EXPECT_TRUE(test::pumpUntil([&] { return looksLike(0.8); }, 10000));
    EXPECT_FALSE(looksLike(0.6));

    // Down it goes at once.
    progress = 0.0;
    EXPECT_TRUE(test::pumpUntil([&] { return looksLike(0.0); }, 10000));
}

} // namespace
} // namespace torvix
