/*
 * Checks how plugged-in MIDI devices become a list of names, how a chooser component shows that
 * list, and how the wizard runs the chooser as a modal dialog. Tests plug devices into a virtual
 * bus held by the base fixture, and the component or dialog then reads them from it. Dialog tests
 * queue their answers before calling chooseDevice, because that call runs the dialog through to
 * its end. The chosen name comes back through an output parameter, and the return value tells a
 * choice from a refusal or a cancel.
 */
#include "core/DeviceHelpers.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/ModalBoxes.h"
#include "guisupport/WizardTestAccess.h"
#include "testkit/VirtualMidiBus.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using Access = WizardTestAccess;
using test::ModalBox;
using test::ModalBoxAnswerer;

class DeviceSelection : public testing::Test
{
protected:
    // Adds the devices in the order given, each with input and output, and keeps the returned
    // handles in the fixture so that they live as long as the test.
    void plug(std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            devices.push_back(bus.plugIn(name, true, true));
    }

    // Declared before the handles, and in the base of the dialog fixture, so the bus is destroyed
    // after the handles and after the wizard that refers to it.
    VirtualMidiBus bus;
    std::vector<std::shared_ptr<VirtualMidiBus::Device>> devices;
};

TEST_F(DeviceSelection, NamesKeepOrderWithoutDuplicatesOrBlanks)
{
    // Seven names go in and four come out: the exact repeat, the empty name and the
    // whitespace-only name are dropped. The lower-case spelling stays, so names are compared with
    // their case.
    plug({"Trellan-M Olvex", "", "USB Audio Device", "Trellan-M Olvex", " \t\r\n", "trellan-m olvex", "A"});
    // The only device here without an input. The list asked for with false leaves it out, and the
    // list asked for with true puts it last.
    auto outputOnly = bus.plugIn("Output only", false, true);

    EXPECT_EQ(DeviceHelpers::getDeviceNames(bus, false),
              juce::StringArray({"Trellan-M Olvex", "USB Audio Device", "trellan-m olvex", "A"}));
    EXPECT_EQ(
        DeviceHelpers::getDeviceNames(bus, true),
        juce::StringArray({"Trellan-M Olvex", "USB Audio Device", "trellan-m olvex", "A", "Output only"}));
}

// Two devices of one name are two controllers: both are listed, told apart by a number.
TEST_F(DeviceSelection, ComponentListsInputsAndPreselectsTheFirst)
{
    // Four devices give three items: only the blank name is dropped, while getDeviceNames would
    // also have merged the second "First".
    plug({"First", "Second", "", "First"});
    DeviceSelectComponent component(bus);

    EXPECT_EQ(component.getName(), "DeviceSelectComponent");
    EXPECT_EQ(component.getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    auto& box = Access::deviceBox(component);
    ASSERT_EQ(box.getNumItems(), 3);
    // Item ids are the row plus one, since a combo box keeps id 0 for "nothing selected".
    EXPECT_EQ(box.getItemId(0), 1);
    EXPECT_EQ(box.getItemId(1), 2);
    EXPECT_EQ(box.getItemText(1), "Second");
    EXPECT_EQ(box.getItemText(2), "First #2");
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_EQ(component.selectedDeviceName, "First");
    EXPECT_TRUE(component.selectedNameIsShared());

    // The third row reads "First #2", yet the selected name must stay the plain device name,
    // because ports are opened by that name. The synchronous notification updates the component
    // before the next line reads it.
    box.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(component.selectedDeviceName, "First");
    EXPECT_TRUE(component.selectedNameIsShared());

    // The list spans the 300 pixels less 8 on each side, which gives 284. The buttons touch at x
    // 190 and end 10 pixels from the right and bottom edges.
    EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(8, 76, 284, 24));
    EXPECT_EQ(Access::connectButton(component).getBounds(), juce::Rectangle<int>(90, 160, 100, 30));
    EXPECT_EQ(Access::cancelButton(component).getBounds(), juce::Rectangle<int>(190, 160, 100, 30));
    EXPECT_EQ(Access::connectButton(component).getButtonText(), "Connect");
    EXPECT_EQ(Access::cancelButton(component).getButtonText(), "Cancel");

    box.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(component.selectedDeviceName, "Second");
    EXPECT_FALSE(component.selectedNameIsShared());
}

TEST_F(DeviceSelection, EmptyListLeavesTheNameEmpty)
{
    DeviceSelectComponent component(bus);
    EXPECT_EQ(Access::deviceBox(component).getNumItems(), 0);
    EXPECT_TRUE(component.selectedDeviceName.isEmpty());
}

// Puts a wizard into a window that is not added to the desktop and does not own it, so the
// destructor detaches the wizard first. The wizard is built before a test plugs anything in, so
// the dialog has to read the bus when it opens.
class DeviceDialog : public DeviceSelection
{
protected:
    DeviceDialog() { window.setContentNonOwned(&wizard, true); }
    ~DeviceDialog() override { window.clearContentComponent(); }

