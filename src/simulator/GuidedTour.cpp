/*
 * Runs a list of steps against the wizard from a timer on the message thread: each tick compares
 * the modal box in front and the wizard's state with the next step, and when they match, the step
 * prepares its line, is pictured and then acts. Clicks are triggered as messages, so a tick ends
 * before the wizard reacts and later ticks see the result. With a screen check set, a step's
 * action is held back until the check answers, and the time held is left out of the deadline.
 * Failure, normal end and early program end share the finished flag, so the outcome is reported
 * once. A separate thread ends the process if the message thread hangs.
 */
#include "simulator/GuidedTour.h"

#include "core/ProductModels.h"
#include "simulator/TourPictures.h"
#include "simulator/TourWidgets.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace torvix
{

using namespace TourWidgets;

namespace
{
// Also the shortest gap between the two looks by which progressBarSettled decides that the bar
// stands still.
constexpr int tickMs = 50;
constexpr int showDeadlineMs = 5000; // for the window to show a state the program has reached
// Added to the tour's deadline, so that the timer's own check, which can name the step waited for,
// comes first: a deadline of 120000 ms puts the watchdog at 150000 ms.
constexpr int watchdogGraceMs = 30000;
constexpr int screenCheckLimitMs = 60000;      // for the screen check's answer on one picture
constexpr int screenCheckAllowanceMs = 300000; // what the watchdog grants all the screen checks
constexpr int blockSize = EmulatedController::blockSize;

void say(const juce::String& line)
{
    // Flushed line by line, so a reader on a pipe sees each step as it happens and nothing is left
    // in the buffer if the watchdog ends the process.
    std::fputs((line + "\n").toRawUTF8(), stdout);
    std::fflush(stdout);
}

juce::String seconds(double milliseconds)
{
    return juce::String(milliseconds / 1000.0, 1) + " s";
}
} // namespace

//==================================================================================================
GuidedTour::Watchdog::Watchdog(int limit)
    : juce::Thread("tour watchdog"), startMs(juce::Time::getMillisecondCounterHiRes()), limitMs(limit)
{
    startThread();
}

GuidedTour::Watchdog::~Watchdog()
{
    // The flag is set before the wake-up, so the woken thread finds it and returns instead of
    // working out another wait.
    signalThreadShouldExit();
    notify();
    stopThread(2000);
}

void GuidedTour::Watchdog::run()
{
    // Woken early by the end or by a longer limit.
    for (;;)
    {
        // Worked out anew on each pass, so an extension granted during the wait counts as soon as
        // the thread wakes.
        const auto left = startMs + limitMs - juce::Time::getMillisecondCounterHiRes();
        // Looked at before the time left, so a tour destroyed just as the limit passes ends
        // normally and not through _Exit.
        if (threadShouldExit())
            return;
        if (left <= 0)
            break;
        // The cast cuts off the fraction, so 0.4 ms left would become a wait of 0 and the loop
        // would spin; adding one rounds it up to 1 ms.
        wait(static_cast<int>(left) + 1);
    }

    // _Exit runs no destructors or exit handlers, which could block on the hung message thread. It
    // need not flush stdout either, hence the explicit flush.
    std::fputs("Tour failed: the program stopped responding; giving up.\n", stdout);
    std::fflush(stdout);
    std::_Exit(1);
}

void GuidedTour::Watchdog::extendBy(int ms)
{
    // The limit is raised before the wake-up, so that run() reads the new value when it works out
    // the time left.
    limitMs += ms;
    notify();
}

//==================================================================================================
GuidedTour::GuidedTour(FirmwareUpgraderApp& application, TourRig& tourRig, const juce::File& folder,
                       Route tourRoute, std::function<void(int)> finishedCallback, int deadline)
    : app(application), rig(tourRig), pictureFolder(folder), route(tourRoute),
      onFinished(std::move(finishedCallback)), deadlineMs(deadline),
      startMs(juce::Time::getMillisecondCounterHiRes()), watchdog(deadline + watchdogGraceMs)
{
    // The whole list is built here and not changed afterwards. The step references in
    // timerCallback and runStep, and the heldStep pointer, rely on that: adding a step later could
    // move the vector's contents under them.
    if (route == Route::recovery)
        addRecoverySteps();
    else if (route == Route::unplugged)
        addUnpluggedSteps();
    else
        addUpgradeSteps();

    const auto productId = rig.getProductId();
    // Indexed by the numeric value of Route, so the order must stay that of the enum: upgrade,
    // recovery, unplugged.
    const char* const names[] = {
        "Guided tour: ", "Guided recovery tour: ", "Guided tour of an unplugged upload: "};
    say(juce::String(names[static_cast<int>(route)]) + ProductHelpers::displayNameFor(productId) +
        " (product " + juce::String(productId) + ") " + rig.describeSetting());
    say("Pictures go to " + pictureFolder.getFullPathName());

    startTimer(tickMs);
}

GuidedTour::~GuidedTour()
{
    stopTimer();
}

void GuidedTour::checkScreenIn(const juce::File& folder)
{
    screenCheck = std::make_unique<ScreenCheck>(folder);
    // Time spent held is subtracted from the tour's deadline, but the watchdog counts all elapsed
    // time and would otherwise end the process during a long series of checks.
    watchdog.extendBy(screenCheckAllowanceMs);
}

void GuidedTour::setControllerWindow(ControllerWindow* window)
{
    // Kept as a SafePointer, which turns null when the window is deleted; that is why each use
    // tests it first.
    controllerWindow = window;
}

std::optional<int> GuidedTour::programEnding()
{
    // The exit status has already gone out through onFinished, so there is nothing to add.
    if (finished)
        return std::nullopt;
    finished = true;
    stopTimer();

    // A quit request held through the upload ends the program once the wizard is back at its start,
    // which may come before the tour's last step: the upgrade is judged by the flash all the same.
    const auto stoppedAt = nextStep < steps.size() ? steps[nextStep].picture : juce::String("the summary");
    // nextStep counts from zero and has already moved past the steps taken: after three steps it
    // is 3 and this says step 4. With all 12 steps of the upgrade route taken it says step 13, the
    // summary.
    say("The program was ended at step " +
        juce::String(static_cast<int>(juce::jmin(nextStep, steps.size())) + 1) + " (" + stoppedAt +
        "), before the tour's end; the controller as it is now:");
    return summarise();
}

//==================================================================================================
void GuidedTour::timerCallback()
{
    // Once the program is ending (a quit request held through the upload ends it as soon as the wizard
    // is back at its start), no further step is taken: programEnding reports the end.
    if (finished || juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        return;

    // stillHeld also returns true on the tick that runs the held action, so the following step is
    // first looked at on a later tick.
    if (heldStep != nullptr && stillHeld())
        return;

    // Held time does not count: 150 s after the start, with 40 s spent on screen checks, the tour
    // stands at 110 s and is still within a deadline of 120 s.
    if (juce::Time::getMillisecondCounterHiRes() - startMs - heldMs > deadlineMs)
    {
        const auto waitingFor = nextStep < steps.size() ? steps[nextStep].picture : juce::String("the end");
        fail("not done after " + seconds(deadlineMs) + ", still waiting for " + waitingFor);
        return;
    }

    auto* box = juce::Component::getCurrentlyModalComponent();
    // A box stays modal until its triggered click is delivered; without this test the next tick
    // would take it for an unexpected one. The null test matters because answeredBox is null after
    // a step on the main window or once its box is deleted.
    if (box != nullptr && box == answeredBox.getComponent())
        return; // the answer given is on its way

    // Goes round again only after passing over an optional step; every other outcome returns.
    while (nextStep < steps.size())
    {
        const auto& step = steps[nextStep];
        const auto expectsBox = step.boxTitle.isNotEmpty();
        // Without a box, only a step on the main window matches; with one, only a step naming
        // exactly that title does.
        const auto boxMatches = box == nullptr ? !expectsBox : expectsBox && box->getName() == step.boxTitle;

        if (!boxMatches)
        {
            if (box == nullptr)
                return; // the box this step answers is not up yet
            if (step.optional)
            {
                // For example, a quick upload has its success box up before the halfway picture
                // was taken: that step is dropped and the same box is compared with the success
                // step.
                ++nextStep; // the tour has already moved past it
                continue;
            }
            unexpectedBox(*box);
            return;
        }

        if (!step.isReady(box))
        {
            // The time allowed to the window runs only while the step stays ready; falling back to
            // not ready starts it afresh.
            stateReachedMs = 0;
            return;
        }

        // The picture waits for the window to catch up with the program; the one taken mid-upload cannot.
        if (const auto lacking = step.optional ? juce::String() : whatTheWindowLacks(step);
            lacking.isNotEmpty())
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // The first tick that finds the program ready but the window behind only notes the
            // time. Later ticks wait, and fail the tour once more than 5000 ms have gone by since
            // then.
            if (stateReachedMs == 0)
                stateReachedMs = now;
            else if (now - stateReachedMs > showDeadlineMs)
                fail(step.picture + ": after " + seconds(now - stateReachedMs) + " the window still " +
                     lacking);
            return;
        }

        stateReachedMs = 0;
        runStep(step, box);
        return;
    }

    finishTour();
}

void GuidedTour::runStep(const Step& step, juce::Component* box)
{
    const auto number = static_cast<int>(nextStep) + 1;
    // Moved on before the step's own code runs, so a tick arriving in a nested loop cannot take
    // the same step twice.
    ++nextStep;

    // The controller's window shows the state at the picture's moment, and the step's line quotes it.
    if (controllerWindow != nullptr)
        controllerWindow->getPanel().refresh();

    // Comes before the picture because prepare may select an entry in a dialog, which the picture
    // should show. It may also call fail, and then neither picture nor line nor action follows.
    const auto line = step.prepare(box);
    if (finished || !savePicture(step.picture, box))
        return;

    say(juce::String::formatted("[%2d/%2d] ", number, static_cast<int>(steps.size())) + line + "  -> " +
        step.picture + ".png");

    // The action would change the screen, so with a screen check it waits until stillHeld sees the
    // answer.
    if (screenCheck != nullptr)
        holdForScreenCheck(step, box);
    else
        act(step, box);
}

void GuidedTour::act(const Step& step, juce::Component* box)
{
    if (step.act)
    {
        // Set before the action so that following ticks leave the box alone while its click is on
        // the way; a step on the main window clears it by passing null.
        answeredBox = box;
        step.act(box);
    }
}

bool GuidedTour::holdForScreenCheck(const Step& step, juce::Component* box)
{
    // From the bottom up: the upgrader's window was brought in front of the controller's.
    std::vector<ScreenCheck::Window> windows;
    if (controllerWindow != nullptr && controllerWindow->isShowing())
        windows.emplace_back("controller", controllerWindow.getComponent());
    if (auto* window = getShownWindow())
        windows.emplace_back("window", window);
    if (box != nullptr)
        windows.emplace_back("box", box);

    juce::String problem;
    if (!screenCheck->offer(step.picture, windows, problem))
    {
        fail(problem);
        return false;
    }
    // Points into steps, and from here on timerCallback takes no further step until it is cleared.
    heldStep = &step;
    heldBox = box;
    heldSinceMs = juce::Time::getMillisecondCounterHiRes();
    return true;
}

bool GuidedTour::stillHeld()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (!screenCheck->answered())
    {
        if (now - heldSinceMs > screenCheckLimitMs)
            fail(heldStep->picture + ": no answer from the screen check in " +
                 screenCheck->getFolder().getFullPathName() + " after " + seconds(now - heldSinceMs));
        return true;
    }

    heldMs += now - heldSinceMs;
    // Cleared before the action runs, so that the next tick goes on with the tour and does not act
    // a second time.
    const auto* step = std::exchange(heldStep, nullptr);
    // heldBox turns null if the box was deleted in the meantime, and the action would then have
    // nothing to press.
    if (step->boxTitle.isNotEmpty() && heldBox == nullptr)
    {
        fail(step->picture + ": its box closed while the screen was being checked");
        return true;
    }
    act(*step, heldBox.getComponent());
    return true;
}

