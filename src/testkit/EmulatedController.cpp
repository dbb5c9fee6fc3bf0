/*
 * Emulates a controller that shows the host one MIDI device at a time, in normal or in upgrade
 * mode. Received messages are queued onto the transport's thread, where handleMessage lets the
 * bootloader decide under stateLock and carryOut acts once the lock is released. A change of mode
 * pulls the old device out and, after the restart delay, plugs the new one in, waking the waiting
 * methods. Queued work is wrapped by guarded, so it does nothing after destruction, and
 * powerCycles cancels restarts that a later power-off has overtaken.
 */
#include "testkit/EmulatedController.h"

#include "testkit/VirtualBusTransport.h"

#include <algorithm>
#include <chrono>

namespace torvix
{

namespace
{
// Messages a busy controller might emit; none carries a reply code in byte 1, and the one-byte message
// has no byte 1 at all.
juce::MidiMessage burstMessage(int index)
{
    static const std::uint8_t sysExData[] = {0x1D, 0x03, 0x10};
    switch (index % 5)
    {
    case 0:
        return juce::MidiMessage(0x9F, 0x3C, 0x40);
    case 1:
        return juce::MidiMessage(0xB0, 0x07, 0x64);
    case 2:
        return juce::MidiMessage::createSysExMessage(sysExData, static_cast<int>(sizeof(sysExData)));
    case 3:
        return juce::MidiMessage(0xC0, 0x05);
    default:
        return juce::MidiMessage(0xFE);
    }
}
} // namespace

EmulatedController::EmulatedController(VirtualMidiBus& midiBus, int product)
    : EmulatedController(midiBus, product, Settings{})
{
}

EmulatedController::EmulatedController(VirtualMidiBus& midiBus, int product, Settings settings)
    : EmulatedController(std::make_unique<VirtualBusTransport>(midiBus), nullptr, product,
                         std::move(settings))
{
}

EmulatedController::EmulatedController(ControllerTransport& transportToUse, int product, Settings settings)
    : EmulatedController(nullptr, &transportToUse, product, std::move(settings))
{
}

// Exactly one of owned and given is set by the public constructors. The transport reference is
// bound through ownTransport when none is given, so ownTransport has to be declared before it in
// the class.
EmulatedController::EmulatedController(std::unique_ptr<ControllerTransport> owned, ControllerTransport* given,
                                       int product, Settings settings)
    : ownTransport(std::move(owned)), transport(given != nullptr ? *given : *ownTransport),
      productId(product), normalMode(product),
      normalName(settings.normalName.isNotEmpty() ? settings.normalName : defaultNameFor(product)),
      upgradeName(settings.upgradeName.isNotEmpty() ? settings.upgradeName : defaultUpgradeName()),
      restartDelayMs(std::max(0, settings.restartDelayMs)),
      bootloader(settings.replyLatencyMs, settings.initialFlashByte, settings.initialFirmware,
                 !settings.startInUpgradeMode),
      faults(settings.faults)
{
    jassert(product == 157 || product == 158 || product == 171);
    // Plugged in directly and not through the queue, so the device is there when the constructor
    // returns. Starting in upgrade mode also marks the firmware as incomplete, which makes a power
    // cycle come back to upgrade mode until a reset packet is accepted.
    if (settings.startInUpgradeMode)
        plugIn(upgradeName, Mode::upgrade);
    else
        plugIn(normalName, Mode::normal);
}

EmulatedController::~EmulatedController()
{
    {
        // Waits for queued work that is running now; whatever comes later finds alive false and
        // returns without touching the controller.
        const std::scoped_lock hold(lifetime->lock);
        lifetime->alive = false;
    }

    std::shared_ptr<ControllerTransport::Device> current;
    {
        // Only the pointer is taken under the lock. The unplugging happens outside it, because the
        // transport takes locks of its own, and it must be done before the members go, since the
        // receiver refers to this object.
        const std::scoped_lock lock(stateLock);
        current = std::move(device);
    }
    if (current != nullptr)
        current->unplug();
}

juce::String EmulatedController::defaultNameFor(int product)
{
    return NormalModeController::defaultNameFor(product);
}

juce::String EmulatedController::defaultUpgradeName()
{
    return "Torvix firmware upgrade";
}

void EmulatedController::switchOffAndOn()
{
    // Queued even without a delay, because powerCycles and the restart steps belong to the
    // controller's thread. The call returns before the power is off, so a wait for normal mode
    // made straight afterwards may still see the old one.
    transport.callAfter(0, guarded(
                               [this]
                               {
                                   powerOff(Mode::restarting);
                                   bootAfterDelay();
                               }));
}

void EmulatedController::unplug()
{
    transport.callAfter(0, guarded([this] { powerOff(Mode::unplugged); }));
}

void EmulatedController::plugBackIn()
{
    transport.callAfter(0, guarded(
                               [this]
                               {
                                   // A second call finds the mode already at restarting and
                                   // returns, so only one boot is queued.
                                   if (getMode() != Mode::unplugged)
                                       return;
                                   {
                                       const std::scoped_lock lock(stateLock);
                                       mode = Mode::restarting;
                                   }
                                   stateChanged.notify_all();
                                   bootAfterDelay();
                               }));
}

// Applies from the next message handled; a reply already scheduled keeps the delay it was given.
void EmulatedController::setFaults(const EmulatorFaults& newFaults)
{
    const std::scoped_lock lock(stateLock);
    faults = newFaults;
}

EmulatedController::Mode EmulatedController::getMode() const
{
    const std::scoped_lock lock(stateLock);
    return mode;
}

EmulatedController::Status EmulatedController::getStatus() const
{
    const std::scoped_lock lock(stateLock);
    // The four values are read under one lock and so belong to the same moment, which separate
    // getter calls could not promise.
    return {mode, bootloader.isFirmwareComplete(), bootloader.isErased(), bootloader.getBlocksWritten()};
}

juce::String EmulatedController::getDeviceName() const
{
    const std::scoped_lock lock(stateLock);
    return device != nullptr ? device->getName() : juce::String();
}

std::vector<EmulatedController::AcceptedPacket> EmulatedController::getAcceptedPackets() const
{
    const std::scoped_lock lock(stateLock);
    // Returned as a copy made under the lock, so the caller can go through it while the controller
    // keeps receiving.
    return bootloader.getAcceptedPackets();
}

int EmulatedController::getRejectedPacketCount() const
{
    const std::scoped_lock lock(stateLock);
    return static_cast<int>(bootloader.getRejections().size());
}

std::vector<EmulatedController::Rejection> EmulatedController::getRejections() const
{
    const std::scoped_lock lock(stateLock);
    return bootloader.getRejections();
}

std::vector<std::uint8_t> EmulatedController::getFlash() const
{
    const std::scoped_lock lock(stateLock);
    return bootloader.getFlash();
}

bool EmulatedController::hasCompletedReset() const
{
    const std::scoped_lock lock(stateLock);
    return resetCompleted;
}

int EmulatedController::getReceivedMessageCount() const
{
    const std::scoped_lock lock(stateLock);
    return receivedMessages;
}

int EmulatedController::getIgnoredMessageCount() const
{
    const std::scoped_lock lock(stateLock);
    return bootloader.getIgnoredMessageCount();
}

// Returns at once when the mode already holds, and false after the timeout. It must not be called
// on the controller's own thread, which would then be blocked from making the change.
bool EmulatedController::waitForMode(Mode wanted, int timeoutMs) const
{
    std::unique_lock lock(stateLock);
    return stateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mode == wanted; });
}

