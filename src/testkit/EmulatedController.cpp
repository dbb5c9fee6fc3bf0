#include "testkit/EmulatedController.h"

#include <algorithm>
#include <chrono>

namespace torvix
{

namespace
{
constexpr std::uint8_t connectCommand = 0x7F;
constexpr std::uint8_t eraseCommand = 0x00;
constexpr std::uint8_t writeCommand = 0x01;
constexpr std::uint8_t resetCommand = 0x02;
constexpr size_t commandOffset = 14;
constexpr size_t parameterOffset = 15;
constexpr size_t dataOffset = 17;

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
    : bus(midiBus), productId(product),
      normalName(settings.normalName.isNotEmpty() ? settings.normalName : defaultNameFor(product)),
      upgradeName(settings.upgradeName.isNotEmpty() ? settings.upgradeName : defaultUpgradeName()),
      restartDelayMs(std::max(0, settings.restartDelayMs)),
      replyLatencyMs(std::max(0, settings.replyLatencyMs)), firmwareComplete(!settings.startInUpgradeMode),
      faults(settings.faults), flash(static_cast<size_t>(flashSize), settings.initialFlashByte)
{
    jassert(product == 157 || product == 158 || product == 171);
    const auto firmwareSize = std::min(settings.initialFirmware.size(), flash.size());
    std::copy_n(settings.initialFirmware.begin(), firmwareSize, flash.begin());
    if (firmwareComplete)
        plugIn(normalName, Mode::normal);
    else
        plugIn(upgradeName, Mode::upgrade);
}

EmulatedController::~EmulatedController()
{
    {
        const std::scoped_lock hold(lifetime->lock);
        lifetime->alive = false;
    }

    std::shared_ptr<VirtualMidiBus::Device> current;
    {
        const std::scoped_lock lock(stateLock);
        current = std::move(device);
    }
    if (current != nullptr)
        current->unplug();
}

juce::String EmulatedController::defaultNameFor(int product)
{
    switch (product)
    {
    case 157:
        return "Trellan-M Olvex";
    case 158:
        return "Trellan-X Olvex V1";
    case 171:
        return "Trellan-X Olvex V2";
    default:
        return "Trellan";
    }
}

juce::String EmulatedController::defaultUpgradeName()
{
    return "Torvix firmware upgrade";
}

void EmulatedController::switchOffAndOn()
{
    bus.callAfter(0, guarded(
                         [this]
                         {
                             powerOff(Mode::restarting);
                             bootAfterDelay();
                         }));
}

void EmulatedController::unplug()
{
    bus.callAfter(0, guarded([this] { powerOff(Mode::unplugged); }));
}

void EmulatedController::plugBackIn()
{
    bus.callAfter(0, guarded(
                         [this]
                         {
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
    return {mode, firmwareComplete, erased, nextBlock};
}

juce::String EmulatedController::getDeviceName() const
{
    const std::scoped_lock lock(stateLock);
    return device != nullptr ? device->getName() : juce::String();
}

std::vector<EmulatedController::AcceptedPacket> EmulatedController::getAcceptedPackets() const
{
    const std::scoped_lock lock(stateLock);
    return accepted;
}

int EmulatedController::getRejectedPacketCount() const
{
    const std::scoped_lock lock(stateLock);
    return static_cast<int>(rejections.size());
}

std::vector<EmulatedController::Rejection> EmulatedController::getRejections() const
{
    const std::scoped_lock lock(stateLock);
    return rejections;
}

std::vector<std::uint8_t> EmulatedController::getFlash() const
{
    const std::scoped_lock lock(stateLock);
    return flash;
}

bool EmulatedController::hasCompletedReset() const
{
    const std::scoped_lock lock(stateLock);
    return resetCompleted;
}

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
                                 [&] { return accepted.size() >= count; });
}

//==================================================================================================
void EmulatedController::plugIn(const juce::String& name, Mode newMode)
{
    // The receiver runs under the device's own lock, so it only queues the work: handling a message may
    // unplug devices, which takes that lock from the other side.
    const auto upgrading = newMode == Mode::upgrade;
    auto receiver = [this, upgrading](const juce::MidiMessage& message)
    {
        auto handle = [this, upgrading, message]
        {
            if (upgrading)
                handleUpgradeMessage(message);
            else
                handleNormalMessage(message);
        };
        bus.callAfter(0, guarded(std::move(handle)));
    };

    decoder.reset();
    auto plugged = bus.plugIn(name, true, true, std::move(receiver));
    {
        const std::scoped_lock lock(stateLock);
        device = std::move(plugged);
        mode = newMode;
        if (newMode == Mode::normal && restartingFromUpgrade)
            resetCompleted = true;
    }
    stateChanged.notify_all();
}

void EmulatedController::pullOut(Mode newMode)
{
    std::shared_ptr<VirtualMidiBus::Device> old;
    {
        const std::scoped_lock lock(stateLock);
        old = std::move(device);
    }
    // Off the bus before the new mode is told: whoever waits for it must no longer find the port.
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
    bus.callAfter(restartDelayMs, guarded(
                                      [this, newMode, cycle = powerCycles]
                                      {
                                          if (cycle == powerCycles)
                                              plugIn(newMode == Mode::upgrade ? upgradeName : normalName,
                                                     newMode);
                                      }));
}

void EmulatedController::powerOff(Mode newMode)
{
    ++powerCycles;
    restartingFromUpgrade = false;
    {
        // Whatever the bootloader knew about an upload under way is lost with the power.
        const std::scoped_lock lock(stateLock);
        erased = false;
        nextBlock = 0;
    }
    pullOut(newMode);
}

void EmulatedController::bootAfterDelay()
{
    bus.callAfter(restartDelayMs, guarded(
                                      [this, cycle = powerCycles]
                                      {
                                          if (cycle != powerCycles)
                                              return;
                                          if (getStatus().firmwareComplete)
                                              plugIn(normalName, Mode::normal);
                                          else
                                              plugIn(upgradeName, Mode::upgrade);
                                      }));
}

void EmulatedController::handleNormalMessage(const juce::MidiMessage& message)
{
    if (getMode() != Mode::normal || !isRequestForThisProduct(message))
        return;

    bool goesAway = false;
    {
        const std::scoped_lock lock(stateLock);
        goesAway = faults.unplugWhileRestarting;
    }
    if (goesAway)
        powerOff(Mode::unplugged);
    else
        restartInto(Mode::upgrade);
}

void EmulatedController::handleUpgradeMessage(const juce::MidiMessage& message)
{
    for (const auto& frame : decoder.processMessage(message))
    {
        EmulatorFaults current;
        {
            const std::scoped_lock lock(stateLock);
            if (mode != Mode::upgrade)
                return;
            current = faults;
        }

        switch (frame.outcome)
        {
        case BootloaderFrameDecoder::Outcome::packet:
            handlePacket(frame.bytes, current);
            break;
        case BootloaderFrameDecoder::Outcome::brokenFrame:
            reject(Rejection::brokenFrame);
            break;
        case BootloaderFrameDecoder::Outcome::badChecksum:
            reject(Rejection::badChecksum);
            break;
        }
    }
}

void EmulatedController::handlePacket(const std::vector<std::uint8_t>& packet, const EmulatorFaults& current)
{
    const auto command = packet[commandOffset];
    const auto parameter = packet[parameterOffset];

    switch (command)
    {
    case connectCommand:
        accept(packet);
        reply(command, current.noReplyToConnect, current);
        return;

    case eraseCommand:
    {
        if (parameter != acceptedEraseParameter)
        {
            reject(Rejection::unknownEraseParameter);
            return;
        }
        {
            const std::scoped_lock lock(stateLock);
            std::fill(flash.begin(), flash.end(), std::uint8_t{0xFF});
            firmwareComplete = false;
            erased = true;
            nextBlock = 0;
        }
        accept(packet);
        reply(command, current.noReplyToErase, current);
        return;
    }

    case writeCommand:
    {
        const int block = parameter;
        if (block == current.unplugAtBlock)
        {
            powerOff(Mode::unplugged);
            return;
        }
        if (!erased)
        {
            reject(Rejection::writeBeforeErase);
            return;
        }
        if (block != nextBlock)
        {
            reject(Rejection::blockOutOfOrder);
            return;
        }
        if ((block + 1) * blockSize > flashSize)
        {
            reject(Rejection::blockOutsideFlash);
            return;
        }
        {
            const std::scoped_lock lock(stateLock);
            std::copy_n(packet.begin() + dataOffset, blockSize,
                        flash.begin() + static_cast<std::ptrdiff_t>(block * blockSize));
            ++nextBlock;
        }
        accept(packet);
        reply(command, block == current.noReplyToBlock, current);
        return;
    }

    case resetCommand:
    {
        {
            const std::scoped_lock lock(stateLock);
            firmwareComplete = true;
        }
        accept(packet);
        // The controller answers before it restarts, as a real one must for the reply to get out.
        reply(command, current.noReplyToReset, current, [this] { restartInto(Mode::normal); });
        return;
    }

    default:
        jassertfalse; // the decoder lets no other command through
        return;
    }
}

void EmulatedController::reply(std::uint8_t command, bool withheld, const EmulatorFaults& current,
                               std::function<void()> afterwards)
{
    if (EmulatorFaults::selects(current.burstCommand, command))
        sendBurst(current.burstSize);

    const auto code =
        EmulatorFaults::selects(current.wrongReplyCommand, command) ? current.wrongReplyCode : command;
    const auto delayMs =
        replyLatencyMs +
        (EmulatorFaults::selects(current.lateReplyCommand, command) ? current.lateReplyMs : 0);

    std::shared_ptr<VirtualMidiBus::Device> target;
    {
        const std::scoped_lock lock(stateLock);
        target = device;
    }

    auto answer = [this, target, code, withheld, afterwards]
    {
        if (!withheld && target != nullptr)
            target->send(juce::MidiMessage(0x9F, code, 0x00));
        // Queued behind the reply, so that the reply is delivered before the device goes away.
        if (afterwards)
            bus.callAfter(0, guarded(afterwards));
    };

    if (delayMs <= 0)
        answer();
    else
        bus.callAfter(delayMs, guarded(std::move(answer)));
}

void EmulatedController::sendBurst(int size)
{
    std::shared_ptr<VirtualMidiBus::Device> target;
    {
        const std::scoped_lock lock(stateLock);
        target = device;
    }
    if (target == nullptr)
        return;
    for (int i = 0; i < size; ++i)
        target->send(burstMessage(i));
}

void EmulatedController::accept(const std::vector<std::uint8_t>& packet)
{
    {
        const std::scoped_lock lock(stateLock);
        accepted.push_back({packet[commandOffset], packet[parameterOffset], static_cast<int>(packet.size())});
    }
    stateChanged.notify_all();
}

void EmulatedController::reject(Rejection why)
{
    {
        const std::scoped_lock lock(stateLock);
        rejections.push_back(why);
    }
    stateChanged.notify_all();
}

std::function<void()> EmulatedController::guarded(std::function<void()> work)
{
    return [life = lifetime, work = std::move(work)]
    {
        const std::scoped_lock hold(life->lock);
        if (life->alive)
            work();
    };
}

bool EmulatedController::isRequestForThisProduct(const juce::MidiMessage& message) const
{
    if (productId != 157 && productId != 158 && productId != 171)
        return false;

    // 157 and 158 share one request; 171 has its own.
    const auto requestId = productId == 171 ? 171 : 117;
    const std::uint8_t expected[] = {0xF0,
                                     0x1D,
                                     0x03,
                                     static_cast<std::uint8_t>(requestId / 128),
                                     static_cast<std::uint8_t>(requestId % 128),
                                     0x00,
                                     0x7F,
                                     static_cast<std::uint8_t>(productId == 171 ? 0x7F : 0x7E),
                                     0xF7};
    return message.getRawDataSize() == static_cast<int>(sizeof(expected)) &&
           std::equal(std::begin(expected), std::end(expected), message.getRawData());
}

} // namespace torvix
