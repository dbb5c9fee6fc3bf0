#pragma once

#include "wizard/FirmwareUpgradeComponent.h"

#include <atomic>

namespace torvix
{

/** The wizard's link to a controller in firmware upgrade mode: the open upgrade-mode ports, the image
    to write, a copy of the product id, and one flag per bootloader reply. The replies arrive on the
    MIDI thread; everything else runs on the message thread. */
class FirmwareUpgradeComponent::MidiInputHandler : public juce::MidiInputCallback
{
public:
    MidiInputHandler(FirmwareUpgradeComponent& owner, int deviceProductId);
    ~MidiInputHandler() override;

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage(juce::MidiInput* source, const juce::uint8* messageData, int numBytesSoFar,
                                   double timestamp) override;

    /** Loads a firmware image; a missing or unreadable file gives an empty image. */
    void openProgram(const juce::File& file);

    /** Closes both ports, when an input is open. */
    void stop();

    void clearAcks();

    /** Writes the loaded image into the controller: connect, erase, write, reset. */
    juce::Result upgradeFirmware();

    /** Largest and smallest image the controller takes. */
    static constexpr size_t largestImage = 63487;
    static constexpr size_t smallestImage = 512;

private:
    friend class FirmwareUpgradeComponent;
    friend struct WizardTestAccess;

    FirmwareUpgradeComponent& owner;
    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;
    juce::File programFile;
    juce::HeapBlock<char> programData;
    juce::uint64 programSize = 0;
    const int deviceProductId;
    std::atomic<bool> resetAck{false};
    std::atomic<bool> writeAck{false};
    std::atomic<bool> eraseAck{false};
    std::atomic<bool> connectAck{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiInputHandler)
};

} // namespace torvix
