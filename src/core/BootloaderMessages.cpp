/*
 * Builds the packets of the bootloader's protocol and sends them as MIDI. A packet starts as a
 * copy of a fixed template, gets its parameter byte where it needs one, and is closed with a
 * checksum, so the checksum must come last. sendBootloaderPacket() then splits each byte into two
 * nibbles and sends it as one short message. The request that brings a controller into upgrade
 * mode takes another route: it is a single SysEx message, sent whole.
 */
#include "core/BootloaderMessages.h"

#include "core/PauseHelpers.h"
#include "core/ProductModels.h"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace torvix
{

const std::array<juce::uint8, 17> midiConnect{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                              0x55, 0x1D, 0x03, 0x00, 0x49, 0x7F, 0x00, 0x00};
const std::array<juce::uint8, 17> midiErase{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                            0x55, 0x1D, 0x03, 0x00, 0x49, 0x00, 0x72, 0x00};
const std::array<juce::uint8, 17> midiWrite{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                            0x55, 0x1D, 0x03, 0x00, 0x49, 0x01, 0x00, 0x00};
const std::array<juce::uint8, 17> midiReset{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                            0x55, 0x1D, 0x03, 0x00, 0x49, 0x02, 0x00, 0x00};

const std::array<juce::uint8, 3> midiTemp{0x9F, 0x00, 0x00};

namespace
{
constexpr size_t checksumIndex = 16;
// The byte that varies between packets of one kind: the erase parameter in an erase packet, the
// block number in a write packet.
constexpr size_t parameterIndex = 15;

std::array<juce::uint8, 200> makeEraseTable()
{
    std::array<juce::uint8, 200> table{};
    table.fill(0x70);
    table[94] = 0x71;
    table[130] = 0x71;
    return table;
}

// Takes the packet by value, so the shared templates keep their zero in the checksum place.
std::array<juce::uint8, 17> withChecksum(std::array<juce::uint8, 17> packet)
{
    // Sums the 16 bytes before the checksum's own place. For the connect packet they add up to
    // 1082, or 0x43A, so the byte stored is 0x3A.
    packet[checksumIndex] = BootloaderHelpers::checksum(packet.data(), checksumIndex);
    return packet;
}
} // namespace

const std::array<juce::uint8, 200> erase15 = makeEraseTable();

namespace BootloaderHelpers
{

juce::uint8 checksum(const juce::uint8* bytes, size_t count)
{
    const auto sum = std::accumulate(bytes, bytes + count, 0u);
    return static_cast<juce::uint8>(sum & 0xFFu);
}

juce::uint8 eraseParameterFor(int productId)
{
    // A known model's own parameter takes precedence; the table answers just for ids that
    // findModel() does not know.
    if (const auto* model = ProductHelpers::findModel(productId))
        return model->eraseParameter;

    // The sign is tested before the cast, which would turn a negative id into a huge index. Ids 0
    // to 199 pass.
    if (productId >= 0 && static_cast<size_t>(productId) < erase15.size())
        return erase15[static_cast<size_t>(productId)];

    // No real product has an id outside the table. Hand back the template's placeholder, which is
    // never sent for a known product, rather than one of the parameters a controller erases on.
    return midiErase[parameterIndex];
}

std::array<juce::uint8, 17> makeConnectPacket()
{
    return withChecksum(midiConnect);
}

std::array<juce::uint8, 17> makeErasePacket(int productId)
{
    auto packet = midiErase;
    packet[parameterIndex] = eraseParameterFor(productId);
    return withChecksum(packet);
}

std::array<juce::uint8, 17> makeResetPacket()
{
    return withChecksum(midiReset);
}

std::array<juce::uint8, writePacketSize> makeWritePacket(juce::uint8 blockNumber,
                                                         const juce::uint8* blockData)
{
    // The layout is the 17-byte header, one block of data, then the checksum in the last byte. The
    // header's own checksum place stays zero here, because the sum covers header and data
    // together.
    std::array<juce::uint8, writePacketSize> packet{};
    std::copy(midiWrite.begin(), midiWrite.end(), packet.begin());
    packet[parameterIndex] = blockNumber;
    // Reads a full blockSize bytes whatever the image holds, so the caller must pad a shorter last
    // block beforehand.
    std::copy(blockData, blockData + blockSize, packet.begin() + midiWrite.size());
    packet[writePacketSize - 1] = checksum(packet.data(), writePacketSize - 1);
    return packet;
}

juce::MidiMessage makeNibbleMessage(juce::uint8 byte)
{
    // MIDI data bytes must stay below 0x80, so a full byte cannot travel in one. 0x5A goes out as
    // 9F 05 0A, high nibble first.
    auto raw = midiTemp;
    raw[1] = static_cast<juce::uint8>(byte >> 4);
    raw[2] = static_cast<juce::uint8>(byte & 0x0F);

    // Built from the raw bytes so that a zero low nibble stays a Note On with velocity 0 and is
    // never turned into a Note Off.
    return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()));
}

int replyCodeOf(const juce::MidiMessage& message)
{
    // The code is the second raw byte, so a shorter message has none. The -1 returned for it can
    // equal no real byte.
    if (message.getRawDataSize() < 2)
        return -1;

    return message.getRawData()[1];
}

} // namespace BootloaderHelpers

void sendBootloaderPacket(MidiOutputPort& output, const juce::uint8* bytes, int count, int pauseMs)
{
    for (int i = 0; i < count; ++i)
    {
        // The pause comes before each byte, the first included, and blocks the calling thread: 17
        // bytes at 2 ms take at least 34 ms. With 0 or less the bytes follow one another without a
        // pause.
        if (pauseMs > 0)
            PauseHelpers::pauseFor(std::chrono::milliseconds(pauseMs));

        output.sendMessageNow(BootloaderHelpers::makeNibbleMessage(bytes[i]));
    }
}

juce::MidiMessage makeUpgradeModeRequest(int productId)
{
    // Only recognised products reach the Erase step. Any other id keeps the form shared by the two
    // first-generation models rather than inventing a request id.
    const auto* model = ProductHelpers::findModel(productId);
    const int requestId = model != nullptr ? model->upgradeRequestId : 117;
    const juce::uint8 lastData = model != nullptr ? model->upgradeRequestLast : 0x7E;

    // The id is split into two 7-bit halves, high half first, to keep both below 0x80 inside the
    // SysEx frame of F0 and F7. The fallback 117 gives 0 and 117; an id of 300 would give 2 and
    // 44.
    const std::array<juce::uint8, 9> raw{0xF0,
                                         0x1D,
                                         0x03,
                                         static_cast<juce::uint8>(requestId / 128),
                                         static_cast<juce::uint8>(requestId % 128),
                                         0x00,
                                         0x7F,
                                         lastData,
                                         0xF7};
    return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()));
}

} // namespace torvix
