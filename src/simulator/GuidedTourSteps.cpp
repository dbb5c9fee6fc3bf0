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

const juce::String warningTitle{"Trellan-M&X Olvex Upgrader About To Start"};
const juce::String deviceDialogTitle{"Choose Your Torvix Device"};
const juce::String alreadyInUpgradeModeTitle{"Firmware Upgrade"};
const juce::String wayBackTitle{"Incomplete Firmware"};
const juce::String versionDialogTitle{"Firmware Version"};
const juce::String successTitle{"Firmware Upgrade Success"};

void say(const juce::String& line)
{
    std::fputs((line + "\n").toRawUTF8(), stdout);
    std::fflush(stdout);
}

juce::String picture(int number, const char* name)
{
    return juce::String::formatted("%02d-", number) + name;
}

const auto always = [](Box) { return true; };

std::function<juce::String(Box)> text(const juce::String& line)
{
    return [line](Box) { return line; };
}
} // namespace

//==================================================================================================
std::function<bool(juce::Component*)> GuidedTour::whenEnabled(const char* caption)
{
    return [this, caption](Box) { return isEnabled(caption); };
}

std::function<void(juce::Component*)> GuidedTour::clicking(const char* caption)
{
    return [this, caption](Box) { clickWizardButton(caption); };
}

std::function<void(juce::Component*)> GuidedTour::pressing(const char* caption)
{
    return [this, caption](Box b) { press(b, caption); };
}

void GuidedTour::addUpgradeSteps()
{
    steps.push_back(
        {"01-warning", warningTitle, false, always, text("Start-up warning: OK"), pressing("OK")});
    steps.push_back({"02-connect",
                     {},
                     false,
                     whenEnabled("Connect"),
                     text("Main window, nothing done yet: Connect"),
                     clicking("Connect"),
                     0.0});
    steps.push_back({"03-choose-device", deviceDialogTitle, false, [](Box b) { return listedItems(b) > 0; },
                     [this](Box b) { return checkControllerIsFirst(b); }, pressing("Connect"), 0.0});
    steps.push_back({"04-erase",
                     {},
                     false,
                     whenEnabled("Erase"),
                     [this](Box) {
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
    addStepsFromSelectVersion(7);
}

void GuidedTour::addRecoverySteps()
{
    const auto upgradePortPicked = [this](Box b) { return pickUpgradePort(b); };
    const auto upgradePortListed = [](Box b) { return indexOfUpgradePort(b) >= 0; };
    const auto model = ProductHelpers::displayNameFor(simulation.getController().getProductId());

    steps.push_back(
        {"01-warning", warningTitle, false, always, text("Start-up warning: OK"), pressing("OK")});
    steps.push_back({"02-stuck",
                     {},
                     false,
                     [this](Box) { return controllerWindow != nullptr; },
                     [this](Box) {
                         return "The controller after an interrupted upgrade (" + controllerState() +
                                "): switch it off and on";
                     },
                     [this](Box) { clickControllerButton(ControllerPanel::switchOffAndOnCaption); },
                     0.0});
    steps.push_back(
        {"03-still-upgrade-mode",
         {},
         false,
         [this](Box) { return cameBackAfterPowerCycle() && isEnabled("Connect"); },
         [this](Box)
         { return "Back, as \"Torvix firmware upgrade\" only: " + controllerState() + ". Connect"; },
         clicking("Connect"),
         0.0});
    steps.push_back({"04-choose-upgrade-port", deviceDialogTitle, false, upgradePortListed, upgradePortPicked,
                     pressing("Connect"), 0.0});
    steps.push_back({"05-already-upgrade-mode", alreadyInUpgradeModeTitle, false, always,
                     [](Box b) { return "The upgrade port's box " + quoted(messageOf(*b)) + ": OK"; },
                     pressing("OK"), 0.0});
    steps.push_back({"06-choose-model", wayBackTitle, false, always,
                     [model](Box b)
                     { return "The way back " + quoted(messageOf(*b)) + ": " + quoted(model); },
                     [this, model](Box b) { press(b, model); }, 0.0});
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
    addStepsFromSelectVersion(10);
}

void GuidedTour::addStepsFromSelectVersion(int n)
{
    steps.push_back({picture(n, "select-version"),
                     {},
                     false,
                     whenEnabled("Select Version"),
                     text("Upgrade-mode ports open: Select Version"),
                     clicking("Select Version"),
                     0.6});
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
                         return "Image downloaded and checked (" +
                                juce::String(chosenEntry->image.getSize()) + " bytes): Upgrade";
                     },
                     clicking("Upgrade"),
                     0.8});

    // Only a picture, halfway through; passed over if the upload is already done.
    steps.push_back({picture(n + 3, "installing"),
                     {},
                     true,
                     [this](Box) { return writtenBlocks() >= imageBlocks() / 2; },
                     [this](Box)
                     {
                         if (controllerWindow != nullptr)
                             return "Installing: " + controllerState();
                         return "Installing, block " + juce::String(writtenBlocks()) + " of " +
                                juce::String(imageBlocks());
                     },
                     nullptr});

    // The bar ends where the upload left it.
    steps.push_back({picture(n + 4, "success"), successTitle, false, always,
                     [](Box b) { return "Success box " + quoted(messageOf(*b)) + ": OK"; }, pressing("OK")});
    steps.push_back({picture(n + 5, "finished"),
                     {},
                     false,
                     [this](Box)
                     {
                         return isEnabled("Connect") && !isEnabled("Erase") &&
                                simulation.getController().getMode() == EmulatedController::Mode::normal;
                     },
                     [this](Box) { return checkInstalledIsNamed(); },
                     nullptr,
                     0.0});
}