    FirmwareUpgradeComponent wizard{2000, true, bus};
    juce::DocumentWindow window{"", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, false};
};

TEST_F(DeviceDialog, ConnectGivesTheShownName)
{
    plug({"Trellan-X Olvex V1", "Trellan-X Olvex V2"});
    ModalBoxAnswerer answerer;
    answerer.expect("Choose Your Torvix Device")
        .run(
            [](const ModalBox& box)
            {
                EXPECT_EQ(box.kind, ModalBox::Kind::dialog);
                EXPECT_NE(dynamic_cast<DeviceSelectComponent*>(box.content.getComponent()), nullptr);
            })
        .press("Connect");

    juce::String chosen;
    EXPECT_TRUE(Access::chooseDevice(wizard, chosen));
    EXPECT_EQ(chosen, "Trellan-X Olvex V1");
    EXPECT_EQ(answerer.seen().size(), 1u);
}

TEST_F(DeviceDialog, AnotherChoiceIsReturned)
{
    plug({"Trellan-X Olvex V1", "Trellan-X Olvex V2"});
    ModalBoxAnswerer answerer;
    answerer.expect("Choose Your Torvix Device")
        .run(
            [](const ModalBox& box)
            {
                auto* content = dynamic_cast<DeviceSelectComponent*>(box.content.getComponent());
                // A failed assertion leaves only this lambda, not the test around it.
                ASSERT_NE(content, nullptr);
                Access::deviceBox(*content).setSelectedId(2, juce::sendNotificationSync);
            })
        .press("Connect");

    juce::String chosen;
    EXPECT_TRUE(Access::chooseDevice(wizard, chosen));
    EXPECT_EQ(chosen, "Trellan-X Olvex V2");
}

// The wizard opens ports by name: either of two controllers of one name could be written.
TEST_F(DeviceDialog, EitherOfTwoDevicesOfOneNameIsRefused)
{
    plug({"Trellan-X Olvex V2", "Trellan-X Olvex V2"});
    // The two rows look different but stand for the same port name, so picking the numbered one
    // must not get past the refusal.
    for (const int item : {1, 2})
    {
        SCOPED_TRACE(item);
        ModalBoxAnswerer answerer;
        answerer.expect("Choose Your Torvix Device")
            .run(
                [item](const ModalBox& box)
                {
                    auto* content = dynamic_cast<DeviceSelectComponent*>(box.content.getComponent());
                    ASSERT_NE(content, nullptr);
                    Access::deviceBox(*content).setSelectedId(item, juce::sendNotificationSync);
                })
            .press("Connect");
        answerer.expect("Firmware Upgrade")
            .withMessage(
                "Several devices are named \"Trellan-X Olvex V2\", and the upgrader cannot tell them "
                "apart. Nothing was sent.\nUnplug all but the controller you want to upgrade, then "
                "try again.")
            .press("OK");

        juce::String chosen;
        EXPECT_FALSE(Access::chooseDevice(wizard, chosen));
        EXPECT_TRUE(chosen.isEmpty());
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }
}

TEST_F(DeviceDialog, CancelEscapeAndCloseGiveNoChoice)
{
    plug({"Trellan-X Olvex V1"});
    enum class Way
    {
        cancel,
        escape,
        closeButton
    };

    for (const auto way : {Way::cancel, Way::escape, Way::closeButton})
    {
        SCOPED_TRACE(static_cast<int>(way));
        ModalBoxAnswerer answerer;
        auto& answer = answerer.expect("Choose Your Torvix Device");
        if (way == Way::cancel)
            answer.press("Cancel");
        else if (way == Way::escape)
            answer.pressEscape();
        else
            answer.run(
                [](const ModalBox& box)
                {
                    // The close is posted instead of called here, so the dialog is not dismissed
                    // while this callback is still running inside it. The safe pointer turns null
                    // if the dialog is deleted before the message arrives.
                    if (auto* dialog = dynamic_cast<juce::DialogWindow*>(box.component.getComponent()))
                        juce::MessageManager::callAsync(
                            [safe = juce::Component::SafePointer<juce::DialogWindow>(dialog)]
                            {
                                if (safe != nullptr)
                                    safe->closeButtonPressed();
                            });
                });

        // A non-empty start value tells "left alone" from "set to empty".
        juce::String chosen = "untouched";
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_FALSE(Access::chooseDevice(wizard, chosen));
        // Unsigned subtraction gives the right span even if the millisecond counter wraps in
        // between.
        const auto took = juce::Time::getMillisecondCounter() - started;
        EXPECT_EQ(chosen, "untouched");
        if (way == Way::cancel)
        {
            EXPECT_GE(took, 300u); // Cancel lets the click be seen before the dialog goes
        }
    }
}

} // namespace
} // namespace torvix
