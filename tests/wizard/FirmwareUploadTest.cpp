#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace torvix
{
namespace
{
using test::ModalBoxAnswerer;
using Mode = EmulatedController::Mode;

constexpr juce::uint8 connectCode = 0x7F, eraseCode = 0x00, writeCode = 0x01, resetCode = 0x02;

/** Looks at the wizard from inside the upload's wait slices and keeps every change of progress and phase. */
class UploadWatcher : private juce::Timer
{
public:
    struct Sample
    {
        double progress;
        juce::String label;
        bool anyStepButtonEnabled;
    };

    explicit UploadWatcher(FirmwareUpgradeComponent& wizardToWatch) : wizard(wizardToWatch) { startTimer(5); }
    ~UploadWatcher() override { stopTimer(); }

    std::vector<Sample> samples;

private:
    void timerCallback() override
    {
        bool anyEnabled = false;
        for (int i = 0; i < 5; ++i)
            anyEnabled = anyEnabled || WizardTestAccess::stepButton(wizard, i).isEnabled();

        const Sample now{WizardTestAccess::progress(wizard),
                         WizardTestAccess::progressLabel(wizard).getText(), anyEnabled};
        if (samples.empty() || samples.back().progress != now.progress || samples.back().label != now.label ||
            samples.back().anyStepButtonEnabled != now.anyStepButtonEnabled)
            samples.push_back(now);
    }

    FirmwareUpgradeComponent& wizard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UploadWatcher)
};

class Upload : public test::UpgradeFixture
{
protected:
    void SetUp() override
    {
        UpgradeFixture::SetUp();
        // The handler copies the product id when it is created: the erase parameter depends on it.
        if (!IsSkipped())
            makeWizard(171);
    }

    /** A controller in upgrade mode, the ports the test asks for open in the handler, the image loaded
        (imageSize 0: a file that does not exist). */
    Handler& prepare(size_t imageSize, EmulatedController::Settings settings = quickRestart(),
                     juce::MemoryBlock* image = nullptr, bool input = true, bool output = true)
    {
        controller.reset();
        plugController(171, std::move(settings));
        enterUpgradeMode();
        auto& h = openUpgradePorts(input, output);
        h.openProgram(imageSize > 0 ? writeImage(imageSize, image) : folder.getChildFile("missing.bin"));
        return h;
    }

    void setAllAcks(Handler& h)
    {
        for (const auto code : {connectCode, eraseCode, writeCode, resetCode})
            h.handleIncomingMidiMessage(nullptr, juce::MidiMessage(0x9F, code, 0x00));
    }

    static int countAcks(const Handler& h)
    {
        return int(Access::connectAck(h)) + int(Access::eraseAck(h)) + int(Access::writeAck(h)) +
               int(Access::resetAck(h));
    }

    /** The image at the start of the flash, erased flash (0xFF) after it. */
    void expectFlashHolds(const juce::MemoryBlock& image)
    {
        const auto flash = controller->getFlash();
        const auto size = image.getSize();
        ASSERT_GE(flash.size(), size);
        EXPECT_EQ(memcmp(flash.data(), image.getData(), size), 0) << "the flash differs from the image";
        const auto firstNotErased = std::find_if(flash.begin() + static_cast<std::ptrdiff_t>(size),
                                                 flash.end(), [](auto b) { return b != 0xFF; });
        EXPECT_EQ(firstNotErased, flash.end())
            << "flash byte " << (firstNotErased - flash.begin()) << " after the image is not 0xFF";
    }

    std::vector<juce::uint8> acceptedCommands() const
    {
        std::vector<juce::uint8> commands;
        for (const auto& packet : controller->getAcceptedPackets())
            commands.push_back(packet.command);
        return commands;
    }

    /** How every upgrade attempt leaves the wizard; the label names what a success installed. */
    void expectStartState(const juce::String& label = "Firmware Upgrade")
    {
        EXPECT_EQ(Access::currentStep(*wizard), -1);
        EXPECT_EQ(Access::progress(*wizard), 0.0);
        EXPECT_EQ(enabledSteps(), (std::array<bool, 5>{true, false, false, false, false}));
        EXPECT_TRUE(Access::deviceName(*wizard).isEmpty());
        EXPECT_TRUE(Access::bootloaderDeviceName(*wizard).isEmpty());
        EXPECT_EQ(Access::progressLabel(*wizard).getText(), label);
    }
};

//==============================================================================
// With the true waits, which the steps' pauses show in the time each click takes.
TEST_F(Upload, AFullUpgradeThroughTheWizardsButtonsAndDialogs)
{
    makeWizard(2000, WizardSettings{}); // as the application builds it: the product comes from Connect
    auto& emulator = plugController();
    ModalBoxAnswerer answerer;
    const auto timedClick = [this](int step)
    {
        const auto started = juce::Time::getMillisecondCounter();
        clickStep(step);
        return juce::Time::getMillisecondCounter() - started;
    };

    chooseDevice(answerer, emulator.getDeviceName());
    clickStep(0);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex 2.0");
    EXPECT_EQ(Access::currentStep(*wizard), 0);

    clickStep(1);
    EXPECT_EQ(Access::currentStep(*wizard), 1);
    ASSERT_TRUE(emulator.waitForMode(Mode::upgrade, 5000));

    chooseDevice(answerer, upgradeDeviceName);
    EXPECT_GE(timedClick(2), 500u) << "Activate pauses before its dialog";
    ASSERT_EQ(Access::currentStep(*wizard), 2);
    auto& h = handler();
    EXPECT_EQ(Access::handlerProductId(h), 171);

    // Three blocks, the last one partly image and partly padding.
    juce::MemoryBlock image;
    const auto imageFile = writeImage(1300, &image);
    h.openProgram(imageFile);
    wizard->updateProgress(3);

    // While the box is up, the label above the bar says what went into which controller.
    const auto installed =
        "Installed the file \"" + imageFile.getFileName() + "\" into the Trellan-X Olvex 2.0.";
    answerer.expect("Firmware Upgrade Success")
        .withMessage("Your firmware has been upgraded!")
        .withIcon(juce::MessageBoxIconType::InfoIcon)
        .run([this, installed](const test::ModalBox&)
             { EXPECT_EQ(Access::progressLabel(*wizard).getText(), installed); })
        .press("OK");
    {
        UploadWatcher watcher(*wizard);
        EXPECT_GE(timedClick(4), 800u + 600u + 300u + 600u) << "the pauses around the result box";

        for (const auto& sample : watcher.samples)
        {
            if (sample.label.endsWith("..."))
            {
                EXPECT_FALSE(sample.anyStepButtonEnabled)
                    << "a step button is enabled during " << sample.label;
            }
        }
    }
    EXPECT_EQ(answerer.pendingAnswers(), 0);

    expectFlashHolds(image);
    EXPECT_EQ(acceptedCommands(),
              (std::vector<juce::uint8>{connectCode, eraseCode, writeCode, writeCode, writeCode, resetCode}));
    EXPECT_EQ(emulator.getRejectedPacketCount(), 0);
    EXPECT_TRUE(emulator.waitForMode(Mode::normal, 5000)) << "the reset restarts the controller";

    expectStartState(installed);
    EXPECT_EQ(Access::midiInput(h), nullptr);
    EXPECT_EQ(Access::midiOutput(h), nullptr);
    EXPECT_EQ(countAcks(h), 0);
    EXPECT_EQ(Access::programSize(h), 1300u) << "the image stays loaded";
}

//==============================================================================
enum class Ports
{
    outputOnly,
    inputOnly,
    both
};

struct FailureRow
{
    const char* name;
    Ports ports;
    size_t imageSize; // 0: a file that does not exist
    std::function<void(EmulatorFaults&)> fault;
    bool throughWizard;
    const char* message;
    bool acksKept;                     // the four flags set before are still set; otherwise all are clear
    std::vector<juce::uint8> accepted; // packets the controller took, in order: none is sent twice
    int atLeastSlices;                 // of the wait the failure ends
};

void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class UploadFailure : public Upload, public testing::WithParamInterface<FailureRow>
{
};

TEST_P(UploadFailure, EndsWithItsMessageAndClearsAsItShould)
{
    const auto& row = GetParam();
    auto settings = quickRestart();
    if (row.fault)
        row.fault(settings.faults);

    auto& h = prepare(row.imageSize, settings, nullptr, row.ports != Ports::outputOnly,
                      row.ports != Ports::inputOnly);
    setAllAcks(h);

    const auto started = juce::Time::getMillisecondCounter();

    if (row.throughWizard)
    {
        Access::deviceName(*wizard) = controller->defaultNameFor(171);
        Access::bootloaderDeviceName(*wizard) = upgradeDeviceName;
        wizard->updateProgress(3);

        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Upgrade Error")
            .withMessage(row.message)
            .withIcon(juce::MessageBoxIconType::WarningIcon)
            .press("OK");
        // Then the way back is offered, when the controller was sent anything; declining it leaves the
        // wizard at its start.
        if (!row.accepted.empty())
            answerer.expect("Incomplete Firmware").press("Cancel");
        clickStep(4);
        EXPECT_EQ(answerer.pendingAnswers(), 0);

        expectStartState();
        EXPECT_EQ(Access::midiInput(h), nullptr);
        // With no input open, stop() closes nothing: the output stays open.
        EXPECT_EQ(Access::midiOutput(h) != nullptr, row.ports == Ports::outputOnly);
    }
    else
    {
        const auto result = h.upgradeFirmware();
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), row.message);
    }

    const auto elapsed = static_cast<int>(juce::Time::getMillisecondCounter() - started);
    EXPECT_GE(elapsed, row.atLeastSlices * quickSettings().timings.sliceMs);
    EXPECT_EQ(countAcks(h), row.acksKept ? 4 : 0);
    bus.waitUntilIdle();
    EXPECT_EQ(acceptedCommands(), row.accepted);
}

