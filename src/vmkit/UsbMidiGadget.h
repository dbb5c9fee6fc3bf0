#pragma once

#include <juce_core/juce_core.h>

namespace torvix
{

/** A USB MIDI device made by Linux's USB gadget framework (configfs, function "midi") on a device-side
    controller such as dummy_hcd's: the host side of the same machine, or another one on the cable,
    sees it as a USB-MIDI controller whose card and MIDI port are named after the product string. This
    side gets an ALSA card of its own whose raw MIDI device carries the cable's bytes.

    Needs root and configfs mounted at /sys/kernel/config. Not thread-safe.
*/
class UsbMidiGadget
{
public:
    /** gadgetName: the configfs folder; udc: e.g. "dummy_udc.0"; cardIndex: the ALSA card number this
        side's raw MIDI device gets. Nothing is made before create(). */
    UsbMidiGadget(const juce::String& gadgetName, const juce::String& udc, int cardIndex, int usbProductId);

    /** Unbinds and removes the gadget, if made. */
    ~UsbMidiGadget();

    /** Makes the gadget, unbound; false (with the reason in getError()) when configfs refuses. */
    bool create();

    /** Sets the product string and binds the gadget: the host enumerates it afresh. */
    bool bind(const juce::String& productString);

    /** The cable pulled out: the host loses the device, and this side's raw MIDI device goes away. */
    void unbind();

    bool isBound() const { return bound; }

    /** This side's raw MIDI device, e.g. /dev/snd/midiC10D0; it exists only while bound. */
    juce::String getRawMidiPath() const;

    juce::String getError() const { return error; }

private:
    bool write(const juce::String& relativePath, const juce::String& value);
    bool makeFolder(const juce::String& relativePath);
    void remove();

    const juce::String root;
    const juce::String udc;
    const int cardIndex;
    const int usbProductId;
    bool created = false;
    bool bound = false;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UsbMidiGadget)
};

} // namespace torvix
