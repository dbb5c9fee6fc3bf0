/*
 * Adds a focus ring to JUCE's buttons and combo boxes, and prepares alert boxes for the keyboard
 * and for screen readers. The drawing overrides let LookAndFeel_V4 paint first and lay the ring on
 * top, so it is not painted over. A new alert box goes to WindowKeys, gets a title if it lacks one
 * and is then reported through onBoxOpened, all before the caller receives it.
 */
#include "wizard/WizardLookAndFeel.h"

#include "wizard/WindowKeys.h"

namespace torvix
{

WizardLookAndFeel::WizardLookAndFeel() = default;
WizardLookAndFeel::~WizardLookAndFeel() = default;

void WizardLookAndFeel::drawFocusRing(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    // The one-pixel line is centred half a pixel in, so it covers the outermost pixel and is not
    // clipped.
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(area.reduced(0.5f), cornerSize, 1.0f);
    g.setColour(juce::Colour(focusRingArgb));
    // Two pixels wide and centred 2 in, this covers 1 to 3 and touches the black line. It lies 1.5
    // deeper, so a corner of 6 becomes 4.5; jmax stops small corners going negative.
    g.drawRoundedRectangle(area.reduced(2.0f), juce::jmax(0.0f, cornerSize - 1.5f), 2.0f);
}

void WizardLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    LookAndFeel_V4::drawButtonBackground(g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                         shouldDrawButtonAsDown);
    if (button.hasKeyboardFocus(false))
        drawFocusRing(g, button.getLocalBounds().toFloat(), 6.0f);
}

void WizardLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                     int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    LookAndFeel_V4::drawComboBox(g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    if (box.hasKeyboardFocus(false))
        drawFocusRing(g, box.getLocalBounds().toFloat(), 3.0f);
}

std::unique_ptr<juce::DropShadower> WizardLookAndFeel::createDropShadowerForComponent(juce::Component&)
{
    return nullptr;
}

juce::AlertWindow*
WizardLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                     const juce::String& button1, const juce::String& button2,
                                     const juce::String& button3, juce::MessageBoxIconType iconType,
                                     int numButtons, juce::Component* associatedComponent)
{
    auto* box = LookAndFeel_V4::createAlertWindow(title, message, button1, button2, button3, iconType,
                                                  numButtons, associatedComponent);
    if (box != nullptr)
    {
        WindowKeys::attachToBox(*box);
        // A screen reader names a box by its title; one without (the MIDI setup help) by its first line.
        if (title.trim().isEmpty())
            box->setTitle(message.upToFirstOccurrenceOf("\n", false, false).trim());
    }
    // Gets the title as the caller gave it, still empty for a box just named by its first line.
    if (onBoxOpened != nullptr)
        onBoxOpened(title, message);
    return box;
}

} // namespace torvix