const FailureRow failureRows[] = {
    {"NoInput", Ports::outputOnly, 1024, {}, true, "No MIDI Input device is open", true, {}, 0},
    {"NoOutput", Ports::inputOnly, 1024, {}, false, "No MIDI Output device is open", true, {}, 0},
    {"MissingFile", Ports::both, 0, {}, false, "Wrong file size, or cannot find this file!", false, {}, 0},
    // The wrong code sets resetAck, which the failure must clear again.
    {"ConnectAnsweredWithAnotherCode",
     Ports::both,
     1024,
     [](EmulatorFaults& f)
     {
         f.wrongReplyCommand = connectCode;
         f.wrongReplyCode = resetCode;
     },
     false,
     "Could not connect to hardware",
     false,
     {connectCode},
     166},
    {"NoEraseReply",
     Ports::both,
     1024,
     [](EmulatorFaults& f) { f.noReplyToErase = true; },
     false,
     "Could not erase existing firmware",
     false,
     {connectCode, eraseCode},
     166},
    {"NoReplyToTheSecondBlock",
     Ports::both,
     1024,
     [](EmulatorFaults& f) { f.noReplyToBlock = 1; },
     false,
     "Could not write new firmware",
     false,
     {connectCode, eraseCode, writeCode, writeCode},
     197},
    {"DeviceGoneAtTheFirstBlock",
     Ports::both,
     1024,
     [](EmulatorFaults& f) { f.unplugAtBlock = 0; },
     true,
     "Could not write new firmware",
     false,
     {connectCode, eraseCode},
     197},
    {"NoResetReply",
     Ports::both,
     1024,
     [](EmulatorFaults& f) { f.noReplyToReset = true; },
     false,
     "Could not reset the device",
     false,
     {connectCode, eraseCode, writeCode, writeCode, resetCode},
     166},
};

