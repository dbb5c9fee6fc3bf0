// The two routes the guided tour takes through the wizard, and what their steps look at.

#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"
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
const juce::String productQuestion{"Please select the product you want to upgrade."};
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
                     clicking("Connect")});
    steps.push_back({"03-choose-device", deviceDialogTitle, false, [](Box b) { return listedItems(b) > 0; },
                     [this](Box b) { return checkControllerIsFirst(b); }, pressing("Connect")});
    steps.push_back({"04-erase",
                     {},
                     false,
                     whenEnabled("Erase"),
                     [this](Box) {
                         return "Recognised, window title " + quoted(getShownWindow()->getName()) + ": Erase";
                     },
                     clicking("Erase")});
    steps.push_back({"05-activate",
                     {},
                     false,
                     [this](Box) { return isEnabled("Activate") && upgradeDeviceIsBack(); },
                     text("Controller back as \"Torvix firmware upgrade\": Activate"),
                     clicking("Activate")});
    steps.push_back({"06-choose-upgrade-port", deviceDialogTitle, false,
                     [](Box b) { return indexOfUpgradePort(b) >= 0; },
                     [this](Box b) { return pickUpgradePort(b); }, pressing("Connect")});
    addStepsFromSelectVersion(7);
}

void GuidedTour::addRecoverySteps()
{
    const auto upgradePortPicked = [this](Box b) { return pickUpgradePort(b); };
    const auto upgradePortListed = [](Box b) { return indexOfUpgradePort(b) >= 0; };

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
                     [this](Box) { clickControllerButton(ControllerPanel::switchOffAndOnCaption); }});
    steps.push_back(
        {"03-still-upgrade-mode",
         {},
         false,
         [this](Box) { return cameBackAfterPowerCycle() && upgraderHasKeyboardFocus(); },
         [this](Box)
         { return "Back, as \"Torvix firmware upgrade\" only: " + controllerState() + ". Test-mode key"; },
         [this](Box) { pressTestModeKey(); }});
    steps.push_back({"04-choose-product", productQuestion, false, always,
                     [this](Box) { return "Product choice: " + quoted(productChoiceFor()); },
                     [this](Box b) { press(b, productChoiceFor()); }});
    steps.push_back(
        {"05-connect",
         {},
         false,
         // The title shows test mode once the key's handling has ended, the product taken.
         [this](Box) { return isEnabled("Connect") && getShownWindow()->getName() == "Firmware Upgrade."; },
         [this](Box)
         { return "Test mode, window title " + quoted(getShownWindow()->getName()) + ": Connect"; },
         clicking("Connect")});
    steps.push_back({"06-choose-upgrade-port", deviceDialogTitle, false, upgradePortListed, upgradePortPicked,
                     pressing("Connect")});
    steps.push_back({"07-erase",
                     {},
                     false,
                     whenEnabled("Erase"),
                     [this](Box)
                     {
                         return "Taken as the model picked by hand, window title " +
                                quoted(getShownWindow()->getName()) +
                                ": Erase (already in upgrade mode: nothing is sent)";
                     },
                     clicking("Erase")});
    steps.push_back(
        {"08-activate", {}, false, whenEnabled("Activate"), text("Activate"), clicking("Activate")});
    steps.push_back({"09-choose-upgrade-port", deviceDialogTitle, false, upgradePortListed, upgradePortPicked,
                     pressing("Connect")});
    addStepsFromSelectVersion(10);
}

void GuidedTour::addStepsFromSelectVersion(int n)
{

    steps.push_back({picture(n, "select-version"),
                     {},
                     false,
                     whenEnabled("Select Version"),
                     text("Upgrade-mode ports open: Select Version"),
                     clicking("Select Version")});
    steps.push_back({picture(n + 1, "firmware-version"), versionDialogTitle, false,
                     [](Box b)
                     { return findComboBox(b) != nullptr && findComboBox(b)->getSelectedId() != 0; },
                     [this](Box b) { return takeVersion(b); }, pressing("Load")});
    steps.push_back({picture(n + 2, "upgrade"),
                     {},
                     false,
                     whenEnabled("Upgrade"),
                     [this](Box)
                     {
                         return "Image downloaded and checked (" +
                                juce::String(chosenEntry->image.getSize()) + " bytes): Upgrade";
                     },
                     clicking("Upgrade")});

    // Only a picture, halfway through; passed over if the upload is already done.
    steps.push_back({picture(n + 3, "installing"),
                     {},
                     true,
                     [this](Box) { return writtenBlocks() >= imageBlocks() / 2; },
                     [this](Box) {
                         return "Installing, block " + juce::String(writtenBlocks()) + " of " +
                                juce::String(imageBlocks());
                     },
                     nullptr});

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
                     [this](Box)
                     {
                         return "Wizard back at its start, the controller back as " +
                                quoted(simulation.getController().getDeviceName());
                     },
                     nullptr});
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

bool GuidedTour::upgraderHasKeyboardFocus()
{
    auto* window = getShownWindow();
    auto* wizard = window != nullptr ? window->getContentComponent() : nullptr;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (wizard != nullptr && focused != nullptr && (focused == wizard || wizard->isParentOf(focused)))
        return true;

    // The controller's window was used last: as a user, click into the upgrader's window before typing.
    if (window != nullptr)
        window->toFront(true);
    return false;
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
    return "Version dialog, " + juce::String(list->getNumItems()) + " versions, " + quoted(label) +
           " selected: Load";
}

void GuidedTour::pressTestModeKey()
{
    // As a user's key press: to the component that has the keyboard focus in the upgrader's window, from
    // a message of its own, so that the box it opens runs its loop outside this timer callback.
    const auto key = juce::KeyPress(WizardSettings{}.testModeKey);
    juce::Component::SafePointer<juce::DocumentWindow> window(getShownWindow());
    juce::MessageManager::callAsync(
        [window, key]
        {
            if (auto* peer = window != nullptr ? window->getPeer() : nullptr)
                peer->handleKeyPress(key);
        });
}

juce::String GuidedTour::productChoiceFor() const
{
    switch (simulation.getController().getProductId())
    {
    case 157:
        return "TrellanM Olvex";
    case 158:
        return "TrellanX Olvex V1.??";
    default:
        return "TrellanX Olvex V2.??";
    }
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
    return simulation.describeController().upToFirstOccurrenceOf("\n", false, false);
}

} // namespace torvix
