#pragma once

#include "testkit/Simulation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix
{

/** What stands for the emulated controller on the desk: its state, refreshed ten times a second, and the
    three things a user can do to a real one. Keys: O switches it off and on, U unplugs it, P plugs it
    back, when this window has the keyboard focus. */
class ControllerPanel : public juce::Component, private juce::Button::Listener, private juce::Timer
{
public:
    explicit ControllerPanel(Simulation& simulation);
    ~ControllerPanel() override;

    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;

    /** Shows the controller's state as it is now, as the timer does ten times a second. */
    void refresh();

    /** The state the panel shows. */
    juce::String shownState() const { return stateLabel.getText(); }

    static constexpr const char* switchOffAndOnCaption = "Switch off and on";
    static constexpr const char* unplugCaption = "Unplug";
    static constexpr const char* plugInCaption = "Plug in";

private:
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;

    Simulation& simulation;
    juce::Label stateLabel;
    juce::TextButton switchOffAndOnButton{switchOffAndOnCaption};
    juce::TextButton unplugButton{unplugCaption};
    juce::TextButton plugInButton{plugInCaption};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControllerPanel)
};

} // namespace torvix
