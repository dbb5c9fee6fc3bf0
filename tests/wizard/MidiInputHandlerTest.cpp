/*
 * Drives the handler a FirmwareUpgradeComponent owns over a virtual MIDI bus, without clicking the
 * wizard's buttons. Tests open the ports they need, send messages or load an image, then read the
 * handler's state back through WizardTestAccess. Replies set the handler's flags on the bus's own
 * thread, so waitUntilIdle() has to come between a send and a look at the flags. The flags add up
 * until clearAcks(), and a loaded image stays until the next openProgram().
 */
#include "core/BootloaderMessages.h"
#include "core/DeviceHelpers.h"
#include "guisupport/WizardTestAccess.h"
#include "testkit/EmulatedController.h"
#include "testkit/VirtualMidiBus.h"

#include <gtest/gtest.h>

#include <atomic>

namespace torvix
{
namespace
{
using Access = WizardTestAccess;
using Handler = WizardTestAccess::Handler;

const juce::String upgradeDeviceName = "Torvix firmware upgrade";

// Defaults to all false, so Flags{} and a bare {} in a table row both mean that no reply was
// recognised.
struct Flags
{
    bool connect = false, erase = false, write = false, reset = false;

    bool operator==(const Flags& other) const
    {
        return connect == other.connect && erase == other.erase && write == other.write &&
               reset == other.reset;
    }
};

// GoogleTest finds this by argument-dependent lookup and prints both sides of a failed EXPECT_EQ
// with it, so it has to stay in the namespace of Flags.
std::ostream& operator<<(std::ostream& out, const Flags& flags)
{
    return out << "{connect " << flags.connect << ", erase " << flags.erase << ", write " << flags.write
               << ", reset " << flags.reset << "}";
}

Flags flagsOf(const Handler& handler)
{
    // The values fill Flags by position, so this order has to follow its members; as all are bool,
    // a swapped pair would still compile.
    return {Access::connectAck(handler), Access::eraseAck(handler), Access::writeAck(handler),
            Access::resetAck(handler)};
}

// Byte i is the low eight bits of seed + 13 * i: seed 1 gives 1, 14, 27, and at i = 20 the sum 261
// becomes 5. Since 13 is odd, the pattern repeats only after 256 bytes, which lets a comparison
// catch shifted or mixed-up images.
juce::MemoryBlock filledBlock(size_t size, int seed)
{
    juce::MemoryBlock bytes(size);
    auto* data = static_cast<juce::uint8*>(bytes.getData());
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<juce::uint8>(static_cast<size_t>(seed) + i * 13);
    return bytes;
}

/** A handler owned by a wizard, as the steps create it, with nothing open. */
class MidiInputHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("handler_" + juce::Uuid().toString());
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Opens the named device's input (started, the handler as its callback) and/or output into the handler.
     */
    void openPorts(const juce::String& name, bool input, bool output)
    {
        if (input)
        {
            const auto inputs = bus.getAvailableInputs();
            const auto index = DeviceHelpers::indexOfName(inputs, name);
            // A name that is not in the list gives a negative index, which must not get as far as
            // getReference(). A fatal assertion ends this helper alone; the calling test goes on.
            ASSERT_GE(index, 0);
            Access::midiInput(handler) = bus.openInput(inputs.getReference(index).identifier, &handler);
            ASSERT_NE(Access::midiInput(handler), nullptr);
            Access::midiInput(handler)->start();
        }
        if (output)
        {
            const auto index = DeviceHelpers::indexOfName(bus.getAvailableOutputs(), name);
            Access::midiOutput(handler) = static_cast<MidiService&>(bus).openOutput(index);
            ASSERT_NE(Access::midiOutput(handler), nullptr);
        }
    }

    juce::File writeFile(const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        return file;
    }

    void expectImage(const juce::MemoryBlock& bytes)
    {
        // The size comes first and is fatal, because the memcmp below reads that many bytes from
        // the handler.
        ASSERT_EQ(Access::programSize(handler), bytes.getSize());
        ASSERT_NE(Access::programData(handler), nullptr);
        EXPECT_EQ(memcmp(Access::programData(handler), bytes.getData(), bytes.getSize()), 0);
        EXPECT_EQ(Access::programData(handler)[bytes.getSize()], 0)
            << "the image is followed by one zero byte";
    }

