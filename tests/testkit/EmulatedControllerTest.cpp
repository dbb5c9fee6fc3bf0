/*
 * Drives an emulated MIDI device through its firmware upgrade over a virtual bus and checks its
 * replies, flash contents, modes and port names. A host object opens the ports by device name,
 * sends packets as Note Ons, one per byte, and collects what the bus delivers. The session tests
 * put the controller into upgrade mode with a SysEx request, reopen the ports under the new name,
 * send packets and let the bus go idle before they look at the results. Restarts and late replies
 * run on a delay, so they are awaited by separate calls with a timeout.
 */
#include "testkit/EmulatedController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using torvix::EmulatedController;
using torvix::EmulatorFaults;
using torvix::VirtualMidiBus;
using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<int>;
using Mode = EmulatedController::Mode;
using Rejection = EmulatedController::Rejection;

namespace
{
const juce::String upgradeDeviceName = "Torvix firmware upgrade";

juce::MidiMessage requestFor117() // products 157 and 158
{
    // The third and fourth bytes hold the number in seven-bit halves: 0 * 128 + 0x75 is 117.
    // createSysExMessage adds the enclosing 0xF0 and 0xF7.
    const std::uint8_t data[] = {0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7E};
    return juce::MidiMessage::createSysExMessage(data, static_cast<int>(sizeof(data)));
}

juce::MidiMessage requestFor171()
{
    // 1 * 128 + 0x2B is 171; it has to be split because a SysEx data byte cannot exceed 0x7F.
    const std::uint8_t data[] = {0x1D, 0x03, 0x01, 0x2B, 0x00, 0x7F, 0x7F};
    return juce::MidiMessage::createSysExMessage(data, static_cast<int>(sizeof(data)));
}

std::uint8_t sumOf(const Bytes& bytes)
{
    // Added up at full width and cut to the low eight bits at the end: 0x43A becomes 0x3A.
    unsigned sum = 0;
    for (auto byte : bytes)
        sum += byte;
    return static_cast<std::uint8_t>(sum);
}

Bytes header(std::uint8_t command, std::uint8_t parameter)
{
    // The fourteen fixed bytes sum to 0xBB modulo 256, so a short packet's checksum is 0xBB plus
    // command plus parameter: 0x2B for erase, 0xBD for reset.
    return {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,    0x55,
            0x55, 0x55, 0x1D, 0x03, 0x00, 0x49, command, parameter};
}

Bytes shortPacket(std::uint8_t command, std::uint8_t parameter)
{
    auto packet = header(command, parameter);
    packet.push_back(sumOf(packet));
    return packet;
}

const Bytes connectPacket = shortPacket(0x7F, 0x00);
const Bytes erasePacket = shortPacket(0x00, 0x70);
const Bytes resetPacket = shortPacket(0x02, 0x00);

// Seed 1 gives 1, 8, 15 and so on, wrapping at 256. Two different seeds differ at every offset, so
// a block that was swapped or overwritten shows in the flash.
Bytes blockData(std::uint8_t seed)
{
    Bytes data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
    return data;
}

Bytes writePacket(std::uint8_t block, const Bytes& data)
{
    auto packet = header(0x01, block);
    // This byte brings the header to 17; 512 data bytes and the checksum make 530. The checksum
    // goes in last because it covers everything before it.
    packet.push_back(0x00);
    packet.insert(packet.end(), data.begin(), data.end());
    packet.push_back(sumOf(packet));
    return packet;
}

// A normal reply repeats the command it answers, so these are the four command bytes. The fault
// test counts other codes as unrelated messages, except for its own wrong code.
bool isReplyCode(int code)
{
    return code == 0x7F || code == 0x00 || code == 0x01 || code == 0x02;
}

/** The upgrader's side of one device: its input, collecting what arrives, and its output. */
class HostSide : public juce::MidiInputCallback
{
public:
    HostSide(VirtualMidiBus& bus, const juce::String& deviceName)
    {
        // The first device of that name wins. A missing name leaves the pointer null, which isOpen
        // reports.
        for (const auto& info : bus.getAvailableInputs())
            if (info.name == deviceName && input == nullptr)
                input = bus.openInput(info.identifier, this);
        for (const auto& info : bus.getAvailableOutputs())
            if (info.name == deviceName && output == nullptr)
                output = bus.openOutput(info.identifier);
        if (input != nullptr)
            input->start();
    }

