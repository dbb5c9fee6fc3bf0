#include "wizard/FirmwareSelectComponent.h"

#include "core/TextHelpers.h"
#include "wizard/DialogHelpers.h"

namespace torvix
{

FirmwareSelectComponent::FirmwareSelectComponent(const juce::ValueTree& filteredCatalogue)
    : catalogue(filteredCatalogue.createCopy())
{
    addAndMakeVisible(loadButton);
    loadButton.setButtonText("Load");
    addAndMakeVisible(cancelButton);
    cancelButton.setButtonText("Cancel");
    addAndMakeVisible(versionBox);

    for (int i = 0; i < catalogue.getNumChildren(); ++i)
    {
        const auto entry = catalogue.getChild(i);
        // The server's texts: shown as they are, but never able to steer or reorder the line.
        versionBox.addItem(TextHelpers::forDisplay(entry["name"].toString()) + " v" +
                               TextHelpers::forDisplay(entry["version"].toString()),
                           i + 1);
    }

    versionBox.setSelectedId(versionBox.getItemId(0), juce::sendNotificationAsync);

    loadButton.addListener(this);
    cancelButton.addListener(this);
    versionBox.addListener(this);
    versionBox.onReturn = [this] { loadButton.triggerClick(); };
    setTitle("Choose the firmware version");
    loadButton.setDescription("Downloads the version chosen in the list and checks it.");
    cancelButton.setDescription("Closes this dialog without loading anything.");

    setSize(300, 200);
}

FirmwareSelectComponent::~FirmwareSelectComponent()
{
    versionBox.removeListener(this);
    cancelButton.removeListener(this);
    loadButton.removeListener(this);
}

void FirmwareSelectComponent::paint(juce::Graphics&) {}

void FirmwareSelectComponent::resized()
{
    DialogHelpers::layOutChoice(*this, versionBox, loadButton, cancelButton);
}

void FirmwareSelectComponent::buttonClicked(juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();
    if (dialog == nullptr)
        return;

    if (button == &cancelButton)
        dialog->closeButtonPressed();
    else if (button == &loadButton)
        dialog->exitModalState(1);
}

void FirmwareSelectComponent::comboBoxChanged(juce::ComboBox*) {}

std::unique_ptr<juce::AccessibilityHandler> FirmwareSelectComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}

juce::ValueTree FirmwareSelectComponent::getChosenEntry() const
{
    const auto index = versionBox.getSelectedItemIndex();
    if (index < 0 || index >= catalogue.getNumChildren())
        return {};

    return catalogue.getChild(index);
}

} // namespace torvix
