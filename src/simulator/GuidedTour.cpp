#include "simulator/GuidedTour.h"

#include "simulator/TourPictures.h"
#include "sources/ProductModels.h"
#include "wizard/UpgradeHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace torvix
{

namespace
{
constexpr int tickMs = 50;
constexpr int watchdogGraceMs = 30000;
constexpr int blockSize = EmulatedController::blockSize;
constexpr std::uint8_t writeCommand = 0x01;

const juce::String warningTitle{"Trellan-M&X Olvex Upgrader About To Start"};
const juce::String deviceDialogTitle{"Choose Your Torvix Device"};
const juce::String versionDialogTitle{"Firmware Version"};
const juce::String successTitle{"Firmware Upgrade Success"};
const juce::String upgradePhrase{UpgradeHelpers::upgradePortPhrase};

void say(const juce::String& line)
{
    std::fputs((line + "\n").toRawUTF8(), stdout);
    std::fflush(stdout);
}

juce::String quoted(const juce::String& text)
{
    return "\"" + text.replace("\n", " ").trim() + "\"";
}

template <typename Type> Type* findChild(juce::Component& root, const std::function<bool(Type&)>& wanted)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*>(child);
            typed != nullptr && child->isVisible() && wanted(*typed))
            return typed;
        if (auto* found = findChild<Type>(*child, wanted))
            return found;
    }
    return nullptr;
}

juce::TextButton* findButton(juce::Component& root, const juce::String& caption)
{
    return findChild<juce::TextButton>(root, [&caption](juce::TextButton& button)
                                       { return button.getButtonText() == caption; });
}

juce::ComboBox* findComboBox(juce::Component* box)
{
    if (box == nullptr)
        return nullptr;
    return findChild<juce::ComboBox>(*box, [](juce::ComboBox&) { return true; });
}

int listedItems(juce::Component* box)
{
    auto* list = findComboBox(box);
    return list != nullptr ? list->getNumItems() : 0;
}

int indexOfUpgradePort(juce::Component* box)
{
    for (int i = 0; i < listedItems(box); ++i)
        if (findComboBox(box)->getItemText(i).contains(upgradePhrase))
            return i;
    return -1;
}

// An alert window keeps no getter for its message; its accessible description is title + ". " + message.
juce::String messageOf(juce::Component& box)
{
    auto* alert = dynamic_cast<juce::AlertWindow*>(&box);
    if (alert == nullptr)
        return {};
    const auto description = alert->getDescription();
    const auto prefix = alert->getName() + ". ";
    return description.startsWith(prefix) ? description.substring(prefix.length()) : description;
}

juce::String seconds(double milliseconds)
{
    return juce::String(milliseconds / 1000.0, 1) + " s";
}
} // namespace

//==================================================================================================
GuidedTour::Watchdog::Watchdog(int limit) : juce::Thread("tour watchdog"), limitMs(limit)
{
    startThread();
}

GuidedTour::Watchdog::~Watchdog()
{
    signalThreadShouldExit();
    notify();
    stopThread(2000);
}

void GuidedTour::Watchdog::run()
{
    if (wait(limitMs) || threadShouldExit())
        return;

    std::fputs("Tour failed: the program stopped responding; giving up.\n", stdout);
    std::fflush(stdout);
    std::_Exit(1);
}

//==================================================================================================
GuidedTour::GuidedTour(FirmwareUpgraderApp& application, Simulation& sim, const juce::File& folder,
                       std::function<void(int)> finishedCallback, int deadline)
    : app(application), simulation(sim), pictureFolder(folder), onFinished(std::move(finishedCallback)),
      deadlineMs(deadline), startMs(juce::Time::getMillisecondCounterHiRes()),
      watchdog(deadline + watchdogGraceMs)
{
    addSteps();

    const auto productId = simulation.getController().getProductId();
    say("Guided tour: " + ProductHelpers::displayNameFor(productId) + " (product " + juce::String(productId) +
        ") on a virtual MIDI bus, firmware server at " + simulation.getServer().getBaseUrl());
    say("Pictures go to " + pictureFolder.getFullPathName());

    startTimer(tickMs);
}

GuidedTour::~GuidedTour()
{
    stopTimer();
}

