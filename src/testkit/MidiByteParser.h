#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace torvix
{

/** Turns a raw MIDI byte stream, as a MIDI cable or a raw MIDI device carries it, back into messages:
    running status, System Exclusive, and real-time bytes in the middle of other messages. A message cut
    short by a new status byte is dropped, as a receiver on a cable drops it.

    Not thread-safe: one parser belongs to one reading thread.
*/
class MidiByteParser
{
public:
    /** The messages these bytes complete, in order. */
    std::vector<juce::MidiMessage> feed(const std::uint8_t* bytes, size_t count);

private:
    void takeStatus(std::uint8_t status, std::vector<juce::MidiMessage>& messages);
    void takeData(std::uint8_t data, std::vector<juce::MidiMessage>& messages);
    void completeIfWhole(std::vector<juce::MidiMessage>& messages);

    std::vector<std::uint8_t> pending; // a channel or system common message being received
    std::vector<std::uint8_t> sysEx;   // from F0 on, while inSysEx
    bool inSysEx = false;
    std::uint8_t runningStatus = 0;
};

} // namespace torvix
