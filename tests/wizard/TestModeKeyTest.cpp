#include "guisupport/GuiHelpers.h"
#include "guisupport/ModalBoxes.h"
#include "guisupport/UpgradeFixture.h"
#include "guisupport/WizardTestAccess.h"
#include "testkit/VirtualMidiBus.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace torvix
{
namespace
{
using Access = WizardTestAccess;
using test::ModalBox;
using test::ModalBoxAnswerer;

const juce::String productQuestion = "Please select the product you want to upgrade.";

class TestModeKey : public testing::Test
{
protected:
    TestModeKey()
    {
        bTest = false;
        window.setContentNonOwned(&wizard, true);
        window.setName("Firmware Upgrade: Trellan-M Olvex");
    }
    ~TestModeKey() override
    {
        window.clearContentComponent();
        bTest = false;
    }

    juce::KeyPress testKey(juce::ModifierKeys modifiers = {}) const
    {
        return juce::KeyPress(settings.testModeKey, modifiers, 0);
    }

    VirtualMidiBus bus;
    WizardSettings settings;
    FirmwareUpgradeComponent wizard{2000, true, bus, settings};
    juce::DocumentWindow window{"", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, false};
};

// Only a click on a model's button picks it; a dismissed box leaves test mode off and changes nothing.
TEST_F(TestModeKey, OnlyAClickOnAModelPicksIt)
{
    using Answer = ModalBoxAnswerer::Answer;
    struct Row
    {
        const char* label;
        std::function<void(Answer&)> answer;
        std::optional<int> product; // none: the box was dismissed
    };
    const auto click = [](const char* caption) { return [caption](Answer& a) { a.press(caption); }; };
    // Letters chose a button of the ready-made box: the test-mode key typed twice picked a model.
    const auto lettersFirst = [this](Answer& a)
    {
        a.run(
             [this](const ModalBox& box)
             {
                 for (const auto key : {testKey(), juce::KeyPress('t')})
                     test::sendKeyPress(*box.component, key);
                 test::pumpFor(50);
                 EXPECT_TRUE(box.component != nullptr && box.component->isCurrentlyModal(false));
             })
            .press("TrellanX Olvex V1.??");
    };
    const Row rows[] = {
        {"TrellanM Olvex", click("TrellanM Olvex"), 157},
        {"TrellanX Olvex V1.??", click("TrellanX Olvex V1.??"), 158},
        {"TrellanX Olvex V2.??", click("TrellanX Olvex V2.??"), 171},
        {"letters, then a click", lettersFirst, 158},
        {"Escape", [](Answer& a) { a.pressEscape(); }, std::nullopt},
        {"close button", [](Answer& a) { a.closeWindow(); }, std::nullopt},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        Access::setProductIds(wizard, 2000);
        Access::setManualProductId(wizard, 2000);
        bTest = false;
        window.setName("Firmware Upgrade: Trellan-M Olvex");

        {
            ModalBoxAnswerer answerer;
            row.answer(answerer.expect(productQuestion)
                           .withMessage("")
                           .withIcon(juce::MessageBoxIconType::InfoIcon)
                           .withButtons({"TrellanM Olvex", "TrellanX Olvex V1.??", "TrellanX Olvex V2.??"}));
            EXPECT_FALSE(wizard.keyPressed(testKey()));
        }

        const auto product = row.product.value_or(2000);
        EXPECT_EQ(bTest, row.product.has_value());
        EXPECT_EQ(Access::manualProductId(wizard), product);
        EXPECT_EQ(Access::deviceProductId(wizard), product);
        EXPECT_EQ(Access::productId(wizard), product);
        EXPECT_EQ(window.getName(), row.product ? "Firmware Upgrade." : "Firmware Upgrade: Trellan-M Olvex");
    }
}

TEST_F(TestModeKey, SecondPressTurnsItOffWithoutABox)
{
    {
        ModalBoxAnswerer answerer;
        answerer.expectAny().press("TrellanX Olvex V1.??");
        // With Shift held the key is the same key.
        EXPECT_FALSE(wizard.keyPressed(testKey(juce::ModifierKeys::shiftModifier)));
    }
    ASSERT_TRUE(bTest);

    ModalBoxAnswerer noBoxExpected;
    EXPECT_FALSE(wizard.keyPressed(testKey(juce::ModifierKeys::ctrlModifier)));
    test::pumpFor(100);
    EXPECT_TRUE(noBoxExpected.seen().empty());
    EXPECT_FALSE(bTest);
    EXPECT_EQ(window.getName(), "Firmware Upgrade");
    EXPECT_EQ(Access::productId(wizard), 158);
    EXPECT_EQ(Access::manualProductId(wizard), 158);
}

TEST_F(TestModeKey, OtherKeysAreNotConsumedAndChangeNothing)
{
    ModalBoxAnswerer noBoxExpected;
    const auto other = settings.testModeKey == 'A' ? 'B' : 'A';
    for (const auto& key : {juce::KeyPress(other), juce::KeyPress(juce::KeyPress::escapeKey),
                            juce::KeyPress(juce::KeyPress::F1Key), juce::KeyPress(juce::KeyPress::returnKey)})
        EXPECT_FALSE(wizard.keyPressed(key)) << key.getTextDescription();
    test::pumpFor(50);
    EXPECT_TRUE(noBoxExpected.seen().empty());
    EXPECT_FALSE(bTest);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-M Olvex");
}

//==============================================================================
// The wizard on the desktop: keys come through the window system, to whatever has the keyboard focus.
class TestModeKeyAfterBoxes : public test::UpgradeFixture
{
protected:
    juce::String focusedName() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused == nullptr ? "nothing" : focused == wizard.get() ? "the wizard" : focused->getName();
    }

    /** Presses the key at once, as the window system delivers it: to the focused component. */
    void pressTestKey()
    {
        EXPECT_TRUE(wizard->hasKeyboardFocus(true)) << "focused: " << focusedName();
        test::sendKeyPress(window, juce::KeyPress(WizardSettings().testModeKey));
    }

    /** The window system's own focus events for the window come in late; the wizard must keep the focus
        through them. Another test's window on the same display may have taken the focus meanwhile: there
        is nothing to check then. */
    void expectFocusKeptOnceTheWindowSystemCaughtUp()
    {
        test::pumpFor(300);
        if (window.getPeer() != nullptr && window.getPeer()->isFocused())
        {
            EXPECT_TRUE(wizard->hasKeyboardFocus(true)) << "focused: " << focusedName();
        }
    }
};

TEST_F(TestModeKeyAfterBoxes, TheKeyWorksWithoutAClickOnceADialogOrBoxHasClosed)
{
    struct Row
    {
        const char* what;
        std::function<void(ModalBoxAnswerer&)> script;
        bool midiSetup; // else Connect
    };
    const Row rows[] = {
        {"device dialog cancelled", [](ModalBoxAnswerer& a) { a.expect(deviceDialogTitle).press("Cancel"); },
         false},
        {"device connected", [](ModalBoxAnswerer& a) { chooseDevice(a, "Trellan-M Olvex"); }, false},
        {"box after the device dialog",
         [](ModalBoxAnswerer& a)
         {
             chooseDevice(a, "USB Audio Device");
             a.expect("Firmware Upgrade").press("OK");
         },
         false},
        {"Audio MIDI Setup box", [](ModalBoxAnswerer& a) { a.expectAny().press("OK"); }, true},
    };

    const auto known = bus.plugIn("Trellan-M Olvex", true, true);
    const auto unknown = bus.plugIn("USB Audio Device", true, true);

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        bTest = false;
        auto& button = row.midiSetup ? Access::midiSetupButton(*wizard) : Access::stepButton(*wizard, 0);

        // A mouse click focuses the button it clicks.
        ASSERT_TRUE(test::giveKeyboardFocus(button));
        {
            ModalBoxAnswerer answerer;
            row.script(answerer);
            click(button);
            EXPECT_EQ(answerer.pendingAnswers(), 0);
        }

        {
            ModalBoxAnswerer answerer;
            answerer.expect(productQuestion).press("TrellanX Olvex V1.??");
            pressTestKey();
        }
        EXPECT_TRUE(bTest);

        // Again once the product box has closed: test mode goes off, without a box.
        ModalBoxAnswerer noBoxExpected;
        pressTestKey();
        EXPECT_FALSE(bTest);

        expectFocusKeptOnceTheWindowSystemCaughtUp();
    }
}

} // namespace
} // namespace torvix
