#include "wizard/FirmwareUpgradeComponent.h"
#include "core/DeviceHelpers.h"

#include "core/BootloaderMessages.h"
#include "core/ProductModels.h"
#include "wizard/DialogHelpers.h"
#include "wizard/MidiInputHandler.h"
#include "wizard/UpgradeHelpers.h"
#include "wizard/WindowKeys.h"

#include <array>
#include <optional>
#include <utility>

namespace torvix
{

// One flag for the whole process rather than one for each wizard, so its value outlasts the
// component that toggled it.
bool bTest = false;

namespace
{
juce::String stepText(int index, bool serverMode, const juce::String& webSiteAddress)
{
    using UpgradeHelpers::buttonNameForStep;
    switch (index)
    {
    case 0:
        return "Please connect your Torvix device and click \"" + buttonNameForStep(0, false) +
               "\" button to create the connection.";
    case 1:
        return "Click \"" + buttonNameForStep(1, false) +
               "\" button to enter into \"Firmware upgrade mode\".";
    case 2:
        return "Click \"" + buttonNameForStep(2, false) +
               "\" button to activate the \"Firmware upgrade mode\".";
    case 3:
        if (serverMode)
            return "Click \"Select Version\", the process will automatically search for the most up to date "
                   "firmware for your device at our website.";
        return "Download the latest firmware on \"" + webSiteAddress +
               "\", then click the \"Load File\" button to browse the firmware file.";
    default:
        return ("Click \"" + buttonNameForStep(4, false) + "\" to start the file upload process. " +
                DeviceHelpers::beforeUploadAdvice())
            .trimEnd();
    }
}

/** Asks which model test mode takes: its product id, or none when the box was dismissed. */
std::optional<int> askForTestProduct(juce::Component& centreAround)
{
    return DialogHelpers::askForProduct(centreAround, "Please select the product you want to upgrade.", "",
                                        {{"TrellanM Olvex", ProductHelpers::trellanM},
                                         {"TrellanX Olvex V1.??", ProductHelpers::trellanXV1},
                                         {"TrellanX Olvex V2.??", ProductHelpers::trellanXV2}},
                                        false);
}

// The wizard's own focus goes to the step to do next rather than to the first button in the layout, and
// to none while a step runs or none can be done (the upload, Connect's tries): the window then keeps it,
// and no key held down from the last press can reach another button meanwhile.
class NextStepFirst : public juce::KeyboardFocusTraverser
{
public:
    explicit NextStepFirst(juce::Button* nextStepButton) : next(nextStepButton) {}

