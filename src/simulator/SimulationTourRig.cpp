/*
 * Answers a tour's questions about the controller, the bus and the firmware server by asking the
 * simulation afresh at each call, so the rig holds no state of its own to go stale. Most methods
 * pass the question straight on; the port check and the flash comparison work out their answer
 * here.
 */
#include "simulator/SimulationTourRig.h"

#include "core/DeviceHelpers.h"

namespace torvix
{

// Keeps only a reference, so the simulation must outlive the rig. SimulatorApplication declares
// its simulation before the rig for this reason.
SimulationTourRig::SimulationTourRig(Simulation& sim) : simulation(sim) {}

int SimulationTourRig::getProductId() const
{
    return simulation.getController().getProductId();
}

juce::String SimulationTourRig::getDeviceName() const
{
    return simulation.getController().getDeviceName();
}

EmulatedController::Mode SimulationTourRig::getMode() const
{
    return simulation.getController().getMode();
}

juce::String SimulationTourRig::describeController() const
{
    return simulation.describeController();
}

bool SimulationTourRig::isUpgradePortListed() const
{
    // Joining with line breaks lets one search cover all names. The phrase may be any part of a
    // name.
    return simulation.getBus().getInputNames().joinIntoString("\n").contains(
        DeviceHelpers::upgradePortPhrase);
}

int SimulationTourRig::getWrittenBlocks() const
{
    return simulation.getController().getStatus().blocksWritten;
}

juce::String SimulationTourRig::checkFlash(const SampleFirmware::Entry& entry) const
{
    const auto flash = simulation.getController().getFlash();
    const auto& image = entry.image;
    // Past this check the loop over the flash covers the whole image.
    if (flash.size() < image.getSize())
        return "the image is larger than the controller's flash";

    const auto* bytes = static_cast<const std::uint8_t*>(image.getData());
    for (size_t i = 0; i < flash.size(); ++i)
    {
        // Behind the image the flash must read as erased. With an image of 3 bytes, addresses 0 to
        // 2 must equal it and every address from 3 on must hold 0xFF, so remains of a longer,
        // older image are found too.
        const auto expected = i < image.getSize() ? bytes[i] : std::uint8_t{0xFF};
        if (flash[i] != expected)
            return juce::String::formatted(
                "the controller's flash holds 0x%02X at address %d where 0x%02X belongs", flash[i],
                static_cast<int>(i), expected);
    }
    // Empty means the flash matches; otherwise the text names the first wrong address only.
    return {};
}

juce::String SimulationTourRig::installedVersion() const
{
    return simulation.installedVersion();
}

void SimulationTourRig::switchOffAndOn()
{
    simulation.getController().switchOffAndOn();
}

bool SimulationTourRig::hasControllerWindow() const
{
    return true;
}

const SampleFirmware& SimulationTourRig::getFirmware() const
{
    return simulation.getFirmware();
}

int SimulationTourRig::getSignaturesServed() const
{
    return simulation.getServer().getSignaturesServed();
}

juce::String SimulationTourRig::describeSetting() const
{
    return "on a virtual MIDI bus, firmware server at " + simulation.getServer().getBaseUrl();
}

} // namespace torvix
