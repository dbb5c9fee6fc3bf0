/*
 * Offers the MIDI inputs by name and keeps the chosen one in selectedDeviceName. The list shows
 * filtered and numbered texts, while deviceNames holds the raw names in the same order, so an
 * item's index leads back to the real name. The names are read once, in the constructor. Connect
 * ends the surrounding modal dialog with result 1, and Cancel asks that dialog to close.
 */
#include "wizard/DeviceSelectComponent.h"

#include "core/TextHelpers.h"
#include "wizard/DialogHelpers.h"

#include <algorithm>

namespace torvix
{

DeviceSelectComponent::DeviceSelectComponent(MidiService& midiService, const juce::String& whichPort)
{
    setName("DeviceSelectComponent");
    setTitle("Choose the MIDI device of your controller");

    if (whichPort.isNotEmpty())
    {
        addAndMakeVisible(whichPortLabel);
        whichPortLabel.setText(whichPort, juce::dontSendNotification);
        whichPortLabel.setJustificationType(juce::Justification::topLeft);
        whichPortLabel.setMinimumHorizontalScale(1.0f);
        // On the dialog's light grey, as the wizard's own texts.
        whichPortLabel.setColour(juce::Label::textColourId, juce::Colours::black);
    }

    addAndMakeVisible(connectButton);
    connectButton.setButtonText("Connect");
    addAndMakeVisible(cancelButton);
    cancelButton.setButtonText("Cancel");
    addAndMakeVisible(deviceBox);

    for (const auto& name : midiService.getInputNames())
    {
        if (name.containsOnly(" \t\n\v\f\r"))
            continue;
        // Counted before the name is added, and on raw names: the inputs "Keys", " ", "Keys"
        // appear as "Keys" and "Keys #2".
        const auto sameNameBefore = std::count(deviceNames.begin(), deviceNames.end(), name);
        deviceNames.add(name);
        // A device's name comes from outside: it is shown through the display filter.
        const auto shown = TextHelpers::forDisplay(name);
        // The size after adding gives ids from 1 up; a combo box keeps id 0 for "nothing
        // selected".
        deviceBox.addItem(sameNameBefore == 0 ? shown : shown + " #" + juce::String(sameNameBefore + 1),
                          deviceNames.size());
    }
    if (deviceBox.getNumItems() > 0)
        deviceBox.setSelectedItemIndex(0, juce::dontSendNotification);
    // The selection above sends no notification, so the name is taken by hand; this also covers an
    // empty list.
    takeSelection();

    connectButton.addListener(this);
    cancelButton.addListener(this);
    deviceBox.addListener(this);
    // Return goes through the button, and so through buttonClicked(), like a mouse click.
    deviceBox.onReturn = [this] { connectButton.triggerClick(); };
    connectButton.setDescription("Connects to the MIDI device chosen in the list.");
    cancelButton.setDescription("Closes this dialog without connecting.");

    // Comes last because it calls resized(), which lays out the children.
    setSize(300, 200);
}

DeviceSelectComponent::~DeviceSelectComponent() = default;

// Draws nothing, so the dialog's background shows through.
void DeviceSelectComponent::paint(juce::Graphics&) {}

void DeviceSelectComponent::resized()
{
    DialogHelpers::layOutChoice(*this, deviceBox, connectButton, cancelButton);
    // Needs the list's position, so it follows the layout. With the list at y = 60 the label is 44
    // high and ends at 52, 8 pixels above it.
    whichPortLabel.setBounds(8, 8, getWidth() - 16, deviceBox.getY() - 16);
}

void DeviceSelectComponent::buttonClicked(juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (button == &cancelButton)
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        {
            juce::Thread::sleep(300);
            dialog->closeButtonPressed();
        }
    }

    if (button == &connectButton)
    {
        // Taken again before the modal state ends, so that the name matches the list when the
        // caller reads it.
        takeSelection();
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(1);
    }
}

std::unique_ptr<juce::AccessibilityHandler> DeviceSelectComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}

void DeviceSelectComponent::comboBoxChanged(juce::ComboBox*)
{
    takeSelection();
}

void DeviceSelectComponent::takeSelection()
{
    // With nothing selected the index is -1, for which StringArray returns an empty string.
    selectedDeviceName = deviceNames[deviceBox.getSelectedItemIndex()];
}

bool DeviceSelectComponent::selectedNameIsShared() const
{
    // True for "Keys" and for "Keys #2" alike, as both store "Keys": the name alone can't tell the
    // devices apart.
    return selectedDeviceName.isNotEmpty() &&
           std::count(deviceNames.begin(), deviceNames.end(), selectedDeviceName) > 1;
}

} // namespace torvix
