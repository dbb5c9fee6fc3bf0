#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"
#include "wizard/DeviceSelectComponent.h"
#include "wizard/UpgradeHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace torvix
{
namespace
{
using test::ModalBox;
using test::ModalBoxAnswerer;
using Steps = std::array<bool, 5>;

const juce::String notUpgradable = "This device is not able to be upgraded by this software.";
const juce::String alreadyUpgrading = "It looks like your device is already in firmware upgrade mode. \n"
                                      "Please turn off and turn on the device and try again.";

const Steps afterNone{true, false, false, false, false};
const Steps afterConnect{true, true, false, false, false};
const Steps afterErase{true, true, true, false, false};
const Steps afterActivate{false, true, true, true, false};

class StepController : public test::UpgradeFixture
{
protected:
    std::shared_ptr<VirtualMidiBus::Device> plug(const juce::String& name, bool input = true,
                                                 bool output = true, VirtualMidiBus::Receiver receiver = {})
    {
        auto device = bus.plugIn(name, input, output, std::move(receiver));
        devices.push_back(device);
        return device;
    }

    void expectStep(int step, const Steps& enabled)
    {
        EXPECT_EQ(Access::currentStep(*wizard), step);
        EXPECT_EQ(enabledSteps(), enabled);
    }

    std::vector<std::shared_ptr<VirtualMidiBus::Device>> devices;
};

//==============================================================================
TEST_F(StepController, ConnectRecognisesTheChosenDeviceOrSaysWhyNot)
{
    struct Row
    {
        const char* name;
        bool testMode;
        int manualProduct;
        int expectedProduct;
        const char* expectedTitle;   // nullptr: unchanged
        const juce::String* message; // nullptr: no box
    };
    const Row rows[] = {
        {"Trellan-X Olvex V2", false, 2000, 171, "Firmware Upgrade: Trellan-X Olvex 2.0", nullptr},
        {"Trellan-M Olvex", false, 2000, 157, "Firmware Upgrade: Trellan-M Olvex", nullptr},
        {"USB Audio Device", false, 2000, 2000, nullptr, &notUpgradable},
        {"Torvix firmware upgrade", false, 2000, 2000, nullptr, &alreadyUpgrading},
        {"TORVIX FIRMWARE UPGRADE 2", false, 2000, 2000, nullptr, &alreadyUpgrading},
        {"torvix Firmware Upgrade", false, 2000, 2000, nullptr, &alreadyUpgrading},
        {"Torvix firmware upgrader", false, 2000, 2000, nullptr, &notUpgradable},
        {"USB Audio Device", true, 157, 157, "Firmware Upgrade: Trellan-M Olvex", nullptr},
        {"Torvix firmware upgrade", true, 158, 158, "Firmware Upgrade: Trellan-X Olvex", nullptr},
    };

    for (const auto* name :
         {"Trellan-X Olvex V2", "Trellan-M Olvex", "USB Audio Device", "Torvix firmware upgrade",
          "TORVIX FIRMWARE UPGRADE 2", "torvix Firmware Upgrade", "Torvix firmware upgrader"})
        plug(name);

    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.name) + (row.testMode ? " in test mode" : ""));
        bTest = row.testMode;
        Access::setManualProductId(*wizard, row.manualProduct);
        window.setName("Firmware Upgrade: before");

        ModalBoxAnswerer answerer;
        chooseDevice(answerer, row.name);
        if (row.message != nullptr)
            answerer.expect("Firmware Upgrade")
                .withMessage(*row.message)
                .withIcon(juce::MessageBoxIconType::InfoIcon)
                .press("OK");
        clickStep(0);
        EXPECT_EQ(answerer.pendingAnswers(), 0);

        EXPECT_EQ(window.getName(),
                  row.expectedTitle != nullptr ? row.expectedTitle : "Firmware Upgrade: before");
        EXPECT_EQ(Access::productId(*wizard), row.expectedProduct);
        EXPECT_EQ(Access::deviceProductId(*wizard), row.expectedProduct);
        EXPECT_EQ(Access::deviceName(*wizard), row.name) << "a rejected name is kept too";
        if (row.message == nullptr)
            expectStep(0, afterConnect);
        else
            expectStep(-1, afterNone);
    }

    // With inputs present the dialog opens at once: no numbered waiting title.
    for (const auto& title : titles)
        EXPECT_FALSE(title.contains("(")) << title;
}

TEST_F(StepController, DismissingTheConnectDialogClearsTheTitle)
{
    plug("Trellan-X Olvex V2");
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, "Trellan-X Olvex V2");
        clickStep(0);
    }
    ASSERT_EQ(Access::currentStep(*wizard), 0);

    for (const bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        wizard->updateProgress(1);
        ModalBoxAnswerer answerer;
        auto& answer = answerer.expect(deviceDialogTitle);
        if (escape)
            answer.pressEscape();
        else
            answer.press("Cancel");
        clickStep(0);

        EXPECT_EQ(window.getName(), "Firmware Upgrade");
        expectStep(-1, afterNone);
        EXPECT_TRUE(Access::deviceName(*wizard).isEmpty());
    }
}