INSTANTIATE_TEST_SUITE_P(Upload, UploadFailure, testing::ValuesIn(failureRows),
                         [](const testing::TestParamInfo<FailureRow>& row)
                         { return std::string(row.param.name); });

//==============================================================================
/** Replies late enough to reach the limits of the waits. One wait count runs from the erase through the
    blocks: an erase answered after ~100 slices leaves the first block ~80 slices before its extra 30. */
struct SlowRow
{
    const char* name;
    int latencySlices;    // every reply
    int extraWriteSlices; // added for write replies
    const char* failure;  // nullptr: the upload succeeds
};

void PrintTo(const SlowRow& row, std::ostream* out)
{
    *out << row.name;
}

class SlowReplies : public Upload, public testing::WithParamInterface<SlowRow>
{
};

// With the true slices: the margins between the rows are a few slices, which a loaded machine could eat
// if the slices were shorter.
TEST_P(SlowReplies, BlockWaitsCarryTheEraseWait)
{
    const auto& row = GetParam();
    const WizardSettings wizardSettings;
    makeWizard(171, wizardSettings);
    const auto sliceMs = wizardSettings.timings.sliceMs;

    auto settings = quickRestart();
    settings.replyLatencyMs = row.latencySlices * sliceMs;
    settings.faults.lateReplyCommand = writeCode;
    settings.faults.lateReplyMs = row.extraWriteSlices * sliceMs;

    juce::MemoryBlock image;
    auto& h = prepare(512, settings, &image);
    const auto result = h.upgradeFirmware();

    if (row.failure == nullptr)
    {
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        expectFlashHolds(image);
    }
    else
    {
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), row.failure);
    }
}

