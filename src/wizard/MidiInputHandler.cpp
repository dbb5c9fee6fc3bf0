#include "wizard/MidiInputHandler.h"

namespace torvix
{

FirmwareUpgradeComponent::MidiInputHandler::MidiInputHandler(FirmwareUpgradeComponent& ownerToUse,
                                                             int productIdToUse)
    : owner(ownerToUse), deviceProductId(productIdToUse)
{
}

FirmwareUpgradeComponent::MidiInputHandler::~MidiInputHandler()
{
    programData.free();
    programFile = juce::File();
    midiOutput.reset();
    midiInput.reset();
}

void FirmwareUpgradeComponent::MidiInputHandler::handleIncomingMidiMessage(juce::MidiInput*,
                                                                           const juce::MidiMessage& message)
{
    // MIDI input thread: only the atomic reply flags are touched here.
    replies().record(message);
}

void FirmwareUpgradeComponent::MidiInputHandler::handlePartialSysexMessage(juce::MidiInput*,
                                                                           const juce::uint8*, int, double)
{
}

void FirmwareUpgradeComponent::MidiInputHandler::openProgram(const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    programSize = 0;
    programData.free();
    programFile = file;

    // One byte more than the largest image is enough to know that a file is too big, and keeps a huge
    // file from being read into memory.
    juce::MemoryBlock bytes;
    juce::FileInputStream stream(programFile);
    if (stream.openedOk())
        stream.readIntoMemoryBlock(bytes, static_cast<ssize_t>(largestImage + 1));

    programSize = bytes.getSize();
    programData.calloc(programSize + 1);
    if (programSize > 0)
        memcpy(programData.get(), bytes.getData(), programSize);
}

void FirmwareUpgradeComponent::MidiInputHandler::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (midiInput == nullptr)
        return;

    midiInput->stop();
    midiInput.reset();
    midiOutput.reset();
}

void FirmwareUpgradeComponent::MidiInputHandler::clearAcks()
{
    replies().clear();
}

} // namespace torvix
