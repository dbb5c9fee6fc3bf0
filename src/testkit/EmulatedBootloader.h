#pragma once

#include "testkit/BootloaderFrameDecoder.h"
#include "testkit/EmulatorFaults.h"

#include <vector>

namespace torvix
{

/** The controller's firmware upgrade mode: the bootloader's packets in, what it answers out, and the
    flash it writes. It only decides; the controller it belongs to carries the answers out, so the same
    rules serve whatever transport the controller is on.

    Packets arrive as Note On nibbles (see BootloaderFrameDecoder). Every accepted packet gets exactly
    one reply, 0x9F, command byte, 0x00, after the reply latency. Connect is always accepted; erase with
    parameter 0x70 fills the flash with 0xFF; write blocks are accepted only after an erase and only in
    order 0, 1, 2, ...; reset sends its reply, then the controller restarts into normal mode. A broken
    frame, a bad checksum, an unknown erase parameter or a block that is out of order or out of place
    gets no reply and is counted as rejected. The faults (EmulatorFaults) bend these rules on request.

    Not thread-safe: its controller calls it under a lock of its own.
*/
class EmulatedBootloader
{
public:
    enum class Rejection
    {
        brokenFrame,
        badChecksum,
        unknownEraseParameter,
        writeBeforeErase,
        blockOutOfOrder,
        blockOutsideFlash
    };

    struct AcceptedPacket
    {
        std::uint8_t command;
        std::uint8_t parameter;
        int size;
        double firstMessageMs = 0; ///< when the packet's first message arrived, on the controller's clock
        double lastMessageMs = 0;  ///< and its last
    };

    /** What the controller does about one packet or broken frame. */
    struct Action
    {
        bool unplug = false; ///< the device disappears at once; nothing else follows
        int burstSize = 0;   ///< unrelated messages to send first
        bool reply = false;  ///< then the reply, after replyDelayMs
        std::uint8_t replyCode = 0;
        int replyDelayMs = 0;
        bool restartAfterReply = false; ///< the reset: restart into normal mode once the reply is out
    };

    static constexpr int flashSize = 0x10000;
    static constexpr int blockSize = 512;
    static constexpr std::uint8_t acceptedEraseParameter = 0x70;

    /** The flash holds initialFlashByte, with the firmware at address 0. */
    EmulatedBootloader(int replyLatencyMs, std::uint8_t initialFlashByte,
                       const std::vector<std::uint8_t>& initialFirmware, bool firmwareComplete);

    /** The upgrade device has just come up: any partial frame is forgotten. */
    void start();

    /** The power went: whatever the bootloader knew about an upload under way is lost. */
    void powerLost();

    /** Takes one message received at the given time (milliseconds on any steady clock). */
    std::vector<Action> receive(const juce::MidiMessage& message, double atMs, const EmulatorFaults& faults);

    bool isFirmwareComplete() const { return firmwareComplete; }
    bool isErased() const { return erased; }
    int getBlocksWritten() const { return nextBlock; }
    const std::vector<AcceptedPacket>& getAcceptedPackets() const { return accepted; }
    const std::vector<Rejection>& getRejections() const { return rejections; }
    const std::vector<std::uint8_t>& getFlash() const { return flash; }

    /** Messages received in upgrade mode that are no part of the bootloader's transport. */
    int getIgnoredMessageCount() const { return ignoredMessages; }

private:
    Action handlePacket(const std::vector<std::uint8_t>& packet, const EmulatorFaults& faults);
    Action accept(const std::vector<std::uint8_t>& packet, bool withheld, const EmulatorFaults& faults);
    Action reject(Rejection why);

    const int replyLatencyMs;
    BootloaderFrameDecoder decoder;
    std::vector<std::uint8_t> flash;
    bool firmwareComplete;
    bool erased = false;
    int nextBlock = 0;
    std::vector<AcceptedPacket> accepted;
    std::vector<Rejection> rejections;
    int ignoredMessages = 0;
    double frameStartMs = -1; // the first message since the last frame ended; negative: none yet
    double lastMessageMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EmulatedBootloader)
};

} // namespace torvix
