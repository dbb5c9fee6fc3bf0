/*
 * Runs the real MIDI service against whatever ports the machine has, so the tests check rules that
 * hold with no devices as well as with many. They compare the device lists with the name lists,
 * try to open ports that must be refused, and check the explanation given when the MIDI system is
 * missing.
 */
#include "midi/SystemMidiService.h"

#include <gtest/gtest.h>

using namespace torvix;

namespace
{
// Gives openInput a callback that is not null, so that a refusal can only come from the
// identifier.
class IgnoringCallback : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override {}
};

juce::StringArray namesOf(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add(device.name);
    return names;
}
} // namespace

// Whatever devices this computer has, listing must work and agree with the name lists.
TEST(SystemMidiService, ListsDevicesWithIdentifiers)
{
    SystemMidiService service;
    const auto inputs = service.getAvailableInputs();
    const auto outputs = service.getAvailableOutputs();

    for (const auto& device : inputs)
        EXPECT_TRUE(device.identifier.isNotEmpty()) << device.name;
    for (const auto& device : outputs)
        EXPECT_TRUE(device.identifier.isNotEmpty()) << device.name;
    // StringArray compares entry by entry, so the names must also come in the same order as the
    // devices.
    EXPECT_EQ(service.getInputNames(), namesOf(inputs));
    EXPECT_EQ(service.getOutputNames(), namesOf(outputs));
}

TEST(SystemMidiService, OpensNothingForUnknownIdentifiersOrWithoutCallback)
{
    SystemMidiService service;
    MidiService& asService = service;
    IgnoringCallback callback;

    const juce::String unknown[] = {"", "torvix-no-such-port-4711"};
    for (const auto& identifier : unknown)
    {
        EXPECT_EQ(service.openInput(identifier, &callback), nullptr) << identifier;
        EXPECT_EQ(service.openOutput(identifier), nullptr) << identifier;
    }

    const auto inputs = service.getAvailableInputs();
    // A real identifier shows that the null callback alone is enough for a refusal. Without any
    // input there is no inputs[0] to try.
    if (!inputs.isEmpty())
    {
        EXPECT_EQ(service.openInput(inputs[0].identifier, nullptr), nullptr);
    }
    EXPECT_EQ(service.openInput("torvix-no-such-port-4711", nullptr), nullptr);

    // Ports by index are opened through the base interface. Valid indexes run from 0 to size - 1,
    // so both -1 and the size itself lie just outside; with no outputs the second call asks for
    // index 0.
    EXPECT_EQ(asService.openOutput(-1), nullptr);
    EXPECT_EQ(asService.openOutput(service.getAvailableOutputs().size()), nullptr);
}

// The computer's own MIDI system: on Linux the ALSA sequencer, which a container or a machine without
// sound support lacks; the other systems always have theirs.
TEST(SystemMidiService, SaysWhenTheComputerHasNoMidiSystem)
{
    SystemMidiService service;
    const auto why = service.whyNoMidiSystem();
#if JUCE_LINUX
    // Three outcomes are accepted on Linux: the device file is missing, it exists but does not
    // open, or the text is empty because the sequencer works. Only the first also requires an
    // empty input list.
    if (!juce::File("/dev/snd/seq").exists())
    {
        EXPECT_TRUE(why.startsWith("there is no ALSA sequencer on this computer (/dev/snd/seq is missing)"))
            << why;
        EXPECT_TRUE(why.contains("modprobe snd-seq")) << why;
        EXPECT_TRUE(service.getAvailableInputs().isEmpty());
    }
    else if (why.isNotEmpty())
    {
        EXPECT_TRUE(why.contains("does not open")) << why;
    }
#else
    EXPECT_EQ(why, "");
#endif
}