    juce::Component* getDefaultComponent(juce::Component*) override { return next; }

private:
    juce::Button* next;
};

juce::String boxAnnouncement(const juce::String& title, const juce::String& message)
{
    const auto heading = title.trim().replace("\n", " ");
    return heading.isEmpty() ? message.trim() : heading + ": " + message.trim();
}
} // namespace

FirmwareUpgradeComponent::FirmwareUpgradeComponent(int productIdToUse, bool serverModeToUse,
                                                   MidiService& midi, WizardSettings settingsToUse)
    : midiService(midi), settings(std::move(settingsToUse)), serverMode(serverModeToUse),
      tooltipWindow(nullptr), deviceProductId(productIdToUse), manualProductId(productIdToUse),
      productId(productIdToUse)
{
    tooltipWindow.setMillisecondsBeforeTipAppears(0);

    lookAndFeel.onBoxOpened = [this](const juce::String& title, const juce::String& message)
    { announce(boxAnnouncement(title, message)); };
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    setTitle("Firmware upgrade in five steps");

    if (serverMode)
        firmwareCatalogue = juce::ValueTree("firmwares");

    addAndMakeVisible(progressLabel);
    progressLabel.setText("Upgrade Progress", juce::dontSendNotification);
    progressLabel.setJustificationType(juce::Justification::centred);

    addAndMakeVisible(progressBar);
    progressBar.setTitle("Upgrade progress");
    progressBar.setPercentageDisplay(true);
    progressBar.setColour(juce::ProgressBar::foregroundColourId, juce::Colours::skyblue);
    progressBar.setLookAndFeel(&progressBarLook);

    for (int i = 0; i < 5; ++i)
    {
        const auto index = static_cast<size_t>(i);
        const auto caption = "Step " + juce::String(i + 1);

        addAndMakeVisible(stepLabels[index]);
        stepLabels[index].setText(caption, juce::dontSendNotification);
        stepLabels[index].setJustificationType(juce::Justification::centred);

        addAndMakeVisible(stepHeadingLabels[index]);
        stepHeadingLabels[index].setText(caption + ":", juce::dontSendNotification);
        stepHeadingLabels[index].setJustificationType(juce::Justification::topLeft);

        addAndMakeVisible(stepTextLabels[index]);
        stepTextLabels[index].setText(stepText(i, serverMode, settings.webSiteAddress),
                                      juce::dontSendNotification);
        stepTextLabels[index].setJustificationType(juce::Justification::topLeft);
        stepTextLabels[index].setMinimumHorizontalScale(1.0f);
    }

    addAndMakeVisible(noteHeadingLabel);
    noteHeadingLabel.setText("Note:", juce::dontSendNotification);
    noteHeadingLabel.setJustificationType(juce::Justification::topLeft);

    addAndMakeVisible(noteTextLabel);
    noteTextLabel.setText(
        "If your connected Torvix product model name does not appear on the pull-down menu, "
        "select \"USB Audio Device\" as the MIDI In/Out device",
        juce::dontSendNotification);
    noteTextLabel.setJustificationType(juce::Justification::topLeft);

    for (int i = 0; i < 5; ++i)
    {
        auto& button = stepButtons[static_cast<size_t>(i)];
        addAndMakeVisible(button);
        button.setButtonText(UpgradeHelpers::buttonNameForStep(i, serverMode));
        button.setDescription("Step " + juce::String(i + 1) + " of 5. " +
                              stepText(i, serverMode, settings.webSiteAddress));
        button.addListener(this);
    }

    // Shown only while it can bring the controller back: after Erase, before Upgrade.
    addChildComponent(leaveUpgradeModeButton);
    leaveUpgradeModeButton.setButtonText("Leave Upgrade Mode");
    leaveUpgradeModeButton.setTooltip("Sends your controller the reset: it leaves firmware upgrade mode and "
                                      "starts again with its firmware as it was, since nothing was written.");
    leaveUpgradeModeButton.addListener(this);

    addAndMakeVisible(midiSetupButton);
    midiSetupButton.setButtonText("Audio MIDI Setup");
    midiSetupButton.setDescription("Opens the computer's MIDI utility where there is one, and tells how to "
                                   "have your device found again.");
    midiSetupButton.addListener(this);

    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            label->setColour(juce::Label::textColourId, juce::Colours::black);

    updateProgress(-1);
    setSize(514, 491);

    // The focus rests on a button (see createKeyboardFocusTraverser); the keys the buttons leave, the
    // test-mode key among them, come up to the wizard, and Space to the listener that presses the button.
    setWantsKeyboardFocus(false);
    WindowKeys::attachTo(*this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

FirmwareUpgradeComponent::~FirmwareUpgradeComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    resetUpgradePorts();
    // A newer wizard's look stays the default.
    lookAndFeel.onBoxOpened = nullptr;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void FirmwareUpgradeComponent::resetUpgradePorts()
{
    // A controller left in firmware upgrade mode restarts into its normal firmware when it gets the reset
    // packet, so every upgrade-mode port is told before the program ends; but not while another program
    // writes firmware, whose upload the reset would break off.
    if (writerLock == nullptr)
        writerLock = std::make_unique<WriterLock>(settings.writerLockName, settings.programName);
    if (!writerLock->isHeld())
        return;

    const auto names = midiService.getOutputNames();
    const auto reset = BootloaderHelpers::makeResetPacket();

    for (int i = 0; i < names.size(); ++i)
    {
        if (!names[i].contains(DeviceHelpers::upgradePortPhrase))
            continue;

        auto output = midiService.openOutput(i);
        if (output == nullptr)
            continue;

        sendBootloaderPacket(*output, reset.data(), static_cast<int>(reset.size()), 2);
        juce::Thread::sleep(10);
    }
}

void FirmwareUpgradeComponent::paint(juce::Graphics&) {}

bool FirmwareUpgradeComponent::keyPressed(const juce::KeyPress& key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto letter = static_cast<int>(
        juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(key.getKeyCode())));
    if (letter != settings.testModeKey)
        return false;

    if (!bTest)
    {
        const auto chosen = askForTestProduct(*this);
        takeBackKeyboardFocus();
        // Dismissed: test mode stays off and nothing changes.
        if (!chosen)
            return false;

        manualProductId = *chosen;
        deviceProductId = manualProductId;
        productId = manualProductId;
        // The model just picked is the newest word on which model this is.
        recoveryProductId = ProductHelpers::noProduct;
        titleText = {};
    }

    bTest = !bTest;
    SetTitle(titleText);
    return false;
}

// The recovery model outranks test mode's model. A later test-mode pick still takes effect,
// because keyPressed clears the recovery model when it stores one.
int FirmwareUpgradeComponent::handPickedProduct() const
{
    if (recoveryProductId != ProductHelpers::noProduct)
        return recoveryProductId;
    return bTest ? manualProductId : ProductHelpers::noProduct;
}

bool FirmwareUpgradeComponent::offerTheWayBack()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto chosen = askForTheWayBackModel();
    takeBackKeyboardFocus();

    recoveryProductId = chosen.value_or(ProductHelpers::noProduct);
    if (chosen)
        SetTitle(ProductHelpers::displayNameFor(*chosen));
    return chosen.has_value();
}

// In firmware upgrade mode a controller does not say which model it is: the model is the user's word,
// or the one this run connected to. Another model than that one is asked about once more.
std::optional<int> FirmwareUpgradeComponent::askForTheWayBackModel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<DialogHelpers::ProductButton> models;
    for (const auto& model : ProductHelpers::productModels())
        models.push_back({model.displayName, model.id});

