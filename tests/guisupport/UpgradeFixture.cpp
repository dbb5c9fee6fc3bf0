/*
 * Builds the setting for a wizard test and offers the steps its tests share. SetUp makes a
 * temporary folder and puts a wizard on the virtual bus into a real window; a test then plugs in a
 * controller, which answers on the same bus, and clicks through the wizard. The helpers either act
 * as a user would, through buttons and dialogs, or go straight to the handler through Access. The
 * window does not own its content, so it must let go of a wizard before that wizard is destroyed.
 */
#include "guisupport/UpgradeFixture.h"

#include "core/BootloaderMessages.h"
#include "core/DeviceHelpers.h"
#include "guisupport/GuiHelpers.h"
#include "wizard/DeviceSelectComponent.h"

namespace torvix::test
{

void UpgradeFixture::SetUp()
{
    // Skipping leaves SetUp here, but TearDown still runs, so it has to cope with a missing wizard
    // and an unnamed folder.
    if (!test::displayAvailable())
        GTEST_SKIP() << "needs an X display";

    bTest = false;
    folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("upgrade_" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory());

    // Added before the first wizard is made, so titles set while it is built are recorded too.
    window.addComponentListener(&titleRecorder);
    makeWizard();
    window.addToDesktop();
    window.setVisible(true);
}

void UpgradeFixture::TearDown()
{
    // The recorder is declared after the window and so destroyed before it; the window must not
    // keep a pointer to it.
    window.removeComponentListener(&titleRecorder);
    window.clearContentComponent();
    wizard.reset();
    controller.reset();
    // Reset here as well as in SetUp, so a value set by one test does not reach tests outside this
    // fixture.
    bTest = false;
    if (folder.isDirectory())
        folder.deleteRecursively();
}

void UpgradeFixture::makeWizard(int productId, WizardSettings settings)
{
    window.clearContentComponent();
    // The new wizard is fully built before the assignment destroys the old one, so for a moment
    // both exist on the bus.
    wizard = std::make_unique<FirmwareUpgradeComponent>(productId, true, bus, std::move(settings));
    window.setContentNonOwned(wizard.get(), true);
}

WizardSettings UpgradeFixture::quickSettings()
{
    WizardSettings settings;
    settings.timings = settings.timings.scaledDown(10);
    return settings;
}

EmulatedController::Settings UpgradeFixture::quickRestart()
{
    EmulatedController::Settings settings;
    settings.restartDelayMs = 100;
    return settings;
}

EmulatedController& UpgradeFixture::plugController(int productId, EmulatedController::Settings settings)
{
    // Plugging in again destroys the previous controller, and references returned for it become
    // invalid.
    controller = std::make_unique<EmulatedController>(bus, productId, std::move(settings));
    return *controller;
}

void UpgradeFixture::click(juce::Button& button, int timeoutMs)
{
    if (!button.isEnabled())
    {
        ADD_FAILURE() << "the button \"" << button.getButtonText() << "\" is disabled";
        return;
    }

    // onClick runs after the listeners, so it tells that the wizard's handler has returned.
    bool handled = false;
    // This replaces any onClick the button had, and it is left empty afterwards.
    button.onClick = [&handled] { handled = true; };
    button.triggerClick();
    EXPECT_TRUE(pumpUntil([&handled] { return handled; }, timeoutMs))
        << "the click on \"" << button.getButtonText() << "\" did not finish";
    // Also needed after a timeout: a click handled later would otherwise write to a local variable
    // that no longer exists.
    button.onClick = nullptr;
}

ModalBoxAnswerer::Answer& UpgradeFixture::chooseDevice(ModalBoxAnswerer& answerer, const juce::String& name,
                                                       std::function<void(const ModalBox&)> alsoRun)
{
    return answerer.expect(deviceDialogTitle)
        .run(
            [name, alsoRun](const ModalBox& box)
            {
                // Runs before the selection, so it sees the dialog as it came up.
                if (alsoRun)
                    alsoRun(box);
                auto* content = dynamic_cast<DeviceSelectComponent*>(box.content.getComponent());
                // A failure leaves only this lambda; the scripted press of Connect still follows
                // if the box is open.
                ASSERT_NE(content, nullptr) << box.describe();
                auto& list = Access::deviceBox(*content);
                for (int i = 0; i < list.getNumItems(); ++i)
                    if (list.getItemText(i) == name)
                    {
                        // Notified synchronously, so the dialog has reacted to the choice before
                        // Connect is pressed.
                        list.setSelectedId(list.getItemId(i), juce::sendNotificationSync);
                        return;
                    }
                ADD_FAILURE() << "the device list has no \"" << name << "\"";
            })
        .press("Connect");
}

void UpgradeFixture::enterUpgradeMode()
{
    // A failed ASSERT returns from this function only. A caller that cannot go on without the
    // upgrade device has to check for the failure itself.
    ASSERT_NE(controller, nullptr);
    const auto outputs = bus.getAvailableOutputs();
    const auto index = DeviceHelpers::indexOfName(outputs, controller->getDeviceName());
    auto output = static_cast<MidiService&>(bus).openOutput(index);
    ASSERT_NE(output, nullptr);
    output->sendMessageNow(makeUpgradeModeRequest(controller->getProductId()));
    ASSERT_TRUE(controller->waitForDevice(upgradeDeviceName, 5000));
}

FirmwareUpgradeComponent::MidiInputHandler& UpgradeFixture::openUpgradePorts(bool input, bool output)
{
    auto& h = handler();
    if (input)
    {
        // The index is looked up in this same list, as a position is only good for the list it
        // came from. A missing device gives a negative index and nothing is opened.
        const auto inputs = bus.getAvailableInputs();
        const auto index = DeviceHelpers::indexOfName(inputs, upgradeDeviceName);
        EXPECT_GE(index, 0);
        if (index >= 0)
            Access::midiInput(h) = bus.openInput(inputs.getReference(index).identifier, &h);
        EXPECT_NE(Access::midiInput(h), nullptr);
        if (Access::midiInput(h) != nullptr)
            Access::midiInput(h)->start();
    }
    if (output)
    {
        const auto index = DeviceHelpers::indexOfName(bus.getAvailableOutputs(), upgradeDeviceName);
        Access::midiOutput(h) = static_cast<MidiService&>(bus).openOutput(index);
        EXPECT_NE(Access::midiOutput(h), nullptr);
    }
    return h;
}

juce::File UpgradeFixture::writeImage(size_t size, juce::MemoryBlock* bytes)
{
    juce::MemoryBlock image(size);
    auto* data = static_cast<juce::uint8*>(image.getData());
    // The values run from 0 to 254. The i / 512 term shifts each block of 512 bytes by one more:
    // byte 0 is 0, while byte 512 is (15872 + 1) % 255 = 63 instead of 62. Blocks written in the
    // wrong order or twice therefore show up in a comparison.
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<juce::uint8>((i * 31 + i / 512) % 255);

    // A fresh name for each call, so one test can write several images without overwriting an
    // earlier one.
    const auto file = folder.getNonexistentChildFile("image", ".bin");
    EXPECT_TRUE(file.replaceWithData(image.getData(), image.getSize()));
    if (bytes != nullptr)
        *bytes = image;
    return file;
}

std::array<bool, 5> UpgradeFixture::enabledSteps()
{
    std::array<bool, 5> enabled{};
    for (int i = 0; i < 5; ++i)
        enabled[static_cast<size_t>(i)] = Access::stepButton(*wizard, i).isEnabled();
    return enabled;
}

} // namespace torvix::test
