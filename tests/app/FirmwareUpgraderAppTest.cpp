/*
 * Runs the application from its start-up warning to its shutdown on a virtual MIDI bus, and checks
 * its window, keys, focus, accessible names and ways of quitting. CountingQuitApp counts quit
 * requests instead of ending the test program, and a plugged-in upgrade port counts the messages
 * it receives. The boxes are modal, so a test queues its answers in a ModalBoxAnswerer before the
 * call that opens the box, and that call returns once the box is closed. Only one application
 * object may exist at a time, so tests that start it again drop the old one first.
 */
#include "app/FirmwareUpgraderApp.h"

#include "BuildSettings.h"
#include "guisupport/AccessibilityWalk.h"
#include "guisupport/CountingQuitApp.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/ModalBoxes.h"
#include "guisupport/WindowProperties.h"
#include "testkit/VirtualMidiBus.h"
#include "wizard/FirmwareUpgradeComponent.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using torvix::test::CountingQuitApp;
using torvix::test::ModalBox;
using torvix::test::ModalBoxAnswerer;

const juce::String warningTitle{"Trellan-M&X Olvex Upgrader About To Start"};
const juce::String warningMessage{
    "\n* IMPORTANT WARNING! *\n\nFAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE "
    "YOUR DEVICE!!\n\n- Connect ONLY the device you want to update\n- Make sure "
    "the power supply is connected (if any)\n- Connect device directly to computer "
    "(no hub)\n- Do not touch device during firmware update"};
// The version and build are part of the title, so this text has to change along with them.
const juce::String aboutTitle{"\n \nTrellan-M&X Olvex Upgrader\n\nV1.11  Build 38"};

// The constructor does not call initialise, so each test decides how the warning is answered, or
// leaves the application unstarted.
class UpgraderApp : public testing::Test
{
protected:
    UpgraderApp()
    {
        torvix::test::behaveAsStandaloneApplication(); // as in the shipped program
        app = std::make_unique<CountingQuitApp>(bus);

        // A controller left in firmware upgrade mode: the wizard resets it when it is destroyed.
        upgradePort = bus.plugIn("Torvix firmware upgrade", false, true,
                                 [this](const juce::MidiMessage&) { ++messagesToUpgradePort; });
    }

    // Shutting down destroys the wizard, whose reset goes to the upgrade port, so it happens here
    // while the bus and the port still exist. A test may replace the application but must leave
    // one in place, as it is used without a check.
    ~UpgraderApp() override
    {
        app->shutdown();
        app = nullptr;
    }

    /** Starts the application, answering the start-up warning with OK. */
    FirmwareUpgraderApp::MainWindow* startAndConfirm()
    {
        ModalBoxAnswerer answerer;
        answerer.expect(warningTitle).press("OK");
        app->initialise({});
        // The application owns the window, so the pointer is good only until shutdown.
        return app->getMainWindow();
    }

    // Atomic because the port's callback may run on another thread. Declared before the bus so
    // that it outlives the bus that calls back into it.
    std::atomic<int> messagesToUpgradePort{0};
    torvix::VirtualMidiBus bus;
    std::shared_ptr<torvix::VirtualMidiBus::Device> upgradePort;
    std::unique_ptr<CountingQuitApp> app;
};

TEST_F(UpgraderApp, NamesItselfAndAllowsOneInstance)
{
    // The application's name is not the text in the window's title, which is checked separately
    // below.
    EXPECT_EQ(app->getApplicationName(), "TrellanM&X Olvex Konfa");
    EXPECT_EQ(app->getApplicationVersion(), "1.11");
    EXPECT_FALSE(app->moreThanOneInstanceAllowed());
}

