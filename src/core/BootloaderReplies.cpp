#include "core/BootloaderReplies.h"

#include "core/BootloaderMessages.h"

namespace torvix
{

void BootloaderReplies::record(const juce::MidiMessage& message) const
{
    // Runs on the MIDI input thread: it touches nothing but the atomic flags.
    switch (BootloaderHelpers::replyCodeOf(message))
    {
    case BootloaderHelpers::eraseCommand:
        erase = true;
        break;
    case BootloaderHelpers::writeCommand:
        write = true;
        break;
    case BootloaderHelpers::resetCommand:
        reset = true;
        break;
    case BootloaderHelpers::connectCommand:
        connect = true;
        break;
    default:
        break;
    }
}

void BootloaderReplies::clear() const
{
    reset = false;
    write = false;
    erase = false;
    connect = false;
}

} // namespace torvix
