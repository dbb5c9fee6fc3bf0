/*
 * Decides what the upgrade mode does about each MIDI message, without sending anything itself. The
 * decoder turns messages into frames, handlePacket checks a good frame against the upload's state,
 * and accept or reject records the outcome and builds the Action for the caller to carry out. An
 * erase opens an upload, the write blocks must then follow in order, and a reset closes it.
 */
#include "testkit/EmulatedBootloader.h"

#include <algorithm>

namespace torvix
{

namespace
{
constexpr std::uint8_t connectCommand = 0x7F;
constexpr std::uint8_t eraseCommand = 0x00;
constexpr std::uint8_t writeCommand = 0x01;
constexpr std::uint8_t resetCommand = 0x02;
// Ten preamble bytes, 0x1D and the header 03 00 49 fill bytes 0 to 13, so the command is byte 14.
// In a write packet 512 data bytes from byte 17 and one checksum byte make up the 530.
constexpr size_t commandOffset = 14;
constexpr size_t parameterOffset = 15;
constexpr size_t dataOffset = 17;

bool isTransportMessage(const juce::MidiMessage& message)
{
    return message.getRawDataSize() == 3 && message.getRawData()[0] == 0x9F;
}
} // namespace

EmulatedBootloader::EmulatedBootloader(int latencyMs, std::uint8_t initialFlashByte,
                                       const std::vector<std::uint8_t>& initialFirmware, bool complete)
    : replyLatencyMs(std::max(0, latencyMs)), flash(static_cast<size_t>(flashSize), initialFlashByte),
      firmwareComplete(complete)
{
    // Firmware longer than the flash is cut off at its end; empty firmware leaves the initial byte
    // everywhere.
    const auto firmwareSize = std::min(initialFirmware.size(), flash.size());
    std::copy_n(initialFirmware.begin(), firmwareSize, flash.begin());
}

void EmulatedBootloader::start()
{
    decoder.reset();
    frameStartMs = -1;
}

// The flash and firmwareComplete survive, as they would in a real chip: after an interrupted
// upload the controller still knows that its firmware is incomplete.
void EmulatedBootloader::powerLost()
{
    erased = false;
    nextBlock = 0;
}

std::vector<EmulatedBootloader::Action> EmulatedBootloader::receive(const juce::MidiMessage& message,
                                                                    double atMs, const EmulatorFaults& faults)
{
    // Only transport messages start a frame's clock. The decoder below still gets the ignored ones
    // and skips them by itself.
    if (!isTransportMessage(message))
        ++ignoredMessages;
    else if (frameStartMs < 0)
        frameStartMs = atMs;
    lastMessageMs = atMs;

    std::vector<Action> actions;
    for (const auto& frame : decoder.processMessage(message))
    {
        switch (frame.outcome)
        {
        case BootloaderFrameDecoder::Outcome::packet:
            actions.push_back(handlePacket(frame.bytes, faults));
            break;
        case BootloaderFrameDecoder::Outcome::brokenFrame:
            actions.push_back(reject(Rejection::brokenFrame));
            break;
        case BootloaderFrameDecoder::Outcome::badChecksum:
            actions.push_back(reject(Rejection::badChecksum));
            break;
        }
        // The next transport message starts the timing anew. If one message completes several
        // frames, the later ones have no start of their own, and accept uses the message's time
        // for both ends.
        frameStartMs = -1;
        // A device that is gone hears nothing more, not even the rest of this message.
        if (actions.back().unplug)
            break;
    }
    return actions;
}

EmulatedBootloader::Action EmulatedBootloader::handlePacket(const std::vector<std::uint8_t>& packet,
                                                            const EmulatorFaults& faults)
{
    const auto command = packet[commandOffset];
    const auto parameter = packet[parameterOffset];

    switch (command)
    {
    case connectCommand:
        return accept(packet, faults.noReplyToConnect, faults);

    case eraseCommand:
        if (parameter != acceptedEraseParameter)
            return reject(Rejection::unknownEraseParameter);
        std::fill(flash.begin(), flash.end(), std::uint8_t{0xFF});
        firmwareComplete = false;
        erased = true;
        nextBlock = 0;
        return accept(packet, faults.noReplyToErase, faults);

    case writeCommand:
    {
        const int block = parameter;
        // Tested before the erase and order checks, so this fault strikes even where the block
        // would have been rejected.
        if (block == faults.unplugAtBlock)
        {
            powerLost();
            Action gone;
            gone.unplug = true;
            return gone;
        }
        if (!erased)
            return reject(Rejection::writeBeforeErase);
        if (block != nextBlock)
            return reject(Rejection::blockOutOfOrder);
        // Block 127 ends at 128 * 512 = 65536, exactly the flash size, and fits; block 128 is the
        // first one refused.
        if ((block + 1) * blockSize > flashSize)
            return reject(Rejection::blockOutsideFlash);
        std::copy_n(packet.begin() + dataOffset, blockSize,
                    flash.begin() + static_cast<std::ptrdiff_t>(block * blockSize));
        // Advances even when the reply is withheld. If block 5 gets no reply and is sent again, 6
        // is expected by then and the repeat is rejected as out of order.
        ++nextBlock;
        return accept(packet, block == faults.noReplyToBlock, faults);
    }

    case resetCommand:
    {
        // Set even when the reply is withheld; from here on a power cycle boots into normal mode.
        firmwareComplete = true;
        // The controller answers before it restarts, as a real one must for the reply to get out.
        auto action = accept(packet, faults.noReplyToReset, faults);
        action.restartAfterReply = true;
        return action;
    }

    default:
        jassertfalse; // the decoder lets no other command through
        return {};
    }
}

// Records the packet and prepares its reply. A withheld reply changes only what the host hears:
// the packet still counts as accepted, and a burst is still sent.
EmulatedBootloader::Action EmulatedBootloader::accept(const std::vector<std::uint8_t>& packet, bool withheld,
                                                      const EmulatorFaults& faults)
{
    const auto command = packet[commandOffset];
    accepted.push_back({command, packet[parameterOffset], static_cast<int>(packet.size()),
                        frameStartMs < 0 ? lastMessageMs : frameStartMs, lastMessageMs});

    Action action;
    if (EmulatorFaults::selects(faults.burstCommand, command))
        action.burstSize = faults.burstSize;
    action.reply = !withheld;
    action.replyCode =
        EmulatorFaults::selects(faults.wrongReplyCommand, command) ? faults.wrongReplyCode : command;
    // With a latency of 5 ms and a late reply of 2000 ms chosen for this command, the reply goes
    // out after 2005 ms.
    action.replyDelayMs =
        replyLatencyMs + (EmulatorFaults::selects(faults.lateReplyCommand, command) ? faults.lateReplyMs : 0);
    return action;
}

// The default Action has no burst, no reply and no restart, so the host notices a rejection only
// by the silence.
EmulatedBootloader::Action EmulatedBootloader::reject(Rejection why)
{
    rejections.push_back(why);
    return {};
}

} // namespace torvix