// The main window already exists while the warning is open, but is neither visible nor on the
// desktop. Only OK brings it up.
TEST_F(UpgraderApp, WarningComesFirstAndOkShowsTheMainWindow)
{
    // Starts false, so the test also fails if the warning never opened and the check inside it
    // never ran.
    bool windowHiddenDuringWarning = false;
    ModalBoxAnswerer answerer;
    answerer.expect(warningTitle)
        .withMessage(warningMessage)
        .withIcon(juce::MessageBoxIconType::InfoIcon)
        .withButtons({"OK", "Cancel"})
        .run(
            [&](const ModalBox&)
            {
                auto* window = app->getMainWindow();
                windowHiddenDuringWarning =
                    window != nullptr && !window->isVisible() && !window->isOnDesktop();
            })
        .press("OK");

    app->initialise({});

    EXPECT_TRUE(windowHiddenDuringWarning);
    EXPECT_EQ(app->quitRequests, 0);

    auto* window = app->getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_EQ(window->getName(), "Trellan-M&X Olvex Upgrader V1.11");
    EXPECT_EQ(window->getBackgroundColour(), juce::Colour(0xffd3d3d3));
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_FALSE(window->isResizable());
    ASSERT_NE(window->getPeer(), nullptr);
    // The icon is looked up by the native window handle, to see what the window system was given
    // and not only what JUCE holds.
    const auto windowId = reinterpret_cast<juce::pointer_sized_uint>(window->getPeer()->getNativeHandle());
    EXPECT_EQ(torvix::test::iconSizeOfWindow(windowId), (std::pair<long, long>{64, 64}))
        << "the window has no icon";

    // The cast also proves that the wizard itself is the content, with no component wrapped around
    // it.
    auto* wizard = dynamic_cast<torvix::FirmwareUpgradeComponent*>(window->getContentComponent());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->getBounds(), juce::Rectangle<int>(0, 0, 514, 491));

    // Centred, before the window manager has had a chance to move it under its frame.
    EXPECT_EQ(window->getBounds().getWidth(), 514);
    // The same size as the wizard: a native title bar lies outside the bounds that JUCE reports.
    EXPECT_EQ(window->getBounds().getHeight(), 491);
    const auto screenCentre =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre();
    // An odd height such as 491 has no exact middle pixel, so a difference of one from rounding is
    // allowed.
    EXPECT_LE(window->getBounds().getCentre().getDistanceFrom(screenCentre), 1.0f);

    // The title bar offers closing only; the frame cannot be resized.
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto flags = peer->getStyleFlags();
    EXPECT_NE(flags & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_NE(flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ(flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_EQ(flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_EQ(flags & juce::ComponentPeer::windowIsResizable, 0);
}

// Refusing the warning must still end in an orderly shutdown: the hidden window is kept until
// then, and destroying its wizard sends the reset to a controller left in upgrade mode.
TEST_F(UpgraderApp, CancellingOrEscapingTheWarningQuitsWithoutTheWindowButDestroysTheWizard)
{
    for (const bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        app = nullptr; // one application object at a time
        app = std::make_unique<CountingQuitApp>(bus);
        // Cleared once the former application has gone, so that the count at the end of the round
        // belongs to this one.
        messagesToUpgradePort = 0;

        // A SafePointer turns null when its component is deleted, which is how the test sees that
        // the wizard has gone.
        juce::Component::SafePointer<juce::Component> wizard;
        ModalBoxAnswerer answerer;
        auto& answer = answerer.expect(warningTitle)
                           .run(
                               [&](const ModalBox&)
                               {
                                   // Taken while the warning is open, which shows that the wizard
                                   // was made before the user answered.
                                   if (auto* window = app->getMainWindow())
                                       wizard = window->getContentComponent();
                               });
        if (escape)
            answer.pressEscape();
        else
            answer.press("Cancel");

        app->initialise({});

        EXPECT_EQ(app->quitRequests, 1);
        auto* window = app->getMainWindow();
        ASSERT_NE(window, nullptr); // kept until shutdown, never shown
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->isOnDesktop());
        // Still alive after the quit request: it is shutdown that destroys it, not the refusal.
        EXPECT_NE(wizard, nullptr);

        app->shutdown();
        EXPECT_EQ(app->getMainWindow(), nullptr);
        EXPECT_EQ(wizard, nullptr);
        // The reset travels over the bus, so the count is read only after everything sent has been
        // delivered.
        bus.waitUntilIdle();
        EXPECT_GT(messagesToUpgradePort.load(), 0) << "the wizard's reset did not run";
    }
}

// The keys are given to the Connect button, which has no use for them, and must travel up through
// its parents to the window.
TEST_F(UpgraderApp, EscapeAndF1ReachTheWindowFromAFocusedStepButton)
{
    auto* window = startAndConfirm();
    ASSERT_TRUE(window != nullptr && window->isShowing());
    auto* connect = torvix::test::findTextButton(*window, "Connect");
    ASSERT_NE(connect, nullptr);

    ModalBoxAnswerer answerer;
    // The second round shows that F1 works again after the About box has been closed once.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        answerer.expect(aboutTitle)
            .withIcon(juce::MessageBoxIconType::NoIcon)
            .withButtons({"OK"})
            .run(
                [](const ModalBox& box)
                {
                    EXPECT_TRUE(box.message.contains(torvix::BuildSettings::copyrightYears)) << box.message;
                    EXPECT_TRUE(box.message.contains(torvix::BuildSettings::copyrightHolder)) << box.message;
                })
            .press("OK");

        // The About box is modal: the key press returns once it is closed.
        EXPECT_TRUE(torvix::test::pressKeyWithFocusOn(*connect, juce::KeyPress(juce::KeyPress::F1Key)));
        EXPECT_EQ(answerer.pendingAnswers(), 0);
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    }
    EXPECT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(app->quitRequests, 0);

    // A key nobody uses must come back as unhandled, which also shows that the true results above
    // mean something.
    EXPECT_FALSE(torvix::test::pressKeyWithFocusOn(*connect, juce::KeyPress(juce::KeyPress::F2Key)));
    EXPECT_EQ(app->quitRequests, 0);

    // No step has been done yet, so Escape quits without a question.
    EXPECT_TRUE(torvix::test::pressKeyWithFocusOn(*connect, juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(app->quitRequests, 1);
}

TEST_F(UpgraderApp, TheAboutBoxGivesTheFocusBackToTheWizardWhichLeavesF1AndEscapeToTheWindow)
{
    auto* window = startAndConfirm();
    ASSERT_TRUE(window != nullptr && window->getPeer() != nullptr);
    auto& wizard = window->getWizard();
    // The wizard's focus rests on the button of the step to do next.
    auto* connect = torvix::test::findTextButton(wizard, "Connect");
    ASSERT_NE(connect, nullptr);
    ASSERT_TRUE(torvix::test::giveKeyboardFocus(*connect));
    // A global that outlives the test, so it is cleared before use here and again after the test
    // key has set it.
    torvix::bTest = false;

    ModalBoxAnswerer answerer;
    answerer.expect(aboutTitle).press("OK");
    EXPECT_TRUE(torvix::test::sendKeyPress(*window, juce::KeyPress(juce::KeyPress::F1Key)));

    // The focus comes back with the window system's focus events, which may take a while on a display
    // that has just started, unless another test's window on the same display has taken it meanwhile.
    torvix::test::pumpUntil([&] { return wizard.hasKeyboardFocus(true); }, 3000);
    // If another window holds the system's focus, no component in this one can have it, so there
    // is nothing to check.
    if (window->getPeer()->isFocused())
    {
        EXPECT_TRUE(wizard.hasKeyboardFocus(true));
    }

    // Given again because the check above may have been skipped with the focus elsewhere.
    ASSERT_TRUE(torvix::test::giveKeyboardFocus(*connect));
    answerer.expect("Please select the product you want to upgrade.").press("TrellanM Olvex");
    // The key comes from default settings, the same source the application takes it from when a
    // test passes none.
    torvix::test::sendKeyPress(*window, juce::KeyPress(torvix::WizardSettings().testModeKey));
    EXPECT_TRUE(torvix::bTest);
    torvix::bTest = false;
    EXPECT_EQ(answerer.pendingAnswers(), 0);

    EXPECT_TRUE(torvix::test::sendKeyPress(*window, juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(app->quitRequests, 1);
}

// The warning's two buttons by keyboard: its focus starts on OK; Tab moves to Cancel; Return and Space
// press the button the focus is on.
TEST_F(UpgraderApp, TheWarningTakesItsKeysWhereTheFocusIs)
{
    const juce::KeyPress returnKey{juce::KeyPress::returnKey}, spaceKey{juce::KeyPress::spaceKey},
        tabKey{juce::KeyPress::tabKey};
    // The keys are pressed in order, and confirmed says whether they end on OK.
    struct Row
    {
        const char* label;
        std::vector<juce::KeyPress> keys;
        bool confirmed;
    };
    const Row rows[] = {
        {"Return", {returnKey}, true},
        {"Space", {spaceKey}, true},
        {"Tab, Return", {tabKey, returnKey}, false},
        {"Tab, Space", {tabKey, spaceKey}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        // The fixture's application, or the one from the row before, has to be shut down before
        // the next is made.
        app->shutdown();
        app = nullptr; // one application object at a time
        app = std::make_unique<CountingQuitApp>(bus);
        ModalBoxAnswerer answerer;
        answerer.expect(warningTitle).pressKeys(row.keys);
        app->initialise({});
        EXPECT_EQ(answerer.pendingAnswers(), 0);
        // With "Tab, Space" the focus moves to Cancel and Space presses it: one quit request, and
        // the window stays hidden. With "Space" alone OK is pressed, giving no request and a
        // visible window.
        EXPECT_EQ(app->quitRequests, row.confirmed ? 0 : 1);
        ASSERT_NE(app->getMainWindow(), nullptr);
        EXPECT_EQ(app->getMainWindow()->isVisible(), row.confirmed);
    }
}

// A screen reader finds a role and a title for everything in the warning, the window and the About box.
TEST_F(UpgraderApp, TheWarningTheWindowAndTheAboutBoxNameEveryControl)
{
    // Runs while the box is open, since its components are gone once it is answered.
    const auto everythingNamed = [](const ModalBox& box)
    {
        ASSERT_NE(box.component, nullptr);
        const auto unnamed = torvix::test::componentsWithoutTitleOrRole(*box.component);
        // The missing names are printed with the box's description, so a failure says which
        // control to look at.
        EXPECT_TRUE(unnamed.isEmpty()) << box.describe() << ":\n" << unnamed.joinIntoString("\n");
    };
    ModalBoxAnswerer answerer;
    answerer.expect(warningTitle).run(everythingNamed).press("OK");
    app->initialise({});
    auto* window = app->getMainWindow();
    ASSERT_TRUE(window != nullptr && window->isShowing());

    const auto unnamed = torvix::test::componentsWithoutTitleOrRole(*window);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.joinIntoString("\n");
    ASSERT_NE(window->getAccessibilityHandler(), nullptr);
    // A screen reader is given the same text as the title bar shows.
    EXPECT_EQ(window->getAccessibilityHandler()->getTitle(), "Trellan-M&X Olvex Upgrader V1.11");

    answerer.expect(aboutTitle).run(everythingNamed).press("OK");
    EXPECT_TRUE(torvix::test::sendKeyPress(*window, juce::KeyPress(juce::KeyPress::F1Key)));
    EXPECT_EQ(answerer.pendingAnswers(), 0);
}

// Only Escape asks before quitting. Closing the window and a quit request from the system go
// straight through, with no box.
TEST_F(UpgraderApp, CloseButtonAndSystemQuitRequestQuitWithoutAsking)
{
    auto* window = startAndConfirm();
    ASSERT_TRUE(window != nullptr && window->getPeer() != nullptr);
    // No answers are queued; it is here to record any box that opens.
    ModalBoxAnswerer noBoxExpected;

    // What the window system's close button ends up calling.
    window->getPeer()->handleUserClosingWindow();
    EXPECT_EQ(app->quitRequests, 1);

    app->systemRequestedQuit();
    // The counting application keeps running after the first request, so the second adds to the
    // same count.
    EXPECT_EQ(app->quitRequests, 2);

    // Leaves time for a box that opens by a posted message, which an immediate check would miss.
    torvix::test::pumpFor(100);
    EXPECT_TRUE(noBoxExpected.seen().empty());
}

} // namespace