void GuidedTour::addSteps()
{
    using Box = juce::Component*;
    const auto always = [](Box) { return true; };
    const auto text = [](const char* line) { return [line](Box) { return juce::String(line); }; };
    const auto enabled = [this](const char* caption)
    { return [this, caption](Box) { return isEnabled(caption); }; };
    const auto click = [this](const char* caption)
    { return [this, caption](Box) { clickWizardButton(caption); }; };
    const auto pressing = [this](const char* caption)
    { return [this, caption](Box box) { press(box, caption); }; };
    const auto window = [](const char* picture, auto isReady, auto prepare, auto act)
    { return Step{picture, {}, false, isReady, prepare, act}; };
    const auto box = [](const char* picture, const juce::String& title, auto isReady, auto prepare, auto act)
    { return Step{picture, title, false, isReady, prepare, act}; };

    steps.push_back(box("01-warning", warningTitle, always, text("Start-up warning: OK"), pressing("OK")));
    steps.push_back(window("02-connect", enabled("Connect"), text("Main window, nothing done yet: Connect"),
                           click("Connect")));
    steps.push_back(box(
        "03-choose-device", deviceDialogTitle, [](Box b) { return listedItems(b) > 0; },
        [this](Box b) { return checkControllerIsFirst(b); }, pressing("Connect")));
    steps.push_back(window(
        "04-erase", enabled("Erase"),
        [this](Box) { return "Recognised, window title " + quoted(getShownWindow()->getName()) + ": Erase"; },
        click("Erase")));
    steps.push_back(window(
        "05-activate", [this](Box) { return isEnabled("Activate") && upgradeDeviceIsBack(); },
        text("Controller back as \"Torvix firmware upgrade\": Activate"), click("Activate")));
    steps.push_back(box(
        "06-choose-upgrade-port", deviceDialogTitle, [](Box b) { return indexOfUpgradePort(b) >= 0; },
        [this](Box b) { return pickUpgradePort(b); }, pressing("Connect")));
    steps.push_back(window("07-select-version", enabled("Select Version"),
                           text("Upgrade-mode ports open: Select Version"), click("Select Version")));
    steps.push_back(box(
        "08-firmware-version", versionDialogTitle,
        [](Box b) { return findComboBox(b) != nullptr && findComboBox(b)->getSelectedId() != 0; },
        [this](Box b) { return takeVersion(b); }, pressing("Load")));
    steps.push_back(window(
        "09-upgrade", enabled("Upgrade"),
        [this](Box)
        {
            return "Image downloaded and checked (" + juce::String(chosenEntry->image.getSize()) +
                   " bytes): Upgrade";
        },
        click("Upgrade")));

    // Only a picture, halfway through; passed over if the upload is already done.
    auto installing = window(
        "10-installing", [this](Box) { return writtenBlocks() >= imageBlocks() / 2; },
        [this](Box) {
            return "Installing, block " + juce::String(writtenBlocks()) + " of " +
                   juce::String(imageBlocks());
        },
        nullptr);
    installing.optional = true;
    steps.push_back(installing);

    steps.push_back(box(
        "11-success", successTitle, always,
        [](Box b) { return "Success box " + quoted(messageOf(*b)) + ": OK"; }, pressing("OK")));
    steps.push_back(window(
        "12-finished", [this](Box) { return isEnabled("Connect") && !isEnabled("Erase"); },
        text("Wizard back at its start"), nullptr));
}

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
    if (simulation.getBus().getInputNames().joinIntoString("\n").contains(upgradePhrase))
        return true;
    if (!std::exchange(toldAboutRestart, true))
        say("        the controller restarts in firmware upgrade mode...");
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

void GuidedTour::programEnding()
{
    if (finished)
        return;
    finished = true;
    stopTimer();

    const auto stoppedAt = nextStep < steps.size() ? steps[nextStep].picture : juce::String("the summary");
    say("Tour failed: the program was ended before the tour's summary, at step " +
        juce::String(static_cast<int>(juce::jmin(nextStep, steps.size())) + 1) + " (" + stoppedAt +
        "); the controller's flash was not checked");
}

//==================================================================================================
void GuidedTour::timerCallback()
{
    if (finished)
        return;

    if (juce::Time::getMillisecondCounterHiRes() - startMs > deadlineMs)
    {
        const auto waitingFor = nextStep < steps.size() ? steps[nextStep].picture : juce::String("the end");
        fail("not done after " + seconds(deadlineMs) + ", still waiting for " + waitingFor);
        return;
    }

    auto* box = juce::Component::getCurrentlyModalComponent();
    if (box != nullptr && box == answeredBox.getComponent())
        return; // the answer given is on its way

    while (nextStep < steps.size())
    {
        const auto& step = steps[nextStep];
        const auto expectsBox = step.boxTitle.isNotEmpty();
        const auto boxMatches = box == nullptr ? !expectsBox : expectsBox && box->getName() == step.boxTitle;

        if (!boxMatches)
        {
            if (box == nullptr)
                return; // the box this step answers is not up yet
            if (step.optional)
            {
                ++nextStep; // the tour has already moved past it
                continue;
            }
            unexpectedBox(*box);
            return;
        }

        if (!step.isReady(box))
            return;

        runStep(step, box);
        return;
    }

    finishTour();
}

