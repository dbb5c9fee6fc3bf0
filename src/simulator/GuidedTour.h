#pragma once

#include "app/FirmwareUpgraderApp.h"
#include "testkit/Simulation.h"

#include <functional>
#include <optional>
#include <vector>

namespace torvix
{

/** Clicks through a whole upgrade in the simulator, as a user would, saving a picture of every step.

    A timer on the message thread watches the modal box in front and the wizard's buttons. The wizard's
    steps run inside their clicks with nested modal loops, so the timer keeps firing while a step runs:
    it answers the start-up warning, Connect (the emulated controller's device), Erase, Activate (the
    firmware-upgrade port), Select Version (the preselected, newest version), Upgrade and the success box.

    The recovery route starts from a controller stuck in upgrade mode: it switches the controller off and
    on in its window, sees it come back in upgrade mode only, turns on test mode with the model picked by
    hand, and goes through the same steps on the firmware-upgrade port. Its pictures show the controller's
    window beside the wizard.

    Each step prints one line on stdout and saves NN-name.png into the picture folder, once the progress
    bar shows its value. At the end the controller's flash is compared with the served image and a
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
        recovery
    };

    GuidedTour(FirmwareUpgraderApp& app, Simulation& simulation, const juce::File& pictureFolder, Route route,
               std::function<void(int exitStatus)> onFinished, int deadlineMs = 120000);
    ~GuidedTour() override;

    /** The window standing for the controller, once it is shown; the recovery route needs it. */
    void setControllerWindow(juce::Component* window);

    /** The program is ending. Unless the tour has already ended, says where it stopped, then checks the
        controller's flash and prints the summary as at the tour's end; returns the exit status then (0
        when the flash holds the chosen image), else nothing. */
    std::optional<int> programEnding();

private:
    struct Step
    {
        juce::String picture;  ///< file name without ".png"
        juce::String boxTitle; ///< the modal box this step answers; empty: the main window, no box up
        bool optional = false; ///< passed over when a later box is already up
        std::function<bool(juce::Component* box)> isReady;
        std::function<juce::String(juce::Component* box)> prepare; ///< returns the step's line
        std::function<void(juce::Component* box)> act;             ///< empty: a picture only
    };

    /** Ends the process when the message thread stops answering, which no timer could notice. */
    class Watchdog : public juce::Thread
    {
    public:
        explicit Watchdog(int limitMs);
        ~Watchdog() override;
        void run() override;

    private:
        const int limitMs;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Watchdog)
    };

    void timerCallback() override;
    void runStep(const Step& step, juce::Component* box);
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
    void addStepsFromSelectVersion(int firstNumber);
    std::function<bool(juce::Component*)> whenEnabled(const char* caption);
    std::function<void(juce::Component*)> clicking(const char* caption);
    std::function<void(juce::Component*)> pressing(const char* caption);
    juce::String checkControllerIsFirst(juce::Component* box);
    bool upgradeDeviceIsBack();
    bool cameBackAfterPowerCycle();
    bool upgraderHasKeyboardFocus();
    juce::String pickUpgradePort(juce::Component* box);
    juce::String takeVersion(juce::Component* box);
    void pressTestModeKey();
    juce::String productChoiceFor() const;
    bool clickControllerButton(const juce::String& caption);
    juce::String controllerState() const;
    bool progressBarSettled();

    juce::DocumentWindow* getShownWindow() const;
    juce::TextButton* wizardButton(const juce::String& caption) const;
    bool isEnabled(const juce::String& caption) const;
    bool clickWizardButton(const juce::String& caption);
    bool press(juce::Component* box, const juce::String& caption);
    int imageBlocks() const;
    int writtenBlocks() const;

    FirmwareUpgraderApp& app;
    Simulation& simulation;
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
    juce::Component::SafePointer<juce::Component> controllerWindow;
    juce::Image lastBarPicture;
    bool finished = false;

    Watchdog watchdog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GuidedTour)
};

} // namespace torvix
