#pragma once

#include "core/BootloaderReplies.h"
#include "core/FirmwareUploader.h"
#include "wizard/FirmwareUpgradeComponent.h"

#include <atomic>

namespace torvix
{

/** The wizard's link to a controller in firmware upgrade mode: the open upgrade-mode ports, the image
    to write, a copy of the product id, and one flag per bootloader reply. The replies arrive on the
    MIDI thread; everything else runs on the message thread. */
class FirmwareUpgradeComponent::MidiInputHandler : public juce::MidiInputCallback,
                                                   private FirmwareUploader::Listener
{
public:
    MidiInputHandler(FirmwareUpgradeComponent& owner, int deviceProductId);
    ~MidiInputHandler() override;

    // Both are called on the MIDI input thread.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage(juce::MidiInput* source, const juce::uint8* messageData, int numBytesSoFar,
                                   double timestamp) override;

    /** Loads a firmware image; a missing or unreadable file gives an empty image. */
    void openProgram(const juce::File& file);

    /** Loads a firmware image already in memory, such as a download whose checksum was checked: the
        very bytes given are the ones written. description names it after a success (see
        InstalledFirmware), "Trellan-X Olvex V2 v1.11". */
    void openProgram(const juce::MemoryBlock& image, const juce::String& description = {});

    /** What a successful upgrade has installed, in one sentence: "Installed Trellan-X Olvex V2 v1.11 into
        the Trellan-X Olvex 2.0." */
    juce::String installedSentence() const;

    /** Closes both ports, when an input is open. */
    void stop();

    void clearAcks();

    /** Writes the loaded image into the controller: connect, erase, write, reset. Runs on the message
        thread, which waits in slices of its message loop meanwhile. */
    juce::Result upgradeFirmware();

    /** Whether the last upgradeFirmware() sent the controller anything at all. */
    bool controllerTouched() const { return touched; }

    /** What the last upgradeFirmware() did, for the details a user hands to support. */
    const UploadLog& getLastUploadLog() const { return lastUploadLog; }

    /** Largest and smallest image the controller takes. */
    static constexpr size_t largestImage = FirmwareUploader::largestImage;
    static constexpr size_t smallestImage = FirmwareUploader::smallestImage;

private:
    friend class FirmwareUpgradeComponent;
    friend struct WizardTestAccess;

    BootloaderReplies replies() { return {connectAck, eraseAck, writeAck, resetAck}; }
    void loadProgram(const void* bytes, size_t numBytes);
    void uploadPhaseChanged(const juce::String& phaseText) override;
    void uploadProgressed(double unitsDone, double totalUnits) override;

    FirmwareUpgradeComponent& owner;
    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;
    juce::File programFile;
    juce::String programDescription;
    juce::HeapBlock<char> programData;
    juce::uint64 programSize = 0;
    const int deviceProductId;
    std::atomic<bool> resetAck{false};
    std::atomic<bool> writeAck{false};
    std::atomic<bool> eraseAck{false};
    std::atomic<bool> connectAck{false};
    bool touched = false;
    UploadLog lastUploadLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiInputHandler)
};

} // namespace torvix