void GuidedTour::unexpectedBox(juce::Component& box)
{
    const auto picture = juce::String::formatted("%02d-unexpected", static_cast<int>(nextStep) + 1);
    // Taken before fail, which dismisses the box. If the picture cannot be written, savePicture
    // has already failed the tour and the call below does nothing.
    savePicture(picture, &box);
    fail("unexpected box " + quoted(box.getName()) + ": " + quoted(messageOf(box)) + ", see " + picture +
         ".png");
}

void GuidedTour::fail(const juce::String& reason)
{
    // The first reason wins. Checks inside a step may therefore carry on after calling fail, or
    // call it again, without a second report or a second onFinished.
    if (finished)
        return;
    finished = true;
    stopTimer();

    say("Tour failed: " + reason);
    say("Pictures so far in " + pictureFolder.getFullPathName());

    // Quitting ends every nested loop; a box closed first does not leave its step waiting for an answer.
    if (auto* box = juce::Component::getCurrentlyModalComponent())
        box->exitModalState(0);
    onFinished(1);
}

void GuidedTour::finishTour()
{
    if (chosenEntry == nullptr)
    {
        fail("no firmware version was chosen");
        return;
    }

    finished = true;
    stopTimer();
    onFinished(summarise());
}

int GuidedTour::summarise()
{
    // Checked before anything is printed, because the line on the bytes written already says
    // whether the flash was verified.
    const auto problem = checkFlash();
    const auto productId = rig.getProductId();
    const auto installed = rig.installedVersion();

    say("Summary");
    say("  Model:         " + ProductHelpers::displayNameFor(productId) + " (product " +
        juce::String(productId) + ", MIDI device " + quoted(EmulatedController::defaultNameFor(productId)) +
        ")");
    if (route == Route::recovery)
        say("  Started:       in firmware upgrade mode only, flash erased; now " +
            quoted(rig.getDeviceName()));
    if (chosenEntry != nullptr)
    {
        say("  Version:       " + chosenEntry->name + " v" + chosenEntry->version + " (" + chosenEntry->path +
            ", sha256 " + chosenEntry->sha256.substring(0, 16) + "...)");
        say("  Bytes written: " + juce::String(static_cast<int>(chosenEntry->image.getSize())) + " (" +
            juce::String(imageBlocks()) + " blocks of " + juce::String(blockSize) + ")" +
            (problem.isEmpty() ? ", verified in the controller's flash" : ""));
    }
    say("  Flash holds:   " +
        (installed.isNotEmpty() ? installed : juce::String("none of the served versions")));
    say("  Time taken:    " + seconds(juce::Time::getMillisecondCounterHiRes() - startMs));
    say("  Pictures:      " + pictureFolder.getFullPathName() + " (" + juce::String(pictures.size()) +
        " PNG files: " + pictures.joinIntoString(", ") + ")");

    if (problem.isNotEmpty())
    {
        say("Tour failed: " + problem);
        return 1;
    }

    // chosenEntry is not null here: checkFlash reports a missing choice as a problem, which
    // returned above.
    say("Tour passed: the controller holds " + chosenEntry->name + " v" + chosenEntry->version + ".");
    return 0;
}

