#include "app/FirmwareUpgraderApp.h"

#include "BuildSettings.h"
#include "app/ApplicationIcon.h"
#include "midi/SystemMidiService.h"
#include "wizard/FirmwareUpgradeComponent.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

namespace
{
const juce::String applicationName{"TrellanM&X Olvex Konfa"};
const juce::String applicationVersion{torvix::BuildSettings::applicationVersion};
const juce::String productTitle{"Trellan-M&X Olvex Upgrader"};

const juce::String warningMessage{"\n* IMPORTANT WARNING! *\n\n"
                                  "FAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
                                  "- Connect ONLY the device you want to update\n"
                                  "- Make sure the power supply is connected (if any)\n"
                                  "- Connect device directly to computer (no hub)\n"
                                  "- Do not touch device during firmware update"};

// Must stay below productTitle and applicationVersion: globals in one source file are initialised
// in the order they are written.
const juce::String aboutTitle{"\n \n" + productTitle + "\n\nV" + applicationVersion + "  Build 38"};

// One upgrader runs at a time. TORVIX_UPGRADER_INSTANCE gives this one an identity of its own beside
// it (the test suite's upgraders use it while the user's is open). Only a short plain word is taken:
// the name ends up in a lock file's name.
juce::String instanceName()
{
    const auto* given = std::getenv("TORVIX_UPGRADER_INSTANCE");
    if (given == nullptr || *given == '\0' || std::strlen(given) > 40)
        return applicationName;
    for (const auto* c = given; *c != '\0'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '_')
            return applicationName;
    return applicationName + " " + given;
}

// The window is the program's whole interface: these two only answer on standard output.
juce::String informationRequested(const juce::StringArray& arguments)
{
    if (arguments.contains("--version"))
        return productTitle + " " + applicationVersion;
    if (arguments.contains("--help") || arguments.contains("-h"))
        return "Usage: TrellanUpgrader [--help | --version]\n\n" + productTitle +
               " leads you through writing new firmware into a Trellan-M Olvex,\n"
               "Trellan-X Olvex or Trellan-X Olvex 2.0 controller, in a window of five steps.\n"
               "From a terminal, use trellan-upgrade (see its --help).\n\n"
               "Options:\n"
               "  -h, --help   print this help and exit\n"
               "  --version    print the version and exit\n\n"
               "Exit codes:\n"
               "  0  the window was closed, or this help or the version was printed\n"
               "  1  there is no display to open the window on";
    return {};
}

juce::String aboutMessage()
{
    return juce::String("Copyright (C) ") + torvix::BuildSettings::copyrightYears + " " +
           torvix::BuildSettings::copyrightHolder;
}

/** JUCE dereferences a null display as soon as a window or alert box is shown, so look first. */
bool canOpenDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    // Loaded at run time, so a system without the X library gets a plain refusal too. It is a
    // local object, so the library is released on return.
    juce::DynamicLibrary x11;
    if (!x11.open("libX11.so.6"))
        return false;

    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(x11.getFunction("XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay>(x11.getFunction("XCloseDisplay"));
    if (openDisplay == nullptr || closeDisplay == nullptr)
        return false;

    // A null name makes Xlib use the DISPLAY variable, the one reportMissingDisplay quotes.
    auto* display = openDisplay(nullptr);
    if (display == nullptr)
        return false;

    // The connection was just a probe, and it has to be closed while the library is still loaded.
    closeDisplay(display);
#endif
    return true;
}

void reportMissingDisplay()
{
    // getenv gives null when the variable is unset, which must not reach %s. With DISPLAY set to
    // :5 the text reads "cannot open the X display :5."; unset, it reads "cannot open the X
    // display (DISPLAY is not set)."
    const auto* name = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "%s: no display: cannot open the X display%s%s.\n"
                 "Run it inside an X session, or without a screen under a virtual one: xvfb-run %s\n",
                 productTitle.toRawUTF8(), name != nullptr ? " " : " (DISPLAY is not set)",
                 name != nullptr ? name : "",
                 juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileName().toRawUTF8());
}
} // namespace

//==============================================================================
FirmwareUpgraderApp::MainWindow::MainWindow(torvix::MidiService& midi, const torvix::WizardSettings& settings)
    : juce::DocumentWindow({}, juce::Colours::lightgrey, juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar(true);
    setName(productTitle + " V" + applicationVersion);
    // A window's accessible title is the name it was made with; this one is named after.
    setTitle(getName());

    auto* wizard = new torvix::FirmwareUpgradeComponent(2000, true, midi, settings);
    setContentOwned(wizard, true);
    centreWithSize(wizard->getWidth(), wizard->getHeight());
    setResizable(false, false);
}

