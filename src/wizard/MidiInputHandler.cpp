#include "wizard/MidiInputHandler.h"

#include "core/InstalledFirmware.h"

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
    programFile = file;
    programDescription = InstalledFirmware::fromFile(file);

    // A huge file is never read into memory whole: loadProgram keeps no more than this anyway.
    juce::MemoryBlock bytes;
    juce::FileInputStream stream(programFile);
    if (stream.openedOk())
        stream.readIntoMemoryBlock(bytes, static_cast<ssize_t>(largestImage + 1));

    loadProgram(bytes.getData(), bytes.getSize());
}

void FirmwareUpgradeComponent::MidiInputHandler::openProgram(const juce::MemoryBlock& image,
                                                             const juce::String& description)
{
    JUCE_ASSERT_MESSAGE_THREAD
    programFile = juce::File();
    programDescription = description.isNotEmpty() ? description : juce::String("the new firmware");
    loadProgram(image.getData(), image.getSize());
}

juce::String FirmwareUpgradeComponent::MidiInputHandler::installedSentence() const
{
    // The model the image was written for: the erase parameter came from it too.
    return InstalledFirmware::sentence(programDescription, deviceProductId);
}

void FirmwareUpgradeComponent::MidiInputHandler::loadProgram(const void* bytes, size_t numBytes)
{
    // One byte more than the largest image is enough for the upload to know that an image is too big.
    programSize = juce::jmin(numBytes, largestImage + 1);
    programData.calloc(programSize + 1);
    if (programSize > 0)
        memcpy(programData.get(), bytes, programSize);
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