bool EmulatedController::waitForDevice(const juce::String& nameContains, int timeoutMs) const
{
    std::unique_lock lock(stateLock);
    return stateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&]
                                 { return device != nullptr && device->getName().contains(nameContains); });
}

bool EmulatedController::waitForAcceptedPackets(size_t count, int timeoutMs) const
{
    std::unique_lock lock(stateLock);
    return stateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return bootloader.getAcceptedPackets().size() >= count; });
}

//==================================================================================================
void EmulatedController::plugIn(const juce::String& name, Mode newMode)
{
    // The receiver may run under the transport's own locks, so it only queues the work: handling a
    // message may unplug devices, which takes those locks from the other side. The time is taken at
    // once, as the controller sees the message arrive.
    const auto upgrading = newMode == Mode::upgrade;
    auto receiver = [this, upgrading](const juce::MidiMessage& message)
    {
        const auto atMs = juce::Time::getMillisecondCounterHiRes();
        transport.callAfter(
            0, guarded([this, upgrading, message, atMs] { handleMessage(message, atMs, upgrading); }));
    };

    {
        // Done before the device appears, so that its first message cannot be joined to a partial
        // frame left from the previous one.
        const std::scoped_lock lock(stateLock);
        bootloader.start();
    }
    auto plugged = transport.plugIn(name, std::move(receiver));
    {
        const std::scoped_lock lock(stateLock);
        // Device and mode change under one lock, so whoever wakes up for the new mode also finds
        // the new device.
        device = std::move(plugged);
        mode = newMode;
        // Counts only a return to normal mode that a reset packet began. A boot after a power
        // cycle does not, since powerOff clears restartingFromUpgrade.
        if (newMode == Mode::normal && restartingFromUpgrade)
            resetCompleted = true;
    }
    stateChanged.notify_all();
}

// Works in three steps so that stateLock is not held during unplug. In between, the device is
// already gone while the mode is still the old one.
void EmulatedController::pullOut(Mode newMode)
{
    std::shared_ptr<ControllerTransport::Device> old;
    {
        const std::scoped_lock lock(stateLock);
        old = std::move(device);
    }
    // Gone from the host's lists before anyone waiting for the new mode wakes up.
    if (old != nullptr)
        old->unplug();
    {
        const std::scoped_lock lock(stateLock);
        mode = newMode;
    }
    stateChanged.notify_all();
}