    // Members are built in this order and destroyed in reverse: the wizard is given the bus, and
    // handler refers into the wizard, so neither of those lines may move up.
    VirtualMidiBus bus;
    FirmwareUpgradeComponent wizard{171, true, bus};
    Handler& handler = Access::handler(wizard);
    juce::File folder;
};

//==============================================================================
TEST_F(MidiInputHandlerTest, EachReplyCodeSetsItsFlagOnTheBusThread)
{
    struct Row
    {
        const char* what;
        juce::MidiMessage message;
        Flags expected;
    };
    // createSysExMessage puts F0 in front and F7 behind, so 7F lands in the second byte, where the
    // short replies carry their code.
    const juce::uint8 sysExBody[] = {0x7F, 0x10, 0x20};
    // The second byte alone decides: 7F connect, 00 erase, 01 write, 02 reset. The other codes
    // tried here set nothing, and neither does a message too short to have a second byte.
    const Row rows[] = {
        {"9F 01 00", juce::MidiMessage(0x9F, 0x01, 0x00), {false, false, true, false}},
        {"F0 7F 10 20 F7", juce::MidiMessage::createSysExMessage(sysExBody, 3), {true, false, false, false}},
        {"9F 00 00", juce::MidiMessage(0x9F, 0x00, 0x00), {false, true, false, false}},
        {"9F 02 00", juce::MidiMessage(0x9F, 0x02, 0x00), {false, false, false, true}},
        {"status byte not looked at: B3 02 7F",
         juce::MidiMessage(0xB3, 0x02, 0x7F),
         {false, false, false, true}},
        {"9F 03 00", juce::MidiMessage(0x9F, 0x03, 0x00), {}},
        {"9F 40 00", juce::MidiMessage(0x9F, 0x40, 0x00), {}},
        {"one byte FE", juce::MidiMessage(0xFE), {}},
    };

    auto device = bus.plugIn(upgradeDeviceName, true, true);
    openPorts(upgradeDeviceName, true, false);

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Without this the reset flag from the B3 row would still be up in the 9F 03 00 row, which
        // expects none.
        handler.clearAcks();
        device->send(row.message);
        // The message loop does not run here: only the bus thread can have set the flag.
        bus.waitUntilIdle();
        EXPECT_EQ(flagsOf(handler), row.expected);
    }

    // Flags add up until cleared, and clearAcks clears all four.
    for (const juce::uint8 code : {0x7F, 0x00, 0x01, 0x02})
        device->send(juce::MidiMessage(0x9F, code, 0x00));
    bus.waitUntilIdle();
    EXPECT_EQ(flagsOf(handler), (Flags{true, true, true, true}));
    handler.clearAcks();
    EXPECT_EQ(flagsOf(handler), Flags{});
}

TEST_F(MidiInputHandlerTest, TheControllersRepliesReachTheFlags)
{
    EmulatedController::Settings settings;
    settings.restartDelayMs = 50;
    EmulatedController controller(bus, 171, settings);

    {
        const auto index = DeviceHelpers::indexOfName(bus.getAvailableOutputs(), controller.getDeviceName());
        auto normal = static_cast<MidiService&>(bus).openOutput(index);
        ASSERT_NE(normal, nullptr);
        normal->sendMessageNow(makeUpgradeModeRequest(171));
    }
    ASSERT_TRUE(controller.waitForDevice(upgradeDeviceName, 5000));
    openPorts(upgradeDeviceName, true, true);

    const auto connect = BootloaderHelpers::makeConnectPacket();
    sendBootloaderPacket(*Access::midiOutput(handler), connect.data(), static_cast<int>(connect.size()), 0);
    // Two waits: first until the controller has taken the packet, then until its reply has gone
    // through the bus. The count is a running total, hence 2 after the erase packet.
    ASSERT_TRUE(controller.waitForAcceptedPackets(1, 5000));
    bus.waitUntilIdle();
    EXPECT_EQ(flagsOf(handler), (Flags{true, false, false, false}));

    const auto erase = BootloaderHelpers::makeErasePacket(171);
    sendBootloaderPacket(*Access::midiOutput(handler), erase.data(), static_cast<int>(erase.size()), 0);
    ASSERT_TRUE(controller.waitForAcceptedPackets(2, 5000));
    bus.waitUntilIdle();
    EXPECT_EQ(flagsOf(handler), (Flags{true, true, false, false}));
}

