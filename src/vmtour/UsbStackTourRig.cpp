/*
 * Answers the tour's questions about an emulated controller in another process by reading small
 * text files afresh on each call, so no answer is cached here. Mode, block count and device name
 * come from the status line; the installed version and the flash check come from comparing SHA-256
 * digests with those of the sample images. Control goes the other way by signal only, and the
 * upgrade port is looked up in the MIDI service instead of the files.
 */
#include "vmtour/UsbStackTourRig.h"

#include "core/DeviceHelpers.h"

#include <juce_cryptography/juce_cryptography.h>

#include <csignal>
#include <utility>
#include <vector>

namespace torvix
{

namespace
{
using Mode = EmulatedController::Mode;

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

// Keeps a reference to the MIDI service, which must outlive the rig.
UsbStackTourRig::UsbStackTourRig(MidiService& midi, Setting given)
    : midiService(midi), setting(std::move(given))
{
}

UsbStackTourRig::Status UsbStackTourRig::readStatus() const
{
    // The controller replaces the file whole: it holds the old line or the new one.
    const auto line = setting.controllerStatus.loadFileAsString().upToFirstOccurrenceOf("\n", false, false);
    // Only the first two spaces separate fields, so the name may hold spaces: "upgrade 12 USB MIDI
    // 1" gives mode "upgrade", 12 blocks and the name "USB MIDI 1". A missing or empty file gives
    // an empty mode, 0 and an empty name.
    Status status;
    status.mode = line.upToFirstOccurrenceOf(" ", false, false);
    const auto rest = line.fromFirstOccurrenceOf(" ", false, false);
    status.blocksWritten = rest.upToFirstOccurrenceOf(" ", false, false).getIntValue();
    status.deviceName = rest.fromFirstOccurrenceOf(" ", false, false);
    return status;
}

juce::String UsbStackTourRig::readFlashDigest() const
{
    return setting.flashDigest.loadFileAsString().trim();
}

juce::String UsbStackTourRig::flashDigestOf(const juce::MemoryBlock& image)
{
    std::vector<std::uint8_t> flash(EmulatedController::flashSize, 0xFF);
    // An image longer than the flash is cut to the flash's size; a shorter one leaves the 0xFF
    // fill after its last byte, so the digest always covers the whole flash.
    const auto size = juce::jmin(image.getSize(), flash.size());
    std::copy_n(static_cast<const std::uint8_t*>(image.getData()), size, flash.begin());
    return juce::SHA256(flash.data(), flash.size()).toHexString();
}

int UsbStackTourRig::getProductId() const
{
    return setting.productId;
}

juce::String UsbStackTourRig::getDeviceName() const
{
    return readStatus().deviceName;
}

EmulatedController::Mode UsbStackTourRig::getMode() const
{
    const auto mode = readStatus().mode;
    if (mode == "normal")
        return Mode::normal;
    if (mode == "upgrade")
        return Mode::upgrade;
    if (mode == "unplugged")
        return Mode::unplugged;
    return Mode::restarting; // also before its first status line
}

juce::String UsbStackTourRig::describeController() const
{
    const auto status = readStatus();
    const auto device = ", MIDI device " +
                        (status.deviceName.isNotEmpty() ? quoted(status.deviceName) : juce::String("none"));
    switch (getMode())
    {
    case Mode::normal:
    {
        // The version is empty when the flash matches none of the sample images for this model.
        const auto version = installedVersion();
        return "Normal firmware " + (version.isNotEmpty() ? version : juce::String("(from a file)")) + device;
    }
    case Mode::restarting:
        return "Restarting..." + device;
    case Mode::unplugged:
        return "Unplugged" + device;
    case Mode::upgrade:
        break;
    }
    // Reads, for example, Upgrade mode, 12 blocks written, MIDI device "USB MIDI 1"; the count is
    // left out while it is 0.
    return "Upgrade mode" +
           (status.blocksWritten > 0 ? ", " + juce::String(status.blocksWritten) + " blocks written"
                                     : juce::String()) +
           device;
}

bool UsbStackTourRig::isUpgradePortListed() const
{
    // One case-sensitive search covers all names; the line breaks keep the end of one name from
    // running into the start of the next.
    return midiService.getInputNames().joinIntoString("\n").contains(DeviceHelpers::upgradePortPhrase);
}

int UsbStackTourRig::getWrittenBlocks() const
{
    return readStatus().blocksWritten;
}

juce::String UsbStackTourRig::checkFlash(const SampleFirmware::Entry& entry) const
{
    const auto expected = flashDigestOf(entry.image);
    const auto digest = readFlashDigest();
    // Compared as text, so the file must hold the digest in lower-case hex, as toHexString()
    // writes it. An empty result means the flash matches.
    if (digest == expected)
        return {};
    return "the controller's flash has the SHA-256 " + quoted(digest) + ", not " + quoted(expected) +
           ", the image's (" + juce::String(static_cast<int>(entry.image.getSize())) +
           " bytes, erased beyond)";
}

juce::String UsbStackTourRig::installedVersion() const
{
    const auto digest = readFlashDigest();
    // Hashes a full flash for each candidate until one matches, and the first match wins. A
    // missing digest file reads as empty text, which equals no digest.
    for (const auto* entry : firmware.entriesFor(setting.productId))
        if (flashDigestOf(entry->image) == digest)
            return "v" + entry->version;
    return {};
}

// Returns once the signal is sent, without waiting for the controller; the change shows in
// getMode() when the status file has been rewritten.
void UsbStackTourRig::switchOffAndOn()
{
    ::kill(setting.controllerPid, SIGUSR1);
}

bool UsbStackTourRig::hasControllerWindow() const
{
    return false;
}

const SampleFirmware& UsbStackTourRig::getFirmware() const
{
    return firmware;
}

int UsbStackTourRig::getSignaturesServed() const
{
    // A missing or empty file counts as 0.
    return setting.signaturesServed.loadFileAsString().trim().getIntValue();
}

juce::String UsbStackTourRig::describeSetting() const
{
    return "behind a USB cable (torvix-usb-controller, process " + juce::String(setting.controllerPid) +
           ") through the system's MIDI, firmware server at " + setting.serverUrl;
}

} // namespace torvix
