#pragma once

#include "app/FirmwareUpgraderApp.h"
#include "simulator/ControllerWindow.h"
#include "simulator/ScreenCheck.h"
#include "simulator/TourRig.h"

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace torvix
{

/** Clicks through a whole upgrade, as a user would, saving a picture of every step: in the simulator,
    or in the upgrader's window on the system's MIDI against a controller behind a real USB-MIDI stack
    (the rig says which).

    A timer on the message thread watches the modal box in front and the wizard's buttons. The wizard's
    steps run inside their clicks with nested modal loops, so the timer keeps firing while a step runs:
    it answers the start-up warning, Connect (the emulated controller's device), Erase, Activate (the
    firmware-upgrade port), Select Version (the preselected, newest version of the catalogue, which
    counts only once its signature was fetched and checked), Upgrade and the success box.

    The recovery route starts from a controller stuck in upgrade mode: it switches the controller off and
    on in its window, sees it come back in upgrade mode only, clicks Connect on the firmware-upgrade port,
    takes the way back the wizard then offers with the controller's model, and goes through the same steps
    on that port. Its pictures show the controller's window beside the wizard, where there is one.

    The unplugged route loses the controller during the upload: it checks the failure box's words,
    switches the controller off and on, takes the way back the wizard offers once it is back in upgrade
    mode, and installs the firmware again from Connect.

    Each step prints one line on stdout and saves NN-name.png into the picture folder, once the window
    shows the state the step names: its buttons, its title, the value on the progress bar and, beside it,
    the controller's state. The tour fails when the window does not show that state within a few seconds
    of the program reaching it. At the end the controller's flash is compared with the served image and a
    summary is printed; onFinished gets 0 when the flash holds the image, 1 otherwise (an unexpected box,
    the deadline, a wrong flash). A program ended before the tour's end (a quit request held through the
    upload ends it once the wizard is back at its start) gets the same check and summary.

    Create it before the application's initialise: the start-up warning is shown from there.
*/
class GuidedTour : private juce::Timer
{
public:
    enum class Route
    {
        upgrade,
        recovery,
        unplugged
    };

    GuidedTour(FirmwareUpgraderApp& app, TourRig& rig, const juce::File& pictureFolder, Route route,
               std::function<void(int exitStatus)> onFinished, int deadlineMs = 120000);
    ~GuidedTour() override;

    /** The window standing for the controller, once it is shown; the recovery route needs it. */
    void setControllerWindow(ControllerWindow* window);

    /** After each picture, lets a script compare it with the screen (see ScreenCheck) and holds the step
        until the script has answered. Call it before the first step, right after construction. */
    void checkScreenIn(const juce::File& folder);

    /** The program is ending. Unless the tour has already ended, says where it stopped, then checks the
        controller's flash and prints the summary as at the tour's end; returns the exit status then (0
        when the flash holds the chosen image), else nothing. */
    std::optional<int> programEnding();

private:
    /** A step's bar value meaning: whatever value, once the bar has stopped moving. */
    static constexpr double anySettledValue = -1.0;

    struct Step
    {
        Step(juce::String pictureName, juce::String box, bool isOptional,
             std::function<bool(juce::Component*)> ready, std::function<juce::String(juce::Component*)> line,
             std::function<void(juce::Component*)> action, double barValue = anySettledValue,
             juce::String windowTitle = {})
            : picture(std::move(pictureName)), boxTitle(std::move(box)), optional(isOptional),
              isReady(std::move(ready)), prepare(std::move(line)), act(std::move(action)), bar(barValue),
              title(std::move(windowTitle))
        {
        }

        juce::String picture;  ///< file name without ".png"
        juce::String boxTitle; ///< the modal box this step answers; empty: the main window, no box up
        bool optional;         ///< passed over when a later box is already up; its picture waits for nothing
        std::function<bool(juce::Component* box)> isReady; ///< the program has reached the step's state
        std::function<juce::String(juce::Component* box)> prepare; ///< returns the step's line
        std::function<void(juce::Component* box)> act;             ///< empty: a picture only
        double bar;         ///< what the progress bar shows, 0 to 1, once the window has caught up
        juce::String title; ///< the window's title then; empty: any
    };

    /** Ends the process when the message thread stops answering, which no timer could notice. */
    class Watchdog : public juce::Thread
    {
    public:
        explicit Watchdog(int limitMs);
        ~Watchdog() override;
        void run() override;
        /** Grants the program that much longer. */
        void extendBy(int ms);

    private:
        const double startMs;
        std::atomic<int> limitMs;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Watchdog)
    };

    void timerCallback() override;
    void runStep(const Step& step, juce::Component* box);
    void act(const Step& step, juce::Component* box);
    /** Offers the step's picture to the screen check and holds the step; false when the tour failed. */
    bool holdForScreenCheck(const Step& step, juce::Component* box);
    /** While a step is held: true until the screen check has answered, then the step's action. */
    bool stillHeld();
    void unexpectedBox(juce::Component& box);
    void fail(const juce::String& reason);
    void finishTour();
    /** Prints the summary; 0 when the flash holds the chosen image, else 1. */
    int summarise();
    juce::String checkFlash() const;
    bool savePicture(const juce::String& name, juce::Component* box);

    // The routes, in GuidedTourSteps.cpp.
    void addUpgradeSteps();
    void addRecoverySteps();
    void addUnpluggedSteps();
    void addStepsUpToTheUpgradePort();
    /** From Select Version to the end, or to the Upgrade click only. */
    void addStepsFromSelectVersion(int firstNumber, bool toTheEnd = true);
    std::function<bool(juce::Component*)> whenEnabled(const char* caption);
    std::function<void(juce::Component*)> clicking(const char* caption);
    std::function<void(juce::Component*)> pressing(const char* caption);
    juce::String pickController(juce::Component* box);
    bool upgradeDeviceIsBack();
    bool cameBackAfterPowerCycle();
    juce::String pickUpgradePort(juce::Component* box);
    juce::String takeVersion(juce::Component* box);
    juce::String checkReleaseNotesAreShown(juce::Component* box);
    juce::String checkFailureBox(juce::Component* box);
    void switchControllerOffAndOn();
    juce::String checkInstalledIsNamed();
    bool clickControllerButton(const juce::String& caption);
    juce::String controllerState() const;
    bool progressBarSettled();
    /** What the window does not show yet of the step's state; empty once it shows all of it. */
    juce::String whatTheWindowLacks(const Step& step);
    juce::String modelTitle() const;

    juce::DocumentWindow* getShownWindow() const;
    juce::TextButton* wizardButton(const juce::String& caption) const;
    bool isEnabled(const juce::String& caption) const;
    bool clickWizardButton(const juce::String& caption);
    bool press(juce::Component* box, const juce::String& caption);
    int imageBlocks() const;

    FirmwareUpgraderApp& app;
    TourRig& rig;
    const juce::File pictureFolder;
    const Route route;
    const std::function<void(int)> onFinished;
    const int deadlineMs;
    const double startMs;

    std::vector<Step> steps;
    size_t nextStep = 0;
    juce::Component::SafePointer<juce::Component> answeredBox;
    juce::StringArray pictures;
    const SampleFirmware::Entry* chosenEntry = nullptr;
    bool toldAboutRestart = false;
    bool sawPowerCycle = false;
    juce::Component::SafePointer<ControllerWindow> controllerWindow;
    juce::Image lastBarPicture;
    double stateReachedMs = 0; // when the program reached the next step's state; 0: not yet
    std::unique_ptr<ScreenCheck> screenCheck;
    const Step* heldStep = nullptr; // its picture is with the screen check; its action waits
    juce::Component::SafePointer<juce::Component> heldBox;
    double heldSinceMs = 0;
    double heldMs = 0; // time held in all, which the tour's deadline leaves out
    bool finished = false;

    Watchdog watchdog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GuidedTour)
};

} // namespace torvix
