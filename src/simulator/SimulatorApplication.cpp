#include "simulator/SimulatorApplication.h"

#include "core/ProductModels.h"

#include <cstdio>

namespace torvix
{

namespace
{
void say(FILE* stream, const juce::String& text)
{
    std::fputs(text.toRawUTF8(), stream);
    std::fflush(stream);
}

juce::String describeCatalogue(FirmwareServer::CatalogueSignature signature)
{
    switch (signature)
    {
    case FirmwareServer::CatalogueSignature::valid:
        return "Its catalogue is signed with the simulation's key, which the upgrader checks it with.";
    case FirmwareServer::CatalogueSignature::missing:
        return "Its catalogue comes without a signature: the upgrader refuses it.";
    case FirmwareServer::CatalogueSignature::tampered:
        return "Its catalogue was changed after it was signed: the upgrader refuses it.";
    }
    return {};
}
} // namespace

WizardSettings SimulatorApplication::settingsFor(const Simulation& simulation)
{
    WizardSettings settings;
    settings.firmwareServerBaseUrl = simulation.getServer().getBaseUrl();
    settings.firmwarePublicKey = simulation.getServer().getPublicKey();
    // Its emulated controller is no real writer's concern; other simulations still wait for it.
    settings.writerLockName = WriterLock::simulationName;
    settings.programName = "TrellanSimulator";
    return settings;
}

SimulatorApplication::SimulatorApplication()
    : SimulatorApplication(SimulatorOptions::parse(getCommandLineParameterArray()))
{
}

// A command line that names no valid model still gets a simulation: the error is reported in initialise,
// where the program can end properly.
SimulatorApplication::SimulatorApplication(SimulatorOptions parsed)
    : SimulatorApplication(
          parsed, std::make_unique<Simulation>(
                      ProductHelpers::findModel(parsed.productId) != nullptr ? parsed.productId : 171,
                      parsed.stuck, parsed.catalogue))
{
}

// The simulation is built before the base class, which keeps a reference to its bus.
SimulatorApplication::SimulatorApplication(SimulatorOptions parsed, std::unique_ptr<Simulation> built)
    : FirmwareUpgraderApp(built->getBus(), settingsFor(*built)), options(std::move(parsed)),
      simulation(std::move(built))
{
}

SimulatorApplication::~SimulatorApplication() = default;

bool SimulatorApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void SimulatorApplication::initialise(const juce::String& commandLine)
{
    if (options.helpRequested)
    {
        say(stdout, SimulatorOptions::usage());
        endEarly(0);
        return;
    }

    if (options.error.isNotEmpty())
    {
        say(stderr, "TrellanSimulator: " + options.error + "\n" + SimulatorOptions::usage());
        endEarly(2);
        return;
    }

    if (!simulation->getServer().isRunning())
    {
        say(stderr, "TrellanSimulator: the firmware server could not listen on 127.0.0.1\n");
        endEarly(1);
        return;
    }

    if (options.tour && !startTour())
        return;
    if (!options.tour)
        sayHowToUse();

    // Shows the start-up warning in a modal loop of its own; the tour's timer answers it from in there.
    FirmwareUpgraderApp::initialise(commandLine);
    showControllerWindow();
}

bool SimulatorApplication::startTour()
{
    if (!options.tourFolder.createDirectory())
    {
        say(stderr, "TrellanSimulator: cannot create " + options.tourFolder.getFullPathName() + "\n");
        endEarly(1);
        return false;
    }

    // Pictures of an earlier tour must not pass for this one's.
    for (const auto& old :
         options.tourFolder.findChildFiles(juce::File::findFiles, false, "[0-9][0-9]-*.png"))
        old.deleteFile();

    // Any end before the tour has checked the flash is a failure.
    setApplicationReturnValue(1);
    tour = std::make_unique<GuidedTour>(*this, tourRig, options.tourFolder,
                                        options.recoveryTour ? GuidedTour::Route::recovery
                                                             : GuidedTour::Route::upgrade,
                                        [this](int exitStatus)
                                        {
                                            setApplicationReturnValue(exitStatus);
                                            quitApplication();
                                        });
    if (options.screenCheckFolder != juce::File())
    {
        // Records of an earlier run must not pass for this one's.
        options.screenCheckFolder.deleteRecursively();
        if (!options.screenCheckFolder.createDirectory())
        {
            say(stderr,
                "TrellanSimulator: cannot create " + options.screenCheckFolder.getFullPathName() + "\n");
            endEarly(1);
            return false;
        }
        tour->checkScreenIn(options.screenCheckFolder);
    }
    return true;
}

void SimulatorApplication::sayHowToUse() const
{
    const auto productId = simulation->getController().getProductId();
    say(stdout, "Simulator: " + ProductHelpers::displayNameFor(productId) + " (product " +
                    juce::String(productId) + ") on a virtual MIDI bus, firmware server at " +
                    simulation->getServer().getBaseUrl() + "\n" + describeCatalogue(options.catalogue) +
                    "\n");
    say(stdout, juce::String(options.stuck ? "The controller starts stuck in firmware upgrade mode. " : "") +
                    "The window " + juce::String("\"") + ControllerWindow::titleFor(productId) +
                    "\" stands for it: switch it off and on, unplug it, plug it back.\n" +
                    SimulatorOptions::optionsLine() + "\n");
}

void SimulatorApplication::showControllerWindow()
{
    auto* upgraderWindow = getMainWindow();
    if (upgraderWindow == nullptr)
        return; // the warning was declined, or the program is ending

    controllerWindow = std::make_unique<ControllerWindow>(*simulation, *upgraderWindow);
    // The upgrader keeps the keyboard focus, as it has it when it runs alone.
    upgraderWindow->toFront(true);
    if (tour != nullptr)
        tour->setControllerWindow(controllerWindow.get());
}

void SimulatorApplication::shutdown()
{
    controllerWindow = nullptr;
    // A tour still running checks the controller now: its outcome is the program's.
    if (tour != nullptr)
    {
        if (const auto exitStatus = tour->programEnding())
            setApplicationReturnValue(*exitStatus);
    }
    tour = nullptr;
    FirmwareUpgraderApp::shutdown();
}

void SimulatorApplication::endEarly(int exitStatus)
{
    setApplicationReturnValue(exitStatus);
    quitApplication();
}

} // namespace torvix
