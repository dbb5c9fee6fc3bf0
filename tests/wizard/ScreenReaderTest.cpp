// What a screen reader finds in the window and in each dialog and box: every control has a role and a
// title, the steps' buttons say what they do, and the results are announced.

#include "core/ProductModels.h"
#include "guisupport/AccessibilityWalk.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"
#include "testkit/FirmwareServer.h"
#include "testkit/SampleFirmware.h"
#include "wizard/DialogHelpers.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using test::ModalBox;
using test::ModalBoxAnswerer;

class ScreenReader : public test::UpgradeFixture
{
protected:
    void SetUp() override
    {
        UpgradeFixture::SetUp();
        if (IsSkipped())
            return;
        auto settings = quickSettings();
        settings.firmwareServerBaseUrl = server.getBaseUrl();
        settings.firmwarePublicKey = server.getPublicKey();
        settings.onAnnouncement = [this](const juce::String& text) { announced.add(text); };
        makeWizard(2000, settings);
    }

    /** A box's check: nothing in it that a screen reader could not name. */
    static void expectEverythingNamed(const ModalBox& box)
    {
        ASSERT_NE(box.component, nullptr);
        const auto unnamed = test::componentsWithoutTitleOrRole(*box.component);
        EXPECT_TRUE(unnamed.isEmpty()) << box.describe() << ":\n" << unnamed.joinIntoString("\n");
    }

    SampleFirmware firmware;
    FirmwareServer server{firmware};
    juce::StringArray announced;
};

TEST_F(ScreenReader, TheWindowNamesEveryControlInEveryState)
{
    for (const int step : {-1, 0, 4})
    {
        SCOPED_TRACE(step);
        wizard->updateProgress(step);
        const auto unnamed = test::componentsWithoutTitleOrRole(window);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.joinIntoString("\n");
    }

    // The window's title is read as the window shows it, also once the wizard has changed it.
    wizard->SetTitle("Trellan-X Olvex 2.0");
    ASSERT_NE(window.getAccessibilityHandler(), nullptr);
    EXPECT_EQ(window.getAccessibilityHandler()->getTitle(), "Firmware Upgrade: Trellan-X Olvex 2.0");

    // Each step's button says which step it is and what it does; the bar says what it measures.
    for (int i = 0; i < 5; ++i)
    {
        auto* handler = Access::stepButton(*wizard, i).getAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
        EXPECT_EQ(handler->getDescription(),
                  "Step " + juce::String(i + 1) + " of 5. " + Access::stepText(*wizard, i).getText());
    }
    auto* bar = Access::progressBar(*wizard).getAccessibilityHandler();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getTitle(), "Upgrade progress");
    ASSERT_NE(bar->getValueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(bar->getValueInterface()->getCurrentValue(), 1.0);
}

// Every dialog and box the wizard opens, with the controls JUCE puts in it; the lists are named by
// what they choose and read out the item chosen; each result box is announced as it opens.
TEST_F(ScreenReader, EveryDialogAndBoxNamesItsControls)
{
    const auto readsChosenItem = [](const juce::String& title, const juce::String& item)
    {
        return [title, item](const ModalBox& box)
        {
            expectEverythingNamed(box);
            juce::ComboBox* list = nullptr;
            for (auto* child : box.content->getChildren())
                if (auto* found = dynamic_cast<juce::ComboBox*>(child))
                    list = found;
            ASSERT_NE(list, nullptr);
            auto* handler = list->getAccessibilityHandler();
            ASSERT_NE(handler, nullptr);
            EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::comboBox);
            EXPECT_EQ(handler->getTitle(), title);
            EXPECT_TRUE(handler->getDescription().isNotEmpty());
            ASSERT_NE(handler->getValueInterface(), nullptr);
            EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), item);
        };
    };

    {
        SCOPED_TRACE("no MIDI device");
        ModalBoxAnswerer answerer;
        answerer.expect("No MIDI Device Found").run(expectEverythingNamed).press("OK");
        clickStep(0);
    }
    EXPECT_TRUE(announced.contains("No MIDI Device Found: No MIDI device was found.\n\nPlease check that "
                                   "your device is:\n- plugged straight into the computer, not through a "
                                   "hub,\n- switched on.\n\nThen wait a few seconds and click \"Connect\" "
                                   "again.\nIf it is still not found, click \"Audio MIDI Setup\"."))
        << announced.joinIntoString("\n");

    plugController(171);
    {
        SCOPED_TRACE("device dialog");
        ModalBoxAnswerer answerer;
        answerer.expect(deviceDialogTitle)
            .run(readsChosenItem("MIDI device", "Trellan-X Olvex V2"))
            .press("Cancel");
        clickStep(0);
    }
    {
        SCOPED_TRACE("the test-mode key's product box, and its focus holder");
        ModalBoxAnswerer answerer;
        answerer.expect("Please select the product you want to upgrade.")
            .run(expectEverythingNamed)
            .pressEscape();
        wizard->keyPressed(juce::KeyPress(WizardSettings().testModeKey));
    }
    {
        SCOPED_TRACE("a question whose safe answer is No");
        ModalBoxAnswerer answerer;
        answerer.expect("Incomplete Firmware").run(expectEverythingNamed).press("No");
        DialogHelpers::confirmWithNoAsDefault(*wizard, "Incomplete Firmware", "Install it?");
    }
    {
        SCOPED_TRACE("the MIDI setup help, a box without a title");
        ModalBoxAnswerer answerer;
        answerer.expect("").run(expectEverythingNamed).press("OK");
        click(Access::midiSetupButton(*wizard));
    }
    {
        SCOPED_TRACE("version dialog");
        Access::setProductIds(*wizard, 171);
        wizard->updateProgress(2);
        const auto& newest = *firmware.entriesFor(171).front();
        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Version")
            .run(readsChosenItem("Firmware version", newest.name + " v" + newest.version))
            .press("Cancel");
        clickStep(3);
    }
}

} // namespace
} // namespace torvix
