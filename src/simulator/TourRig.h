#pragma once

#include "testkit/EmulatedController.h"
#include "testkit/SampleFirmware.h"

#include <juce_core/juce_core.h>

namespace torvix
{

/** What the guided tour asks of the controller and the firmware server its upgrade runs against: the
    simulation's emulated controller on the virtual bus and its in-process server, or a controller behind
    a real USB-MIDI stack and a server of its own. Read on the message thread, between the tour's ticks.
*/
class TourRig
{
public:
    virtual ~TourRig() = default;

    /** The controller's model, also while it shows only its firmware-upgrade port. */
    virtual int getProductId() const = 0;
    /** The name of its MIDI device now; empty while none is plugged in. */
    virtual juce::String getDeviceName() const = 0;
    virtual EmulatedController::Mode getMode() const = 0;
    /** One line on what the controller is doing. */
    virtual juce::String describeController() const = 0;
    /** The upgrader's MIDI service lists a firmware-upgrade port. */
    virtual bool isUpgradePortListed() const = 0;
    /** Write blocks the controller accepted since its last erase, for the picture taken halfway through
        the upload. */
    virtual int getWrittenBlocks() const = 0;
    /** What is wrong with the controller's flash for this image; empty when it holds exactly it. */
    virtual juce::String checkFlash(const SampleFirmware::Entry& image) const = 0;
    /** The served version the flash holds, e.g. "v1.11"; empty for anything else. */
    virtual juce::String installedVersion() const = 0;
    /** Switches the controller off and on, as a user does with one that is stuck or was unplugged. */
    virtual void switchOffAndOn() = 0;
    /** True where the controller is shown in a window of its own, whose buttons the tour clicks. */
    virtual bool hasControllerWindow() const = 0;

    /** The firmware the server serves, and how many signatures of its catalogue it has served. */
    virtual const SampleFirmware& getFirmware() const = 0;
    virtual int getSignaturesServed() const = 0;
    /** Where the controller and the server are, for the tour's first line, e.g. "on a virtual MIDI bus,
        firmware server at http://127.0.0.1:4321". */
    virtual juce::String describeSetting() const = 0;
};

} // namespace torvix