    ~HostSide() override
    {
        // Members are destroyed in reverse order, so input goes after the lock and the list that
        // its callback uses. Stopping it here ends the deliveries while they still exist.
        if (input != nullptr)
            input->stop();
    }

    bool isOpen() const { return input != nullptr && output != nullptr; }

    // Callers need isOpen to hold, since output is dereferenced as it is.
    void send(const juce::MidiMessage& message) { output->sendMessageNow(message); }

    void sendPacket(const Bytes& packet)
    {
        for (auto byte : packet)
            send(juce::MidiMessage(0x9F, byte >> 4, byte & 0x0F));
    }

    std::vector<juce::MidiMessage> takeReceived()
    {
        const std::scoped_lock hold(lock);
        // Empties the list under the same lock, so each message is handed out once and the next
        // take starts from nothing.
        return std::exchange(received, {});
    }

    bool waitForReceived(size_t count, int timeoutMs)
    {
        std::unique_lock hold(lock);
        // Counts what has arrived since the last take, including messages that came before this
        // call, and takes nothing away. The result is false when the time runs out first.
        return arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                [&] { return received.size() >= count; });
    }

    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        {
            // The lock ends before the notification, so a woken waiter does not run into a mutex
            // that is still held here.
            const std::scoped_lock hold(lock);
            received.push_back(message);
        }
        arrived.notify_all();
    }

private:
    std::unique_ptr<torvix::MidiInputPort> input;
    std::unique_ptr<torvix::MidiOutputPort> output;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<juce::MidiMessage> received;
};

Codes codesOf(const std::vector<juce::MidiMessage>& messages)
{
    Codes codes;
    // The code is the second raw byte: a reply 0x9F 0x7F 0x00 gives 0x7F. A message too short to
    // have one gives -1, which matches no code.
    for (const auto& message : messages)
        codes.push_back(message.getRawDataSize() >= 2 ? message.getRawData()[1] : -1);
    return codes;
}

bool hasDevice(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    return std::any_of(devices.begin(), devices.end(), [&](const auto& info) { return info.name == name; });
}

// Holds the bus, the controller and the host's ports for tests that begin in upgrade mode. Tests
// with a table of cases reset the host and the controller and start both again for each case.
class EmulatedControllerSession : public testing::Test
{
protected:
    /** A controller of product 157 already restarted into upgrade mode, with the host's ports open. */
    void startInUpgradeMode(EmulatedController::Settings settings = {})
    {
        // Replaces whatever delay the caller set, so the restart takes little time in all session
        // tests.
        settings.restartDelayMs = 5;
        // The new controller is built before the old one is dropped. A test that calls this again
        // therefore resets controller first, or both would be on the bus together.
        controller = std::make_unique<EmulatedController>(bus, 157, std::move(settings));
        {
            HostSide normal(bus, "Trellan-M Olvex");
            // A failed ASSERT leaves only this function, which is why the tests call it inside
            // ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(normal.isOpen());
            normal.send(requestFor117());
        }
        ASSERT_TRUE(controller->waitForDevice(upgradeDeviceName, 5000));
        // The normal device's ports were closed with the scope above; the restarted device is a
        // new one on the bus and has to be looked up by its upgrade name.
        host = std::make_unique<HostSide>(bus, upgradeDeviceName);
        ASSERT_TRUE(host->isOpen());
    }

    /** Sends a packet and returns the codes of everything that came back at once. */
    Codes exchange(const Bytes& packet)
    {
        host->sendPacket(packet);
        // Without this wait the take could come before the reply. A reply held back by extra
        // latency is not in the result and turns up in a later take.
        bus.waitUntilIdle();
        return codesOf(host->takeReceived());
    }

    // Declared first and so destroyed last, because the controller and the host both work on it.
    VirtualMidiBus bus;
    std::unique_ptr<EmulatedController> controller;
    std::unique_ptr<HostSide> host;
};
} // namespace