// With the true pauses: five attempts a second apart.
TEST_F(StepController, ConnectWithoutAnyInputWaitsFiveTimesThenOffersAnEmptyList)
{
    makeWizard(2000, WizardSettings{});
    ModalBoxAnswerer answerer;
    answerer.expect(deviceDialogTitle)
        .run(
            [](const ModalBox& box)
            {
                auto* content = dynamic_cast<DeviceSelectComponent*>(box.content.getComponent());
                ASSERT_NE(content, nullptr);
                EXPECT_EQ(Access::deviceBox(*content).getNumItems(), 0);
            })
        .press("Connect");
    answerer.expect("Firmware Upgrade").withMessage(notUpgradable).press("OK");

    // The titles are set during blocking pauses, so they are recorded as they are set.
    titles.clear();
    const auto started = juce::Time::getMillisecondCounter();
    clickStep(0);
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    EXPECT_EQ(titles,
              juce::StringArray({"Firmware Upgrade: (1)", "Firmware Upgrade: (2)", "Firmware Upgrade: (3)",
                                 "Firmware Upgrade: (4)", "Firmware Upgrade: (5)"}));
    EXPECT_GE(elapsed, 4800u);
    EXPECT_EQ(answerer.pendingAnswers(), 0);
    expectStep(-1, afterNone);
}

//==============================================================================
// In test mode the upgrade device itself can be connected: its bootloader must not be fed the request.
TEST_F(StepController, EraseOnTheUpgradeDeviceSendsNothingAndMovesOn)
{
    makeWizard(171);
    bTest = true;
    std::atomic<int> received{0};
    plug(upgradeDeviceName, true, true, [&received](const juce::MidiMessage&) { ++received; });
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, upgradeDeviceName);
        clickStep(0);
    }
    ASSERT_EQ(Access::currentStep(*wizard), 0);

    ModalBoxAnswerer noBoxes;
    clickStep(1);
    bus.waitUntilIdle();
    EXPECT_EQ(received, 0) << "something was sent to the bootloader";
    EXPECT_TRUE(noBoxes.seen().empty());
    expectStep(1, afterErase);
    wizard.reset(); // its farewell reset packet goes to the device, which is gone with the test
}

TEST_F(StepController, EraseWithTheDeviceGoneDoesNothingVisible)
{
    auto& emulator = plugController();
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, emulator.getDeviceName());
        clickStep(0);
    }
    ASSERT_EQ(Access::currentStep(*wizard), 0);

    controller.reset();
    ModalBoxAnswerer noBoxes;
    clickStep(1);

    EXPECT_TRUE(noBoxes.seen().empty());
    expectStep(0, afterConnect);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex 2.0");
}

// With the true hold of the port.
TEST_F(StepController, EraseSendsOneUpgradeModeRequestToTheChosenDevice)
{
    makeWizard(2000, WizardSettings{});
    std::mutex lock;
    std::vector<juce::MidiMessage> received;
    plug("USB Audio Device", true, true,
         [](const juce::MidiMessage&) { ADD_FAILURE() << "sent to another device"; });
    plug("Trellan-M Olvex", true, true,
         [&](const juce::MidiMessage& message)
         {
             const std::scoped_lock hold(lock);
             received.push_back(message);
         });
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, "Trellan-M Olvex");
        clickStep(0);
    }
    ASSERT_EQ(Access::productId(*wizard), 157);

    const auto started = juce::Time::getMillisecondCounter();
    clickStep(1);
    const auto elapsed = juce::Time::getMillisecondCounter() - started;
    bus.waitUntilIdle();

    const std::scoped_lock hold(lock);
    ASSERT_EQ(received.size(), 1u);
    const juce::uint8 request[] = {0xF0, 0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7E, 0xF7};
    ASSERT_EQ(received.front().getRawDataSize(), 9);
    EXPECT_EQ(memcmp(received.front().getRawData(), request, sizeof(request)), 0);
    EXPECT_GE(elapsed, 1150u) << "the port is held while the controller restarts";
    expectStep(1, afterErase);
}

