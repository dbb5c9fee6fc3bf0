#pragma once

#include "core/ReleaseNotes.h"
#include "wizard/ChoiceList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace torvix
{

struct WizardTestAccess;

/** The content of the "Firmware Version" dialog: one item per catalogue entry, Load and Cancel, and,
    when the catalogue names release notes, those of the chosen version below the list.

    Load ends the enclosing dialog's modal state with 1; Cancel closes the dialog. The dialog works on a
    copy of the catalogue it was given, so the entry it hands back cannot change under it. The keyboard
    focus starts on the list, where the arrow keys choose and Return loads.
*/
class FirmwareSelectComponent : public juce::Component,
                                public juce::Button::Listener,
                                public juce::ComboBox::Listener
{
public:
    /** notes: the release notes of each entry, in the catalogue's order (FirmwareServerClient::
        fetchReleaseNotes); none are shown when no entry names any. */
    explicit FirmwareSelectComponent(const juce::ValueTree& filteredCatalogue,
                                     std::vector<ReleaseNotes::Notes> notes = {});
    ~FirmwareSelectComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The catalogue entry of the selected item, or an invalid tree when no item is selected. */
    juce::ValueTree getChosenEntry() const;

    /** What the notes view shows for the entry at this index. */
    juce::String notesTextFor(int index) const;

private:
    friend struct WizardTestAccess;

    void showNotesOfSelection();

    ChoiceList versionBox{"Firmware version",
                          "The arrow keys choose a version for your controller; Return loads it."};
    juce::TextButton cancelButton;
    juce::TextButton loadButton;
    juce::TextEditor notesView;
    juce::ValueTree catalogue;
    const std::vector<ReleaseNotes::Notes> releaseNotes;
    const bool showsNotes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FirmwareSelectComponent)
};

} // namespace torvix
