#include "core/ProductModels.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using test::ModalBoxAnswerer;

constexpr juce::uint8 connectCode = 0x7F, eraseCode = 0x00, writeCode = 0x01, resetCode = 0x02;

/** A controller whose upload was cut short: after a power cycle it is there only as its upgrade device,
    its flash erased. The user's way back: the model picked by hand, either in the box Connect offers on
    the upgrade device or in test mode, then the five steps on the upgrade device. */
class RecoveryPath : public test::UpgradeFixture
{
protected:
    void SetUp() override
    {
        UpgradeFixture::SetUp();
        if (IsSkipped())
            return;

        server.serveText(
            "/firmware.xml", 200,
            R"(<firmwares><fw pid="171" name="Olvex 2" version="1.05" fw="v2/trellan-x-olvex-v2-1.05.bin"/></firmwares>)");
        server.serve("/v2/trellan-x-olvex-v2-1.05.bin", 200, image);
        settings.firmwareServerBaseUrl = server.baseUrl();
        makeWizard(2000, settings);
    }

    void plugStuckController(EmulatorFaults faults = {})
    {
        auto stuck = quickRestart();
        stuck.startInUpgradeMode = true;
        stuck.initialFlashByte = 0xFF;
        stuck.faults = faults;
        plugController(171, stuck);
    }

    /** Erase, Activate, Select Version and Upgrade on the upgrade device, Connect already done. */
    void installOnTheUpgradeDevice(ModalBoxAnswerer& answerer)
    {
        clickStep(1);
        ASSERT_EQ(Access::currentStep(*wizard), 1);
        EXPECT_EQ(controller->getMode(), EmulatedController::Mode::upgrade)
            << "Erase left the controller alone";

        chooseDevice(answerer, upgradeDeviceName);
        clickStep(2);
        ASSERT_EQ(Access::currentStep(*wizard), 2);
        EXPECT_EQ(Access::handlerProductId(handler()), 171) << "the model picked is the one installed";

        answerer.expect("Firmware Version").press("Load");
        clickStep(3);
        ASSERT_EQ(Access::currentStep(*wizard), 3);

        answerer.expect("Firmware Upgrade Success")
            .withMessage("Your firmware has been upgraded!")
            .press("OK");
        clickStep(4, 60000);
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }

    void expectTheControllerBack()
    {
        ASSERT_TRUE(controller->waitForDevice("Trellan-X Olvex V2", 5000)) << "back under its normal name";
        const auto flash = controller->getFlash();
        EXPECT_EQ(memcmp(flash.data(), image.getData(), image.getSize()), 0);
        EXPECT_EQ(controller->getRejectedPacketCount(), 0);

        controller->switchOffAndOn();
        bus.waitUntilIdle();
        EXPECT_TRUE(controller->waitForDevice("Trellan-X Olvex V2", 5000))
            << "and it stays back after a power cycle";
        EXPECT_EQ(Access::recoveryProductId(*wizard), ProductHelpers::noProduct) << "the way back is over";
    }

    test::TestHttpServer server;
    WizardSettings settings = quickSettings();
    const juce::MemoryBlock image = test::makeImage(1300);
};

TEST_F(RecoveryPath, TheModelPickedByHandAndTheFiveStepsOnTheUpgradeDeviceBringTheControllerBack)
{
    struct Row
    {
        const char* way;
        bool testMode;
    };
    for (const auto& row : {Row{"the box Connect offers", false}, Row{"test mode", true}})
    {
        SCOPED_TRACE(row.way);
        makeWizard(2000, settings);
        plugStuckController();
        ASSERT_EQ(bus.getInputNames(), juce::StringArray(upgradeDeviceName));
        ModalBoxAnswerer answerer;

        if (row.testMode)
        {
            answerer.expect("Please select the product you want to upgrade.").press("TrellanX Olvex V2.??");
            wizard->keyPressed(juce::KeyPress(settings.testModeKey));
            ASSERT_TRUE(answerer.waitUntilAllAnswered());
            ASSERT_TRUE(bTest);
        }

        chooseDevice(answerer, upgradeDeviceName);
        if (!row.testMode)
        {
            answerer.expect("Firmware Upgrade").press("OK");
            answerer.expect("Incomplete Firmware").press("Trellan-X Olvex 2.0");
        }
        clickStep(0);
        EXPECT_EQ(window.getName(),
                  juce::String("Firmware Upgrade: Trellan-X Olvex 2.0") + (row.testMode ? "." : ""));
        ASSERT_EQ(Access::currentStep(*wizard), 0);

        installOnTheUpgradeDevice(answerer);
        EXPECT_EQ(answerer.seen().size(), row.testMode ? 5u : 6u)
            << "no box beyond the model, the device dialogs, the version and the success";

        std::vector<juce::uint8> commands;
        for (const auto& packet : controller->getAcceptedPackets())
            commands.push_back(packet.command);
        EXPECT_EQ(commands, (std::vector<juce::uint8>{connectCode, eraseCode, writeCode, writeCode, writeCode,
                                                      resetCode}));
        expectTheControllerBack();
        bTest = false;
    }
}

// An upload that breaks off: the error box, then the way back, and the next round needs no more boxes.
// The first round ran as another model, so the handler made then has to give way to the model picked.
TEST_F(RecoveryPath, AfterAFailedUploadTheWindowOffersTheWayBack)
{
    EmulatorFaults faults;
    faults.noReplyToBlock = 1;
    makeWizard(158, settings); // before the controller: a wizard that goes resets the upgrade ports
    plugStuckController(faults);
    ASSERT_TRUE(controller->waitForDevice(upgradeDeviceName, 5000));
    openUpgradePorts();
    handler().openProgram(image);
    wizard->updateProgress(3);

    ModalBoxAnswerer answerer;
    answerer.expect("Firmware Upgrade Error").press("OK");
    answerer.expect("Incomplete Firmware").press("Trellan-X Olvex 2.0");
    clickStep(4, 60000);
    ASSERT_EQ(answerer.pendingAnswers(), 0);
    EXPECT_TRUE(answerer.seen()[0].message.startsWith("Could not write new firmware"))
        << answerer.seen()[0].describe();
    EXPECT_EQ(Access::recoveryProductId(*wizard), 171) << "kept as the wizard went back to its start";
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex 2.0");
    EXPECT_EQ(Access::currentStep(*wizard), -1);

    // Connect while the controller is away: the box says what to check, and the model picked stays.
    controller->setFaults({});
    controller->unplug();
    bus.waitUntilIdle();
    answerer.expect("No MIDI Device Found").press("OK");
    clickStep(0);
    EXPECT_EQ(Access::recoveryProductId(*wizard), 171);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex 2.0");

    // Back, still in upgrade mode: taken at once as the model picked.
    controller->plugBackIn();
    bus.waitUntilIdle();
    ASSERT_TRUE(controller->waitForDevice(upgradeDeviceName, 5000));
    chooseDevice(answerer, upgradeDeviceName);
    clickStep(0);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex 2.0");
    ASSERT_EQ(Access::currentStep(*wizard), 0);

    installOnTheUpgradeDevice(answerer);
    expectTheControllerBack();
}

} // namespace
} // namespace torvix