//==================================================================================================
juce::String GuidedTour::checkControllerIsFirst(juce::Component* box)
{
    const auto first = findComboBox(box)->getItemText(0);
    const auto controller = simulation.getController().getDeviceName();
    if (first != controller)
        fail("the device dialog lists " + quoted(first) + " first, not the controller " + quoted(controller));
    return "Device dialog, " + quoted(findComboBox(box)->getText()) + " selected: Connect";
}

bool GuidedTour::upgradeDeviceIsBack()
{
    // A user waits for the controller to come back before going on; so does the tour.
    if (simulation.getBus().getInputNames().joinIntoString("\n").contains(DeviceHelpers::upgradePortPhrase))
        return true;
    if (!std::exchange(toldAboutRestart, true))
        say("        the controller restarts in firmware upgrade mode...");
    return false;
}

bool GuidedTour::cameBackAfterPowerCycle()
{
    const auto mode = simulation.getController().getMode();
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
    chosenEntry = simulation.getFirmware().findByLabel(simulation.getController().getProductId(), label);
    if (chosenEntry == nullptr)
        fail("the version dialog offers " + quoted(label) + ", which the server does not serve");
    // The list counts only with its signature, checked with the simulation's key.
    if (simulation.getServer().getSignaturesServed() == 0)
        fail("the version dialog lists versions from a catalogue whose signature was never fetched");
    return "Version dialog, " + juce::String(list->getNumItems()) + " versions from the signed catalogue, " +
           quoted(label) + " selected" + checkReleaseNotesAreShown(box) + ": Load";
}

juce::String GuidedTour::checkReleaseNotesAreShown(juce::Component* box)
{
    if (chosenEntry == nullptr || chosenEntry->notes.isEmpty())
        return {};
    // The notes the server serves beside the image, as the dialog shows them.
    const auto expected = ReleaseNotes::forDisplay(chosenEntry->notes);
    auto* notes = findTextEditor(box);
    if (notes == nullptr || notes->getText() != expected)
        fail("the version dialog does not show the release notes of " + quoted(chosenEntry->version));
    return ", its release notes shown (" + quoted(expected.upToFirstOccurrenceOf("\n", false, false)) + ")";
}

juce::String GuidedTour::checkInstalledIsNamed()
{
    const auto& controller = simulation.getController();
    const auto expected = chosenEntry == nullptr
                              ? juce::String()
                              : InstalledFirmware::sentence(
                                    InstalledFirmware::fromCatalogue(chosenEntry->name, chosenEntry->version),
                                    controller.getProductId());
    auto* label = findLabelStartingWith(*getShownWindow(), "Installed ");
    if (label == nullptr || label->getText() != expected)
        fail("the window does not say " + quoted(expected));
    return "Wizard back at its start, the controller back as " + quoted(controller.getDeviceName()) +
           ", the window saying " + quoted(expected);
}

bool GuidedTour::clickControllerButton(const juce::String& caption)
{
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
    const auto state = controllerWindow != nullptr ? controllerWindow->getPanel().shownState()
                                                   : simulation.describeController();
    return state.upToFirstOccurrenceOf("\n", false, false);
}

} // namespace torvix
