// The way back after an interrupted upgrade asks which model the controller is, and a controller in
// firmware upgrade mode cannot say: no key a user presses out of habit may pick a model for them, and
// a model other than the one this run connected to is asked about once more.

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
using Key = juce::KeyPress;

const Key returnKey{Key::returnKey}, spaceKey{Key::spaceKey}, tabKey{Key::tabKey}, escapeKey{Key::escapeKey};
const juce::String wayBackTitle = "Incomplete Firmware";

class WayBackByKeyboard : public test::UpgradeFixture
{
protected:
    /** Connect on the controller's own port, then an upload that breaks off at its second block. */
    void failAnUploadOfAConnectedController(ModalBoxAnswerer& answerer)
    {
        EmulatorFaults faults;
        faults.noReplyToBlock = 1;
        auto settings = quickRestart();
        settings.faults = faults;
        plugController(171, settings);
        chooseDevice(answerer, "Trellan-X Olvex V2");
        clickStep(0);
        ASSERT_EQ(Access::productId(*wizard), 171);

        enterUpgradeMode();
        openUpgradePorts();
        handler().openProgram(test::makeImage(1300));
        wizard->updateProgress(3);
        answerer.expect("Firmware Upgrade Error").press("OK");
    }
};

// Nothing known of the controller: the box opens with no button focused. Return and Space do nothing;
// Tab moves to the models in their order, and Return or Space presses the one the focus is on.
TEST_F(WayBackByKeyboard, AStuckControllerGetsNoModelUntilTheUserMovesToOne)
{
    struct Row
    {
        const char* label;
        std::vector<Key> keys;
        int product;
    };
    const Row rows[] = {
        {"Return and Space, then Escape", {returnKey, spaceKey, escapeKey}, ProductHelpers::noProduct},
        {"Return, then Tab twice and Return", {returnKey, tabKey, tabKey, returnKey}, 158},
        {"Tab and Return", {tabKey, returnKey}, 157},
        {"Tab and Space", {tabKey, spaceKey}, 157},
    };
    auto stuck = quickRestart();
    stuck.startInUpgradeMode = true;
    stuck.initialFlashByte = 0xFF;

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        makeWizard(); // before the controller: a wizard that goes resets the upgrade ports
        controller.reset();
        plugController(171, stuck);
        ASSERT_TRUE(controller->waitForDevice(upgradeDeviceName, 5000));
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, upgradeDeviceName);
        answerer.expect("Firmware Upgrade").press("OK");
        answerer.expect(wayBackTitle)
            .run([](const test::ModalBox& box)
                 { EXPECT_FALSE(box.message.contains("You connected")) << box.message; })
            .pressKeys(row.keys);
        clickStep(0);
        EXPECT_EQ(answerer.pendingAnswers(), 0);
        EXPECT_EQ(Access::recoveryProductId(*wizard), row.product);
        EXPECT_EQ(Access::productId(*wizard), row.product);
    }
}

// After an upload of a controller this run connected to, its model is named and Return takes it;
// another model needs a second yes, whose default is No, and No goes back to the models.
TEST_F(WayBackByKeyboard, TheConnectedModelIsOfferedAndAnotherOneIsAskedAboutAgain)
{
    const juce::String question =
        "You connected a Trellan-X Olvex 2.0; install the Trellan-M Olvex firmware into it?";
    struct Row
    {
        const char* label;
        std::function<void(ModalBoxAnswerer&)> script;
        int product;
    };
    const auto wayBack = [](ModalBoxAnswerer& answerer) -> ModalBoxAnswerer::Answer&
    {
        return answerer.expect(wayBackTitle)
            .run(
                [](const test::ModalBox& box)
                {
                    EXPECT_TRUE(
                        box.message.endsWith("You connected a Trellan-X Olvex 2.0. Which model is your "
                                             "controller?"))
                        << box.message;
                });
    };
    const Row rows[] = {
        {"Return", [&](ModalBoxAnswerer& a) { wayBack(a).pressKeys({returnKey}); }, 171},
        {"another model, then Return on the second question",
         [&](ModalBoxAnswerer& a)
         {
             wayBack(a).pressKeys({tabKey, returnKey});
             a.expect(wayBackTitle).withMessage(question).withButtons({"Yes", "No"}).pressKeys({returnKey});
             wayBack(a).pressEscape();
         },
         ProductHelpers::noProduct},
        {"another model, then Yes",
         [&](ModalBoxAnswerer& a)
         {
             wayBack(a).press("Trellan-M Olvex");
             a.expect(wayBackTitle).withMessage(question).pressKeys({tabKey, returnKey});
         },
         157},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        makeWizard();
        controller.reset();
        ModalBoxAnswerer answerer;
        failAnUploadOfAConnectedController(answerer);
        row.script(answerer);
        clickStep(4, 60000);
        EXPECT_EQ(answerer.pendingAnswers(), 0);
        EXPECT_EQ(Access::recoveryProductId(*wizard), row.product);
        if (row.product != ProductHelpers::noProduct)
        {
            EXPECT_EQ(window.getName(), "Firmware Upgrade: " + ProductHelpers::displayNameFor(row.product));
        }
    }
}

} // namespace
} // namespace torvix
