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
    its flash erased. The user's way back: test mode, the model by hand, then the five steps on the
    upgrade device. */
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
            R"(<firmwares><fw pid="171" name="Olvex 2" version="1.05" fw="v2/1.05.bin"/></firmwares>)");
        server.serve("/v2/1.05.bin", 200, image);
        settings.firmwareServerBaseUrl = server.baseUrl();
        makeWizard(2000, settings);

        auto stuck = quickRestart();
        stuck.startInUpgradeMode = true;
        stuck.initialFlashByte = 0xFF;
        plugController(171, stuck);
    }

    test::TestHttpServer server;
    WizardSettings settings = quickSettings();
    const juce::MemoryBlock image = test::makeImage(1300);
};

TEST_F(RecoveryPath, TestModeAndTheFiveStepsOnTheUpgradeDeviceBringTheControllerBack)
{
    ASSERT_EQ(bus.getInputNames(), juce::StringArray(upgradeDeviceName));
    ModalBoxAnswerer answerer;

    answerer.expect("Please select the product you want to upgrade.").press("TrellanX Olvex V2.??");
    wizard->keyPressed(juce::KeyPress(settings.testModeKey));
    ASSERT_TRUE(answerer.waitUntilAllAnswered());
    ASSERT_TRUE(bTest);

    chooseDevice(answerer, upgradeDeviceName);
    clickStep(0);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex 2.0");
    ASSERT_EQ(Access::currentStep(*wizard), 0);

    clickStep(1);
    ASSERT_EQ(Access::currentStep(*wizard), 1);
    EXPECT_EQ(controller->getMode(), EmulatedController::Mode::upgrade) << "Erase left the controller alone";

    chooseDevice(answerer, upgradeDeviceName);
    clickStep(2);
    ASSERT_EQ(Access::currentStep(*wizard), 2);

    answerer.expect("Firmware Version").press("Load");
    clickStep(3);
    ASSERT_EQ(Access::currentStep(*wizard), 3);

    answerer.expect("Firmware Upgrade Success").withMessage("Your firmware has been upgraded!").press("OK");
    clickStep(4, 60000);
    EXPECT_EQ(answerer.pendingAnswers(), 0);
    EXPECT_EQ(answerer.seen().size(), 5u) << "no box beyond the product, two devices, version and success";

    ASSERT_TRUE(controller->waitForDevice("Trellan-X Olvex V2", 5000)) << "back under its normal name";
    const auto flash = controller->getFlash();
    EXPECT_EQ(memcmp(flash.data(), image.getData(), image.getSize()), 0);
    std::vector<juce::uint8> commands;
    for (const auto& packet : controller->getAcceptedPackets())
        commands.push_back(packet.command);
    EXPECT_EQ(commands,
              (std::vector<juce::uint8>{connectCode, eraseCode, writeCode, writeCode, writeCode, resetCode}));
    EXPECT_EQ(controller->getRejectedPacketCount(), 0);

    controller->switchOffAndOn();
    bus.waitUntilIdle();
    EXPECT_TRUE(controller->waitForDevice("Trellan-X Olvex V2", 5000))
        << "and it stays back after a power cycle";
}

} // namespace
} // namespace torvix
