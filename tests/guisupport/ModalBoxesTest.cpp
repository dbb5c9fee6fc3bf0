/*
 * Runs the answerer against real alert and dialog windows. The calls that open them block until
 * the box is gone, so each script is written first, and the returned value shows which answer got
 * through. The last test provokes the answerer's own failures and expects them by their text.
 */
#include "guisupport/ModalBoxes.h"
#include "guisupport/GuiHelpers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace torvix::test
{
namespace
{

class ModalBoxAnswering : public testing::Test
{
protected:
    ModalBoxAnswering() { behaveAsStandaloneApplication(); }
};

TEST_F(ModalBoxAnswering, ReadsAlertBoxesAndPressesTheScriptedButtons)
{
    ModalBoxAnswerer answerer;
    answerer.expect("Question").withMessage("Go on?").withButtons({"OK", "Cancel"}).press("Cancel");
    answerer.expect("Choice").withButtons({"One", "Two", "Three"}).press("Two");
    answerer.expect("Choice").pressEscape();
    answerer.expect("Choice").closeWindow();
    answerer.expect("Notice").withIcon(juce::MessageBoxIconType::WarningIcon).press("OK");

    // The empty captions select JUCE's defaults, "OK" and "Cancel", which the script checks.
    EXPECT_FALSE(juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, "Question",
                                                    "Go on?", {}, {}, nullptr, nullptr));
    const auto showChoice = []
    {
        return juce::AlertWindow::showYesNoCancelBox(juce::MessageBoxIconType::InfoIcon, "Choice", "", "One",
                                                     "Two", "Three", nullptr, nullptr);
    };
    // The three buttons return 1, 2 and 0 from first to last, so "Two" gives 2.
    EXPECT_EQ(showChoice(), 2);
    EXPECT_EQ(showChoice(), 0); // Escape answers as the last button
    EXPECT_EQ(showChoice(), 0); // and so does closing the window
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, "Notice", "Line 1\nLine 2");

    // An ASSERT, because the lines below index up to element 4.
    ASSERT_EQ(answerer.seen().size(), 5u);
    const auto& first = answerer.seen()[0];
    EXPECT_EQ(first.kind, ModalBox::Kind::alert);
    EXPECT_EQ(first.icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ(answerer.seen()[1].message, "");
    EXPECT_EQ(answerer.seen()[4].message, "Line 1\nLine 2");
    EXPECT_EQ(answerer.seen()[4].buttons, juce::StringArray("OK"));
}

TEST_F(ModalBoxAnswering, DrivesADialogWindowThroughItsContent)
{
    juce::TextButton go("go"), stay("stay");
    go.setButtonText("Go");
    stay.setButtonText("Stay");
    // Walks up from the content to the window around it; the 7 given here is what runModal
    // returns.
    go.onClick = [&go]
    { go.getParentComponent()->findParentComponentOfClass<juce::DialogWindow>()->exitModalState(7); };

    juce::Component content;
    content.setSize(200, 100);
    content.addAndMakeVisible(stay);
    content.addAndMakeVisible(go);
    // Both buttons share one row, at x 10 and x 100, so the reading order is "Stay", "Go".
    stay.setBounds(10, 10, 80, 20);
    go.setBounds(100, 10, 80, 20);

    juce::Component* contentSeen = nullptr;
    ModalBoxAnswerer answerer;
    answerer.expect("Pick")
        .withButtons({"Stay", "Go"})
        .run([&](const ModalBox& box) { contentSeen = box.content; })
        .press("Go");

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Pick";
    // The content stays owned by this test, so its address can still be compared after the dialog
    // has gone.
    options.content.setNonOwned(&content);
    EXPECT_EQ(options.runModal(), 7);

    EXPECT_EQ(contentSeen, &content);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].kind, ModalBox::Kind::dialog);
}

TEST_F(ModalBoxAnswering, FailsAndClosesBoxesItCannotAnswer)
{
    const auto show = []
    { juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::NoIcon, "Surprise", "text"); };
    {
        ModalBoxAnswerer nothingScripted;
        // The macro wants exactly one non-fatal failure containing this text. It is raised inside
        // show(), which returns only once the box is closed.
        EXPECT_NONFATAL_FAILURE(show(), "unexpected alert box \"Surprise\"");
    }
    {
        // Held by pointer so that its destruction can itself be the statement under test.
        auto otherTitle = std::make_unique<ModalBoxAnswerer>();
        otherTitle->expect("Something else").press("OK");
        EXPECT_NONFATAL_FAILURE(show(), "expected a box titled \"Something else\"");
        // The answer was not used: the answerer says so when it goes.
        EXPECT_NONFATAL_FAILURE(otherTitle.reset(), "no modal box came");
    }
    {
        ModalBoxAnswerer noSuchButton;
        noSuchButton.expect("Surprise").press("Maybe");
        EXPECT_NONFATAL_FAILURE(show(), "no button \"Maybe\"");
    }
    {
        ModalBoxAnswerer leftOpen(300);
        // The empty action closes nothing and no press follows, which leaves the box to the 300 ms
        // deadline.
        leftOpen.expect("Surprise").run([](const ModalBox&) {});
        EXPECT_NONFATAL_FAILURE(show(), "still open after 300 ms");
    }
}

} // namespace
} // namespace torvix::test