juce::String GuidedTour::checkFlash() const
{
    // Reached when the program ends before the version dialog was answered.
    if (chosenEntry == nullptr)
        return "no firmware version was chosen";
    return rig.checkFlash(*chosenEntry);
}

bool GuidedTour::savePicture(const juce::String& name, juce::Component* box)
{
    auto* window = getShownWindow();
    juce::Image windows;
    if (window != nullptr)
        windows = TourPictureHelpers::pictureOf(*window);
    // The controller's window joins the picture on the recovery and unplugged routes, where the
    // controller is switched off and on; a box is then laid over the joined picture.
    if (window != nullptr && route != Route::upgrade && controllerWindow != nullptr)
        windows =
            TourPictureHelpers::besideEachOther(windows, TourPictureHelpers::pictureOf(*controllerWindow));

    juce::Image picture;
    if (box == nullptr)
        picture = windows;
    else if (window != nullptr)
        picture = TourPictureHelpers::boxOverWindow(windows, TourPictureHelpers::pictureOf(*box));
    else
        picture = TourPictureHelpers::boxAlone(TourPictureHelpers::pictureOf(*box));

    const auto file = pictureFolder.getChildFile(name + ".png");
    if (!TourPictureHelpers::savePng(picture, file))
    {
        fail("cannot write " + file.getFullPathName());
        return false;
    }
    pictures.add(file.getFileName());
    return true;
}