    const auto known = connectedProductId;
    const auto knownName = ProductHelpers::displayNameFor(known);
    const auto question = known != ProductHelpers::noProduct
                              ? "You connected a " + knownName + ". Which model is your controller?"
                              : juce::String("Which model is your controller?");
    for (;;)
    {
        const auto chosen = DialogHelpers::askForProduct(
            *this, "Incomplete Firmware",
            "If your controller comes back in firmware upgrade mode (as \"" +
                juce::String(DeviceHelpers::upgradePortPhrase) +
                "\") after you switch it off and on, its firmware is incomplete, and you can install it "
                "now.\n\n" +
                question,
            models, true, known != ProductHelpers::noProduct ? std::optional<int>(known) : std::nullopt);
        if (!chosen || known == ProductHelpers::noProduct || *chosen == known)
            return chosen;
        if (DialogHelpers::confirmWithNoAsDefault(*this, "Incomplete Firmware",
                                                  "You connected a " + knownName + "; install the " +
                                                      ProductHelpers::displayNameFor(*chosen) +
                                                      " firmware into it?"))
            return chosen;
    }
}

void FirmwareUpgradeComponent::resized()
{
    const auto w = getWidth();
    const auto cx = w / 2;

    progressLabel.setBounds(0, 10, w, 20);
    progressBar.setBounds(40, 36, w - 80, 24);

    const auto y0 = progressBar.getBottom() + 6;
    for (int i = 0; i < 5; ++i)
    {
        const auto index = static_cast<size_t>(i);
        const auto x = cx - 240 + 96 * i;
        stepLabels[index].setBounds(x, y0, 90, 20);
        stepButtons[index].setBounds(x, y0 + stepLabels[index].getHeight() + 6, 90, 20);
    }

    const std::pair<juce::Label*, juce::Label*> rows[] = {
        {&stepHeadingLabels[0], &stepTextLabels[0]}, {&noteHeadingLabel, &noteTextLabel},
        {&stepHeadingLabels[1], &stepTextLabels[1]}, {&stepHeadingLabels[2], &stepTextLabels[2]},
        {&stepHeadingLabels[3], &stepTextLabels[3]}, {&stepHeadingLabels[4], &stepTextLabels[4]},
    };

    auto y = stepButtons[0].getBottom() + 18;
    for (const auto& [heading, text] : rows)
    {
        heading->setBounds(cx - 240, y, 70, 20);
        text->setBounds(cx - 164, y, w - heading->getRight() - 20, 50);
        y = text->getBottom() + 6;
    }

    midiSetupButton.setBounds(cx - 48, y - 20, 90, 20);
    midiSetupButton.setTooltip("Click here to refresh the displaying name of your device.");
    leaveUpgradeModeButton.setBounds(w - 20 - 140, y - 20, 140, 20);
}

void FirmwareUpgradeComponent::updateProgress(int step)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The step buttons each state enables: Connect, Erase, Activate, Select Version, Upgrade. Once Activate
    // has opened the upgrade-mode ports the controller has left its normal mode, so Connect and Erase,
    // which talk to it there, are off from then on.
    static constexpr std::array<std::array<bool, 5>, 6> enabledAfter{{
        {true, false, false, false, false}, // none yet
        {true, true, false, false, false},  // Connect
        {true, true, true, false, false},   // Erase
        {false, false, true, true, false},  // Activate
        {false, false, true, true, true},   // Select Version
        {true, true, true, true, true},     // Upgrade
    }};

    const auto setButtons = [this](const std::array<bool, 5>& enabled)
    {
        for (size_t i = 0; i < stepButtons.size(); ++i)
            stepButtons[i].setEnabled(enabled[i]);
    };

    if (step < 0)
    {
        currentStep = -1;
        progress = 0.0;
        setButtons(enabledAfter[0]);
    }
    else
    {
        const juce::ScopedLock lock(progressLock);
        progress = (step + 1) / 5.0;
        currentStep = step;
        setButtons(step < 5 ? enabledAfter[static_cast<size_t>(step) + 1] : std::array<bool, 5>{});
    }

    leaveUpgradeModeButton.setVisible(mayLeaveUpgradeMode());
    leaveUpgradeModeButton.setEnabled(true);
}

