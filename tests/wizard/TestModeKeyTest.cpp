#include "midi/VirtualMidiBus.h"
#include "support/GuiHelpers.h"
#include "support/ModalBoxes.h"
#include "support/WizardTestAccess.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using Access = WizardTestAccess;
using test::ModalBoxAnswerer;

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

TEST_F(TestModeKey, EachAnswerPicksItsProduct)
{
    struct Row
    {
        const char* caption; // nullptr: Escape
        int product;
    };
    const Row rows[] = {{"TrellanM Olvex", 157},
                        {"TrellanX Olvex V1.??", 158},
                        {"TrellanX Olvex V2.??", 171},
                        {nullptr, 171}};

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.caption != nullptr ? row.caption : "Escape");
        Access::setProductIds(wizard, 2000);
        bTest = false;

        ModalBoxAnswerer answerer;
        auto& answer = answerer.expect("Please select the product you want to upgrade.")
                           .withMessage("")
                           .withIcon(juce::MessageBoxIconType::InfoIcon)
                           .withButtons({"TrellanM Olvex", "TrellanX Olvex V1.??", "TrellanX Olvex V2.??"});
        if (row.caption != nullptr)
            answer.press(row.caption);
        else
            answer.pressEscape();

        EXPECT_FALSE(wizard.keyPressed(testKey()));
        EXPECT_TRUE(bTest);
        EXPECT_EQ(Access::manualProductId(wizard), row.product);
        EXPECT_EQ(Access::deviceProductId(wizard), row.product);
        EXPECT_EQ(Access::productId(wizard), row.product);
        EXPECT_EQ(window.getName(), "Firmware Upgrade.");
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

} // namespace
} // namespace torvix
