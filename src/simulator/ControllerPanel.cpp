/*
 * Lets a user watch and handle the emulated controller by mouse or keyboard. Clicks and keys both
 * end in buttonClicked(), which changes the controller; the label and the enabled buttons follow
 * at the next refresh(), which the timer runs. The simulation is held by reference and must
 * outlive the panel.
 */
#include "simulator/ControllerPanel.h"

namespace torvix
{

ControllerPanel::ControllerPanel(Simulation& sim) : simulation(sim)
{
    stateLabel.setJustificationType(juce::Justification::centredLeft);
    stateLabel.setFont(juce::Font(15.0f));
    stateLabel.setColour(juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible(stateLabel);

    for (auto* button : {&switchOffAndOnButton, &unplugButton, &plugInButton})
    {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    switchOffAndOnButton.setTooltip("As the power switch: the controller restarts (key O)");
    unplugButton.setTooltip("Pulls the USB cable (key U)");
    plugInButton.setTooltip("Plugs the USB cable back in (key P)");

    setWantsKeyboardFocus(true);
    setSize(380, 110);
    refresh();
    startTimer(100);
}

ControllerPanel::~ControllerPanel()
{
    stopTimer();
}

void ControllerPanel::resized()
{
    auto area = getLocalBounds().reduced(10);
    stateLabel.setBounds(area.removeFromTop(48));
    area.removeFromTop(12);

    // At the constructor's width of 380 the area is 360 wide and width is 114, so the buttons get
    // 130, 102 and the remaining 112, with gaps of 8. The first is the widest because its caption
    // is the longest.
    const auto width = (area.getWidth() - 16) / 3;
    switchOffAndOnButton.setBounds(area.removeFromLeft(width + 16));
    area.removeFromLeft(8);
    unplugButton.setBounds(area.removeFromLeft(width - 12));
    area.removeFromLeft(8);
    plugInButton.setBounds(area);
}

bool ControllerPanel::keyPressed(const juce::KeyPress& key)
{
    const auto letter = juce::CharacterFunctions::toUpperCase(key.getTextCharacter());
    auto* button = letter == 'O'   ? &switchOffAndOnButton
                   : letter == 'U' ? &unplugButton
                   : letter == 'P' ? &plugInButton
                                   : nullptr;
    // The key of a disabled button is reported as not handled: U does nothing while the controller
    // is unplugged, just as a click would.
    if (button == nullptr || !button->isEnabled())
        return false;
    button->triggerClick();
    return true;
}

void ControllerPanel::buttonClicked(juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& controller = simulation.getController();
    if (button == &switchOffAndOnButton)
        controller.switchOffAndOn();
    else if (button == &unplugButton)
        controller.unplug();
    else if (button == &plugInButton)
        controller.plugBackIn();
}

void ControllerPanel::timerCallback()
{
    refresh();
}

void ControllerPanel::refresh()
{
    const auto text = simulation.describeController();
    if (stateLabel.getText() != text)
        stateLabel.setText(text, juce::dontSendNotification);

    // Plugging in is offered only while unplugged and the other two only while not, so the keys
    // obey the same rule through isEnabled().
    const auto unplugged = simulation.getController().getMode() == EmulatedController::Mode::unplugged;
    switchOffAndOnButton.setEnabled(!unplugged);
    unplugButton.setEnabled(!unplugged);
    plugInButton.setEnabled(unplugged);
}

} // namespace torvix