// The text is kept in titleText without the marker, so that keyPressed can rebuild the title when
// test mode changes.
void FirmwareUpgradeComponent::SetTitle(juce::String text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    titleText = text;
    juce::String title("Firmware Upgrade");
    if (text.isNotEmpty())
        title << ": " << text;
    // The marker tells test mode is on, so that whoever turned it on knows to press the key again.
    if (bTest)
        title << ".";
    setWindowTitle(title);
}

void FirmwareUpgradeComponent::setWindowTitle(const juce::String& title)
{
    // The accessible title too: a screen reader reads it, and a window's follows only its first name.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
    {
        dialog->setName(title);
        dialog->setTitle(title);
    }
    else if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
    {
        window->setName(title);
        window->setTitle(title);
    }
}

// Looks for the window in the same order as setWindowTitle, so both work on the same one; empty
// when there is none.
juce::String FirmwareUpgradeComponent::windowTitle() const
{
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        return dialog->getName();
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        return window->getName();
    return {};
}

juce::Button* FirmwareUpgradeComponent::nextStepButton()
{
    if (stepRunning)
        return nullptr;
    auto& next = stepButtons[static_cast<size_t>(juce::jlimit(0, 4, currentStep + 1))];
    return next.isEnabled() ? &next : nullptr;
}

std::unique_ptr<juce::ComponentTraverser> FirmwareUpgradeComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<NextStepFirst>(nextStepButton());
}

std::unique_ptr<juce::AccessibilityHandler> FirmwareUpgradeComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}

void FirmwareUpgradeComponent::takeBackKeyboardFocus()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The window manager does not always hand the focus back to this window when a box closes; until it
    // comes back the keys would need a click first. The focus moves on to the step to do next, so that
    // Return goes on with the upgrade rather than repeating the step just done.
    if (!isShowing() || isCurrentlyBlockedByAnotherModalComponent())
        return;
    if (auto* next = nextStepButton())
        next->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void FirmwareUpgradeComponent::parkKeyboardFocus()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* window = getTopLevelComponent(); window != this && hasKeyboardFocus(true))
        window->grabKeyboardFocus();
}

// Reacts only when an ancestor got the focus, so a child that was clicked keeps it. The grab makes
// this run again with the wizard itself focused; a component is not its own parent, so it ends
// there.
void FirmwareUpgradeComponent::globalFocusChanged(juce::Component* focusedComponent)
{
    // When the window system gives the focus back to the window itself (after a box, at start-up), it
    // goes on to the next step's button.
    if (focusedComponent != nullptr && focusedComponent->isParentOf(this))
        takeBackKeyboardFocus();
}

void FirmwareUpgradeComponent::showAlert(juce::MessageBoxIconType type, const juce::String& title,
                                         const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Without a component the box would be centred on whichever window has the focus, a terminal say.
    juce::AlertWindow::showMessageBox(type, title, message, {}, this);
}

void FirmwareUpgradeComponent::announce(const juce::String& text) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::AccessibilityHandler::postAnnouncement(text,
                                                 juce::AccessibilityHandler::AnnouncementPriority::high);
    if (settings.onAnnouncement != nullptr)
        settings.onAnnouncement(text);
}

void FirmwareUpgradeComponent::announceStepDone(int step, const juce::String& whatItDid) const
{
    announce("Step " + juce::String(step + 1) + " of 5 done: " + whatItDid +
             ". Next: " + UpgradeHelpers::buttonNameForStep(step + 1, serverMode) + ".");
}

void FirmwareUpgradeComponent::announceUploadShare(double share)
{
    const auto quarters = static_cast<int>(share * 4.0);
    if (quarters <= uploadQuartersAnnounced || quarters >= 4)
        return;
    uploadQuartersAnnounced = quarters;
    announce(juce::String(quarters * 25) + "% of the firmware written.");
}

// Creates the handler on first need and then keeps it, so an image loaded in doStep4 is still
// there for doUpgrade. Call it before using midiInputHandler, which is null until then.
void FirmwareUpgradeComponent::ensureMidiInputHandler()
{
    if (midiInputHandler == nullptr)
        midiInputHandler = std::make_unique<MidiInputHandler>(*this, deviceProductId);
}

} // namespace torvix
