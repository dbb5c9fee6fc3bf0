#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace torvix
{

/** Turns the MIDI messages the bootloader receives back into packets, the way the controller does.

    Transport: each packet byte arrives as a three-byte Note On on channel 16 (0x9F, high nibble, low
    nibble). Messages that are not a three-byte 0x9F are not part of the transport and are ignored, as the
    bootloader only listens to its Note Ons. A 0x9F whose data bytes are not both nibbles (0..15) cannot
    carry a byte: it breaks the frame being assembled.

    Framing: a frame starts after at least ten 0x55 followed by 0x1D; it must go on with 03 00 49, a
    command byte (0x7F, 0x00, 0x02: 17 bytes; 0x01: 530 bytes, whose byte 16 must be 0x00) and ends with
    the checksum, the low 8 bits of the sum of all bytes before it. Anything else before a preamble is
    skipped. When a frame turns out broken, the bytes after its first one are searched again, so a
    packet that follows a truncated one is still found.

    Not thread-safe: one decoder belongs to one receiving thread.
*/
class BootloaderFrameDecoder
{
public:
    enum class Outcome
    {
        packet,      ///< a complete frame with a correct checksum
        brokenFrame, ///< wrong header, unknown command, non-zero write trailer, or a Note On without nibbles
        badChecksum  ///< a complete frame whose checksum does not match
    };

    struct Frame
    {
        Outcome outcome;
        std::vector<std::uint8_t> bytes; ///< the frame as far as it was received
    };

    static constexpr int preambleLength = 10;
    static constexpr int shortPacketSize = 17;
    static constexpr int writePacketSize = 530;

    BootloaderFrameDecoder() = default;

    /** Feeds one received MIDI message; returns the frames it completed or broke, in order. */
    std::vector<Frame> processMessage(const juce::MidiMessage& message);

    /** Feeds one packet byte, already taken out of its Note On. */
    std::vector<Frame> processByte(std::uint8_t byte);

    /** Forgets any partial frame, as after a restart. */
    void reset();

    /** The low 8 bits of the sum of the bytes. */
    static std::uint8_t checksumOf(const std::uint8_t* bytes, size_t count);

private:
    void drain(std::vector<Frame>& frames);
    void consume(std::uint8_t byte, std::vector<Frame>& frames);
    void discardFrame(Outcome outcome, std::vector<Frame>& frames);
    int expectedSize() const;

    std::deque<std::uint8_t> pending;
    std::vector<std::uint8_t> frame; // empty while looking for a preamble
    int preambleRun = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BootloaderFrameDecoder)
};

} // namespace torvix
