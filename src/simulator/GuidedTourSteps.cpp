// The two routes the guided tour takes through the wizard, and what their steps look at.

#include "core/DeviceHelpers.h"
#include "core/InstalledFirmware.h"
#include "core/ProductModels.h"
#include "core/ReleaseNotes.h"
#include "simulator/ControllerPanel.h"
#include "simulator/GuidedTour.h"
#include "simulator/TourWidgets.h"

#include <cstdio>
#include <utility>

namespace torvix
{

using namespace TourWidgets;

namespace
{
using Box = juce::Component*;

// These titles are compared whole with the name of the box in front, so they must match the
// wizard's wording to the letter. A box whose title differs fails the tour as unexpected.
const juce::String warningTitle{"Trellan-M&X Olvex Upgrader About To Start"};
const juce::String deviceDialogTitle{"Choose Your Torvix Device"};
const juce::String alreadyInUpgradeModeTitle{"Firmware Upgrade"};
const juce::String wayBackTitle{"Incomplete Firmware"};
const juce::String versionDialogTitle{"Firmware Version"};
const juce::String successTitle{"Firmware Upgrade Success"};
const juce::String failureTitle{"Firmware Upgrade Error"};
// Searched for within the failure box's message, so the wizard may put further text around it.
const juce::String uploadBrokenOff{"Could not write new firmware"};

void say(const juce::String& line)
{
    std::fputs((line + "\n").toRawUTF8(), stdout);
    std::fflush(stdout);
}

juce::String picture(int number, const char* name)
{
    // Two digits keep the files in step order when sorted by name: 7 and "select-version" give
    // "07-select-version".
    return juce::String::formatted("%02d-", number) + name;
}

// For boxes with nothing to wait for: timerCallback has matched the title before it asks whether
// the step is ready.
const auto always = [](Box) { return true; };

std::function<juce::String(Box)> text(const juce::String& line)
{
    // Captures a copy, because the line passed in is usually a temporary that is gone long before
    // the step runs.
    return [line](Box) { return line; };
}
} // namespace

//==================================================================================================
std::function<bool(juce::Component*)> GuidedTour::whenEnabled(const char* caption)
{
    // Only the pointer to the caption is captured, here and in the two functions below, so it must
    // outlive the steps; the callers pass string literals.
    return [this, caption](Box) { return isEnabled(caption); };
}

std::function<void(juce::Component*)> GuidedTour::clicking(const char* caption)
{
    return [this, caption](Box) { clickWizardButton(caption); };
}

std::function<void(juce::Component*)> GuidedTour::pressing(const char* caption)
{
    // Presses within the box handed to the action, unlike clicking, which ignores it and looks in
    // the wizard's main window.
    return [this, caption](Box b) { press(b, caption); };
}

void GuidedTour::addUpgradeSteps()
{
    addStepsUpToTheUpgradePort();
    // The shared opening ends with picture 06, so numbering goes on at 7 and the route ends with
    // 12. The numbers are written by hand and must be adjusted when a step is added before them.
    addStepsFromSelectVersion(7);
}

void GuidedTour::addStepsUpToTheUpgradePort()
{
    // Names no bar value or window title, so it waits at most for a bar to stand still, and for
    // nothing if the main window is not shown yet.
    steps.push_back(
        {"01-warning", warningTitle, false, always, text("Start-up warning: OK"), pressing("OK")});
    steps.push_back({"02-connect",
                     {},
                     false,
                     whenEnabled("Connect"),
                     text("Main window, nothing done yet: Connect"),
                     clicking("Connect"),
                     0.0});
    // An empty list keeps the step waiting, since pickController would take it for a missing
    // controller and fail the tour.
    steps.push_back({"03-choose-device", deviceDialogTitle, false, [](Box b) { return listedItems(b) > 0; },
                     [this](Box b) { return pickController(b); }, pressing("Connect"), 0.0});
    steps.push_back({"04-erase",
                     {},
                     false,
                     whenEnabled("Erase"),
                     [this](Box) {
                         // The window can be used without a test here: the step is ready only with
                         // an enabled button in a shown window, and the title has been compared
                         // with modelTitle by then.
                         return "Recognised, window title " + quoted(getShownWindow()->getName()) + ": Erase";
                     },
                     clicking("Erase"),
                     0.2,
                     modelTitle()});
    steps.push_back({"05-activate",
                     {},
                     false,
                     [this](Box) { return isEnabled("Activate") && upgradeDeviceIsBack(); },
                     text("Controller back as \"Torvix firmware upgrade\": Activate"),
                     clicking("Activate"),
                     0.4});
    steps.push_back({"06-choose-upgrade-port", deviceDialogTitle, false,
                     [](Box b) { return indexOfUpgradePort(b) >= 0; },
                     [this](Box b) { return pickUpgradePort(b); }, pressing("Connect"), 0.4});
}

void GuidedTour::addRecoverySteps()
{
    // Both lambdas are copied into two steps of this route. Capturing this is sound because the
    // steps belong to the tour and go with it.
    const auto upgradePortPicked = [this](Box b) { return pickUpgradePort(b); };
    const auto upgradePortListed = [](Box b) { return indexOfUpgradePort(b) >= 0; };
    const auto model = ProductHelpers::displayNameFor(rig.getProductId());

    steps.push_back(
        {"01-warning", warningTitle, false, always, text("Start-up warning: OK"), pressing("OK")});
    steps.push_back({"02-stuck",
                     {},
                     false,
                     [this](Box) {
                         // With a controller window, the step waits until setControllerWindow has
                         // supplied it, as its action clicks a button there; otherwise the
                         // wizard's own window is enough.
                         return rig.hasControllerWindow() ? controllerWindow != nullptr
                                                          : getShownWindow() != nullptr;
                     },
                     [this](Box) {
                         return "The controller after an interrupted upgrade (" + controllerState() +
                                "): switch it off and on";
                     },
                     [this](Box) { switchControllerOffAndOn(); },
                     0.0});
    // The power cycle is tested first in the condition, so it is polled on each tick that looks at
    // this step and can notice the controller being off even while the port or button is not
    // ready.
    steps.push_back(
        {"03-still-upgrade-mode",
         {},
         false,
         // Its port counts once the system lists it: the device dialog's list is made once.
         [this](Box)
         { return cameBackAfterPowerCycle() && rig.isUpgradePortListed() && isEnabled("Connect"); },
         [this](Box)
         { return "Back, as \"Torvix firmware upgrade\" only: " + controllerState() + ". Connect"; },
         clicking("Connect"),
         0.0});
    steps.push_back({"04-choose-upgrade-port", deviceDialogTitle, false, upgradePortListed, upgradePortPicked,
                     pressing("Connect"), 0.0});
    steps.push_back({"05-already-upgrade-mode", alreadyInUpgradeModeTitle, false, always,
                     [](Box b) { return "The upgrade port's box " + quoted(messageOf(*b)) + ": OK"; },
                     pressing("OK"), 0.0});
    // The box offers models as buttons, and the one pressed carries the display name of the rig's
    // product.
    steps.push_back({"06-choose-model", wayBackTitle, false, always,
                     [model](Box b)
                     { return "The way back " + quoted(messageOf(*b)) + ": " + quoted(model); },
                     [this, model](Box b) { press(b, model); }, 0.0});
    // The title expected is the model's, which shows that the wizard took over the model picked in
    // the box before.
    steps.push_back({"07-erase",
                     {},
                     false,
                     whenEnabled("Erase"),
                     [this](Box)
                     {
                         return "Taken as the model picked, window title " +
                                quoted(getShownWindow()->getName()) +
                                ": Erase (already in upgrade mode: nothing is sent)";
                     },
                     clicking("Erase"),
                     0.2,
                     modelTitle()});
    steps.push_back(
        {"08-activate", {}, false, whenEnabled("Activate"), text("Activate"), clicking("Activate"), 0.4});
    steps.push_back({"09-choose-upgrade-port", deviceDialogTitle, false, upgradePortListed, upgradePortPicked,
                     pressing("Connect"), 0.4});
    // Nine steps come before, so the pictures go on at 10 and the route ends with 15.
    addStepsFromSelectVersion(10);
}

void GuidedTour::addUnpluggedSteps()
{
    const auto upgradePortPicked = [this](Box b) { return pickUpgradePort(b); };
    const auto upgradePortListed = [](Box b) { return indexOfUpgradePort(b) >= 0; };
    const auto model = ProductHelpers::displayNameFor(rig.getProductId());

    addStepsUpToTheUpgradePort();
    // Stops after the click on Upgrade, pictures 07 to 09, because this upload ends in the failure
    // box handled next and not in the success box.
    addStepsFromSelectVersion(7, false);
    steps.push_back({"10-upload-broken-off", failureTitle, false, always,
                     [this](Box b) { return checkFailureBox(b); },
                     [this](Box b)
                     {
                         // The switch comes before OK, so the controller is already being
                         // restarted when the box with the way back comes up, whose step waits for
                         // it to return.
                         switchControllerOffAndOn();
                         press(b, "OK");
                     }});
    // The way back is taken once the controller is back, in upgrade mode as its firmware is incomplete.
    steps.push_back({"11-choose-model", wayBackTitle, false,
                     [this](Box) { return cameBackAfterPowerCycle() && rig.isUpgradePortListed(); },
                     [this, model](Box b)
                     {
                         return "Back as " + quoted(rig.getDeviceName()) + "; the way back " +
                                quoted(messageOf(*b)) + ": " + quoted(model);
                     },
                     [this, model](Box b) { press(b, model); }});
    steps.push_back({"12-connect-again",
                     {},
                     false,
                     whenEnabled("Connect"),
                     text("Wizard back at its start: Connect"),
                     clicking("Connect"),
                     0.0});
    steps.push_back({"13-choose-upgrade-port", deviceDialogTitle, false, upgradePortListed, upgradePortPicked,
                     pressing("Connect"), 0.0});
    steps.push_back({"14-erase",
                     {},
                     false,
                     whenEnabled("Erase"),
                     text("Taken as the model picked: Erase (already in upgrade mode: nothing is sent)"),
                     clicking("Erase"),
                     0.2,
                     modelTitle()});
    steps.push_back(
        {"15-activate", {}, false, whenEnabled("Activate"), text("Activate"), clicking("Activate"), 0.4});
    steps.push_back({"16-choose-upgrade-port", deviceDialogTitle, false, upgradePortListed, upgradePortPicked,
                     pressing("Connect"), 0.4});
    // The second pass through the version dialog sets chosenEntry again, so the final check and
    // the summary refer to the image installed here. The route ends with picture 22.
    addStepsFromSelectVersion(17);
}

void GuidedTour::addStepsFromSelectVersion(int n, bool toTheEnd)
{
    steps.push_back({picture(n, "select-version"),
                     {},
                     false,
                     whenEnabled("Select Version"),
                     text("Upgrade-mode ports open: Select Version"),
                     clicking("Select Version"),
                     0.6});
    // A selected id of 0 means that nothing is selected in a JUCE combo box, so the step waits
    // until the dialog has made its preselection.
    steps.push_back({picture(n + 1, "firmware-version"), versionDialogTitle, false,
                     [](Box b)
                     { return findComboBox(b) != nullptr && findComboBox(b)->getSelectedId() != 0; },
                     [this](Box b) { return takeVersion(b); }, pressing("Load"), 0.6});
    steps.push_back({picture(n + 2, "upgrade"),
                     {},
                     false,
                     whenEnabled("Upgrade"),
                     [this](Box)
                     {
                         // chosenEntry is set by the step before; had no entry been found, that
                         // step would have failed the tour and this one would not run.
                         return "Image downloaded and checked (" +
                                juce::String(chosenEntry->image.getSize()) + " bytes): Upgrade";
                     },
                     clicking("Upgrade"),
                     0.8});
    if (!toTheEnd)
        return;

    // Only a picture, halfway through; passed over if the upload is already done.
    steps.push_back({picture(n + 3, "installing"),
                     {},
                     true,
                     [this](Box) { return rig.getWrittenBlocks() >= imageBlocks() / 2; },
                     [this](Box)
                     {
                         if (controllerWindow != nullptr)
                             return "Installing: " + controllerState();
                         return "Installing, block " + juce::String(rig.getWrittenBlocks()) + " of " +
                                juce::String(imageBlocks());
                     },
                     nullptr});

    // The bar ends where the upload left it.
    steps.push_back({picture(n + 4, "success"), successTitle, false, always,
                     [](Box b) { return "Success box " + quoted(messageOf(*b)) + ": OK"; }, pressing("OK")});
    steps.push_back({picture(n + 5, "finished"),
                     {},
                     false,
                     [this](Box) {
                         // Connect enabled with Erase disabled tells the wizard's start from its
                         // later stages, and the normal mode shows that the controller has left
                         // upgrade mode. With no action to take, the next tick ends the tour.
                         return isEnabled("Connect") && !isEnabled("Erase") &&
                                rig.getMode() == EmulatedController::Mode::normal;
                     },
                     [this](Box) { return checkInstalledIsNamed(); },
                     nullptr,
                     0.0});
}

//==================================================================================================
juce::String GuidedTour::pickController(juce::Component* box)
{
    // The dialog preselects the first port; a system may list others before the controller's (ALSA's
    // "Midi Through" does), and a user then picks the controller's own. Its port is named after it.
    auto* list = findComboBox(box);
    const auto controller = rig.getDeviceName();
    for (int i = 0; i < list->getNumItems(); ++i)
    {
        // Every text starts with an empty string, so without the second test a rig that gives no
        // name would match the first port listed.
        if (!list->getItemText(i).startsWith(controller) || controller.isEmpty())
            continue;
        if (i == 0)
            return "Device dialog, " + quoted(list->getText()) + " selected: Connect";
        // Notified synchronously, so the dialog has handled the change before the picture is taken
        // and Connect is pressed.
        list->setSelectedItemIndex(i, juce::sendNotificationSync);
        return "Device dialog, " + quoted(list->getText()) + " picked among " +
               juce::String(list->getNumItems()) + " ports: Connect";
    }
    // The empty line returned is not printed, since runStep stops once the tour has failed.
    fail("the device dialog does not list the controller " + quoted(controller));
    return {};
}

bool GuidedTour::upgradeDeviceIsBack()
{
    // A user waits for the controller to come back before going on; so does the tour.
    if (rig.isUpgradePortListed())
        return true;
    // Polled on every tick while the port is missing; exchange returns the old value, so the note
    // is printed on the first of them only.
    if (!std::exchange(toldAboutRestart, true))
        say("        the controller restarts in firmware upgrade mode...");
    return false;
}

bool GuidedTour::cameBackAfterPowerCycle()
{
    const auto mode = rig.getMode();
    // The mode alone cannot tell before from after, as the controller is in upgrade mode both
    // times. Having once seen another mode, unplugged included, is remembered, and only then does
    // upgrade mode count as being back.
    if (mode != EmulatedController::Mode::upgrade && !std::exchange(sawPowerCycle, true))
        say("        the controller is off, and starts again...");
    return sawPowerCycle && mode == EmulatedController::Mode::upgrade;
}

juce::String GuidedTour::pickUpgradePort(juce::Component* box)
{
    auto* list = findComboBox(box);
    list->setSelectedItemIndex(indexOfUpgradePort(box), juce::sendNotificationSync);
    return "Device dialog, " + quoted(list->getText()) + " selected: Connect";
}

juce::String GuidedTour::takeVersion(juce::Component* box)
{
    auto* list = findComboBox(box);
    const auto label = list->getText();
    // The entry is not copied: the tour keeps this pointer up to the summary, so the rig's
    // firmware list must stay as it is until then.
    chosenEntry = rig.getFirmware().findByLabel(rig.getProductId(), label);
    if (chosenEntry == nullptr)
        fail("the version dialog offers " + quoted(label) + ", which the server does not serve");
    // The list counts only with its signature, checked with the server's key.
    if (rig.getSignaturesServed() == 0)
        fail("the version dialog lists versions from a catalogue whose signature was never fetched");
    return "Version dialog, " + juce::String(list->getNumItems()) + " versions from the signed catalogue, " +
           quoted(label) + " selected" + checkReleaseNotesAreShown(box) + ": Load";
}

juce::String GuidedTour::checkReleaseNotesAreShown(juce::Component* box)
{
    // An entry without notes passes with nothing added to the line. The null test covers the call
    // made after takeVersion has failed to find the entry.
    if (chosenEntry == nullptr || chosenEntry->notes.isEmpty())
        return {};
    // The notes the server serves beside the image, as the dialog shows them.
    const auto expected = ReleaseNotes::forDisplay(chosenEntry->notes);
    auto* notes = findTextEditor(box);
    // The whole text must match the notes in their display form, while the line printed quotes
    // just the first line.
    if (notes == nullptr || notes->getText() != expected)
        fail("the version dialog does not show the release notes of " + quoted(chosenEntry->version));
    return ", its release notes shown (" + quoted(expected.upToFirstOccurrenceOf("\n", false, false)) + ")";
}

juce::String GuidedTour::checkInstalledIsNamed()
{
    // Built by the same InstalledFirmware functions from the catalogue entry, then compared with
    // the label in full, so a wrong name, version or product wording fails the tour.
    const auto expected = chosenEntry == nullptr
                              ? juce::String()
                              : InstalledFirmware::sentence(
                                    InstalledFirmware::fromCatalogue(chosenEntry->name, chosenEntry->version),
                                    rig.getProductId());
    auto* label = findLabelStartingWith(*getShownWindow(), "Installed ");
    if (label == nullptr || label->getText() != expected)
        fail("the window does not say " + quoted(expected));
    return "Wizard back at its start, the controller back as " + quoted(rig.getDeviceName()) +
           ", the window saying " + quoted(expected);
}

void GuidedTour::switchControllerOffAndOn()
{
    // Where the controller has a window, by its button, as a user of the simulator does.
    if (rig.hasControllerWindow())
        clickControllerButton(ControllerPanel::switchOffAndOnCaption);
    else
        rig.switchOffAndOn();
}

juce::String GuidedTour::checkFailureBox(juce::Component* box)
{
    const auto message = messageOf(*box);
    // Both checks run, but if both go wrong only the wrong message is reported, as fail keeps the
    // first reason.
    if (!message.contains(uploadBrokenOff))
        fail("the failure box says " + quoted(message) + ", not " + quoted(uploadBrokenOff));
    if (rig.getMode() != EmulatedController::Mode::unplugged)
        fail("the controller is not unplugged: " + controllerState());
    return "Failure box " + quoted(message.upToFirstOccurrenceOf("\n", false, false)) + ", the controller " +
           controllerState() + ": switch it off and on, OK";
}

bool GuidedTour::clickControllerButton(const juce::String& caption)
{
    // A missing window and a missing button end in the same failure, so this must not be called on
    // a rig without a controller window; switchControllerOffAndOn makes that choice.
    if (auto* button = controllerWindow != nullptr ? findButton(*controllerWindow, caption) : nullptr)
    {
        button->triggerClick();
        return true;
    }
    fail("the controller's window has no button " + quoted(caption));
    return false;
}

juce::String GuidedTour::controllerState() const
{
    // What the controller's window shows, when there is one: the picture and the line tell the same.
    const auto state =
        controllerWindow != nullptr ? controllerWindow->getPanel().shownState() : rig.describeController();
    // Cut at the first line break, because the state goes into a step's line, which has to stay a
    // single line on stdout.
    return state.upToFirstOccurrenceOf("\n", false, false);
}

} // namespace torvix
