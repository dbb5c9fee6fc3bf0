#pragma once

#include "simulator/ControllerPanel.h"

namespace torvix
{

/** A small window beside the upgrader's, titled for the emulated controller, holding its panel. It has
    no close button: the simulator ends with the upgrader's window. */
class ControllerWindow : public juce::DocumentWindow
{
public:
    /** Shows itself to the right of the window, or where there is room on that screen. */
    ControllerWindow(Simulation& simulation, const juce::Component& besideWindow);
    ~ControllerWindow() override;

    static juce::String titleFor(int productId);

    ControllerPanel& getPanel() { return panel; }

private:
    ControllerPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControllerWindow)
};

} // namespace torvix