//==================================================================================================
TEST(EmulatedController, EntersUpgradeModeOnlyOnItsOwnProductsRequest)
{
    struct Case
    {
        int productId;
        const char* name;
        juce::MidiMessage ownRequest;
        juce::MidiMessage otherRequest;
    };
    // Products 157 and 158 share a request, so the foreign one is taken from 171, and the other
    // way round.
    const std::vector<Case> cases = {
        {157, "Trellan-M Olvex", requestFor117(), requestFor171()},
        {158, "Trellan-X Olvex V1", requestFor117(), requestFor171()},
        {171, "Trellan-X Olvex V2", requestFor171(), requestFor117()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VirtualMidiBus bus;
        EmulatedController::Settings settings;
        // Long enough for the restart to be still pending when the mode is checked after the bus
        // goes idle.
        settings.restartDelayMs = 300;
        EmulatedController controller(bus, c.productId, settings);
        EXPECT_TRUE(hasDevice(bus.getAvailableInputs(), c.name));
        EXPECT_TRUE(hasDevice(bus.getAvailableOutputs(), c.name));

        HostSide host(bus, c.name);
        ASSERT_TRUE(host.isOpen());
        // Another product's request, a Note On that could be a packet byte and a controller
        // message: none of them may change the mode or draw a reply.
        host.send(c.otherRequest);
        host.send(juce::MidiMessage(0x9F, 0x05, 0x05));
        host.send(juce::MidiMessage(0xB0, 0x7F, 0x00));
        bus.waitUntilIdle();
        EXPECT_EQ(controller.getMode(), Mode::normal);
        EXPECT_EQ(controller.getDeviceName(), c.name);
        EXPECT_TRUE(host.takeReceived().empty());

        host.send(c.ownRequest);
        bus.waitUntilIdle();
        EXPECT_EQ(controller.getMode(), Mode::restarting);
        // During the restart neither the old nor the new input is listed.
        EXPECT_TRUE(bus.getAvailableInputs().isEmpty());

        ASSERT_TRUE(controller.waitForMode(Mode::upgrade, 5000));
        EXPECT_EQ(controller.getDeviceName(), upgradeDeviceName);
        EXPECT_TRUE(hasDevice(bus.getAvailableInputs(), upgradeDeviceName));
        EXPECT_TRUE(hasDevice(bus.getAvailableOutputs(), upgradeDeviceName));
        EXPECT_FALSE(hasDevice(bus.getAvailableInputs(), c.name));
    }
}

TEST(EmulatedController, UsesTheNamesItIsGiven)
{
    VirtualMidiBus bus;
    EmulatedController::Settings settings;
    settings.normalName = "Trellan-X Olvex V2 (port 2)";
    settings.upgradeName = "Torvix firmware upgrade [2]";
    settings.restartDelayMs = 5;
    EmulatedController controller(bus, 171, settings);
    EXPECT_EQ(bus.getInputNames(), juce::StringArray("Trellan-X Olvex V2 (port 2)"));

    // The temporary host closes its ports at the end of this statement, before the device is
    // awaited.
    HostSide(bus, "Trellan-X Olvex V2 (port 2)").send(requestFor171());
    ASSERT_TRUE(controller.waitForDevice(upgradeDeviceName, 5000));
    EXPECT_EQ(bus.getOutputNames(), juce::StringArray("Torvix firmware upgrade [2]"));
}

TEST(EmulatedController, DestroyedWithARestartPendingLeavesNothingBehind)
{
    VirtualMidiBus bus;
    EmulatedController::Settings settings;
    settings.restartDelayMs = 50;
    {
        EmulatedController controller(bus, 157, settings);
        HostSide(bus, "Trellan-M Olvex").send(requestFor117());
        // The request has been handled by now, so the restart is pending when the scope ends and
        // destroys the controller.
        bus.waitUntilIdle();
    }
    // Three times the restart delay: a restart that outlived its controller would have put a
    // device on the bus by now.
    juce::Thread::sleep(150);
    bus.waitUntilIdle();
    EXPECT_TRUE(bus.getAvailableInputs().isEmpty());
    EXPECT_TRUE(bus.getAvailableOutputs().isEmpty());
}

//==================================================================================================
TEST_F(EmulatedControllerSession, FullUpgradeAnswersEachPacketOnceAndRestartsWithTheNewFirmware)
{
    EmulatedController::Settings settings;
    // A known filling gives the erase something to wipe; index 1999, checked below, is its last
    // byte.
    settings.initialFirmware = Bytes(2000, 0x42);
    ASSERT_NO_FATAL_FAILURE(startInUpgradeMode(settings));
    EXPECT_EQ(controller->getFlash()[1999], 0x42);

    // Sent without exchange, which keeps only the code of a reply: here all three bytes are
    // compared.
    host->sendPacket(connectPacket);
    bus.waitUntilIdle();
    const auto replies = host->takeReceived();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(Bytes(replies[0].getRawData(), replies[0].getRawData() + replies[0].getRawDataSize()),
              (Bytes{0x9F, 0x7F, 0x00}));

    EXPECT_EQ(exchange(erasePacket), Codes{0x00});
    EXPECT_EQ(controller->getFlash(), Bytes(EmulatedController::flashSize, 0xFF));

    EXPECT_EQ(exchange(writePacket(0, blockData(1))), Codes{0x01});
    EXPECT_EQ(exchange(writePacket(1, blockData(2))), Codes{0x01});
    // Block n lands at n * 512, so block 1 fills 512 to 1023. The rest of the flash keeps the 0xFF
    // of the erase.
    auto expectedFlash = blockData(1);
    const auto second = blockData(2);
    expectedFlash.insert(expectedFlash.end(), second.begin(), second.end());
    expectedFlash.resize(EmulatedController::flashSize, 0xFF);
    EXPECT_EQ(controller->getFlash(), expectedFlash);

    EXPECT_FALSE(controller->hasCompletedReset());
    // The reply comes at once, while the ports are still there. The restart follows after its
    // delay and needs the wait below.
    EXPECT_EQ(exchange(resetPacket), Codes{0x02});
    ASSERT_TRUE(controller->waitForMode(Mode::normal, 5000));
    EXPECT_TRUE(controller->hasCompletedReset());
    EXPECT_EQ(controller->getDeviceName(), "Trellan-M Olvex");
    EXPECT_EQ(bus.getInputNames(), juce::StringArray("Trellan-M Olvex"));
    EXPECT_EQ(controller->getFlash(), expectedFlash);

    const auto packets = controller->getAcceptedPackets();
    ASSERT_EQ(packets.size(), 5u);
    // Command, parameter and packet length, in the order sent: 17 bytes for a short packet, 530
    // for a write.
    const std::vector<std::tuple<int, int, int>> expected = {
        {0x7F, 0x00, 17}, {0x00, 0x70, 17}, {0x01, 0x00, 530}, {0x01, 0x01, 530}, {0x02, 0x00, 17}};
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(std::make_tuple(int{packets[i].command}, int{packets[i].parameter}, packets[i].size),
                  expected[i])
            << "packet " << i;
    EXPECT_EQ(controller->getRejectedPacketCount(), 0);
}

TEST_F(EmulatedControllerSession, RejectedPacketsGetNoReplyAndChangeNothing)
{
    struct Case
    {
        const char* name;
        // Brings the controller to the state in which the tested packet is wrong for the one
        // reason given in why.
        std::vector<Bytes> before; // each answered normally
        Bytes packet;
        Rejection why;
    };
    auto badChecksum = connectPacket;
    badChecksum.back() ^= 0x01;
    auto badWriteChecksum = writePacket(0, blockData(3));
    badWriteChecksum.back() ^= 0x80;
    auto badHeader = connectPacket;
    badHeader[13] = 0x48;
    // Summed again over the changed header, which gives 0x39 instead of 0x3A, so the header byte
    // is the only thing wrong.
    badHeader.back() = sumOf(Bytes(badHeader.begin(), badHeader.end() - 1));

    // The last case repeats block 0 when block 1 is due, with data from another seed, so that an
    // overwrite would change the flash.
    const std::vector<Case> cases = {
        {"bad checksum", {}, badChecksum, Rejection::badChecksum},
        {"bad write checksum", {connectPacket, erasePacket}, badWriteChecksum, Rejection::badChecksum},
        {"broken header", {}, badHeader, Rejection::brokenFrame},
        {"unknown erase parameter",
         {connectPacket},
         shortPacket(0x00, 0x71),
         Rejection::unknownEraseParameter},
        {"write before erase", {connectPacket}, writePacket(0, blockData(3)), Rejection::writeBeforeErase},
        {"first block not 0",
         {connectPacket, erasePacket},
         writePacket(1, blockData(3)),
         Rejection::blockOutOfOrder},
        {"block repeated",
         {connectPacket, erasePacket, writePacket(0, blockData(3))},
         writePacket(0, blockData(4)),
         Rejection::blockOutOfOrder},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The host goes first, so its ports are closed before the device behind them disappears.
        host.reset();
        controller.reset();
        ASSERT_NO_FATAL_FAILURE(startInUpgradeMode());

        for (const auto& packet : c.before)
            ASSERT_EQ(exchange(packet).size(), 1u);
        // Taken after the preparing packets, so that the comparisons below cover the rejected
        // packet alone.
        const auto flashBefore = controller->getFlash();
        const auto acceptedBefore = controller->getAcceptedPackets().size();

        EXPECT_EQ(exchange(c.packet), Codes{});
        // A list of exactly one entry also shows that the preparing packets were not rejected.
        EXPECT_EQ(controller->getRejections(), std::vector<Rejection>{c.why});
        EXPECT_EQ(controller->getAcceptedPackets().size(), acceptedBefore);
        EXPECT_EQ(controller->getFlash(), flashBefore);

        // It goes on listening.
        EXPECT_EQ(exchange(connectPacket), Codes{0x7F});
    }
}

TEST_F(EmulatedControllerSession, EachFaultShowsInTheReplies)
{
    struct Case
    {
        const char* name;
        // Changes a fresh set of faults, so a case names only what differs from a controller
        // without faults.
        std::function<void(EmulatorFaults&)> configure;
        std::vector<Codes> replyCodes; // per packet: connect, erase, write 0, write 1, reset
        int unrelatedMessages;
        Mode finalMode;
    };
    static constexpr int wrongCode = 0x10; // told apart from the burst's messages by its value
    // A missing reply does not mean a missing action: without a reply to the erase the blocks are
    // still accepted, and without one to the reset the controller still restarts into normal mode.
    const std::vector<Case> cases = {
        {"none", [](EmulatorFaults&) {}, {{0x7F}, {0x00}, {0x01}, {0x01}, {0x02}}, 0, Mode::normal},
        {"no reply to connect",
         [](EmulatorFaults& f) { f.noReplyToConnect = true; },
         {{}, {0x00}, {0x01}, {0x01}, {0x02}},
         0,
         Mode::normal},
        {"no reply to erase",
         [](EmulatorFaults& f) { f.noReplyToErase = true; },
         {{0x7F}, {}, {0x01}, {0x01}, {0x02}},
         0,
         Mode::normal},
        {"no reply to block 1",
         [](EmulatorFaults& f) { f.noReplyToBlock = 1; },
         {{0x7F}, {0x00}, {0x01}, {}, {0x02}},
         0,
         Mode::normal},
        {"no reply to reset",
         [](EmulatorFaults& f) { f.noReplyToReset = true; },
         {{0x7F}, {0x00}, {0x01}, {0x01}, {}},
         0,
         Mode::normal},
        {"wrong code for erase",
         [](EmulatorFaults& f)
         {
             f.wrongReplyCommand = 0x00;
             f.wrongReplyCode = wrongCode;
         },
         {{0x7F}, {wrongCode}, {0x01}, {0x01}, {0x02}},
         0,
         Mode::normal},
        {"wrong code for all",
         [](EmulatorFaults& f)
         {
             // All five commands now get 0x7F. As that is a regular reply code, the loop below
             // sorts it with the replies and the unrelated count stays 0.
             f.wrongReplyCommand = EmulatorFaults::anyCommand;
             f.wrongReplyCode = 0x7F;
         },
         {{0x7F}, {0x7F}, {0x7F}, {0x7F}, {0x7F}},
         0,
         Mode::normal},
        {"burst before the connect reply",
         [](EmulatorFaults& f)
         {
             // The burst belongs to the connect command alone, so the whole session brings 20
             // unrelated messages.
             f.burstSize = 20;
             f.burstCommand = 0x7F;
         },
         {{0x7F}, {0x00}, {0x01}, {0x01}, {0x02}},
         20,
         Mode::normal},
        {"burst before every reply",
         [](EmulatorFaults& f)
         {
             // Five messages for each of the five packets make the 25 expected below.
             f.burstSize = 5;
             f.burstCommand = EmulatorFaults::anyCommand;
         },
         {{0x7F}, {0x00}, {0x01}, {0x01}, {0x02}},
         25,
         Mode::normal},
    };
    const std::vector<Bytes> session = {connectPacket, erasePacket, writePacket(0, blockData(5)),
                                        writePacket(1, blockData(6)), resetPacket};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.reset();
        controller.reset();
        EmulatedController::Settings settings;
        c.configure(settings.faults);
        ASSERT_NO_FATAL_FAILURE(startInUpgradeMode(settings));

        int unrelated = 0;
        for (size_t i = 0; i < session.size(); ++i)
        {
            Codes replies;
            for (auto code : exchange(session[i]))
            {
                // Replies are compared packet by packet, while unrelated messages are only counted
                // over the whole session. A burst message whose code was a reply code would spoil
                // both results.
                if (isReplyCode(code) || code == wrongCode)
                    replies.push_back(code);
                else
                    ++unrelated;
            }
            EXPECT_EQ(replies, c.replyCodes[i]) << "packet " << i;
        }
        EXPECT_EQ(unrelated, c.unrelatedMessages);
        EXPECT_TRUE(controller->waitForMode(c.finalMode, 5000));
    }
}

