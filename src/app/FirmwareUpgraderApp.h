#pragma once

#include "app/PaintBufferKeeper.h"
#include "app/QuitSignalWatcher.h"
#include "app/RepaintPump.h"
#include "midi/MidiService.h"
#include "wizard/WizardSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace torvix
{
class FirmwareUpgradeComponent;
}

/** The upgrader application: the start-up warning, the main window holding the upgrade wizard, the
    About box, and the ways the program ends.

    Lives outside namespace torvix, as the framework's start-up expects an application class at top level.
*/
class FirmwareUpgraderApp : public juce::JUCEApplication
{
public:
    /** The main window: the wizard as its only content, a close button, Escape to quit, F1 for About. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        /** Builds the hidden window with a new wizard inside, centred at the wizard's size. */
        MainWindow(torvix::MidiService& midiService, const torvix::WizardSettings& settings);
        ~MainWindow() override;

        void focusGained(FocusChangeType cause) override;
        bool keyPressed(const juce::KeyPress& key) override;
        void closeButtonPressed() override;

        torvix::FirmwareUpgradeComponent& getWizard() const;

        /** Tells the user that a quit request was heard and waits for the upgrade under way. */
        void announceQuitAfterUpgrade();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
    };

    /** The shipped application: MIDI through the operating system. */
    FirmwareUpgraderApp();

    /** MIDI through another service (a virtual bus in tests and the simulator), which must outlive the
        application, and the wizard's settings (a loopback firmware server, say). */
    explicit FirmwareUpgraderApp(torvix::MidiService& midiService, torvix::WizardSettings settings = {});

    ~FirmwareUpgraderApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

    /** Escape, the close button, the system's quit request, SIGINT and SIGTERM all end up here. While an
        upgrade is under way the program only quits once it has ended and the wizard is back at its start;
        otherwise at once. */
    void systemRequestedQuit() override;

    /** The main window from initialise until shutdown, else nullptr. */
    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

protected:
    /** Ends the message loop. Every way of quitting goes through here; tests override it to watch the
        request without ending their own message loop. */
    virtual void quitApplication();

private:
    std::unique_ptr<torvix::MidiService> ownedMidiService;
    torvix::MidiService& midiService;
    const torvix::WizardSettings wizardSettings;
    std::unique_ptr<torvix::RepaintPump> repaintPump;
    std::unique_ptr<torvix::PaintBufferKeeper> paintBufferKeeper;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<torvix::QuitSignalWatcher> quitSignals;
    bool quitAfterUpgrade = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FirmwareUpgraderApp)
};