void FirmwareUpgraderApp::MainWindow::focusGained(FocusChangeType)
{
    // Handed straight on, so that the very first key pressed already reaches the wizard's test-mode key;
    // the keys the wizard leaves still come up here.
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

FirmwareUpgraderApp::MainWindow::~MainWindow() = default;

bool FirmwareUpgraderApp::MainWindow::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        // Escape is pressed lightly: after Erase the user first hears what quitting does to the controller.
        if (getWizard().agreesToQuit())
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        return true;
    }

    if (key.isKeyCode(juce::KeyPress::F1Key))
    {
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::NoIcon, aboutTitle, aboutMessage(), {},
                                          this);
        // The window system does not always give the focus back once the box has gone.
        if (auto* content = getContentComponent())
            content->grabKeyboardFocus();
        return true;
    }

    return false;
}

void FirmwareUpgraderApp::MainWindow::closeButtonPressed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

torvix::FirmwareUpgradeComponent& FirmwareUpgraderApp::MainWindow::getWizard() const
{
    // Holds as long as the content set in the constructor is never replaced; the assertion checks
    // this in debug builds.
    auto* wizard = dynamic_cast<torvix::FirmwareUpgradeComponent*>(getContentComponent());
    jassert(wizard != nullptr);
    return *wizard;
}

void FirmwareUpgraderApp::MainWindow::announceQuitAfterUpgrade()
{
    setName(getName() + " - closes when the upgrade has finished");
    setTitle(getName());
}

//==============================================================================
FirmwareUpgraderApp::FirmwareUpgraderApp()
    : ownedMidiService(std::make_unique<torvix::SystemMidiService>()), midiService(*ownedMidiService)
{
}

// ownedMidiService stays null here; the caller keeps ownership of the service.
FirmwareUpgraderApp::FirmwareUpgraderApp(torvix::MidiService& midi, torvix::WizardSettings settings)
    : midiService(midi), wizardSettings(std::move(settings))
{
}

FirmwareUpgraderApp::~FirmwareUpgraderApp() = default;

const juce::String FirmwareUpgraderApp::getApplicationName()
{
    return instanceName();
}

const juce::String FirmwareUpgraderApp::getApplicationVersion()
{
    return applicationVersion;
}

bool FirmwareUpgraderApp::moreThanOneInstanceAllowed()
{
    // Answering --version or --help is no second start of the upgrader.
    return informationRequested(getCommandLineParameterArray()).isNotEmpty();
}

void FirmwareUpgraderApp::initialise(const juce::String&)
{
    if (const auto information = informationRequested(getCommandLineParameterArray());
        information.isNotEmpty())
    {
        std::cout << information << std::endl;
        quitApplication();
        return;
    }

    if (!canOpenDisplay())
    {
        reportMissingDisplay();
        setApplicationReturnValue(1);
        quitApplication();
        return;
    }

    repaintPump = std::make_unique<torvix::RepaintPump>();
    paintBufferKeeper = std::make_unique<torvix::PaintBufferKeeper>();
    mainWindow = std::make_unique<MainWindow>(midiService, wizardSettings);
    mainWindow->getWizard().onUpgradeFinished = [this]
    {
        if (quitAfterUpgrade)
            quitApplication();
    };
    quitSignals = std::make_unique<torvix::QuitSignalWatcher>([this] { systemRequestedQuit(); });

    // Centred where the main window will be, not on whichever window has the focus now.
    const auto confirmed = juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::InfoIcon, productTitle + " About To Start", warningMessage, {}, {},
        mainWindow.get(), nullptr);

    if (!confirmed)
    {
        quitApplication();
        return;
    }

    mainWindow->setVisible(true);
    mainWindow->addToDesktop();
    if (auto* peer = mainWindow->getPeer())
        peer->setIcon(torvix::AppHelpers::makeApplicationIcon(64));
}

void FirmwareUpgraderApp::shutdown()
{
    JUCE_ASSERT_MESSAGE_THREAD
    quitSignals = nullptr;
    mainWindow = nullptr;
    paintBufferKeeper = nullptr;
    repaintPump = nullptr;
}

void FirmwareUpgraderApp::anotherInstanceStarted(const juce::String&) {}

void FirmwareUpgraderApp::systemRequestedQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Ending the program while the image is being written would leave the controller half-flashed.
    if (mainWindow != nullptr && mainWindow->getWizard().isUpgradeRunning())
    {
        // exchange returns the old value: false on the first request, which changes the title, and
        // true on later ones, which change nothing more.
        if (!std::exchange(quitAfterUpgrade, true))
            mainWindow->announceQuitAfterUpgrade();
        return;
    }

    quitApplication();
}

void FirmwareUpgraderApp::quitApplication()
{
    quit();
}
