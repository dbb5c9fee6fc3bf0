#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix
{

/** The wizard's progress bar as JUCE draws it, with its text in black over the bar's light filled part
    and in white over its dark empty part (or the other way round, for other colours): JUCE's own picks one
    grey for both, which is hard to read on either. */
class ProgressBarLook : public juce::LookAndFeel_V4
{
public:
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;

    /** Black or white, whichever stands out more from this colour. */
    static juce::Colour textColourOn(juce::Colour background);
};

} // namespace torvix
