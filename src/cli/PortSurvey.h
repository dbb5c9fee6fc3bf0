#pragma once

#include "midi/MidiService.h"

#include <vector>

namespace torvix
{

/** The MIDI ports there are now, each with the controller model its name is recognised as and whether
    it is a controller in firmware upgrade mode. Two devices of the same name (two controllers of one
    model) are two ports, told apart by their identifiers. */
class PortSurvey
{
public:
    struct Port
    {
        juce::String name;
        juce::String inputIdentifier; // empty: no input of this port
        juce::String outputIdentifier;
        bool input = false;
        bool output = false;
        int productId = 0; // the recognised model, or 0
        bool upgradeMode = false;
    };

    explicit PortSurvey(MidiService& midiService);

    const std::vector<Port>& getPorts() const { return ports; }

    /** The ports with an input and an output: normal controllers (upgradeMode false) or upgrade ports. */
    std::vector<Port> usableControllers(bool upgradeMode) const;

    /** Every port of this exact name; when there is none, every port whose name is this one but for spaces
        around it. */
    std::vector<Port> named(const juce::String& name) const;

    /** The names that more than one of these ports carry. */
    static juce::StringArray sharedNames(const std::vector<Port>& ports);

private:
    void note(const juce::MidiDeviceInfo& device, bool isInput);

    std::vector<Port> ports;
};

} // namespace torvix
