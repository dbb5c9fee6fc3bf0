// The window's failure boxes and the details for support behind their "Copy details", through the
// wizard's own buttons and dialogs.

#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"
#include "testkit/FirmwareServer.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using test::ModalBox;
using test::ModalBoxAnswerer;
using Mode = EmulatedController::Mode;

const juce::StringArray failureButtons{"OK", "Copy details"};

/** Copies the box's details as the user does, by the button or by its shortcut, and keeps what the
    clipboard then holds; the box must stay open for its OK. */
struct Copier
{
    bool byShortcut = false;
    juce::String copied;
    bool stayedOpen = false;

    std::function<void(const ModalBox&)> action()
    {
        return [this](const ModalBox& box)
        {
            juce::SystemClipboard::copyTextToClipboard("nothing yet");
            juce::Component::SafePointer<juce::TextButton> copy(
                test::findTextButton(*box.component, "Copy details"));
            ASSERT_NE(copy, nullptr);
            if (byShortcut)
                EXPECT_TRUE(
                    box.component->keyPressed(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0)));
            else
                copy->triggerClick();
            EXPECT_TRUE(
                test::pumpUntil([&] { return copy != nullptr && copy->getButtonText() == "Copied"; }));
            stayedOpen = box.component != nullptr && box.component->isCurrentlyModal(false);
            copied = juce::SystemClipboard::getTextFromClipboard();
        };
    }

    /** The value of the details' line of this label, or a note that there is none. */
    juce::String line(const juce::String& label) const
    {
        for (const auto& each : juce::StringArray::fromLines(copied))
            if (each.startsWith(label + ":"))
                return each.substring(19);
        return "(no line " + label + " in)\n" + copied;
    }
};

class SupportDetails : public test::UpgradeFixture
{
};

// The whole way to a failed upload: the details name the step, the phase and the last block answered, the
// model and how it was known, the image that was written and where it came from, and the ports.
TEST_F(SupportDetails, AFailedUploadHandsOverWhereItStopped)
{
    SampleFirmware firmware;
    FirmwareServer server(firmware);
    auto settings = quickSettings();
    settings.firmwareServerBaseUrl = server.getBaseUrl();
    settings.firmwarePublicKey = server.getPublicKey();
    makeWizard(2000, settings);
    auto controllerSettings = quickRestart();
    controllerSettings.faults.noReplyToBlock = 1;
    auto& emulator = plugController(171, controllerSettings);
    const auto& image = *firmware.entriesFor(171).front();

    ModalBoxAnswerer answerer;
    chooseDevice(answerer, emulator.getDeviceName());
    clickStep(0);
    clickStep(1);
    ASSERT_TRUE(emulator.waitForMode(Mode::upgrade, 5000));
    chooseDevice(answerer, upgradeDeviceName);
    clickStep(2);
    answerer.expect("Firmware Version").press("Load");
    clickStep(3);

    Copier copier;
    answerer.expect("Firmware Upgrade Error")
        .withMessage("Could not write new firmware")
        .withIcon(juce::MessageBoxIconType::WarningIcon)
        .withButtons(failureButtons)
        .run(copier.action())
        .press("OK");
    answerer.expect("Incomplete Firmware").press("Cancel");
    clickStep(4);
    EXPECT_EQ(answerer.pendingAnswers(), 0);
    EXPECT_TRUE(copier.stayedOpen);

    const auto blocks = juce::String((image.image.getSize() + 511) / 512);
    EXPECT_TRUE(copier.copied.startsWith("Trellan-M&X Olvex Upgrader: details for support\n"))
        << copier.copied;
    EXPECT_TRUE(copier.line("Program").startsWith("TrellanUpgrader ")) << copier.copied;
    EXPECT_EQ(copier.line("Outcome"), "Firmware Upgrade Error: Could not write new firmware");
    EXPECT_EQ(copier.line("Step"), "Upgrade");
    EXPECT_TRUE(copier.line("Upload phase")
                    .startsWith("Installing... (no reply to the write of block 2 of " + blocks + " within "))
        << copier.copied;
    EXPECT_EQ(copier.line("Last acknowledged"), "the write of block 1 of " + blocks);
    EXPECT_EQ(copier.line("Model"), "Trellan-X Olvex 2.0 (product 171), recognised from the port's name");
    EXPECT_EQ(copier.line("Image"), image.name + " v" + image.version);
    for (const auto& detail :
         {juce::String(image.image.getSize()) + " bytes, sha256 " + image.sha256,
          "from " + server.getBaseUrl() + image.path,
          juce::String("signature: the catalogue's signature is valid"),
          juce::String("\"Trellan-X Olvex V2\""), juce::String("\"Torvix firmware upgrade\"")})
        EXPECT_TRUE(copier.copied.contains(detail)) << detail << " in\n" << copier.copied;
}

// Before the upload the details tell the step under way, and that nothing was uploaded; the shortcut
// copies as the button does.
TEST_F(SupportDetails, AFailureBeforeTheUploadNamesItsStep)
{
    struct Row
    {
        const char* name;
        juce::String portName;
        bool unplugBeforeErase;
        int clicks; // Connect, then Erase when 2
        const char* title;
        const char* step;
        const char* model;
    };
    const Row rows[] = {
        {"ControllerGoneBeforeErase",
         {},
         true,
         2,
         "Step 2",
         "Erase",
         "Trellan-X Olvex 2.0 (product 171), recognised from the port's name"},
        {"PortOfNoModel", "My controller", false, 1, "Firmware Upgrade", "Connect", "not known"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        makeWizard(2000);
        auto settings = quickRestart();
        settings.normalName = row.portName;
        auto& emulator = plugController(171, settings);
        const auto name = emulator.getDeviceName();

        ModalBoxAnswerer answerer;
        chooseDevice(answerer, name);
        Copier copier;
        copier.byShortcut = true;
        answerer.expect(row.title).withButtons(failureButtons).run(copier.action()).press("OK");
        clickStep(0);
        if (row.clicks == 2)
        {
            if (row.unplugBeforeErase)
                controller.reset();
            clickStep(1);
        }
        EXPECT_EQ(answerer.pendingAnswers(), 0);
        EXPECT_TRUE(copier.stayedOpen);

        EXPECT_EQ(copier.line("Step"), row.step);
        EXPECT_EQ(copier.line("Upload phase"), "not started");
        EXPECT_EQ(copier.line("Model"), row.model);
        EXPECT_EQ(copier.line("Image"), "none chosen");
        // The controller is among the ports seen, and marked when it has gone since.
        EXPECT_TRUE(copier.copied.contains("input  \"" + name + "\"")) << copier.copied;
        EXPECT_EQ(copier.copied.contains("no longer there"), row.unplugBeforeErase) << copier.copied;
    }
}

} // namespace
} // namespace torvix