void GuidedTour::runStep(const Step& step, juce::Component* box)
{
    const auto number = static_cast<int>(nextStep) + 1;
    ++nextStep;

    const auto line = step.prepare(box);
    if (finished || !savePicture(step.picture, box))
        return;

    say(juce::String::formatted("[%2d/%2d] ", number, static_cast<int>(steps.size())) + line + "  -> " +
        step.picture + ".png");

    if (step.act)
    {
        answeredBox = box;
        step.act(box);
    }
}

void GuidedTour::unexpectedBox(juce::Component& box)
{
    const auto picture = juce::String::formatted("%02d-unexpected", static_cast<int>(nextStep) + 1);
    savePicture(picture, &box);
    fail("unexpected box " + quoted(box.getName()) + ": " + quoted(messageOf(box)) + ", see " + picture +
         ".png");
}

void GuidedTour::fail(const juce::String& reason)
{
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

    const auto problem = checkFlash();
    const auto productId = simulation.getController().getProductId();
    const auto size = static_cast<int>(chosenEntry->image.getSize());

    say("Summary");
    say("  Model:         " + ProductHelpers::displayNameFor(productId) + " (product " +
        juce::String(productId) + ", MIDI device " + quoted(EmulatedController::defaultNameFor(productId)) +
        ")");
    say("  Version:       " + chosenEntry->name + " v" + chosenEntry->version + " (" + chosenEntry->path +
        ", sha256 " + chosenEntry->sha256.substring(0, 16) + "...)");
    say("  Bytes written: " + juce::String(size) + " (" + juce::String(imageBlocks()) + " blocks of " +
        juce::String(blockSize) + ")" + (problem.isEmpty() ? ", verified in the controller's flash" : ""));
    say("  Time taken:    " + seconds(juce::Time::getMillisecondCounterHiRes() - startMs));
    say("  Pictures:      " + pictureFolder.getFullPathName() + " (" + juce::String(pictures.size()) +
        " PNG files: " + pictures.joinIntoString(", ") + ")");

    if (problem.isNotEmpty())
    {
        say("Tour failed: " + problem);
        onFinished(1);
        return;
    }

    say("Tour passed: the controller holds " + chosenEntry->name + " v" + chosenEntry->version + ".");
    onFinished(0);
}

juce::String GuidedTour::checkFlash() const
{
    if (chosenEntry == nullptr)
        return "no firmware version was chosen";

    const auto flash = simulation.getController().getFlash();
    const auto& image = chosenEntry->image;
    if (flash.size() < image.getSize())
        return "the image is larger than the controller's flash";

    const auto* bytes = static_cast<const std::uint8_t*>(image.getData());
    for (size_t i = 0; i < flash.size(); ++i)
    {
        const auto expected = i < image.getSize() ? bytes[i] : std::uint8_t{0xFF};
        if (flash[i] != expected)
            return juce::String::formatted(
                "the controller's flash holds 0x%02X at address %d where 0x%02X belongs", flash[i],
                static_cast<int>(i), expected);
    }
    return {};
}

bool GuidedTour::savePicture(const juce::String& name, juce::Component* box)
{
    auto* window = getShownWindow();
    juce::Image picture;
    if (box == nullptr)
        picture = window != nullptr ? TourPictureHelpers::pictureOf(*window) : juce::Image();
    else if (window != nullptr)
        picture = TourPictureHelpers::boxOverWindow(TourPictureHelpers::pictureOf(*window),
                                                    TourPictureHelpers::pictureOf(*box));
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

int GuidedTour::imageBlocks() const
{
    return static_cast<int>((chosenEntry->image.getSize() + blockSize - 1) / blockSize);
}

int GuidedTour::writtenBlocks() const
{
    int count = 0;
    for (const auto& packet : simulation.getController().getAcceptedPackets())
        if (packet.command == writeCommand)
            ++count;
    return count;
}

} // namespace torvix
