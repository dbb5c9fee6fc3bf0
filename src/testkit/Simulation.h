#pragma once

#include "testkit/EmulatedController.h"
#include "testkit/FirmwareServer.h"
#include "testkit/SampleFirmware.h"

namespace torvix
{

/** Everything the upgrader talks to, inside one process: a virtual MIDI bus with an emulated controller
    plugged in, and a firmware server on the loopback interface offering the sample firmware in a
    catalogue signed with the simulation's key (getServer().getPublicKey() checks it).

    The controller takes about the times a real one does: a couple of seconds to restart into upgrade
    mode, about a second to erase, a few milliseconds per block. It starts with the oldest sample version
    of its model in its flash or, stuck, as after an interrupted upgrade: flash erased, upgrade mode only.
*/
class Simulation
{
public:
    /** productId: 157, 158 or 171; signature: what the server makes of the catalogue's signature. */
    explicit Simulation(
        int productId, bool stuck = false,
        FirmwareServer::CatalogueSignature signature = FirmwareServer::CatalogueSignature::valid);
    ~Simulation();

    /** The controller's timing and starting flash for a model. */
    static EmulatedController::Settings controllerSettingsFor(int productId, const SampleFirmware& firmware,
                                                              bool stuck = false);

    VirtualMidiBus& getBus() { return bus; }
    EmulatedController& getController() { return controller; }
    const SampleFirmware& getFirmware() const { return firmware; }
    const FirmwareServer& getServer() const { return server; }

    /** The served version the controller's flash holds, e.g. "v1.11"; empty for anything else. */
    juce::String installedVersion() const;

    /** Two lines for the controller's window: what it is doing, and the MIDI device it shows. */
    juce::String describeController() const;

private:
    SampleFirmware firmware;
    FirmwareServer server;
    VirtualMidiBus bus;
    EmulatedController controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Simulation)
};

} // namespace torvix