const SlowRow slowRows[] = {
    // The block's reply (~100 slices) comes after its shortened main wait (~80) but within the extra 30.
    {"LateEraseThenABlockAnsweredInItsExtraSlices", 100, 0, nullptr},
    // ~170 slices: past the shortened main wait and the extra 30.
    {"LateEraseThenABlockAnsweredAfterItsExtraSlices", 100, 70, "Could not write new firmware"},
    // The same ~170 slices fit a whole main wait when the erase was answered at once.
    {"PromptEraseThenTheSameLateBlock", 0, 170, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Upload, SlowReplies, testing::ValuesIn(slowRows),
                         [](const testing::TestParamInfo<SlowRow>& row)
                         { return std::string(row.param.name); });

//==============================================================================
TEST_F(Upload, ImageSizesAtTheLimits)
{
    struct Row
    {
        size_t size;
        bool accepted;
    };
    const Row rows[] = {{511, false}, {512, true}, {63487, true}, {63488, false}};

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.size);
        juce::MemoryBlock image;
        auto& h = prepare(row.size, quickRestart(), &image);
        ASSERT_EQ(Access::programSize(h), row.size);

        const auto result = h.upgradeFirmware();
        bus.waitUntilIdle();

        if (!row.accepted)
        {
            EXPECT_EQ(result.getErrorMessage(), "Wrong file size, or cannot find this file!");
            EXPECT_TRUE(controller->getAcceptedPackets().empty());
            continue;
        }

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        const auto packets = controller->getAcceptedPackets();
        const auto blocks = static_cast<int>((row.size + 511) / 512);
        ASSERT_EQ(static_cast<int>(packets.size()), blocks + 3);
        for (int b = 0; b < blocks; ++b)
        {
            const auto& packet = packets[static_cast<size_t>(b + 2)];
            EXPECT_EQ(packet.command, writeCode);
            EXPECT_EQ(packet.parameter, b);
            EXPECT_EQ(packet.size, 530);
        }
        // 63487 bytes: the last block carries 511 image bytes and one 0xFF, nothing from past the image.
        expectFlashHolds(image);
    }
}

TEST_F(Upload, ProgressRunsFromEightyPercentByImageBytes)
{
    // With the true slices, and replies 200 ms late, so that each value stands for several slices and the
    // watcher sees it even on a busy machine; the late replies stay far inside the waits' counts.
    makeWizard(171, WizardSettings{});
    auto settings = quickRestart();
    settings.replyLatencyMs = 200;
    auto& h = prepare(1024, settings);

    std::vector<UploadWatcher::Sample> samples;
    {
        UploadWatcher watcher(*wizard);
        const auto result = h.upgradeFirmware();
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        samples = watcher.samples;
    }

    const double total = 1027.0;
    const std::pair<double, const char*> expected[] = {
        {0.8, "Connecting..."},
        {0.8 + 0.2 / total, "Erasing..."},
        {0.8 + 0.4 / total, "Installing..."},
        {0.8 + 102.4 / total, "Installing..."},
        {0.8 + 204.8 / total, "Resetting..."},
    };

    ASSERT_EQ(samples.size(), std::size(expected));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(samples[i].progress, expected[i].first, 1e-12);
        EXPECT_EQ(samples[i].label, expected[i].second);
    }
    // The reset's reply completes the bar, after the last slice the watcher saw.
    EXPECT_EQ(WizardTestAccess::progress(*wizard), 1.0);
}

// Whatever the image's size, the bar stays within its range (a value past 1.0 turns it into the striped
// busy pattern) and ends full once the controller has taken the whole image. The smallest image is
// written in a few milliseconds, less than a busy machine may take to fire the watcher's first slice:
// its replies come late enough that the upload spans many of them.
TEST_F(Upload, TheBarNeverLeavesItsRangeAndEndsFull)
{
    const std::pair<size_t, int> rows[] = {{512, 50}, {38217, 0}, {63487, 0}};
    for (const auto& [size, replyLatencyMs] : rows)
    {
        SCOPED_TRACE(size);
        auto settings = quickRestart();
        settings.replyLatencyMs = replyLatencyMs;
        auto& h = prepare(size, settings);
        std::vector<UploadWatcher::Sample> samples;
        {
            UploadWatcher watcher(*wizard);
            const auto result = h.upgradeFirmware();
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            samples = watcher.samples;
        }
        ASSERT_FALSE(samples.empty());
        for (const auto& sample : samples)
        {
            EXPECT_GE(sample.progress, 0.8);
            EXPECT_LE(sample.progress, 1.0);
        }
        EXPECT_EQ(WizardTestAccess::progress(*wizard), 1.0);
    }
}

} // namespace
} // namespace torvix
