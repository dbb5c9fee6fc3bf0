#pragma once

#include "core/FirmwareUploader.h"
#include "midi/MidiService.h"

#include <atomic>

namespace torvix
{

/** The open ports of a controller in firmware upgrade mode, for a front end that has no MIDI input
    handler of its own: it listens to the input, records the bootloader's replies and runs uploads on
    the output. */
class BootloaderLink : public juce::MidiInputCallback
{
public:
    explicit BootloaderLink(MidiService& midiService);
    ~BootloaderLink() override;

    /** Opens the input (started) and the output of this name; false, with both closed, unless both
        opened. */
    bool open(const juce::String& portName);

    /** The same for the input and the output of these identifiers: the one controller meant, when several
        share a name. */
    bool open(const juce::String& inputIdentifier, const juce::String& outputIdentifier);
    void close();

    /** Writes the image as FirmwareUploader does; fails when the ports are not open. */
    juce::Result upload(const juce::uint8* image, size_t imageSize, int productId,
                        FirmwareUploader::Listener& listener, std::function<void()> waitOneSlice,
                        UpgradeTimings timings = {});

    /** What the last upload did, for the details a user hands to support. */
    const UploadLog& getLastUploadLog() const { return lastUploadLog; }

    // Called on the MIDI input thread.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    BootloaderReplies replies() { return {connectAck, eraseAck, writeAck, resetAck}; }

    MidiService& midiService;
    std::unique_ptr<MidiInputPort> input;
    std::unique_ptr<MidiOutputPort> output;
    UploadLog lastUploadLog;
    std::atomic<bool> connectAck{false};
    std::atomic<bool> eraseAck{false};
    std::atomic<bool> writeAck{false};
    std::atomic<bool> resetAck{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BootloaderLink)
};

} // namespace torvix
