#pragma once

#include "app/FirmwareUpgraderApp.h"
#include "midi/SystemMidiService.h"
#include "simulator/GuidedTour.h"
#include "vmtour/UsbStackTourRig.h"
#include "vmtour/WindowTourOptions.h"

#include <memory>

namespace torvix
{

/** The upgrader's window as it ships, on the system's MIDI, with a firmware server and its key given on
    the command line, led through an upgrade by the guided tour against a controller behind a real
    USB-MIDI stack (scripts/test-real-midi.sh). Ends with the tour's outcome as its exit status; 2 for a
    wrong command line. */
class WindowTourApplication : public FirmwareUpgraderApp
{
public:
    WindowTourApplication();
    ~WindowTourApplication() override;

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;

private:
    WindowTourApplication(WindowTourOptions options, std::unique_ptr<SystemMidiService> midi);

    static WizardSettings settingsFrom(const WindowTourOptions& options);
    void endEarly(int exitStatus);

    const WindowTourOptions options;
    const std::unique_ptr<SystemMidiService> midi;
    UsbStackTourRig rig;
    std::unique_ptr<GuidedTour> tour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WindowTourApplication)
};

} // namespace torvix
