#include "testkit/MidiByteParser.h"

namespace torvix
{

namespace
{
constexpr std::uint8_t sysExStart = 0xF0;
constexpr std::uint8_t sysExEnd = 0xF7;
constexpr std::uint8_t firstRealTime = 0xF8;

juce::MidiMessage messageOf(const std::vector<std::uint8_t>& bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}
} // namespace

std::vector<juce::MidiMessage> MidiByteParser::feed(const std::uint8_t* bytes, size_t count)
{
    std::vector<juce::MidiMessage> messages;
    for (size_t i = 0; i < count; ++i)
    {
        const auto byte = bytes[i];
        if (byte >= firstRealTime)
            messages.push_back(juce::MidiMessage(byte)); // may come anywhere, and changes nothing else
        else if (byte >= 0x80)
            takeStatus(byte, messages);
        else
            takeData(byte, messages);
    }
    return messages;
}

void MidiByteParser::takeStatus(std::uint8_t status, std::vector<juce::MidiMessage>& messages)
{
    if (status == sysExEnd)
    {
        if (inSysEx)
        {
            sysEx.push_back(sysExEnd);
            messages.push_back(messageOf(sysEx));
        }
        inSysEx = false;
        return;
    }

    inSysEx = false;
    pending.clear();
    if (status == sysExStart)
    {
        inSysEx = true;
        sysEx.assign(1, sysExStart);
        runningStatus = 0;
        return;
    }
    // System common messages end running status; channel messages set it.
    runningStatus = status < sysExStart ? status : 0;
    pending.push_back(status);
    completeIfWhole(messages);
}

void MidiByteParser::takeData(std::uint8_t data, std::vector<juce::MidiMessage>& messages)
{
    if (inSysEx)
    {
        sysEx.push_back(data);
        return;
    }
    if (pending.empty())
    {
        if (runningStatus == 0)
            return; // data with no status to belong to
        pending.push_back(runningStatus);
    }
    pending.push_back(data);
    completeIfWhole(messages);
}

void MidiByteParser::completeIfWhole(std::vector<juce::MidiMessage>& messages)
{
    if (static_cast<int>(pending.size()) < juce::MidiMessage::getMessageLengthFromFirstByte(pending.front()))
        return;
    messages.push_back(messageOf(pending));
    pending.clear();
}

} // namespace torvix
