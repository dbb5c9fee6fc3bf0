/*
 * Fills a list with the catalogue's versions and, when an entry names release notes, shows those
 * of the selected version below it. The list, the copied catalogue and the notes run in parallel:
 * one index stands for the same version in each, so none may be sorted or filtered alone. A change
 * of selection refreshes the notes, while Load or Return ends the enclosing dialog's modal loop
 * with 1. The caller reads the chosen entry after that, so this component must outlive the loop.
 */
#include "wizard/FirmwareSelectComponent.h"

#include "core/TextHelpers.h"
#include "wizard/DialogHelpers.h"

#include <algorithm>

namespace torvix
{

namespace
{
// Unreadable notes count as named, so the view appears and can say that they could not be read.
bool anyNamed(const std::vector<ReleaseNotes::Notes>& notes)
{
    return std::any_of(notes.begin(), notes.end(),
                       [](const auto& each) { return each.state != ReleaseNotes::Notes::State::none; });
}
} // namespace

FirmwareSelectComponent::FirmwareSelectComponent(const juce::ValueTree& filteredCatalogue,
                                                 std::vector<ReleaseNotes::Notes> notes)
    : catalogue(filteredCatalogue.createCopy()), releaseNotes(std::move(notes)),
      showsNotes(anyNamed(releaseNotes))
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

    // Item ids start at 1 because the combo box keeps 0 for no selection. An empty catalogue gives
    // id 0 here, so nothing is selected.
    versionBox.setSelectedId(versionBox.getItemId(0), juce::sendNotificationAsync);

    loadButton.addListener(this);
    cancelButton.addListener(this);
    versionBox.addListener(this);
    // Return takes the same path as a click, through buttonClicked.
    versionBox.onReturn = [this] { loadButton.triggerClick(); };
    setTitle("Choose the firmware version");
    loadButton.setDescription("Downloads the version chosen in the list and checks it.");
    cancelButton.setDescription("Closes this dialog without loading anything.");

    if (showsNotes)
    {
        addAndMakeVisible(notesView);
        notesView.setMultiLine(true, true);
        notesView.setReadOnly(true);
        notesView.setCaretVisible(false);
        notesView.setScrollbarsShown(true);
        notesView.setTitle("Release notes");
        notesView.setDescription("The release notes of the version chosen above");
        // Filled right away, as the selection made above is only notified later, asynchronously.
        showNotesOfSelection();
    }

    // Room for a few paragraphs of notes below the list.
    setSize(showsNotes ? 460 : 300, showsNotes ? 340 : 200);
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
    if (!showsNotes)
        return;

    // The list at the top, the notes filling the room down to the buttons.
    versionBox.setBounds(8, 8, getWidth() - 16, 24);
    // Needs the Load button already placed: at a height of 340 its top is at 300, so the notes get
    // 250 pixels, from 40 to 290. The lower bound of 0 keeps a very small window from giving a
    // negative height.
    notesView.setBounds(8, 40, getWidth() - 16, juce::jmax(0, loadButton.getY() - 50));
}

void FirmwareSelectComponent::buttonClicked(juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();
    if (dialog == nullptr)
        return;

    // Cancel takes the dialog's own close path, so it ends just as the title bar's button does.
    if (button == &cancelButton)
        dialog->closeButtonPressed();
    else if (button == &loadButton)
        dialog->exitModalState(1);
}

void FirmwareSelectComponent::comboBoxChanged(juce::ComboBox*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (showsNotes)
        showNotesOfSelection();
}

void FirmwareSelectComponent::showNotesOfSelection()
{
    notesView.setText(notesTextFor(versionBox.getSelectedItemIndex()), false);
    // Each version's notes start at their first line, however far the previous ones were scrolled.
    notesView.moveCaretToTop(false);
}

juce::String FirmwareSelectComponent::notesTextFor(int index) const
{
    using State = ReleaseNotes::Notes::State;
    // The index is -1 with nothing selected, and the notes may be fewer than the entries: with two
    // notes, index 2 gives an empty text.
    if (index < 0 || index >= static_cast<int>(releaseNotes.size()))
        return {};

    const auto& notes = releaseNotes[static_cast<size_t>(index)];
    if (notes.state == State::none)
        return "There are no release notes for this version.";
    if (notes.state == State::unreadable)
        return "The release notes of this version could not be read.";
    // The server's text, shown as plain text that cannot steer or reorder anything.
    return ReleaseNotes::forDisplay(notes.text);
}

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