//==================================================================================================
juce::DocumentWindow* GuidedTour::getShownWindow() const
{
    auto* window = app.getMainWindow();
    return window != nullptr && window->isShowing() ? window : nullptr;
}

juce::TextButton* GuidedTour::wizardButton(const juce::String& caption) const
{
    auto* window = getShownWindow();
    auto* wizard = window != nullptr ? window->getContentComponent() : nullptr;
    return wizard != nullptr ? findButton(*wizard, caption) : nullptr;
}

bool GuidedTour::isEnabled(const juce::String& caption) const
{
    // A missing window or button counts as not enabled, so a step waiting on it keeps waiting,
    // whereas clickWizardButton fails the tour in that case.
    auto* button = wizardButton(caption);
    return button != nullptr && button->isEnabled();
}

bool GuidedTour::clickWizardButton(const juce::String& caption)
{
    // As a user's click: delivered as a message, so the step runs inside it with its own nested loops.
    if (auto* button = wizardButton(caption))
    {
        button->triggerClick();
        return true;
    }
    fail("the wizard has no button " + quoted(caption));
    return false;
}

bool GuidedTour::press(juce::Component* box, const juce::String& caption)
{
    if (auto* button = box != nullptr ? findButton(*box, caption) : nullptr)
    {
        button->triggerClick();
        return true;
    }
    fail("the box " + quoted(box != nullptr ? box->getName() : juce::String()) + " has no button " +
         quoted(caption));
    return false;
}