//==============================================================================
TEST_F(StepController, ActivateOpensOnlyAnUpgradePort)
{
    struct Row
    {
        const char* name; // nullptr: the dialog is cancelled
        bool testMode;
        bool opened;
    };
    const Row rows[] = {
        {"Torvix firmware upgrade", false, true},   {"TORVIX FIRMWARE UPGRADE 2", false, true},
        {"Torvix firmware upgrader", false, false}, {"Trellan-X Olvex V2", false, false},
        {"Trellan-X Olvex V2", true, true},         {nullptr, false, false},
    };

    for (const auto* name : {"Trellan-X Olvex V2", "Torvix firmware upgrader", "TORVIX FIRMWARE UPGRADE 2",
                             "Torvix firmware upgrade"})
        plug(name);

    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.name != nullptr ? row.name : "cancelled") +
                     (row.testMode ? " in test mode" : ""));
        makeWizard(171);
        wizard->updateProgress(1);
        bTest = row.testMode;

        const auto buttonsWhileChoosing = [this](const ModalBox&)
        {
            EXPECT_FALSE(Access::stepButton(*wizard, 0).isEnabled());
            EXPECT_FALSE(Access::stepButton(*wizard, 1).isEnabled());
        };
        ModalBoxAnswerer answerer;
        if (row.name == nullptr)
            answerer.expect(deviceDialogTitle).run(buttonsWhileChoosing).press("Cancel");
        else
            chooseDevice(answerer, row.name, buttonsWhileChoosing);
        if (row.name != nullptr && !row.opened)
            answerer.expect("Step 3")
                .withMessage("Please select the unit \"Torvix firmware upgrade\"")
                .withIcon(juce::MessageBoxIconType::WarningIcon)
                .press("OK");
        clickStep(2);
        EXPECT_EQ(answerer.pendingAnswers(), 0);

        auto* h = Access::existingHandler(*wizard);
        ASSERT_NE(h, nullptr) << "Activate creates the handler";
        EXPECT_EQ(Access::handlerProductId(*h), 171);

        if (!row.opened)
        {
            expectStep(1, afterErase);
            EXPECT_EQ(Access::midiInput(*h), nullptr);
            EXPECT_EQ(Access::midiOutput(*h), nullptr);
            continue;
        }

        expectStep(2, afterActivate);
        EXPECT_EQ(Access::bootloaderDeviceName(*wizard), row.name);
        ASSERT_NE(Access::midiInput(*h), nullptr);
        ASSERT_NE(Access::midiOutput(*h), nullptr);
        EXPECT_EQ(Access::midiInput(*h)->getName(), row.name);
        EXPECT_EQ(Access::midiOutput(*h)->getName(), row.name);

        // The input is started: the device's replies reach the handler.
        for (auto& device : devices)
            if (device->getName() == row.name)
                device->send(juce::MidiMessage(0x9F, 0x7F, 0x00));
        bus.waitUntilIdle();
        EXPECT_TRUE(Access::connectAck(*h));
    }
}

TEST_F(StepController, ActivateKeepsTheProductIdTheHandlerWasCreatedWith)
{
    plug(upgradeDeviceName);
    makeWizard(158);
    for (const int productNow : {158, 157})
    {
        SCOPED_TRACE(productNow);
        Access::setProductIds(*wizard, productNow);
        wizard->updateProgress(1);
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, upgradeDeviceName);
        clickStep(2);
        expectStep(2, afterActivate);
        EXPECT_EQ(Access::handlerProductId(handler()), 158);
    }
}

TEST_F(StepController, ActivateWithAnInputThatDoesNotOpenKeepsTheOutput)
{
    auto fullDevice = plug(upgradeDeviceName);
    wizard->updateProgress(1);

    // While the dialog is open the device's input side goes away; an output of that name remains.
    ModalBoxAnswerer answerer;
    chooseDevice(answerer, upgradeDeviceName,
                 [this, fullDevice](const ModalBox&)
                 {
                     fullDevice->unplug();
                     plug(upgradeDeviceName, false, true);
                 });
    answerer.expect("Midi Device")
        .withMessage("Could not open the selected MIDI input device: Torvix firmware upgrade")
        .withIcon(juce::MessageBoxIconType::InfoIcon)
        .press("OK");
    clickStep(2);
    EXPECT_EQ(answerer.pendingAnswers(), 0);

    expectStep(1, afterErase);
    auto& h = handler();
    EXPECT_EQ(Access::midiInput(h), nullptr);
    ASSERT_NE(Access::midiOutput(h), nullptr);
    EXPECT_EQ(Access::midiOutput(h)->getName(), upgradeDeviceName);
}

//==============================================================================
TEST_F(StepController, MidiSetupShowsTheInstructionsAndChangesNothing)
{
    wizard->updateProgress(1);
    window.setName("Firmware Upgrade: before");

    ModalBoxAnswerer answerer;
    answerer.expect("")
        .withMessage(UpgradeHelpers::midiSetupText(juce::SystemStats::getOperatingSystemType()))
        .withIcon(juce::MessageBoxIconType::NoIcon)
        .press("OK");
    click(Access::midiSetupButton(*wizard));
    EXPECT_EQ(answerer.pendingAnswers(), 0);

    expectStep(1, afterErase);
    EXPECT_DOUBLE_EQ(Access::progress(*wizard), 0.4);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: before");
    EXPECT_TRUE(Access::midiSetupButton(*wizard).isEnabled());
}

} // namespace
} // namespace torvix
