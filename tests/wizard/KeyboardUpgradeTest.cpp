// The whole upgrade by keyboard alone, through the real wizard, its dialogs and boxes: each key goes to
// wherever the keyboard focus is, as the window system delivers it, and nothing is clicked.

#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"
#include "testkit/FirmwareServer.h"
#include "testkit/SampleFirmware.h"
#include "wizard/WizardLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace torvix
{
namespace
{
using test::ModalBox;
using test::ModalBoxAnswerer;
using Key = juce::KeyPress;

const Key returnKey{Key::returnKey}, spaceKey{Key::spaceKey}, tabKey{Key::tabKey}, downKey{Key::downKey};
const Key shiftTab{Key::tabKey, juce::ModifierKeys::shiftModifier, 0};

juce::String describe(juce::Component* component)
{
    if (component == nullptr)
        return "nothing";
    if (auto* button = dynamic_cast<juce::Button*>(component))
        return "the button \"" + button->getButtonText() + "\"";
    if (dynamic_cast<juce::ComboBox*>(component) != nullptr)
        return "the list";
    return "\"" + component->getName() + "\"";
}

/** Waits until the focus is on the component: the window system's focus events may come in late. */
testing::AssertionResult focusReaches(juce::Component& component, int timeoutMs = 5000)
{
    if (test::pumpUntil([&component] { return component.hasKeyboardFocus(false); }, timeoutMs))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the focus is on " << describe(juce::Component::getCurrentlyFocusedComponent()) << ", not on "
           << describe(&component);
}

/** How many pixels of the component, drawn as it is now, have the focus ring's colour. */
int focusRingPixels(juce::Component& component)
{
    const auto picture = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    const juce::Colour ring(WizardLookAndFeel::focusRingArgb);
    int count = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt(x, y) == ring)
                ++count;
    return count;
}

class UpgradeByKeyboard : public test::UpgradeFixture
{
protected:
    /** A wizard that takes its versions from a server offering the sample firmware. */
    void makeKeyboardWizard()
    {
        auto settings = quickSettings();
        settings.firmwareServerBaseUrl = server.getBaseUrl();
        settings.firmwarePublicKey = server.getPublicKey();
        settings.onAnnouncement = [this](const juce::String& text) { announced.add(text); };
        makeWizard(2000, settings);
        announced.clear();
    }

    /** Gives the window the focus, as the window system does when it comes up. */
    void focusTheWindow()
    {
        ASSERT_TRUE(test::giveKeyboardFocus(window));
        ASSERT_TRUE(focusReaches(Access::stepButton(*wizard, 0))) << "the window's focus goes to Connect";
    }

    /** Presses the key where the focus is and runs the message loop until the step it started is over. */
    void pressKey(const Key& key, const std::function<bool()>& stepOver)
    {
        test::sendKeyPress(window, key);
        EXPECT_TRUE(test::pumpUntil(stepOver, 60000))
            << "the step started by " << key.getTextDescription() << " did not end";
    }

    bool atStep(int step) const
    {
        return Access::currentStep(*wizard) == step &&
               juce::Component::getCurrentlyModalComponent() == nullptr;
    }

    /** The keys that move the device list from its first item to this name. */
    std::vector<Key> downTo(const juce::String& name)
    {
        juce::StringArray listed;
        for (const auto& input : bus.getInputNames())
            if (!input.containsOnly(" \t\n\v\f\r"))
                listed.add(input);
        EXPECT_TRUE(listed.contains(name)) << name;
        return std::vector<Key>(static_cast<size_t>(juce::jmax(0, listed.indexOf(name))), downKey);
    }

    /** Scripts a choice dialog whose focus must start on its list, answered with these keys. */
    static ModalBoxAnswerer::Answer& expectList(ModalBoxAnswerer& answerer, const juce::String& title,
                                                std::vector<Key> keys)
    {
        return answerer.expect(title)
            .run(
                [](const ModalBox& box)
                {
                    auto* list = box.content != nullptr ? findList(*box.content) : nullptr;
                    ASSERT_NE(list, nullptr) << box.describe();
                    EXPECT_TRUE(focusReaches(*list)) << box.describe();
                })
            .pressKeys(std::move(keys));
    }

    static juce::ComboBox* findList(juce::Component& content)
    {
        for (auto* child : content.getChildren())
            if (auto* list = dynamic_cast<juce::ComboBox*>(child))
                return list;
        return nullptr;
    }

    SampleFirmware firmware;
    FirmwareServer server{firmware};
    juce::StringArray announced;
};

// Each model from Connect to its new firmware: Return or Space on the step the focus rests on, the
// arrow keys in the lists, Tab to a dialog's button, and the result box closed by Space.
TEST_F(UpgradeByKeyboard, EachModelIsUpgradedByKeysAlone)
{
    const auto otherDevice = bus.plugIn("USB Audio Device", true, true); // listed before the controller

    for (const int model : {157, 158, 171})
    {
        SCOPED_TRACE(model);
        makeKeyboardWizard(); // before the controller: a wizard that goes resets the upgrade ports
        controller.reset();
        plugController(model);
        focusTheWindow();
        ModalBoxAnswerer answerer;

        // Connect: in the list, Down to the controller and Return connects.
        auto keys = downTo(controller->getDeviceName());
        keys.push_back(returnKey);
        expectList(answerer, deviceDialogTitle, keys);
        pressKey(returnKey, [this] { return atStep(0); });
        EXPECT_EQ(Access::productId(*wizard), model);

        // The focus went on to Erase: Return and Tab+Return no longer repeat Connect.
        ASSERT_TRUE(focusReaches(Access::stepButton(*wizard, 1)));
        pressKey(spaceKey, [this] { return atStep(1); });
        ASSERT_TRUE(controller->waitForDevice(upgradeDeviceName, 5000));

        // Activate: Down to the upgrade port, Tab to Connect and Space.
        ASSERT_TRUE(focusReaches(Access::stepButton(*wizard, 2)));
        keys = downTo(upgradeDeviceName);
        keys.insert(keys.end(), {tabKey, spaceKey});
        expectList(answerer, deviceDialogTitle, keys);
        pressKey(returnKey, [this] { return atStep(2); });

        // Select Version: the newest version comes first; Return in the list loads it.
        ASSERT_TRUE(focusReaches(Access::stepButton(*wizard, 3)));
        expectList(answerer, "Firmware Version", {returnKey});
        pressKey(spaceKey, [this] { return atStep(3); });

        ASSERT_TRUE(focusReaches(Access::stepButton(*wizard, 4)));
        answerer.expect("Firmware Upgrade Success").pressKeys({spaceKey});
        pressKey(returnKey, [this] { return atStep(-1) && !wizard->isUpgradeRunning(); });
        EXPECT_EQ(answerer.pendingAnswers(), 0);

        const auto& newest = *firmware.entriesFor(model).front();
        const auto flash = controller->getFlash();
        ASSERT_GE(flash.size(), newest.image.getSize());
        EXPECT_EQ(std::memcmp(flash.data(), newest.image.getData(), newest.image.getSize()), 0)
            << "the controller does not hold " << newest.name << " v" << newest.version;
        EXPECT_TRUE(controller->waitForMode(EmulatedController::Mode::normal, 5000));
        EXPECT_TRUE(focusReaches(Access::stepButton(*wizard, 0))) << "back at the start";

        // Each step done, the upload's phases and the result were announced, in this order.
        const juce::StringArray expected{"Step 1 of 5 done: connected to the " +
                                             ProductHelpers::displayNameFor(model) + ". Next: Erase.",
                                         "Step 2 of 5 done: ",
                                         "Step 3 of 5 done: the firmware upgrade port is open. Next: Select "
                                         "Version.",
                                         "Step 4 of 5 done: the firmware is ready to install. Next: Upgrade.",
                                         "Step 5 of 5: installing the firmware.",
                                         "Connecting...",
                                         "Erasing...",
                                         "Installing...",
                                         "50% of the firmware written.",
                                         "Resetting...",
                                         "Firmware Upgrade Success: Your firmware has been upgraded!"};
        int next = 0;
        for (const auto& text : announced)
            if (next < expected.size() && text.startsWith(expected[next]))
                ++next;
        EXPECT_EQ(next, expected.size()) << "missing: \"" << expected[next] << "\"; announced:\n"
                                         << announced.joinIntoString("\n");
    }
}

// Tab goes through the window's buttons in their layout, left to right and then down, and around; the
// focused one, and only it, wears the ring.
TEST_F(UpgradeByKeyboard, TabFollowsTheLayoutAndTheRingShowsTheFocus)
{
    wizard->updateProgress(4); // every step button enabled
    ASSERT_TRUE(test::giveKeyboardFocus(window));
    ASSERT_TRUE(focusReaches(Access::stepButton(*wizard, 4))) << "the focus rests on the next step";

    std::vector<juce::Component*> layout;
    for (int i = 0; i < 5; ++i)
        layout.push_back(&Access::stepButton(*wizard, i));
    layout.push_back(&Access::midiSetupButton(*wizard));

    ASSERT_TRUE(test::giveKeyboardFocus(*layout.front()));
    for (size_t i = 1; i <= layout.size(); ++i)
    {
        test::sendKeyPress(window, tabKey);
        auto* expected = layout[i % layout.size()];
        EXPECT_TRUE(expected->hasKeyboardFocus(false))
            << "Tab " << i << " went to " << describe(juce::Component::getCurrentlyFocusedComponent())
            << ", not to " << describe(expected);
    }
    test::sendKeyPress(window, shiftTab);
    EXPECT_TRUE(layout.back()->hasKeyboardFocus(false)) << "Shift+Tab goes back";

    for (auto* button : layout)
    {
        ASSERT_TRUE(test::giveKeyboardFocus(*button));
        for (auto* other : layout)
        {
            if (other == button)
            {
                EXPECT_GT(focusRingPixels(*other), 100) << describe(other) << " has the focus and no ring";
            }
            else
            {
                EXPECT_EQ(focusRingPixels(*other), 0)
                    << describe(other) << " wears the ring of " << describe(button);
            }
        }
    }
}

// In the device dialog the focus starts on the list, wearing the ring, and Tab goes to Connect, Cancel
// and back; Return presses the focused button. In a result box, Space and Return press its button.
TEST_F(UpgradeByKeyboard, DialogsAndBoxesTakeTheirKeysWhereTheFocusIs)
{
    plugController(171);
    focusTheWindow();
    ModalBoxAnswerer answerer;
    answerer.expect(deviceDialogTitle)
        .run(
            [](const ModalBox& box)
            {
                ASSERT_NE(box.content, nullptr);
                auto* list = findList(*box.content);
                ASSERT_NE(list, nullptr);
                ASSERT_TRUE(focusReaches(*list));
                EXPECT_GT(focusRingPixels(*list), 100) << "the list has the focus and no ring";

                const juce::StringArray order{"Connect", "Cancel", "list", "Cancel"};
                for (int i = 0; i < order.size(); ++i)
                {
                    test::sendKeyPress(*box.component, i < 3 ? tabKey : shiftTab);
                    auto* focused = juce::Component::getCurrentlyFocusedComponent();
                    auto* button = dynamic_cast<juce::Button*>(focused);
                    EXPECT_EQ(button != nullptr ? button->getButtonText()
                              : focused == list ? "list"
                                                : "other",
                              order[i])
                        << "after key " << i;
                }
            })
        .pressKeys({returnKey}); // on Cancel
    pressKey(returnKey, [&answerer, this] { return answerer.pendingAnswers() == 0 && atStep(-1); });
    EXPECT_EQ(window.getName(), "Firmware Upgrade") << "cancelled, not connected";
    EXPECT_TRUE(focusReaches(Access::stepButton(*wizard, 0)));

    // No MIDI device at all: the box says so; its one button takes Space as it takes Return.
    controller.reset();
    for (const auto& key : {spaceKey, returnKey})
    {
        SCOPED_TRACE(key.getTextDescription());
        answerer.expect("No MIDI Device Found").pressKeys({key});
        pressKey(returnKey, [&answerer, this] { return answerer.pendingAnswers() == 0 && atStep(-1); });
        EXPECT_TRUE(focusReaches(Access::stepButton(*wizard, 0)));
    }
}

} // namespace
} // namespace torvix
