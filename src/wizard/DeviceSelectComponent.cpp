/*
 * Fills a combo box with the MIDI input names and keeps the chosen one in selectedDeviceName,
 * which the dialog's owner can read after the modal loop ends. The name is set at construction, on
 * each change and again on Connect.
 */
#include "wizard/DeviceSelectComponent.h"

#include "core/DeviceHelpers.h"
#include "wizard/DialogHelpers.h"

namespace torvix
{

DeviceSelectComponent::DeviceSelectComponent(MidiService& midiService)
{
    setName("DeviceSelectComponent");

    addAndMakeVisible(connectButton);
    connectButton.setButtonText("Connect");
    addAndMakeVisible(cancelButton);
    cancelButton.setButtonText("Cancel");
    addAndMakeVisible(deviceBox);

    // Item ids start at 1 because a ComboBox reserves 0 for no selection.
    deviceBox.addItemList(DeviceHelpers::getDeviceNames(midiService, false), 1);
    if (deviceBox.getNumItems() > 0)
        deviceBox.setSelectedItemIndex(0, juce::dontSendNotification);
    // Set by hand because the selection above sends no notification; without inputs nothing is
    // selected.
    selectedDeviceName = deviceBox.getText();

    connectButton.addListener(this);
    cancelButton.addListener(this);
    deviceBox.addListener(this);

    setSize(300, 200);
}

DeviceSelectComponent::~DeviceSelectComponent() = default;

void DeviceSelectComponent::paint(juce::Graphics&) {}

void DeviceSelectComponent::resized()
{
    DialogHelpers::layOutChoice(*this, deviceBox, connectButton, cancelButton);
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
        selectedDeviceName = deviceBox.getText();
        // The parent is looked up on each click and is null outside a DialogWindow; then only the
        // name is updated.
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(1);
    }
}

void DeviceSelectComponent::comboBoxChanged(juce::ComboBox* box)
{
    selectedDeviceName = box->getText();
}

} // namespace torvix
