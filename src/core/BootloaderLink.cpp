/*
 * Owns one input and output pair and connects the two threads an upload involves. Replies arrive
 * on the MIDI input thread and are recorded in four atomic flags, while upload() runs a
 * FirmwareUploader on the caller's thread with access to the same flags. The ports must be opened
 * first, and stay open across uploads until close(), another open() or destruction.
 */
#include "core/BootloaderLink.h"

#include "core/DeviceHelpers.h"

namespace torvix
{

BootloaderLink::BootloaderLink(MidiService& midiServiceToUse) : midiService(midiServiceToUse) {}

BootloaderLink::~BootloaderLink()
{
    close();
}

bool BootloaderLink::open(const juce::String& portName)
{
    const auto identifierOf = [&portName](const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        // A name that is not found becomes an empty identifier, which the other open() turns into
        // a failure.
        const auto index = DeviceHelpers::indexOfName(devices, portName);
        return index >= 0 ? devices.getReference(index).identifier : juce::String();
    };
    return open(identifierOf(midiService.getAvailableInputs()),
                identifierOf(midiService.getAvailableOutputs()));
}

bool BootloaderLink::open(const juce::String& inputIdentifier, const juce::String& outputIdentifier)
{
    // Lets go of any earlier pair first, so a failed reopening leaves no old port in use.
    close();
    if (inputIdentifier.isNotEmpty() && outputIdentifier.isNotEmpty())
    {
        input = midiService.openInput(inputIdentifier, this);
        output = midiService.openOutput(outputIdentifier);
    }

    if (input == nullptr || output == nullptr)
    {
        // One port may have opened without the other; this releases it, so the link never stays
        // half open.
        close();
        return false;
    }

    // Started last, when both ports are known to be there.
    input->start();
    return true;
}

void BootloaderLink::close()
{
    // Once stop() has returned no reply callback runs, so the flags outlive every use of them.
    if (input != nullptr)
        input->stop();
    input.reset();
    output.reset();
}

juce::Result BootloaderLink::upload(const juce::uint8* image, size_t imageSize, int productId,
                                    FirmwareUploader::Listener& listener, std::function<void()> waitOneSlice,
                                    UpgradeTimings timings)
{
    // Cleared before the port check, so a refused upload leaves an empty log and not that of the
    // one before.
    lastUploadLog = {};
    if (input == nullptr || output == nullptr)
        return juce::Result::fail("No MIDI device is open");

    FirmwareUploader uploader(*output, replies(), productId, listener, std::move(waitOneSlice), timings);
    const auto result = uploader.upload(image, imageSize);
    // Taken whether the upload succeeded or failed, before the uploader goes out of scope.
    lastUploadLog = uploader.getLog();
    return result;
}

void BootloaderLink::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    replies().record(message);
}

} // namespace torvix
