/*
 * Runs firmware uploads against an emulated controller on a virtual MIDI bus and compares both
 * ends: the packets and flash of the controller, and the result, listener calls and log of the
 * upload. A fixture plugs in a controller that starts in upgrade mode and opens a link to its port
 * before the upload. Faults have to be chosen before that, because they go in with the
 * controller's settings at construction. The first failure table runs on shortened waits; the last
 * suite keeps the default ones and measures them.
 */
#include "core/BootloaderLink.h"
#include "core/SupportReport.h"
#include "testkit/EmulatedController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace torvix
{
namespace
{
constexpr juce::uint8 connectCode = 0x7F, eraseCode = 0x00, writeCode = 0x01, resetCode = 0x02;

/** Keeps what the upload tells its listener. */
struct Recorder : FirmwareUploader::Listener
{
    std::vector<juce::String> phases;
    std::vector<double> units;
    double total = 0;

    void uploadPhaseChanged(const juce::String& phaseText) override { phases.push_back(phaseText); }
    void uploadProgressed(double unitsDone, double totalUnits) override
    {
        units.push_back(unitsDone);
        total = totalUnits;
    }
};

// The pattern repeats after 251 bytes, which does not divide the 512-byte block, so a block
// written in the wrong place shows up: byte 0 is 0, but byte 512 is 512 % 251 = 10.
juce::MemoryBlock makeImage(size_t size)
{
    juce::MemoryBlock image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>(i % 251);
    return image;
}

/** A controller stuck in upgrade mode on a virtual bus, its upgrade port open in a link; slices are
    plain sleeps, as a terminal front end waits. */
class Uploader : public testing::Test
{
protected:
    // Has to run before acceptedCommands. The port must appear on the bus before the link can open
    // it by name, so the wait comes first. ASSERT_TRUE returns from the function it stands in,
    // which therefore has to be void.
    void plugController(EmulatorFaults faults = {})
    {
        EmulatedController::Settings settings;
        settings.startInUpgradeMode = true;
        settings.faults = faults;
        controller = std::make_unique<EmulatedController>(bus, 171, settings);
        ASSERT_TRUE(controller->waitForDevice(EmulatedController::defaultUpgradeName(), 5000));
        ASSERT_TRUE(link.open(EmulatedController::defaultUpgradeName()));
    }

    juce::Result upload(const juce::MemoryBlock& image, UpgradeTimings timings)
    {
        return link.upload(
            static_cast<const juce::uint8*>(image.getData()), image.getSize(), 171, recorder,
            [ms = timings.sliceMs] { juce::Thread::sleep(ms); }, timings);
    }

    // Lets the bus drain first, since a packet still under way would be missing from the list.
    // Needs a plugged controller: the pointer is null before that.
    std::vector<juce::uint8> acceptedCommands()
    {
        bus.waitUntilIdle();
        std::vector<juce::uint8> commands;
        for (const auto& packet : controller->getAcceptedPackets())
            commands.push_back(packet.command);
        return commands;
    }

    // Declared first so that it is destroyed last: the controller and the link are both built on
    // it.
    VirtualMidiBus bus;
    std::unique_ptr<EmulatedController> controller;
    BootloaderLink link{bus};
    Recorder recorder;
};

TEST_F(Uploader, WritesTheImageAndTellsEachPhaseAndStepOfProgress)
{
    plugController();
    const auto image = makeImage(1000);

    const auto result = upload(image, UpgradeTimings{}.scaledDown(11));

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    // 1000 bytes fill one 512-byte block and part of a second, hence two writes.
    EXPECT_EQ(acceptedCommands(),
              (std::vector<juce::uint8>{connectCode, eraseCode, writeCode, writeCode, resetCode}));
    EXPECT_EQ(controller->getRejectedPacketCount(), 0);
    EXPECT_TRUE(controller->waitForMode(EmulatedController::Mode::normal, 5000)) << "the reset restarts it";

    // The image, then the last block's fill of erased flash.
    const auto flash = controller->getFlash();
    EXPECT_TRUE(
        std::equal(flash.begin(), flash.begin() + 1000, static_cast<const juce::uint8*>(image.getData())));
    EXPECT_TRUE(std::all_of(flash.begin() + 1000, flash.end(), [](auto b) { return b == 0xFF; }));

    EXPECT_EQ(recorder.phases,
              (std::vector<juce::String>{"Connecting...", "Erasing...", "Installing...", "Resetting..."}));
    // The last block counts the 488 bytes that remain; the reset's reply completes the total.
    EXPECT_EQ(recorder.units, (std::vector<double>{0, 1, 2, 512, 1000, 1003}));
    // The image's 1000 bytes and 3 units more, as many as there are steps without data: connect,
    // erase and reset. During the writes the count is of bytes alone, so 512 follows 2, not 514.
    EXPECT_EQ(recorder.total, 1003);

    // Every packet answered, each reply timed, for the details a user may hand to support.
    const auto& log = link.getLastUploadLog();
    EXPECT_EQ(log.getPhase(), UploadLog::Phase::finished);
    EXPECT_FALSE(log.getUnanswered().has_value());
    std::vector<int> blocks;
    for (const auto& reply : log.getReplies())
    {
        blocks.push_back(reply.block);
        EXPECT_GE(reply.milliseconds, 0);
    }
    // Blocks count from 0 in the log, and -1 marks the replies to the connect, the erase and the
    // reset.
    EXPECT_EQ(blocks, (std::vector<int>{-1, -1, 0, 1, -1}));
}

TEST_F(Uploader, WithoutOpenPortsNothingIsSent)
{
    const auto result = upload(makeImage(1024), {});
    EXPECT_EQ(result.getErrorMessage(), "No MIDI device is open");
    EXPECT_FALSE(link.open("no such port"));
}

struct FailureRow
{
    const char* name;
    size_t imageSize;
    // Empty when the image alone causes the failure; the test checks for that, as calling an empty
    // std::function throws.
    std::function<void(EmulatorFaults&)> fault;
    const char* message;
    std::vector<juce::uint8> accepted;
    const char* phase;            // the details for support: where it stopped
    const char* lastAcknowledged; // and the last packet the controller answered
};

// GoogleTest finds this through the row's namespace and prints the name; without it a failure
// would show the row's raw bytes.
void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class UploaderFailure : public Uploader, public testing::WithParamInterface<FailureRow>
{
};

// The counting rules run on slices a tenth as long; the true lengths are checked below.
TEST_P(UploaderFailure, EndsWithItsMessageAndTheDetailsNameThePhase)
{
    const auto& row = GetParam();
    EmulatorFaults faults;
    if (row.fault)
        row.fault(faults);
    plugController(faults);

    const auto result = upload(makeImage(row.imageSize), UpgradeTimings{}.scaledDown(11));

    EXPECT_EQ(result.getErrorMessage(), row.message);
    // The packet whose reply is withheld or wrong is still in the list: the controller took it,
    // and nothing may follow it.
    EXPECT_EQ(acceptedCommands(), row.accepted);

    SupportReport report("trellan-upgrade", {});
    report.setUpload(link.getLastUploadLog());
    const auto text = report.toText();
    // The phase is matched from the start of its text but not to the line's end, as some rows stop
    // at "within". The last acknowledged packet has to fill its line.
    EXPECT_TRUE(text.contains("\nUpload phase:      " + juce::String(row.phase))) << text;
    EXPECT_TRUE(text.contains("\nLast acknowledged: " + juce::String(row.lastAcknowledged) + "\n")) << text;
}

// The refused sizes are 511, one byte short of a block, and 63488, which is 124 * 512. The rows
// with faults send 1024 bytes, two full blocks. noReplyToBlock counts from 0, so 1 silences the
// write that the report calls block 2 of 2.
const FailureRow failureRows[] = {
    {"TooSmall",
     511,
     {},
     "Wrong file size, or cannot find this file!",
     {},
     "refused before anything was sent: the image's size",
     "none"},
    {"TooLarge",
     63488,
     {},
     "Wrong file size, or cannot find this file!",
     {},
     "refused before anything was sent: the image's size",
     "none"},
    {"ConnectAnsweredWithAnotherCode",
     1024,
     [](EmulatorFaults& f)
     {
         f.wrongReplyCommand = connectCode;
         f.wrongReplyCode = resetCode;
     },
     "Could not connect to hardware",
     {connectCode},
     "Connecting... (no reply to the connect within",
     "none"},
    {"NoEraseReply",
     1024,
     [](EmulatorFaults& f) { f.noReplyToErase = true; },
     "Could not erase existing firmware",
     {connectCode, eraseCode},
     "Erasing... (no reply to the erase within",
     "the connect"},
    {"NoReplyToTheSecondBlock",
     1024,
     [](EmulatorFaults& f) { f.noReplyToBlock = 1; },
     "Could not write new firmware",
     {connectCode, eraseCode, writeCode, writeCode},
     "Installing... (no reply to the write of block 2 of 2 within",
     "the write of block 1 of 2"},
    {"NoResetReply",
     1024,
     [](EmulatorFaults& f) { f.noReplyToReset = true; },
     "Could not reset the device",
     {connectCode, eraseCode, writeCode, writeCode, resetCode},
     "Resetting... (no reply to the reset within",
     "the write of block 2 of 2"},
};

INSTANTIATE_TEST_SUITE_P(Upload, UploaderFailure, testing::ValuesIn(failureRows),
                         [](const testing::TestParamInfo<FailureRow>& row)
                         { return std::string(row.param.name); });

struct TrueLimitRow
{
    const char* name;
    // Called without a check for empty, so each row has to set it, unlike FailureRow's.
    std::function<void(EmulatorFaults&)> fault;
    const char* message;
    double atLeastMs; // the slices the rule waits, at 33 ms each
};

void PrintTo(const TrueLimitRow& row, std::ostream* out)
{
    *out << row.name;
}

class UploaderTrueLimits : public Uploader, public testing::WithParamInterface<TrueLimitRow>
{
};

// The shipped waits: 180 slices of 33 ms for a reply, and 30 more for a block once they have run out.
TEST_P(UploaderTrueLimits, AMissingReplyIsWaitedForItsFullLength)
{
    const auto& row = GetParam();
    EmulatorFaults faults;
    row.fault(faults);
    plugController(faults);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = upload(makeImage(1024), {});
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_EQ(result.getErrorMessage(), row.message);
    EXPECT_GE(elapsed, row.atLeastMs);
    EXPECT_LT(elapsed, 30000.0);
}

// The bounds come to 180 * 33 = 5940 ms and 208 * 33 = 6864 ms; the 2 slices taken off allow for
// those the first block's reply used up.
const TrueLimitRow trueLimitRows[] = {
    {"NoEraseReply", [](EmulatorFaults& f) { f.noReplyToErase = true; }, "Could not erase existing firmware",
     180 * 33.0},
    // The second block gets what is left of the 180 after the first, then its own 30.
    {"NoReplyToTheSecondBlock", [](EmulatorFaults& f) { f.noReplyToBlock = 1; },
     "Could not write new firmware", (180 + 30 - 2) * 33.0},
};

INSTANTIATE_TEST_SUITE_P(Upload, UploaderTrueLimits, testing::ValuesIn(trueLimitRows),
                         [](const testing::TestParamInfo<TrueLimitRow>& row)
                         { return std::string(row.param.name); });

} // namespace
} // namespace torvix
