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
    // The handler applies to ALSA's library in the whole process, so it is set on construction,
    // before this service can be asked for a device list.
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

juce::String SystemMidiService::whyNoMidiSystem()
{
#if JUCE_LINUX
    // JUCE lists no port at all then, as it does for a computer with nothing plugged in.
    constexpr const char* device = "/dev/snd/seq";
    if (!juce::File(device).exists())
        return "there is no ALSA sequencer on this computer (" + juce::String(device) +
               " is missing). Check that the sound modules are loaded (sudo modprobe snd-seq), and in a "
               "container or virtual machine that the sound devices are passed in";
    snd_seq_t* sequencer = nullptr;
    if (const auto error = snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0); error < 0)
        return "the ALSA sequencer " + juce::String(device) + " does not open (" +
               juce::String(snd_strerror(error)) +
               "). Check that your user may use the sound devices (on many systems: is a member of the "
               "audio group)";
    snd_seq_close(sequencer);
#endif
    return {};
}

} // namespace torvix
