#pragma once

#include "midi/MidiPorts.h"

#include <memory>

namespace torvix
{

/** The MIDI devices of the computer, as the upgrader sees them.

    Everything that needs MIDI is handed one of these when it is built: the application passes the
    system's service, tests and the simulator pass a virtual bus.
*/
class MidiService
{
public:
    virtual ~MidiService() = default;

    /** The inputs and outputs in the service's own order. */
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;

    /** Returns nullptr when there is no such input or it cannot be opened. The input starts stopped. */
    virtual std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier,
                                                     juce::MidiInputCallback* callback) = 0;

    /** Returns nullptr when there is no such output or it cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) = 0;

    /** Why the computer has no MIDI system at all, so that no device could ever be listed, and what to
        check; empty when it has one (no device connected is another matter). */
    virtual juce::String whyNoMidiSystem() { return {}; }

    /** Opens the output at this position of getAvailableOutputs(); nullptr when out of range. */
    std::unique_ptr<MidiOutputPort> openOutput(int index);

    juce::StringArray getInputNames();
    juce::StringArray getOutputNames();
};

} // namespace torvix
