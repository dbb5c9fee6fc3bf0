#pragma once

#include "midi/MidiPorts.h"

#include <array>
#include <vector>

namespace torvix
{

/** Packet templates of the controller's firmware upgrade mode: a ten-byte 0x55 preamble, four header
    bytes, the command, the parameter and the checksum. */
extern const std::array<juce::uint8, 17> midiConnect;
extern const std::array<juce::uint8, 17> midiErase;
extern const std::array<juce::uint8, 17> midiWrite;
extern const std::array<juce::uint8, 17> midiReset;

/** The Note On message on channel 16 that carries one packet byte as two nibbles. */
extern const std::array<juce::uint8, 3> midiTemp;

/** Erase parameter by product id, for ids 0 to 199. */
extern const std::array<juce::uint8, 200> erase15;

namespace BootloaderHelpers
{
inline constexpr juce::uint8 connectCommand = 0x7F;
inline constexpr juce::uint8 eraseCommand = 0x00;
inline constexpr juce::uint8 writeCommand = 0x01;
inline constexpr juce::uint8 resetCommand = 0x02;
inline constexpr int blockSize = 512;
inline constexpr int writePacketSize = 17 + blockSize + 1;

/** The low 8 bits of the sum of the bytes. */
juce::uint8 checksum(const juce::uint8* bytes, size_t count);

/** The erase parameter for a product id. */
juce::uint8 eraseParameterFor(int productId);

std::array<juce::uint8, 17> makeConnectPacket();
std::array<juce::uint8, 17> makeErasePacket(int productId);
std::array<juce::uint8, 17> makeResetPacket();

/** A write packet: header with the block number, the 512 data bytes, checksum. */
std::array<juce::uint8, writePacketSize> makeWritePacket(juce::uint8 blockNumber,
                                                         const juce::uint8* blockData);

/** The Note On message that carries one packet byte. */
juce::MidiMessage makeNibbleMessage(juce::uint8 byte);

/** The reply code of a message from the controller (its byte 1), or -1 for a message shorter than two
    bytes. */
int replyCodeOf(const juce::MidiMessage& message);
} // namespace BootloaderHelpers

/** Sends a packet by the nibble transport, one Note On message per byte. When pauseMs is above 0 the
    calling thread pauses that long before every message, the first included: at least that long, and
    hardly more (PauseHelpers::pauseFor). */
void sendBootloaderPacket(MidiOutputPort& output, const juce::uint8* bytes, int count, int pauseMs);

/** The System Exclusive message that asks a controller in normal mode to restart in its firmware
    upgrade mode. */
juce::MidiMessage makeUpgradeModeRequest(int productId);

} // namespace torvix
