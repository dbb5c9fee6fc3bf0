#pragma once

#include "app/FirmwareUpgraderApp.h"
#include "simulator/ControllerWindow.h"
#include "simulator/GuidedTour.h"
#include "simulator/SimulationTourRig.h"
#include "simulator/SimulatorOptions.h"
#include "testkit/Simulation.h"

#include <memory>

namespace torvix
{

/** The upgrader, unchanged, wired to a simulation instead of the computer's MIDI devices and the
    maker's server: the same texts, window, warning and wizard, with an emulated controller on a virtual
    MIDI bus and a firmware server on the loopback interface. A second, small window stands for the
    controller. With --tour or --recovery-tour it runs a guided tour and ends with its outcome as the
    exit status.

    Any number of simulators may run, also beside the real upgrader: the single-instance rule is the
    real program's alone.
*/
class SimulatorApplication : public FirmwareUpgraderApp
{
public:
    /** Reads the options from the framework's command line. */
    SimulatorApplication();
    ~SimulatorApplication() override;

    /** The build's settings with the firmware server and the key of its catalogue replaced by the
        simulation's: the upgrader checks the catalogue's signature as it would the maker's. */
    static WizardSettings settingsFor(const Simulation& simulation);

    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;

private:
    explicit SimulatorApplication(SimulatorOptions options);
    SimulatorApplication(SimulatorOptions options, std::unique_ptr<Simulation> simulation);

    /** Ends the program with this exit status before the window is built. */
    void endEarly(int exitStatus);
    bool startTour();
    void sayHowToUse() const;
    void showControllerWindow();

    const SimulatorOptions options;
    const std::unique_ptr<Simulation> simulation;
    SimulationTourRig tourRig{*simulation};
    std::unique_ptr<GuidedTour> tour;
    std::unique_ptr<ControllerWindow> controllerWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SimulatorApplication)
};

} // namespace torvix
