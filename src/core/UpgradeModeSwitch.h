#pragma once

#include "core/UpgradeTimings.h"
#include "midi/MidiService.h"

#include <functional>
#include <vector>

namespace torvix
{

/** Asks a controller in normal mode to restart in its firmware upgrade mode, finds the MIDI port it
    comes back as, and sends it back to its firmware when it is not to be written after all. */
class UpgradeModeSwitch
{
public:
    enum class Request
    {
        sent,                 // the request went out; the port is held until holdWhileTheControllerRestarts()
        alreadyInUpgradeMode, // the port is an upgrade port: its bootloader is sent nothing
        portNotOpened         // no output of that name, or it did not open
    };

    /** A controller in firmware upgrade mode: an input and an output of the same upgrade-port name. Several
        controllers in that mode share the name, so only the identifiers tell them apart. */
    struct UpgradePort
    {
        juce::String name;
        juce::String inputIdentifier;
        juce::String outputIdentifier;

        bool isValid() const { return name.isNotEmpty(); }
    };

    UpgradeModeSwitch(MidiService& midiService, UpgradeTimings timings = {});

    /** Opens the output of this name and, unless it is an upgrade port, sends it the upgrade-mode request
        for the product. */
    Request sendRequest(const juce::String& portName, int productId);

    /** Keeps the port open a moment, so the request leaves before it closes, then closes it. */
    void holdWhileTheControllerRestarts();

    /** The upgrade ports there are now: each upgrade-port input paired with an output of its name, the
        n-th input of a name with the n-th output of it. */
    std::vector<UpgradePort> findUpgradePorts() const;

    /** The first upgrade port that is none of those given (known before the request), polling until one
        shows up or the time is up (invalid then). waitOneSlice is called between polls with the time to
        wait; it returns false to give up at once. */
    UpgradePort waitForNewUpgradePort(int timeoutMs, const std::function<bool(int)>& waitOneSlice,
                                      const std::vector<UpgradePort>& known = {}) const;

    /** Sends the reset packet to this upgrade port, opened by its identifier: a controller whose firmware
        is whole restarts into it. False when the port did not open. */
    bool sendReset(const UpgradePort& port);

    /** Polls until an input and an output of this name are there, or the time is up (false then).
        waitOneSlice as for waitForNewUpgradePort. */
    bool waitForPortNamed(const juce::String& name, int timeoutMs,
                          const std::function<bool(int)>& waitOneSlice) const;

private:
    MidiService& midiService;
    const UpgradeTimings timings;
    std::unique_ptr<MidiOutputPort> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpgradeModeSwitch)
};

} // namespace torvix
