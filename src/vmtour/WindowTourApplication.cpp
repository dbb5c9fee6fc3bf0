#include "vmtour/WindowTourApplication.h"

#include <cstdio>

namespace torvix
{

WizardSettings WindowTourApplication::settingsFrom(const WindowTourOptions& options)
{
    // The shipped settings, the writer's lock included, with the test's server and its key.
    WizardSettings settings;
    settings.firmwareServerBaseUrl = options.rig.serverUrl;
    settings.firmwarePublicKey = options.publicKey;
    return settings;
}

WindowTourApplication::WindowTourApplication()
    : WindowTourApplication(WindowTourOptions::parse(getCommandLineParameterArray()),
                            std::make_unique<SystemMidiService>())
{
}

// The MIDI service is made before the base class, which keeps a reference to it.
WindowTourApplication::WindowTourApplication(WindowTourOptions parsed,
                                             std::unique_ptr<SystemMidiService> made)
    : FirmwareUpgraderApp(*made, settingsFrom(parsed)), options(std::move(parsed)), midi(std::move(made)),
      rig(*midi, options.rig)
{
}

WindowTourApplication::~WindowTourApplication() = default;

void WindowTourApplication::initialise(const juce::String& commandLine)
{
    if (options.help.isNotEmpty() || options.error.isNotEmpty())
    {
        std::fputs((options.error.isNotEmpty() ? options.error : options.help).toRawUTF8(),
                   options.error.isNotEmpty() ? stderr : stdout);
        endEarly(options.error.isNotEmpty() ? 2 : 0);
        return;
    }
    if (!options.pictureFolder.createDirectory())
    {
        std::fprintf(stderr, "torvix-window-tour: cannot create %s\n",
                     options.pictureFolder.getFullPathName().toRawUTF8());
        endEarly(1);
        return;
    }

    // Any end before the tour has checked the flash is a failure.
    setApplicationReturnValue(1);
    tour = std::make_unique<GuidedTour>(
        *this, rig, options.pictureFolder, options.route,
        [this](int exitStatus)
        {
            setApplicationReturnValue(exitStatus);
            quitApplication();
        },
        options.deadlineSeconds * 1000);
    // Shows the start-up warning in a modal loop of its own; the tour's timer answers it from in there.
    FirmwareUpgraderApp::initialise(commandLine);
}

void WindowTourApplication::shutdown()
{
    if (tour != nullptr)
    {
        if (const auto exitStatus = tour->programEnding())
            setApplicationReturnValue(*exitStatus);
    }
    tour = nullptr;
    FirmwareUpgraderApp::shutdown();
}

void WindowTourApplication::endEarly(int exitStatus)
{
    setApplicationReturnValue(exitStatus);
    quitApplication();
}

} // namespace torvix
