#pragma once

#include "simulator/TourRig.h"
#include "testkit/Simulation.h"

namespace torvix
{

/** The simulator's rig: the emulated controller on the virtual bus, shown in a window of its own, and the
    in-process firmware server. */
class SimulationTourRig : public TourRig
{
public:
    explicit SimulationTourRig(Simulation& simulation);

    int getProductId() const override;
    juce::String getDeviceName() const override;
    EmulatedController::Mode getMode() const override;
    juce::String describeController() const override;
    bool isUpgradePortListed() const override;
    int getWrittenBlocks() const override;
    juce::String checkFlash(const SampleFirmware::Entry& image) const override;
    juce::String installedVersion() const override;
    void switchOffAndOn() override;
    bool hasControllerWindow() const override;
    const SampleFirmware& getFirmware() const override;
    int getSignaturesServed() const override;
    juce::String describeSetting() const override;

private:
    Simulation& simulation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SimulationTourRig)
};

} // namespace torvix
