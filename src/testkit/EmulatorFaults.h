#pragma once

#include <cstdint>

namespace torvix
{

/** Misbehaviour the emulated controller can be told to show, in upgrade mode but for the first one.

    Commands are chosen by their command byte (0x7F connect, 0x00 erase, 0x01 write, 0x02 reset), or
    with noCommand / anyCommand. Blocks are chosen by the block number a write packet carries (0, 1, ...).
    A packet whose reply is withheld, late or wrong still takes effect: only the reply misbehaves.
*/
struct EmulatorFaults
{
    static constexpr int noCommand = -1;
    static constexpr int anyCommand = 0x100;
    static constexpr int noBlock = -1;

    /** In normal mode: the upgrade-mode request makes the device go, and it stays away until plugged back
        in, as one unplugged while it restarts. */
    bool unplugWhileRestarting = false;

    bool noReplyToConnect = false;
    bool noReplyToErase = false;
    int noReplyToBlock = noBlock;
    bool noReplyToReset = false;

    /** Added to the reply latency of the chosen command(s). */
    int lateReplyMs = 0;
    int lateReplyCommand = noCommand;

    /** The reply to the chosen command(s) carries this code in byte 1 instead of the command byte. */
    int wrongReplyCommand = noCommand;
    std::uint8_t wrongReplyCode = 0x10;

    /** The device disappears when this write block arrives: the block is not stored and gets no reply. */
    int unplugAtBlock = noBlock;

    /** Unrelated messages (none with 0x7F, 0x00, 0x01 or 0x02 in byte 1) sent as soon as a packet of the
        chosen command(s) is accepted, before its reply. */
    int burstSize = 0;
    int burstCommand = noCommand;

    static bool selects(int choice, std::uint8_t command)
    {
        return choice == anyCommand || choice == command;
    }
};

} // namespace torvix