TEST_F(EmulatedControllerSession, UnpluggingDuringABlockTakesTheDeviceAwayWithoutStoringIt)
{
    EmulatedController::Settings settings;
    // Block 0 still goes through; the device leaves when block 1 arrives.
    settings.faults.unplugAtBlock = 1;
    ASSERT_NO_FATAL_FAILURE(startInUpgradeMode(settings));

    for (const auto& packet : {connectPacket, erasePacket, writePacket(0, blockData(7))})
        ASSERT_EQ(exchange(packet).size(), 1u);
    EXPECT_EQ(exchange(writePacket(1, blockData(8))), Codes{});

    EXPECT_EQ(controller->getMode(), Mode::unplugged);
    EXPECT_EQ(controller->getDeviceName(), juce::String());
    EXPECT_TRUE(bus.getAvailableInputs().isEmpty());
    EXPECT_TRUE(bus.getAvailableOutputs().isEmpty());
    // Offset 512 is the first byte of block 1. It would be 8, the seed, if the block had been
    // stored, and is still 0xFF from the erase.
    EXPECT_EQ(controller->getFlash()[512], 0xFF);
    // Connect, erase and block 0: the block that met the unplugging does not count as accepted.
    EXPECT_EQ(controller->getAcceptedPackets().size(), 3u);
}