bool GuidedTour::progressBarSettled()
{
    auto* window = getShownWindow();
    auto* bar = window != nullptr ? findProgressBar(*window) : nullptr;
    if (bar == nullptr)
        return true;

    // The bar moves towards a new value over a few hundred milliseconds; it has arrived when two looks
    // a tick apart see the same pixels.
    auto now = bar->createComponentSnapshot(bar->getLocalBounds(), false, 1.0f);
    // Compared with the look from the previous call, then stored for the next one. A bar still
    // moving differs from one tick to the next, and a window without a bar counts as settled.
    const auto settled = TourPictureHelpers::samePixels(now, lastBarPicture);
    lastBarPicture = std::move(now);
    return settled;
}

juce::String GuidedTour::whatTheWindowLacks(const Step& step)
{
    auto* window = getShownWindow();
    if (window == nullptr)
        return {};

    if (step.title.isNotEmpty() && window->getName() != step.title)
        return "has the title " + quoted(window->getName()) + ", not " + quoted(step.title);

    auto* bar = findProgressBar(*window);
    if (bar == nullptr)
        return {};
    // The marker lies outside the range 0 to 1 and is stored unchanged, so comparing it exactly is
    // sound.
    if (step.bar == anySettledValue)
        return progressBarSettled() ? juce::String() : juce::String("shows the progress bar moving");

    // Compared with a picture of the bar drawn at the step's value, so a bar still on its way from
    // 20% to 40% holds the step back until it shows exactly 40%.
    if (!TourPictureHelpers::samePixels(bar->createComponentSnapshot(bar->getLocalBounds(), false, 1.0f),
                                        TourPictureHelpers::pictureOfBarAt(*bar, step.bar)))
        return "does not show " + juce::String(juce::roundToInt(step.bar * 100)) + "% on the progress bar";
    return {};
}

juce::String GuidedTour::modelTitle() const
{
    return "Firmware Upgrade: " + ProductHelpers::displayNameFor(rig.getProductId());
}

int GuidedTour::imageBlocks() const
{
    // Rounds up so that a partly filled last block counts: if a block were 256 bytes, an image of
    // 1000 would give (1000 + 255) / 256 = 4. Needs a chosen version, so it is for use after
    // takeVersion has succeeded.
    return static_cast<int>((chosenEntry->image.getSize() + blockSize - 1) / blockSize);
}

} // namespace torvix
