#pragma once

#include "core/UpgradeTimings.h"
#include "midi/MidiService.h"

#include <functional>

namespace torvix
{

/** Asks a controller in normal mode to restart in its firmware upgrade mode, and finds the MIDI port it
    comes back as. */
class UpgradeModeSwitch
{
public:
    enum class Request
    {
        sent,                 // the request went out; the port is held until holdWhileTheControllerRestarts()
        alreadyInUpgradeMode, // the port is an upgrade port: its bootloader is sent nothing
        portNotOpened         // no output of that name, or it did not open
    };

    UpgradeModeSwitch(MidiService& midiService, UpgradeTimings timings = {});

    /** Opens the output of this name and, unless it is an upgrade port, sends it the upgrade-mode request
        for the product. */
    Request sendRequest(const juce::String& portName, int productId);

    /** Keeps the port open a moment, so the request leaves before it closes, then closes it. */
    void holdWhileTheControllerRestarts();

    /** The name of an input that is an upgrade port and has an output of the same name, polling until
        one shows up or the time is up (empty then). waitOneSlice is called between polls with the time to
        wait; it returns false to give up at once. */
    juce::String waitForUpgradePort(int timeoutMs, const std::function<bool(int)>& waitOneSlice) const;

    /** The same, looked up once. */
    juce::String findUpgradePort() const;

private:
    MidiService& midiService;
    const UpgradeTimings timings;
    std::unique_ptr<MidiOutputPort> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpgradeModeSwitch)
};

} // namespace torvix
