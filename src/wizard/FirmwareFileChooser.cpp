#include "wizard/FirmwareFileChooser.h"

#include "core/TextHelpers.h"
#include "wizard/DialogHelpers.h"

namespace torvix
{

namespace
{
constexpr const char* title = "Choose The Firmware File";
constexpr int browserFlags =
    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

juce::String quoted(const juce::String& text)
{
    return "\"" + TextHelpers::forDisplay(text) + "\"";
}
} // namespace

FirmwareFileChooser::FirmwareFileChooser(const juce::File& startingPoint)
    : browser(browserFlags, startingPoint, &filter, nullptr)
{
    addAndMakeVisible(browser);
    browser.addListener(this);
    // The browser's name box is its one direct child that is a text editor.
    for (auto* child : browser.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
            nameBox = editor;
    jassert(nameBox != nullptr);
    if (nameBox != nullptr)
        nameBox->addListener(this);

    addAndMakeVisible(willLoadLabel);
    willLoadLabel.setColour(juce::Label::textColourId, juce::Colours::black);
    willLoadLabel.setJustificationType(juce::Justification::centredLeft);
    willLoadLabel.setMinimumHorizontalScale(1.0f);

    for (auto* button : {&openButton, &cancelButton})
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }

    showWhatOpenLoads();
    setSize(600, 500);
}

FirmwareFileChooser::~FirmwareFileChooser()
{
    if (nameBox != nullptr)
        nameBox->removeListener(this);
    browser.removeListener(this);
}

std::optional<juce::File> FirmwareFileChooser::choose(const juce::File& lastChosen, bool useSystemChooser,
                                                      juce::Component& centreAround)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto start = startingPoint(lastChosen);
    if (useSystemChooser && juce::FileChooser::isPlatformDialogAvailable())
    {
        juce::FileChooser chooser(title, start, "*.bin", true, false, nullptr);
        if (!chooser.showDialog(browserFlags, nullptr))
            return std::nullopt;
        return chooser.getResult();
    }

    FirmwareFileChooser content(start);
    if (DialogHelpers::runModal(title, content, centreAround) != 1)
        return std::nullopt;
    return content.getChosenFile();
}

juce::File FirmwareFileChooser::startingPoint(const juce::File& lastChosen)
{
    // A download's file is never written: it names no file, in the temporary folder.
    const auto folder = lastChosen.getParentDirectory();
    if (lastChosen.existsAsFile())
        return lastChosen;
    if (lastChosen != juce::File() && folder.isDirectory() &&
        folder != juce::File::getSpecialLocation(juce::File::tempDirectory))
        return folder;

    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto downloads = home.getChildFile("Downloads");
    return downloads.isDirectory() ? downloads : home;
}

juce::File FirmwareFileChooser::getChosenFile() const
{
    return browser.getSelectedFile(0);
}

void FirmwareFileChooser::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    browser.setBounds(0, 0, w, h - 76);
    willLoadLabel.setBounds(8, h - 72, w - 16, 24);
    // The confirming button directly left of the cancelling one, as in the wizard's other dialogs.
    cancelButton.setBounds(w - 110, h - 40, 100, 30);
    openButton.setBounds(w - 210, h - 40, 100, 30);
}

void FirmwareFileChooser::selectionChanged()
{
    showWhatOpenLoads();
}

void FirmwareFileChooser::fileDoubleClicked(const juce::File& file)
{
    // A double click on a row, or Return in the name box.
    if (file.existsAsFile())
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(1);
}

void FirmwareFileChooser::browserRootChanged(const juce::File&)
{
    showWhatOpenLoads();
}

void FirmwareFileChooser::textEditorTextChanged(juce::TextEditor&)
{
    // Typing takes the highlight away: with a row still highlighted, the browser would put that row's name
    // back into the box as soon as the box lost the focus, and Open would load it.
    browser.deselectAllFiles();
    showWhatOpenLoads();
}

void FirmwareFileChooser::buttonClicked(juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();
    if (dialog == nullptr)
        return;
    if (button == &openButton)
        dialog->exitModalState(1);
    else
        dialog->closeButtonPressed();
}

void FirmwareFileChooser::showWhatOpenLoads()
{
    const auto file = getChosenFile();
    const auto typed = nameBox != nullptr ? nameBox->getText() : juce::String();
    juce::String text;
    if (typed.isEmpty())
        text = "Pick the firmware file in the list, or type its name.";
    else if (file.existsAsFile())
        // The folder shows above the list; a name typed with a folder of its own gets its whole path.
        text =
            "Open loads " + quoted(file.getParentDirectory() == browser.getRoot() ? file.getFileName()
                                                                                  : file.getFullPathName());
    else if (file.isDirectory())
        text = quoted(file.getFileName()) + " is a folder: press Return to open it.";
    else
        text =
            "There is no file " + quoted(typed) + " in " + quoted(browser.getRoot().getFullPathName()) + ".";
    willLoadLabel.setText(text, juce::dontSendNotification);
    openButton.setEnabled(file.existsAsFile());
}

} // namespace torvix
