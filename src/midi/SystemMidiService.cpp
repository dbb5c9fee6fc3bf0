#include "midi/SystemMidiService.h"

#include "midi/OpenedPortCheck.h"

#if JUCE_LINUX
#include <alsa/asoundlib.h>
#endif

namespace torvix
{

namespace
{
class SystemInput : public MidiInputPort
{
public:
    explicit SystemInput(std::unique_ptr<juce::MidiInput> in) : input(std::move(in)) {}

    juce::String getName() const override { return input->getName(); }
    juce::String getIdentifier() const override { return input->getIdentifier(); }
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class SystemOutput : public MidiOutputPort
{
public:
    explicit SystemOutput(std::unique_ptr<juce::MidiOutput> out) : output(std::move(out)) {}

    juce::String getName() const override { return output->getName(); }
    juce::String getIdentifier() const override { return output->getIdentifier(); }
    void sendMessageNow(const juce::MidiMessage& message) override { output->sendMessageNow(message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

#if JUCE_LINUX
// ALSA's library prints its own lines on standard error when the sequencer cannot be opened; a machine
// without MIDI support is reported by the program instead, as having no MIDI ports.
extern "C" void ignoreAlsaLibraryError(const char*, int, const char*, int, const char*, ...) {}
#endif
} // namespace

SystemMidiService::SystemMidiService()
{
#if JUCE_LINUX
    snd_lib_error_set_handler(ignoreAlsaLibraryError);
#endif
}

juce::Array<juce::MidiDeviceInfo> SystemMidiService::getAvailableInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> SystemMidiService::getAvailableOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

// Every port opened is checked against the one chosen: for an identifier that went stale, JUCE on
// Windows opens another output (its built-in synthesizer, with an empty name) rather than failing.
std::unique_ptr<MidiInputPort> SystemMidiService::openInput(const juce::String& identifier,
                                                            juce::MidiInputCallback* callback)
{
    const auto chosen = OpenedPortCheck::listed(getAvailableInputs(), identifier);
    if (!chosen || callback == nullptr)
        return nullptr;
    auto input = juce::MidiInput::openDevice(identifier, callback);
    if (input == nullptr ||
        !OpenedPortCheck::isTheOneChosen(*chosen, input->getIdentifier(), input->getName()))
        return nullptr;
    return std::make_unique<SystemInput>(std::move(input));
}

std::unique_ptr<MidiOutputPort> SystemMidiService::openOutput(const juce::String& identifier)
{
    const auto chosen = OpenedPortCheck::listed(getAvailableOutputs(), identifier);
    if (!chosen)
        return nullptr;
    auto output = juce::MidiOutput::openDevice(identifier);
    if (output == nullptr ||
        !OpenedPortCheck::isTheOneChosen(*chosen, output->getIdentifier(), output->getName()))
        return nullptr;
    return std::make_unique<SystemOutput>(std::move(output));
}

} // namespace torvix
