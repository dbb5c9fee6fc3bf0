/*
 * Draws the progress bar in two stages: the base look paints the bar without text, then the text
 * is painted once per part, each time in the colour textColourOn picks for that part.
 */
#include "wizard/ProgressBarLook.h"

#include <cmath>

namespace torvix
{

namespace
{
// Relative luminance of an sRGB colour, as contrast ratios are reckoned.
double luminance(juce::Colour colour)
{
    const auto linear = [](juce::uint8 component)
    {
        const auto value = component / 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.getRed()) + 0.7152 * linear(colour.getGreen()) +
           0.0722 * linear(colour.getBlue());
}
} // namespace

juce::Colour ProgressBarLook::textColourOn(juce::Colour background)
{
    const auto l = luminance(background);
    // Compares the contrast ratios of black and white on this background; a tie goes to black. At
    // l = 0.216 black gives 5.3 and white 3.9, so black wins.
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? juce::Colours::black : juce::Colours::white;
}

void ProgressBarLook::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                      double progress, const juce::String& textToShow)
{
    LookAndFeel_V4::drawProgressBar(g, bar, width, height, progress, {});
    if (textToShow.isEmpty())
        return;

    // Progress outside 0..1 fills nothing, so the whole text takes the empty part's colour. Width
    // 200 at 0.25 gives 50.
    const auto filled = progress >= 0.0 && progress <= 1.0 ? juce::roundToInt(width * progress) : 0;
    const std::pair<juce::Rectangle<int>, int> parts[] = {
        {{0, 0, filled, height}, juce::ProgressBar::foregroundColourId},
        {{filled, 0, width - filled, height}, juce::ProgressBar::backgroundColourId},
    };
    g.setFont(static_cast<float>(height) * 0.6f);
    for (const auto& [area, colourId] : parts)
    {
        // Restores the clip after each part; otherwise the second area would be cut by the first
        // and show nothing.
        const juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(area);
        g.setColour(textColourOn(bar.findColour(colourId)));
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

} // namespace torvix
