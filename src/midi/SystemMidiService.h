#pragma once

#include "midi/MidiService.h"

namespace torvix
{

/** The operating system's MIDI devices, through JUCE (CoreMIDI, Windows MIDI or ALSA). */
class SystemMidiService : public MidiService
{
public:
    SystemMidiService();

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier,
                                             juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) override;
    using MidiService::openOutput;

    /** On Linux, an ALSA sequencer that is missing or does not open; the other systems always have one. */
    juce::String whyNoMidiSystem() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SystemMidiService)
};

} // namespace torvix
