#pragma once

#include "midi/MidiService.h"
#include "simulator/TourRig.h"

namespace torvix
{

/** The rig of a controller behind a real USB-MIDI stack: torvix-usb-controller, read through the files
    it keeps up to date (its status line and its flash's SHA-256) and switched off and on by its signal,
    the firmware upgrade port as the upgrader's own MIDI service lists it, and torvix-firmware-server,
    which counts the catalogue signatures it served in a file. Both programs serve the test kit's sample
    firmware, which this rig builds too: the same bytes on every run. */
class UsbStackTourRig : public TourRig
{
public:
    struct Setting
    {
        int productId = 171;
        juce::File controllerStatus; ///< "<mode> <blocks written> <device name>"
        juce::File flashDigest;      ///< the flash's SHA-256
        int controllerPid = 0;
        juce::String serverUrl;
        juce::File signaturesServed; ///< a number
    };

    UsbStackTourRig(MidiService& midiService, Setting setting);

    int getProductId() const override;
    juce::String getDeviceName() const override;
    EmulatedController::Mode getMode() const override;
    juce::String describeController() const override;
    bool isUpgradePortListed() const override;
    int getWrittenBlocks() const override;
    juce::String checkFlash(const SampleFirmware::Entry& image) const override;
    juce::String installedVersion() const override;
    void switchOffAndOn() override;
    bool hasControllerWindow() const override;
    const SampleFirmware& getFirmware() const override;
    int getSignaturesServed() const override;
    juce::String describeSetting() const override;

    /** The SHA-256 of a flash that holds this image and is erased (0xFF) beyond it. */
    static juce::String flashDigestOf(const juce::MemoryBlock& image);

private:
    struct Status
    {
        juce::String mode;
        int blocksWritten = 0;
        juce::String deviceName;
    };

    Status readStatus() const;
    juce::String readFlashDigest() const;

    MidiService& midiService;
    const Setting setting;
    const SampleFirmware firmware;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UsbStackTourRig)
};

} // namespace torvix
