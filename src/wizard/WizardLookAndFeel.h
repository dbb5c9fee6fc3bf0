#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace torvix
{

/** JUCE's look with what a keyboard user needs: a ring around the focused button or list, and boxes whose
    focused button Space presses and that take the focus once shown (WindowKeys). Every box made through
    it is handed to onBoxOpened first, which the wizard uses to announce the box's text to a screen
    reader; a box without a title is named by its message's first line.

    The wizard makes it every window's default while it lives, so JUCE's own boxes and dialogs (the
    start-up warning, the result boxes, the file chooser) have it too. */
class WizardLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WizardLookAndFeel();
    ~WizardLookAndFeel() override;

    /** The ring's colour, drawn inside a black line so that it shows on light and dark alike. */
    static constexpr juce::uint32 focusRingArgb = 0xffffb300;

    /** Told the title and message of each box made through this look, before it opens. */
    std::function<void(const juce::String& title, const juce::String& message)> onBoxOpened;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;

    /** None: JUCE makes a window's shadow from four extra windows beside it, which Windows draws as
        layered windows, and which Wine without a compositing window manager shows as black bars. */
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent(juce::Component&) override;

    /** Draws the ring just inside the area. */
    static void drawFocusRing(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WizardLookAndFeel)
};

} // namespace torvix
