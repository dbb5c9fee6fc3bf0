#pragma once

#include "midi/MidiService.h"

#include <vector>

namespace torvix
{

/** The MIDI ports there are now, each with the controller model its name is recognised as and whether
    it is a controller in firmware upgrade mode. */
class PortSurvey
{
public:
    struct Port
    {
        juce::String name;
        bool input = false;
        bool output = false;
        int productId = 0; // the recognised model, or 0
        bool upgradeMode = false;
    };

    explicit PortSurvey(MidiService& midiService);

    const std::vector<Port>& getPorts() const { return ports; }

    /** The ports with an input and an output: normal controllers (upgradeMode false) or upgrade ports. */
    std::vector<Port> usableControllers(bool upgradeMode) const;

    /** The port of this exact name, else the one port whose name is this one but for spaces around it;
        nullptr when there is none, or several. */
    const Port* find(const juce::String& name) const;

private:
    std::vector<Port> ports;
};

} // namespace torvix