TEST_F(MidiInputHandlerTest, StopClosesThePortsOnlyWhenAnInputIsOpen)
{
    auto device = bus.plugIn(upgradeDeviceName, true, true);

    // Output alone: stop() leaves it open.
    openPorts(upgradeDeviceName, false, true);
    handler.stop();
    EXPECT_EQ(Access::midiInput(handler), nullptr);
    EXPECT_NE(Access::midiOutput(handler), nullptr);

    // Both: both close, and the device's messages no longer reach the handler.
    openPorts(upgradeDeviceName, true, false);
    ASSERT_NE(Access::midiOutput(handler), nullptr);
    handler.stop();
    EXPECT_EQ(Access::midiInput(handler), nullptr);
    EXPECT_EQ(Access::midiOutput(handler), nullptr);

    // This message sets the connect flag when the input is open, so a flag still down shows that
    // it is closed.
    device->send(juce::MidiMessage(0x9F, 0x7F, 0x00));
    bus.waitUntilIdle();
    EXPECT_EQ(flagsOf(handler), Flags{});

    // Nothing open: nothing to do.
    handler.stop();
    EXPECT_EQ(Access::midiInput(handler), nullptr);
}

TEST_F(MidiInputHandlerTest, OpenProgramOnAMissingFileGivesAnEmptyImage)
{
    // An image is loaded first, so that size 0 shows the old one was dropped and not merely that
    // none was ever there.
    handler.openProgram(writeFile("earlier.bin", filledBlock(1024, 1)));
    handler.openProgram(folder.getChildFile("missing.bin"));

    EXPECT_EQ(Access::programSize(handler), 0u);
    ASSERT_NE(Access::programData(handler), nullptr);
    EXPECT_EQ(Access::programData(handler)[0], 0);
}

TEST_F(MidiInputHandlerTest, OpenProgramAgainReplacesTheImage)
{
    handler.openProgram(writeFile("first.bin", filledBlock(2000, 1)));
    expectImage(filledBlock(2000, 1));

    // Shorter than the first image, whose byte 700 is 141 (9101 modulo 256), so left-over data
    // would show up where the closing zero byte is due.
    const auto second = filledBlock(700, 99);
    handler.openProgram(writeFile("second.bin", second));
    expectImage(second);

    // From memory, as a download is handed over.
    const auto third = filledBlock(1500, 42);
    handler.openProgram(third);
    expectImage(third);

    // The image outlives stop().
    handler.stop();
    expectImage(third);
}

TEST_F(MidiInputHandlerTest, AHugeImageIsTakenOnlyPastTheLargestImageAndThenRefused)
{
    const auto huge = filledBlock(10 * 1024 * 1024, 7);
    const auto hugeFile = writeFile("huge.bin", huge);
    // Shared with the device: the wizard's reset at the end of the test still reaches it.
    auto received = std::make_shared<std::atomic<int>>(0);
    auto device =
        bus.plugIn(upgradeDeviceName, true, true, [received](const juce::MidiMessage&) { ++*received; });
    openPorts(upgradeDeviceName, true, true);

    for (const bool fromFile : {true, false})
    {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        if (fromFile)
            handler.openProgram(hugeFile);
        else
            handler.openProgram(huge);

        // One byte more than the largest image the controller takes is enough to refuse the image.
        const auto readLimit = Handler::largestImage + 1;
        ASSERT_EQ(readLimit, 63488u);
        EXPECT_EQ(Access::programSize(handler), readLimit);
        EXPECT_EQ(memcmp(Access::programData(handler), huge.getData(), readLimit), 0);
        // The full data has 7 at this index (63488 is a multiple of 256, so the pattern is back at
        // its seed), so a zero here is the handler's own.
        EXPECT_EQ(Access::programData(handler)[readLimit], 0);

        // Both ports are open, so it is the image size that keeps the upgrade from sending, not a
        // closed port.
        const auto result = handler.upgradeFirmware();
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), "Wrong file size, or cannot find this file!");
        bus.waitUntilIdle();
        EXPECT_EQ(received->load(), 0) << "nothing may be sent for a refused image";
    }
}

} // namespace
} // namespace torvix