void EmulatedController::restartInto(Mode newMode)
{
    restartingFromUpgrade = newMode == Mode::normal;
    pullOut(Mode::restarting);
    transport.callAfter(restartDelayMs,
                        guarded(
                            [this, newMode, cycle = powerCycles]
                            {
                                // If this restart was scheduled in cycle 3 and the power is
                                // switched off meanwhile, powerCycles is 4 and nothing happens
                                // here; otherwise the controller could be plugged in twice.
                                if (cycle == powerCycles)
                                    plugIn(newMode == Mode::upgrade ? upgradeName : normalName, newMode);
                            }));
}

void EmulatedController::powerOff(Mode newMode)
{
    // Must come before any new boot is scheduled: it outdates the restarts still waiting, while
    // bootAfterDelay captures the new number.
    ++powerCycles;
    restartingFromUpgrade = false;
    {
        const std::scoped_lock lock(stateLock);
        bootloader.powerLost();
    }
    pullOut(newMode);
}

void EmulatedController::bootAfterDelay()
{
    transport.callAfter(restartDelayMs, guarded(
                                            [this, cycle = powerCycles]
                                            {
                                                if (cycle != powerCycles)
                                                    return;
                                                // Decided when the delay is over, from the flag that
                                                // an erase clears and a reset sets: an upload broken
                                                // off after its erase leads back to upgrade mode.
                                                if (getStatus().firmwareComplete)
                                                    plugIn(normalName, Mode::normal);
                                                else
                                                    plugIn(upgradeName, Mode::upgrade);
                                            }));
}

// Takes one queued message; upgrading tells which kind of device received it, which may no longer
// be the current one.
void EmulatedController::handleMessage(const juce::MidiMessage& message, double atMs, bool upgrading)
{
    std::vector<EmulatedBootloader::Action> actions;
    bool goesAway = false;
    {
        const std::scoped_lock lock(stateLock);
        ++receivedMessages;
        // Drops messages that outlived their device, such as a nibble sent to the upgrade port but
        // handled when the mode is already restarting. They have been counted as received all the
        // same.
        if (mode != (upgrading ? Mode::upgrade : Mode::normal))
            return;
        if (upgrading)
            actions = bootloader.receive(message, atMs, faults);
        goesAway = faults.unplugWhileRestarting;
    }

    if (!upgrading)
    {
        // A controller unplugged while it restarts never comes back in upgrade mode.
        if (normalMode.isUpgradeRequest(message))
        {
            if (goesAway)
                powerOff(Mode::unplugged);
            else
                restartInto(Mode::upgrade);
        }
        return;
    }
    // Carried out without stateLock, since an action may unplug the device and that takes the lock
    // again. An unplugging action is the last in the list, because the bootloader stops there.
    for (const auto& action : actions)
        carryOut(action);
}

void EmulatedController::carryOut(const EmulatedBootloader::Action& action)
{
    if (action.unplug)
    {
        powerOff(Mode::unplugged);
        return;
    }

    sendBurst(action.burstSize);
    // Fixed now, so that a late reply goes to the device that received the packet and not to one
    // plugged in meanwhile. If the device has been unplugged by then, sending to it does nothing.
    auto target = currentDevice();
    auto answer = [this, target, action]
    {
        if (action.reply && target != nullptr)
            target->send(juce::MidiMessage(0x9F, action.replyCode, 0x00));
        // Queued behind the reply, so that the reply is delivered before the device goes away.
        if (action.restartAfterReply)
            transport.callAfter(0, guarded([this] { restartInto(Mode::normal); }));
    };

    // Leaves out rejected packets and withheld replies. A reset whose reply is withheld goes on,
    // because the restart still has to happen.
    if (!action.reply && !action.restartAfterReply)
        return;
    // Without a delay the answer runs inside the current piece of guarded work and needs no guard
    // of its own; a delayed one may run after destruction and does.
    if (action.replyDelayMs <= 0)
        answer();
    else
        transport.callAfter(action.replyDelayMs, guarded(std::move(answer)));
}

void EmulatedController::sendBurst(int size)
{
    const auto target = currentDevice();
    if (target == nullptr)
        return;
    // The kinds repeat after five: a burst of 7 sends each kind once and then the first two again.
    // A size of 0 sends nothing.
    for (int i = 0; i < size; ++i)
        target->send(burstMessage(i));
}

std::shared_ptr<ControllerTransport::Device> EmulatedController::currentDevice() const
{
    const std::scoped_lock lock(stateLock);
    // The caller gets a share in the ownership, so the device object stays valid after the lock is
    // released, even if pullOut takes it away.
    return device;
}

// Wraps work that uses this object so that it can wait in the transport's queue. The closure
// shares ownership of lifetime, so the lock and the flag still exist when the controller does not.
// The lock is held while the work runs, which keeps the destructor from finishing in the middle of
// it.
std::function<void()> EmulatedController::guarded(std::function<void()> work)
{
    return [life = lifetime, work = std::move(work)]
    {
        const std::scoped_lock hold(life->lock);
        if (life->alive)
            work();
    };
}

} // namespace torvix
