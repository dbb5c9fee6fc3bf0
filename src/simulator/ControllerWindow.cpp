/*
 * Puts the emulated controller's panel in a window of its own next to another window, kept within
 * that window's screen, and shows it on construction.
 */
#include "simulator/ControllerWindow.h"

#include "core/ProductModels.h"

namespace torvix
{

ControllerWindow::ControllerWindow(Simulation& simulation, const juce::Component& besideWindow)
    : juce::DocumentWindow(titleFor(simulation.getController().getProductId()), juce::Colours::lightgrey,
                           juce::DocumentWindow::minimiseButton, true),
      panel(simulation)
{
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    // The window takes its size from the panel here, so the width used for placing it below is
    // final.
    setContentNonOwned(&panel, true);

    const auto gap = 12;
    const auto beside = besideWindow.getScreenBounds();
    auto bounds = getBounds().withPosition(beside.getRight() + gap, beside.getY());
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(beside))
    {
        const auto screen = display->userArea;
        // Without room on the right it goes to the left: beside a window from 700 to 1300, one 380
        // wide would end at 1692, so on a 1440 wide screen it moves to 308.
        if (bounds.getRight() > screen.getRight())
            bounds.setPosition(juce::jmax(screen.getX(), beside.getX() - gap - bounds.getWidth()),
                               beside.getY());
        bounds = bounds.constrainedWithin(screen);
    }
    setBounds(bounds);
    setVisible(true);
}

ControllerWindow::~ControllerWindow()
{
    // The panel is a member and is destroyed before the base class, which must let go of its
    // pointer first.
    clearContentComponent();
}

juce::String ControllerWindow::titleFor(int productId)
{
    return "Emulated " + ProductHelpers::displayNameFor(productId);
}

} // namespace torvix