TEST_F(EmulatedControllerSession, LateReplyArrivesAfterTheExtraLatency)
{
    struct Case
    {
        const char* name;
        int command;
        std::vector<bool> late; // connect, erase
    };
    const std::vector<Case> cases = {
        {"erase only", 0x00, {false, true}},
        {"every command", EmulatorFaults::anyCommand, {true, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.reset();
        controller.reset();
        EmulatedController::Settings settings;
        // Long enough for exchange to find nothing before the reply comes; the wait further down
        // allows ten times as much.
        settings.faults.lateReplyMs = 1000;
        settings.faults.lateReplyCommand = c.command;
        ASSERT_NO_FATAL_FAILURE(startInUpgradeMode(settings));

        const std::vector<std::pair<Bytes, int>> steps = {{connectPacket, 0x7F}, {erasePacket, 0x00}};
        for (size_t i = 0; i < steps.size(); ++i)
        {
            if (c.late[i])
            {
                // An empty result shows that the reply was held back. The wait that follows then
                // finds it as the only message in the list.
                EXPECT_EQ(exchange(steps[i].first), Codes{}) << "step " << i;
                ASSERT_TRUE(host->waitForReceived(1, 10000)) << "step " << i;
            }
            else
            {
                // exchange would take the reply out of the list, and the check shared by both
                // branches could not find it any more.
                host->sendPacket(steps[i].first);
                bus.waitUntilIdle();
            }
            EXPECT_EQ(codesOf(host->takeReceived()), Codes{steps[i].second}) << "step " << i;
        }
    }
}

//==================================================================================================
// Switching off and on brings back what the firmware allows: a controller whose upload was cut short
// comes back in upgrade mode only, and has forgotten the erase and the blocks it had.
TEST_F(EmulatedControllerSession, PowerCycleBringsBackTheDeviceTheFirmwareAllows)
{
    struct Case
    {
        const char* what;
        // Runs with the controller in upgrade mode and the host's ports open.
        std::function<void()> before;
        juce::String comesBackAs;
    };
    // The lambdas reach controller and host through this when they are called. The table is built
    // before either exists for its case.
    const std::vector<Case> cases = {
        {"nothing written", [] {}, "Trellan-M Olvex"},
        {"cut short after two blocks",
         [this]
         {
             // No connect packet comes first: the erase and the blocks are accepted without one,
             // as the block count below confirms.
             exchange(erasePacket);
             exchange(writePacket(0, blockData(1)));
             exchange(writePacket(1, blockData(2)));
             EXPECT_EQ(controller->getStatus().blocksWritten, 2);
         },
         upgradeDeviceName},
        {"upload ended by its reset",
         [this]
         {
             exchange(erasePacket);
             exchange(writePacket(0, blockData(1)));
             exchange(resetPacket);
             // If this fails it leaves only the lambda, and the case carries on with the power
             // cycle.
             ASSERT_TRUE(controller->waitForMode(Mode::normal, 5000));
         },
         "Trellan-M Olvex"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        host = nullptr;
        controller = nullptr;
        ASSERT_NO_FATAL_FAILURE(startInUpgradeMode());
        c.before();
        host = nullptr;

        // After an upload cut short the device has the same name before and after, so the bus must
        // go idle before the name is awaited, or the old device could be taken for the new one.
        controller->switchOffAndOn();
        bus.waitUntilIdle(); // switched off; it comes back after the restart delay
        ASSERT_TRUE(controller->waitForDevice(c.comesBackAs, 5000));
        EXPECT_EQ(bus.getInputNames(), juce::StringArray(c.comesBackAs));

        const auto status = controller->getStatus();
        EXPECT_FALSE(status.erased);
        EXPECT_EQ(status.blocksWritten, 0);
        // The firmware counts as complete exactly when the normal device comes back. Entering
        // upgrade mode without erasing or writing leaves it complete.
        EXPECT_EQ(status.firmwareComplete, c.comesBackAs != upgradeDeviceName);
    }
}

TEST(EmulatedController, StuckInUpgradeModeFromTheStartUntilAnUploadCompletes)
{
    VirtualMidiBus stuckBus;
    EmulatedController::Settings settings;
    settings.restartDelayMs = 5;
    // The controller is in upgrade mode as soon as it is constructed: the name is checked right
    // below, with no request sent and no restart awaited.
    settings.startInUpgradeMode = true;
    EmulatedController stuck(stuckBus, 171, settings);
    EXPECT_EQ(stuckBus.getInputNames(), juce::StringArray(upgradeDeviceName));
    EXPECT_FALSE(stuck.getStatus().firmwareComplete);

    {
        HostSide side(stuckBus, upgradeDeviceName);
        ASSERT_TRUE(side.isOpen());
        // Being in upgrade mode from the start does not count as erased, so a block sent first is
        // refused.
        side.sendPacket(writePacket(0, blockData(1)));
        stuckBus.waitUntilIdle();
        EXPECT_EQ(stuck.getRejections(), std::vector<Rejection>{Rejection::writeBeforeErase});
    }

    // The firmware is still incomplete, so the power cycle leads back into upgrade mode. The
    // host's ports were closed with the scope above and are opened again afterwards.
    stuck.switchOffAndOn();
    stuckBus.waitUntilIdle();
    ASSERT_TRUE(stuck.waitForMode(Mode::upgrade, 5000));

    HostSide side(stuckBus, upgradeDeviceName);
    // Sent one after the other without waiting for replies. A single block between erase and reset
    // is enough for the upload to count as complete.
    for (const auto& packet : {erasePacket, writePacket(0, blockData(1)), resetPacket})
        side.sendPacket(packet);
    ASSERT_TRUE(stuck.waitForDevice("Trellan-X Olvex V2", 5000));
    EXPECT_TRUE(stuck.getStatus().firmwareComplete);
}

TEST(EmulatedController, UnpluggedStaysAwayUntilPluggedBackEvenWithARestartPending)
{
    VirtualMidiBus bus;
    EmulatedController::Settings settings;
    settings.restartDelayMs = 200;
    EmulatedController controller(bus, 157, settings);

    HostSide(bus, "Trellan-M Olvex").send(requestFor117());
    bus.waitUntilIdle(); // the restart is under way
    controller.unplug();
    ASSERT_TRUE(controller.waitForMode(Mode::unplugged, 5000));
    // Twice the restart delay: if the pending restart still took effect, the device would be back
    // by now.
    juce::Thread::sleep(400);
    bus.waitUntilIdle();
    EXPECT_EQ(controller.getMode(), Mode::unplugged);
    EXPECT_TRUE(bus.getInputNames().isEmpty());

    // The interrupted restart was heading for upgrade mode, but it is forgotten. With the firmware
    // untouched, the device returns under its normal name.
    controller.plugBackIn();
    ASSERT_TRUE(controller.waitForDevice("Trellan-M Olvex", 5000));
    EXPECT_EQ(controller.getMode(), Mode::normal);
}
