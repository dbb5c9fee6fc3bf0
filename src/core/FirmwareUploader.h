#pragma once

#include "core/BootloaderReplies.h"
#include "core/UpgradeTimings.h"
#include "core/UploadLog.h"
#include "midi/MidiPorts.h"

#include <functional>

namespace torvix
{

/** Writes a firmware image into a controller in firmware upgrade mode: connect, erase, one write packet
    per 512-byte block, reset, each packet waited for until the controller answers it.

    It runs on the caller's thread, which waits in slices between the packets: the wizard passes a slice
    of its message loop, a terminal front end a plain sleep. The replies are recorded into the flags by
    whoever listens to the controller's input (see BootloaderReplies::record).
*/
class FirmwareUploader
{
public:
    /** Told of each phase and each step of progress, on the caller's thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** "Connecting...", "Erasing...", "Installing..." or "Resetting...". */
        virtual void uploadPhaseChanged(const juce::String& phaseText) = 0;

        /** Units done out of the total: one for the connect, one for the erase, one per image byte
            written, one for the reset. */
        virtual void uploadProgressed(double unitsDone, double totalUnits) = 0;
    };

    /** Largest and smallest image the controller takes. */
    static constexpr size_t largestImage = 63487;
    static constexpr size_t smallestImage = 512;

    FirmwareUploader(MidiOutputPort& output, BootloaderReplies replies, int productId, Listener& listener,
                     std::function<void()> waitOneSlice, UpgradeTimings timings = {});

    /** Runs the whole upload of the image. Fails with the message of the step that went wrong; the flags
        are cleared on every way out but the missing-port ones, which the caller checks first. */
    juce::Result upload(const juce::uint8* image, size_t imageSize);

    /** Whether the last upload sent the controller anything: one refused before its first packet left
        the controller as it was. */
    bool sentAnything() const { return anythingSent; }

    /** What the last upload did: how far it got, and the controller's replies. */
    const UploadLog& getLog() const { return log; }

private:
    bool waitForReply(std::atomic<bool>& flag);
    bool eraseAndKeepTheWaitCount(int& waitCount);
    bool writeBlock(const juce::uint8* image, size_t imageSize, size_t offset, int& waitCount);
    juce::Result failWith(const char* message);
    void enter(UploadLog::Phase phase);
    bool noteReply(bool answered);

    MidiOutputPort& output;
    const BootloaderReplies replies;
    const int productId;
    Listener& listener;
    const std::function<void()> waitOneSlice;
    const UpgradeTimings timings;
    bool anythingSent = false;
    UploadLog log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FirmwareUploader)
};

} // namespace torvix
