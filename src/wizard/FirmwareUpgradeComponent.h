#pragma once

#include "core/ProductModels.h"
#include "core/ReleaseNotes.h"
#include "core/SupportReport.h"
#include "core/UpgradeModeSwitch.h"
#include "core/WriterLock.h"
#include "midi/MidiService.h"
#include "wizard/ProgressBarLook.h"
#include "wizard/WizardLookAndFeel.h"
#include "wizard/WizardSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace torvix
{

/** Test mode: toggled with the test-mode key; lets an unrecognised device through with a product
    picked by hand. While it is on, the window title ends in ".". */
extern bool bTest;

struct WizardTestAccess;
class FirmwareServerClient;

/** The five-step upgrade wizard: Connect, Erase, Activate, Select Version or Load File, Upgrade.

    It owns every piece of state the steps share. Each step runs synchronously inside the click of its
    button, on the message thread.

    By keyboard: the focus rests on the button of the step to do next, Tab moves through the buttons in
    their layout, and Return or Space presses the focused one. Each step done, the upload's phases and
    each result are announced to a screen reader.
*/
class FirmwareUpgradeComponent : public juce::Component,
                                 public juce::Button::Listener,
                                 private juce::FocusChangeListener
{
public:
    class MidiInputHandler;

    FirmwareUpgradeComponent(int productId, bool serverMode, MidiService& midiService,
                             WizardSettings settings = {});
    ~FirmwareUpgradeComponent() override;

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Records a completed step (-1 for none), sets the progress and enables the step buttons. */
    void updateProgress(int step);

    /** Sets the enclosing window's title to "Firmware Upgrade" or "Firmware Upgrade: " + text, followed by
        "." while test mode is on. */
    void SetTitle(juce::String text);

    /** The firmware selection step: Select Version or Load File. */
    void doStep4();

    /** Whether an upgrade is under way: from the Upgrade click until the wizard is back at its start. */
    bool isUpgradeRunning() const noexcept { return upgradeRunning; }

    /** Called on the message thread each time an upgrade has ended and the wizard is back at its start. */
    std::function<void()> onUpgradeFinished;

    /** Before Escape quits: while Erase has left the controller in firmware upgrade mode, says in a box what
        quitting does to it, and returns whether the user still wants to quit. True at once otherwise. */
    bool agreesToQuit();

private:
    friend struct WizardTestAccess;
    friend class MidiInputHandler;

    void doConnect();
    void doErase();
    void doActivate();
    void doUpgrade();
    void doMidiSetup();
    void doLeaveUpgradeMode();

    /** Erase once the controller is in firmware upgrade mode already, after an earlier Erase: says so and
        goes on to Activate. Returns false, doing nothing, when that is not the case. */
    bool goOnInUpgradeMode(const UpgradeModeSwitch& modeSwitch);

    /** After the upgrade-mode request: waits, the window live, for the controller to come back in firmware
        upgrade mode as a port that was not there before the request, and says so when it does not. */
    void waitForTheUpgradePort(const UpgradeModeSwitch& modeSwitch,
                               const std::vector<UpgradeModeSwitch::UpgradePort>& before,
                               const juce::Array<juce::MidiDeviceInfo>& inputsBefore);

    /** Whether the controller is in firmware upgrade mode because of this wizard's Erase, with nothing
        written yet: the way out is offered then. */
    bool mayLeaveUpgradeMode() const;

    /** Connect's tries while no MIDI input is there, the window live meanwhile. Returns false when the
        program was asked to quit during them. */
    bool waitForMidiInputs();

    /** Runs the message loop for this long, in slices; false as soon as the program is asked to quit. */
    bool waitWithTheWindowLive(int milliseconds);

    /** After a box about a controller that may be stuck in firmware upgrade mode: offers to install its
        firmware anyway, the model picked by hand. Returns true when a model was picked: it is then the
        recovery model, and the title names it. Cancel clears the recovery model. */
    bool offerTheWayBack();
    std::optional<int> askForTheWayBackModel();

    /** The model picked by hand that an unrecognised device is taken as: the recovery model, else test
        mode's model, else noProduct. */
    int handPickedProduct() const;

    /** Runs the device selection dialog, with a line that says which port to pick; returns true and the
        chosen name when Connect was pressed. */
    bool chooseDevice(juce::String& chosenName, const juce::String& whichPort);

    /** Takes the one writer's lock unless this wizard holds it already; when another program holds it (or it
        cannot be tried), says so in a box and returns false. */
    bool takeWriterLock();

    /** A modal message box centred on this wizard's window, with the framework's OK button. */
    void showAlert(juce::MessageBoxIconType type, const juce::String& title, const juce::String& message);

    /** Takes the keyboard focus back once a dialog or box has closed: onto the next step's button. */
    void takeBackKeyboardFocus();

    /** While a step runs the focus waits on the window itself: a box that opens then takes it from
        there, and the window system, which gives a window back the focus where it lost it, gives it
        back there too rather than to the button that started the step. */
    void parkKeyboardFocus();
    void globalFocusChanged(juce::Component* focusedComponent) override;

    /** The button of the step after the last one done, when it is enabled and no step runs; else
        nullptr. */
    juce::Button* nextStepButton();

    /** Says the text to a screen reader (Narrator, VoiceOver), and to the settings' listener. */
    void announce(const juce::String& text) const;

    /** Announces a step done (0 to 3) with what it did, and the step to do next. */
    void announceStepDone(int step, const juce::String& whatItDid) const;

    /** Announces each quarter of the upload once, as it is reached. */
    void announceUploadShare(double share);

    void ensureMidiInputHandler();
    void setWindowTitle(const juce::String& title);
    juce::String windowTitle() const;
    void resetUpgradePorts();

    /** A box that tells of a failure, with "Copy details": the details for support of what this run saw,
        the step it is in named after the step just done, unless another one is named. */
    void showFailure(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                     const juce::String& stepUnderWay = {});
    SupportReport::ModelSource modelSource() const;
    void noteServerImageForSupport(const juce::ValueTree& entry);
    void noteFileImageForSupport(const juce::File& file);
    void noteLoadedImageForSupport();

    FirmwareServerClient firmwareServer() const;
    void fetchFirmwareCatalogue();
    std::vector<ReleaseNotes::Notes> fetchReleaseNotes() const;
    bool downloadFirmware(const juce::URL& imageUrl, juce::MemoryBlock& image);

    MidiService& midiService;
    const WizardSettings settings;
    // Every window's look while the wizard lives: the focus ring, and Space in JUCE's own boxes.
    WizardLookAndFeel lookAndFeel;

    bool serverMode;
    juce::TooltipWindow tooltipWindow;
    int deviceProductId;
    std::array<juce::Label, 5> stepLabels;
    std::array<juce::Label, 5> stepHeadingLabels;
    std::array<juce::Label, 5> stepTextLabels;
    std::array<juce::TextButton, 5> stepButtons;
    juce::TextButton midiSetupButton;
    juce::TextButton leaveUpgradeModeButton;
    juce::Label noteHeadingLabel;
    juce::Label noteTextLabel;
    juce::Label progressLabel;
    juce::CriticalSection progressLock;
    int currentStep = -1;
    double progress = 0.0;
    ProgressBarLook progressBarLook; // outlives the bar that uses it
    juce::ProgressBar progressBar{progress};
    juce::String deviceName;
    juce::String bootloaderDeviceName;
    juce::File firmwareFile;
    int manualProductId;
    int recoveryProductId = ProductHelpers::noProduct;
    // The model the latest Connect recognised on the controller's own port: the way back offers it.
    int connectedProductId = ProductHelpers::noProduct;
    juce::String titleText; // what follows "Firmware Upgrade: " in the title

    // What Erase did since the latest Connect: whether it sent the upgrade-mode request, whether the port
    // was an upgrade port already (nothing sent), and the upgrade port the controller came back as.
    struct UpgradeModeEntry
    {
        bool requested = false;
        bool alreadyThere = false;
        UpgradeModeSwitch::UpgradePort port;
    };
    UpgradeModeEntry upgradeModeEntry;
    juce::ValueTree firmwareCatalogue;
    juce::String catalogueSignature; // what the latest catalogue's signature says of its images
    SupportReport supportReport{"TrellanUpgrader"};
    std::unique_ptr<MidiInputHandler> midiInputHandler;
    std::unique_ptr<WriterLock> writerLock; // from Erase, or Upgrade, to the end of the reset
    int productId = ProductHelpers::noProduct;
    bool upgradeRunning = false;
    bool stepRunning = false; // from a click on a button until its step has returned
    int uploadQuartersAnnounced = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FirmwareUpgradeComponent)
};

} // namespace torvix
