#include "wizard/DeviceSelectComponent.h"

#include "wizard/DeviceHelpers.h"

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

    deviceBox.addItemList(DeviceHelpers::getDeviceNames(midiService, false), 1);
    if (deviceBox.getNumItems() > 0)
        deviceBox.setSelectedItemIndex(0, juce::dontSendNotification);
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
    const auto w = getWidth();
    const auto h = getHeight();

    deviceBox.setBounds(8, h / 2 - 24, w - 16, 24);

    const auto bh = juce::jmin(h, 30);
    const auto bw = juce::jmin(w, 100);
    cancelButton.setBounds(w - bw - 10, h - bh - 10, bw, bh);

    const auto bw2 = juce::jmin(w - bw, 100);
    connectButton.setBounds(w - bw - bw2 - 10, h - bh - 10, bw2, bh);
}

void DeviceSelectComponent::buttonClicked(juce::Button* button)
{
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
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(1);
    }
}

void DeviceSelectComponent::comboBoxChanged(juce::ComboBox* box)
{
    selectedDeviceName = box->getText();
}

} // namespace torvix
