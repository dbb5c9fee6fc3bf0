#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace torvix
{

/** The Load File chooser: the system's own where it has one and it is wanted, else JUCE's file browser in
    a dialog of the wizard's own.

    JUCE's own chooser loads the row a click highlighted whenever its name box loses the focus, even after
    another name was typed into it: a wrong version could load without a word. Here typing takes the
    highlight away, so the name in the box, typed or picked, is what Open loads, and a line under the
    browser says which file that is.
*/
class FirmwareFileChooser : public juce::Component,
                            private juce::FileBrowserListener,
                            private juce::TextEditor::Listener,
                            private juce::Button::Listener
{
public:
    /** Opens the browser at the starting point: in that folder, with a file's name in the name box. */
    explicit FirmwareFileChooser(const juce::File& startingPoint);
    ~FirmwareFileChooser() override;

    /** Asks for a firmware image file in a dialog titled "Choose The Firmware File", starting from where
        the last one was chosen (startingPoint); the wizard's own dialog is centred on centreAround. The
        file to load, or nothing when the user cancelled. */
    static std::optional<juce::File> choose(const juce::File& lastChosen, bool useSystemChooser,
                                            juce::Component& centreAround);

    /** Where a chooser starts after this file was the last one chosen: that file, else its folder, unless
        it was a download's temporary file (or none at all): then the Downloads folder, else the home
        folder. */
    static juce::File startingPoint(const juce::File& lastChosen);

    /** The file Open loads: the one the name box names, in the browser's folder. */
    juce::File getChosenFile() const;

    void resized() override;

private:
    void selectionChanged() override;
    void fileClicked(const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked(const juce::File& file) override;
    void browserRootChanged(const juce::File&) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void buttonClicked(juce::Button* button) override;

    void showWhatOpenLoads();

    juce::WildcardFileFilter filter{"*.bin", "*", "Firmware files"};
    juce::FileBrowserComponent browser;
    juce::Label willLoadLabel;
    juce::TextButton openButton{"Open"};
    juce::TextButton cancelButton{"Cancel"};
    juce::TextEditor* nameBox = nullptr; // the browser's own

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FirmwareFileChooser)
};

} // namespace torvix
