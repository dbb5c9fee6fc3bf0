#pragma once

#include "testkit/ControllerTransport.h"
#include "testkit/EmulatedBootloader.h"
#include "testkit/EmulatorFaults.h"
#include "testkit/NormalModeController.h"
#include "testkit/VirtualMidiBus.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace torvix
{

/** A Trellan controller, emulated so every upgrade step can run without hardware: on the in-process
    virtual MIDI bus, or behind any other transport (a USB cable through an operating system's MIDI
    stack, see ControllerTransport).

    Normal mode (NormalModeController): one device with input and output sides, named after the model.
    The upgrade-mode request for its own product makes it unplug and, after the restart delay, come back
    as the upgrade device. Anything else is ignored.

    Power: switching it off and on (or unplugging and plugging it back) brings back the normal device
    when its firmware is complete, and the upgrade device when it is not: from an accepted erase until
    the reset that ends an upload, or from the start when it is built stuck in upgrade mode. That is how
    a controller whose upload was interrupted comes back.

    Upgrade mode: the bootloader's rules (EmulatedBootloader) answer the packets; this class carries the
    answers out on the transport, with their delays, and restarts into normal mode after a reset.

    All of the controller's own work runs on the transport's thread. The observers and waits may be
    called from any other thread. Do not destroy it from inside one of the transport's callbacks.
*/
class EmulatedController
{
public:
    enum class Mode
    {
        normal,     ///< the ordinary device is plugged in
        restarting, ///< between devices, during the restart delay
        upgrade,    ///< the upgrade device is plugged in
        unplugged   ///< pulled out (by hand or by a fault); stays away until plugged back
    };

    using Rejection = EmulatedBootloader::Rejection;
    using AcceptedPacket = EmulatedBootloader::AcceptedPacket;

    struct Settings
    {
        juce::String normalName;                   ///< empty: the model's own name
        juce::String upgradeName;                  ///< empty: "Torvix firmware upgrade"
        int restartDelayMs = 300;                  ///< from unplugging to plugging in again
        int replyLatencyMs = 0;                    ///< 0: the reply goes out at once
        std::uint8_t initialFlashByte = 0x00;      ///< the flash content before any erase...
        std::vector<std::uint8_t> initialFirmware; ///< ...with this at address 0
        bool startInUpgradeMode = false;           ///< firmware incomplete: only the upgrade device comes up
        EmulatorFaults faults;
    };

    /** What a window showing the controller needs, taken at one moment. */
    struct Status
    {
        Mode mode = Mode::normal;
        bool firmwareComplete = true; ///< what a power cycle would bring back: normal device or upgrade
        bool erased = false;          ///< an erase was accepted since the upgrade device came up
        int blocksWritten = 0;        ///< write blocks accepted since that erase
    };

    static constexpr int flashSize = EmulatedBootloader::flashSize;
    static constexpr int blockSize = EmulatedBootloader::blockSize;
    static constexpr std::uint8_t acceptedEraseParameter = EmulatedBootloader::acceptedEraseParameter;

    /** Plugs the normal device into the bus. productId: 157, 158 or 171. */
    EmulatedController(VirtualMidiBus& bus, int productId);
    EmulatedController(VirtualMidiBus& bus, int productId, Settings settings);

    /** The same on another transport, which must outlive the controller. */
    EmulatedController(ControllerTransport& transport, int productId, Settings settings);

    /** Unplugs whatever device is in; work still scheduled on the bus is dropped. */
    ~EmulatedController();

    /** The name of the ordinary device of a model, as the controller announces itself. */
    static juce::String defaultNameFor(int productId);
    static juce::String defaultUpgradeName();

    /** Pulls the device out at once and, after the restart delay, plugs in the device the firmware
        allows. Any restart under way is dropped. */
    void switchOffAndOn();
    /** Pulls the device out; it stays away until plugBackIn. */
    void unplug();
    /** After the restart delay, plugs in the device the firmware allows; nothing unless unplugged. */
    void plugBackIn();

    /** Replaces the faults; takes effect from the next packet. */
    void setFaults(const EmulatorFaults& faults);

    int getProductId() const { return productId; }
    Mode getMode() const;
    Status getStatus() const;
    /** The name of the device plugged in now, empty when none is. */
    juce::String getDeviceName() const;
    std::vector<AcceptedPacket> getAcceptedPackets() const;
    int getRejectedPacketCount() const;
    std::vector<Rejection> getRejections() const;
    std::vector<std::uint8_t> getFlash() const;
    bool hasCompletedReset() const;
    /** Every message the controller received, in any mode. */
    int getReceivedMessageCount() const;
    /** Messages received in upgrade mode that are no part of the bootloader's transport. */
    int getIgnoredMessageCount() const;

    /** Each returns whether the state was reached before the timeout. */
    bool waitForMode(Mode mode, int timeoutMs) const;
    bool waitForDevice(const juce::String& nameContains, int timeoutMs) const;
    bool waitForAcceptedPackets(size_t count, int timeoutMs) const;

private:
    struct Lifetime
    {
        std::mutex lock;
        bool alive = true;
    };

    EmulatedController(std::unique_ptr<ControllerTransport> ownTransport, ControllerTransport* transport,
                       int productId, Settings settings);

    // Everything below runs on the transport's thread.
    void plugIn(const juce::String& name, Mode mode);
    void pullOut(Mode mode);
    void restartInto(Mode mode);
    void powerOff(Mode mode);
    void bootAfterDelay();
    void handleMessage(const juce::MidiMessage& message, double atMs, bool upgrading);
    void carryOut(const EmulatedBootloader::Action& action);
    void sendBurst(int size);
    std::shared_ptr<ControllerTransport::Device> currentDevice() const;
    std::function<void()> guarded(std::function<void()> work);

    const std::unique_ptr<ControllerTransport> ownTransport; // the bus's adapter, when built on a bus
    ControllerTransport& transport;
    const int productId;
    const NormalModeController normalMode;
    const juce::String normalName;
    const juce::String upgradeName;
    const int restartDelayMs;

    std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();
    bool restartingFromUpgrade = false;
    int powerCycles = 0; // a restart scheduled before the latest power change is stale

    mutable std::mutex stateLock;
    mutable std::condition_variable stateChanged;
    std::shared_ptr<ControllerTransport::Device> device;
    Mode mode = Mode::normal;
    EmulatedBootloader bootloader;
    EmulatorFaults faults;
    int receivedMessages = 0;
    bool resetCompleted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EmulatedController)
};

} // namespace torvix
