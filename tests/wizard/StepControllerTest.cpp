/*
 * Clicks the wizard's step buttons and checks what each click leaves behind: the step reached, the
 * buttons enabled, the window title, the product ids and the boxes shown. The devices are ports on
 * a virtual MIDI bus, mostly plain ones with an optional receiver. A step opens its boxes while
 * the click is still running, so a test queues the answers first, in the order the boxes appear,
 * then calls clickStep() and checks that none is pending. Tests share the fixture's wizard, window
 * and bus, and the global bTest, which has to be set before the click it should affect.
 */
#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"
#include "wizard/DeviceSelectComponent.h"
#include "wizard/UpgradeHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace torvix
{
namespace
{
// Where MIDI ports are held by one program at a time, a port that does not open comes with advice.
juce::String withPortAdvice(const juce::String& message)
{
    // Empty advice returns the message as it is, without a dangling blank line, so the same
    // expectation holds whether or not the platform has advice to give.
    const auto advice = DeviceHelpers::portInUseAdvice();
    return advice.isEmpty() ? message : message + "\n\n" + advice;
}

using test::ModalBox;
using test::ModalBoxAnswerer;
using Steps = std::array<bool, 5>;

// The text quotes the port's name, so each rejected name needs its own expected string.
juce::String notUpgradableFor(const juce::String& name)
{
    return "This device is not able to be upgraded by this software.\n\nIts MIDI port is named \"" + name +
           "\", which fits none of the models' names. If it is your controller under another name, press T "
           "in "
           "this window to choose its model by hand, then click \"Connect\" again.";
}
// These texts are named constants because the rows of the Connect test point at them, and one row
// is even recognised by the address it holds.
const juce::String notUpgradable = notUpgradableFor("USB Audio Device");
const juce::String notUpgradableUpgrader = notUpgradableFor("Torvix firmware upgrader");
const juce::String alreadyUpgrading = "It looks like your device is already in firmware upgrade mode. \n"
                                      "Please turn off and turn on the device and try again.";

// Entry i says whether the button of step i is enabled. After Connect, step 0, buttons 0 and 1 are
// on, so Connect can be repeated or Erase begun. After Activate, step 2, Connect and Erase are
// off, while Activate and Select Version are on.
const Steps afterNone{true, false, false, false, false};
const Steps afterConnect{true, true, false, false, false};
const Steps afterErase{true, true, true, false, false};
const Steps afterActivate{false, false, true, true, false};

const juce::String wayBackTitle = "Incomplete Firmware";
const juce::StringArray wayBackButtons{"Trellan-M Olvex", "Trellan-X Olvex", "Trellan-X Olvex 2.0", "Cancel"};

class StepController : public test::UpgradeFixture
{
protected:
    // The returned pointer may be ignored, because the fixture keeps a reference of its own. A
    // device without a receiver serves tests that need nothing but its name and ports.
    std::shared_ptr<VirtualMidiBus::Device> plug(const juce::String& name, bool input = true,
                                                 bool output = true, VirtualMidiBus::Receiver receiver = {})
    {
        auto device = bus.plugIn(name, input, output, std::move(receiver));
        devices.push_back(device);
        return device;
    }

    // The step is the index of the last one finished, with -1 for none. It is checked together
    // with the buttons because either could change without the other.
    void expectStep(int step, const Steps& enabled)
    {
        EXPECT_EQ(Access::currentStep(*wizard), step);
        EXPECT_EQ(enabledSteps(), enabled);
    }

    // Holds every device from plug() until the fixture goes, including one unplugged meanwhile.
    // The Activate test searches it by name to send from the device just opened.
    std::vector<std::shared_ptr<VirtualMidiBus::Device>> devices;
};

//==============================================================================
TEST_F(StepController, ConnectRecognisesTheChosenDeviceOrSaysWhyNot)
{
    // One choice in the device dialog and its outcome. Outside test mode the product follows from
    // the port's name; in test mode it is manualProduct, whatever the name.
    struct Row
    {
        const char* name;
        bool testMode;
        int manualProduct;
        int expectedProduct;
        const char* expectedTitle;   // nullptr: unchanged
        const juce::String* message; // nullptr: no box
    };
    // Names match the upgrade port without regard to case and with a suffix such as " 2", but the
    // one extra letter in "upgrader" makes it an ordinary unknown device. "USB Audio Device" is
    // refused at first, then accepted in test mode as 157, with the marker dot after the model in
    // the title.
    const Row rows[] = {
        {"Trellan-X Olvex V2", false, 2000, 171, "Firmware Upgrade: Trellan-X Olvex 2.0", nullptr},
        {"Trellan-M Olvex", false, 2000, 157, "Firmware Upgrade: Trellan-M Olvex", nullptr},
        {"USB Audio Device", false, 2000, 2000, nullptr, &notUpgradable},
        {"Torvix firmware upgrade", false, 2000, 2000, nullptr, &alreadyUpgrading},
        {"TORVIX FIRMWARE UPGRADE 2", false, 2000, 2000, nullptr, &alreadyUpgrading},
        {"torvix Firmware Upgrade", false, 2000, 2000, nullptr, &alreadyUpgrading},
        {"Torvix firmware upgrader", false, 2000, 2000, nullptr, &notUpgradableUpgrader},
        {"USB Audio Device", true, 157, 157, "Firmware Upgrade: Trellan-M Olvex.", nullptr},
        {"Torvix firmware upgrade", true, 158, 158, "Firmware Upgrade: Trellan-X Olvex.", nullptr},
    };

    for (const auto* name :
         {"Trellan-X Olvex V2", "Trellan-M Olvex", "USB Audio Device", "Torvix firmware upgrade",
          "TORVIX FIRMWARE UPGRADE 2", "torvix Firmware Upgrade", "Torvix firmware upgrader"})
        plug(name);

    // All rows use one wizard, so each starts where the last one ended. The third row, for
    // example, begins at step 0 after a successful Connect, and its expected -1 shows that a
    // refusal also takes back earlier progress.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.name) + (row.testMode ? " in test mode" : ""));
        bTest = row.testMode;
        Access::setManualProductId(*wizard, row.manualProduct);
        // A title that Connect would not set itself, so finding it again afterwards proves that a
        // refusal left the title alone.
        window.setName("Firmware Upgrade: before");

        ModalBoxAnswerer answerer;
        chooseDevice(answerer, row.name);
        if (row.message != nullptr)
            answerer.expect("Firmware Upgrade")
                .withMessage(*row.message)
                .withIcon(juce::MessageBoxIconType::InfoIcon)
                .press("OK");
        // Compares addresses, not text: the rows that expect the upgrade-port message get a second
        // box, which is cancelled here so that no model is picked and the product stays at 2000.
        if (row.message == &alreadyUpgrading)
            answerer.expect(wayBackTitle).press("Cancel");
        clickStep(0);
        EXPECT_EQ(answerer.pendingAnswers(), 0);

        EXPECT_EQ(window.getName(),
                  row.expectedTitle != nullptr ? row.expectedTitle : "Firmware Upgrade: before");
        EXPECT_EQ(Access::productId(*wizard), row.expectedProduct);
        EXPECT_EQ(Access::deviceProductId(*wizard), row.expectedProduct);
        EXPECT_EQ(Access::deviceName(*wizard), row.name) << "a rejected name is kept too";
        if (row.message == nullptr)
            expectStep(0, afterConnect);
        else
            expectStep(-1, afterNone);
    }

    // With inputs present the dialog opens at once: no numbered waiting title.
    for (const auto& title : titles)
        EXPECT_FALSE(title.contains("(")) << title;
}

TEST_F(StepController, DismissingTheConnectDialogClearsTheTitle)
{
    // A successful Connect comes first, so that there is a model in the title and a device name
    // for the dismissal to clear.
    plug("Trellan-X Olvex V2");
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, "Trellan-X Olvex V2");
        clickStep(0);
    }
    ASSERT_EQ(Access::currentStep(*wizard), 0);

    for (const bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        // Puts the wizard past Erase in each round, so the -1 expected below has to come from the
        // dismissal itself.
        wizard->updateProgress(1);
        ModalBoxAnswerer answerer;
        auto& answer = answerer.expect(deviceDialogTitle);
        if (escape)
            answer.pressEscape();
        else
            answer.press("Cancel");
        clickStep(0);

        // Unlike a refused device, which keeps the former title, a dismissed dialog brings back
        // the bare one.
        EXPECT_EQ(window.getName(), "Firmware Upgrade");
        expectStep(-1, afterNone);
        EXPECT_TRUE(Access::deviceName(*wizard).isEmpty());
    }
}

// After the box about the upgrade port, a second box offers the way back: the model picked there is
// taken as test mode's would be; nothing else picks one.
TEST_F(StepController, ConnectOnTheUpgradePortOffersTheWayBack)
{
    using Answer = ModalBoxAnswerer::Answer;
    // The answer is a function because the box can be left in different ways: by a caption, by
    // Escape or by its close button. The last two have to count as Cancel.
    struct Row
    {
        const char* label;
        std::function<void(Answer&)> answer;
        int product; // noProduct: nothing picked
    };
    const auto click = [](const char* caption) { return [caption](Answer& a) { a.press(caption); }; };
    const Row rows[] = {
        {"Trellan-M Olvex", click("Trellan-M Olvex"), 157},
        {"Trellan-X Olvex", click("Trellan-X Olvex"), 158},
        {"Trellan-X Olvex 2.0", click("Trellan-X Olvex 2.0"), 171},
        {"Cancel", click("Cancel"), ProductHelpers::noProduct},
        {"Escape", [](Answer& a) { a.pressEscape(); }, ProductHelpers::noProduct},
        {"close button", [](Answer& a) { a.closeWindow(); }, ProductHelpers::noProduct},
    };
    plug(upgradeDeviceName);

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        // A new wizard for each row, so that a model picked in one row cannot pass for the result
        // of the next.
        makeWizard();
        window.setName("Firmware Upgrade: before");

        {
            ModalBoxAnswerer answerer;
            chooseDevice(answerer, upgradeDeviceName);
            answerer.expect("Firmware Upgrade").withMessage(alreadyUpgrading).press("OK");
            row.answer(answerer.expect(wayBackTitle).withButtons(wayBackButtons));
            clickStep(0);
            EXPECT_EQ(answerer.pendingAnswers(), 0);
            // Three boxes: the device dialog, the message and the offer. Asserting the count first
            // keeps the index 2 below within range.
            ASSERT_EQ(answerer.seen().size(), 3u);
            EXPECT_TRUE(answerer.seen()[2].message.contains("firmware upgrade mode"))
                << answerer.seen()[2].message;
        }

        EXPECT_EQ(Access::recoveryProductId(*wizard), row.product);
        EXPECT_EQ(Access::productId(*wizard), row.product);
        EXPECT_EQ(Access::deviceProductId(*wizard), row.product);
        // The model is taken without test mode being switched on, which is also why the title
        // expected below has no marker dot.
        EXPECT_FALSE(bTest);
        if (row.product == ProductHelpers::noProduct)
        {
            EXPECT_EQ(window.getName(), "Firmware Upgrade: before");
            expectStep(-1, afterNone);
            continue;
        }
        EXPECT_EQ(window.getName(), "Firmware Upgrade: " + ProductHelpers::displayNameFor(row.product));
        expectStep(0, afterConnect);

        // The next Connect on the upgrade port takes the model picked without asking again; a dismissed
        // device dialog drops it.
        {
            // No answer is queued beyond the device dialog. A count of 1 shows that neither the
            // message nor the offer came up again.
            ModalBoxAnswerer noMoreBoxes;
            chooseDevice(noMoreBoxes, upgradeDeviceName);
            clickStep(0);
            EXPECT_EQ(noMoreBoxes.seen().size(), 1u);
        }
        EXPECT_EQ(Access::productId(*wizard), row.product);
        expectStep(0, afterConnect);
        {
            ModalBoxAnswerer cancelled;
            cancelled.expect(deviceDialogTitle).press("Cancel");
            clickStep(0);
        }
        EXPECT_EQ(Access::recoveryProductId(*wizard), ProductHelpers::noProduct);
        EXPECT_EQ(window.getName(), "Firmware Upgrade");
    }
}

// The test-mode marker stays in the title while test mode is on, whatever Connect sets.
TEST_F(StepController, TheTestModeMarkerStaysUntilTheKeyTurnsItOff)
{
    plug("USB Audio Device");
    const auto key = juce::KeyPress(quickSettings().testModeKey);
    {
        ModalBoxAnswerer answerer;
        answerer.expectAny().press("TrellanX Olvex V1.??");
        wizard->keyPressed(key);
    }
    EXPECT_EQ(window.getName(), "Firmware Upgrade.");

    const auto connect = [this]
    {
        ModalBoxAnswerer answerer;
        // This port's name fits no model, so Connect gets through here on the strength of test
        // mode alone. The model comes from the box answered above.
        chooseDevice(answerer, "USB Audio Device");
        clickStep(0);
    };
    connect();
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex.");

    // The second press needs no answer queued, as it turns test mode off without asking. The title
    // loses its dot but keeps the model.
    wizard->keyPressed(key);
    EXPECT_FALSE(bTest);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex");
}

// With the true pauses: five attempts a second apart, the window live all along; then a box says what to
// check instead of an empty device list.
TEST_F(StepController, ConnectWithoutAnyInputWaitsFiveLiveTriesThenSaysWhatToCheck)
{
    // Default settings instead of the fixture's quick ones, so the pauses have their real length
    // and the elapsed time can be measured.
    makeWizard(2000, WizardSettings{});
    window.setName("Firmware Upgrade: before");
    ModalBoxAnswerer answerer;
    answerer.expect("No MIDI Device Found")
        .withMessage(UpgradeHelpers::noMidiDeviceText)
        .withIcon(juce::MessageBoxIconType::WarningIcon)
        .press("OK");

    // What the message loop sees while Connect waits: a frozen window would show none of the tries.
    struct TitleWatcher : juce::Timer
    {
        // The timer's callback runs on the message thread, so it sees a title only if Connect lets
        // messages through while that title is up. At 20 ms there are about 50 looks in each
        // one-second try.
        explicit TitleWatcher(juce::Component& w) : window(w) { startTimer(20); }
        void timerCallback() override { seen.addIfNotAlreadyThere(window.getName()); }
        juce::Component& window;
        juce::StringArray seen;
    } watcher(window);

    // Drops the title set above, so the list can be compared as an exact sequence from the first
    // try on.
    titles.clear();
    const auto started = juce::Time::getMillisecondCounter();
    clickStep(0);
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    const juce::StringArray tries{"Firmware Upgrade: (1)", "Firmware Upgrade: (2)", "Firmware Upgrade: (3)",
                                  "Firmware Upgrade: (4)", "Firmware Upgrade: (5)"};
    for (const auto& title : tries)
        EXPECT_TRUE(watcher.seen.contains(title)) << title << " never reached the window";
    // After the fifth try the former title comes back first, and then the bare one, as after a
    // dismissed dialog.
    auto expectedTitles = tries;
    expectedTitles.addArray({"Firmware Upgrade: before", "Firmware Upgrade"});
    EXPECT_EQ(titles, expectedTitles) << "the count is gone once the tries are over";
    // Five pauses of a second make 5000 ms, less 200 ms of tolerance. Four pauses would take about
    // 4000 ms and fail, so the last try has to be followed by its pause too.
    EXPECT_GE(elapsed, 4800u);
    EXPECT_EQ(answerer.pendingAnswers(), 0);
    EXPECT_EQ(answerer.seen().size(), 1u) << "no empty device list";
    expectStep(-1, afterNone);
}

// A controller that shows up during the tries is offered at once; the title does not keep the count.
TEST_F(StepController, ConnectTakesADeviceThatShowsUpDuringTheTries)
{
    // Plugs the device in as the second try is shown, however late the message thread runs.
    struct Plugger : juce::ComponentListener
    {
        Plugger(juce::Component& w, std::function<void()> plugIn) : window(w), plug(std::move(plugIn))
        {
            window.addComponentListener(this);
        }
        // The window belongs to the fixture and outlives this local listener, so the listener has
        // to be removed before it goes.
        ~Plugger() override { window.removeComponentListener(this); }
        // JUCE calls this from within setName(), so the device is plugged in before Connect goes
        // on from showing "(2)". The exchange empties the function before calling it, so a later
        // title with the same ending cannot plug in a second device.
        void componentNameChanged(juce::Component& component) override
        {
            if (plug != nullptr && component.getName().endsWith("(2)"))
                std::exchange(plug, nullptr)();
        }
        juce::Component& window;
        std::function<void()> plug;
    } plugger(window, [this] { plug("USB Audio Device"); });

    window.setName("Firmware Upgrade: before");
    ModalBoxAnswerer answerer;
    chooseDevice(answerer, "USB Audio Device");
    // A device that gets refused is enough here: the box proves it was offered, and the refusal
    // has to restore the title from before the tries, not "(2)".
    answerer.expect("Firmware Upgrade").withMessage(notUpgradable).press("OK");
    clickStep(0);

    EXPECT_EQ(answerer.pendingAnswers(), 0);
    EXPECT_TRUE(titles.contains("Firmware Upgrade: (2)"));
    EXPECT_EQ(window.getName(), "Firmware Upgrade: before");
    expectStep(-1, afterNone);
}

//==============================================================================
// In test mode the upgrade device itself can be connected: its bootloader must not be fed the request.
TEST_F(StepController, EraseOnTheUpgradeDeviceSendsNothingAndMovesOn)
{
    makeWizard(171);
    bTest = true;
    std::atomic<int> received{0};
    // The receiver refers to a local of this test, while the fixture keeps the device beyond it.
    // The wizard therefore has to go before the test body ends, or its last packet could reach a
    // counter that no longer exists.
    plug(upgradeDeviceName, true, true, [&received](const juce::MidiMessage&) { ++received; });
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, upgradeDeviceName);
        clickStep(0);
    }
    ASSERT_EQ(Access::currentStep(*wizard), 0);

    ModalBoxAnswerer noBoxes;
    clickStep(1);
    // Lets anything still on its way arrive first; without the wait a late message would be missed
    // and the zero would prove nothing.
    bus.waitUntilIdle();
    EXPECT_EQ(received, 0) << "something was sent to the bootloader";
    EXPECT_TRUE(noBoxes.seen().empty());
    expectStep(1, afterErase);
    wizard.reset(); // its farewell reset packet goes to the device, which is gone with the test
}

TEST_F(StepController, EraseWithTheDeviceGoneSaysWhy)
{
    auto& emulator = plugController();
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, emulator.getDeviceName());
        clickStep(0);
    }
    ASSERT_EQ(Access::currentStep(*wizard), 0);

    // Destroys the emulator after Connect has stored its name, so Erase looks for a port that is
    // gone. The reference above is dangling from here on, which is why the expected message spells
    // the name out.
    controller.reset();
    ModalBoxAnswerer answerer;
    answerer.expect("Step 2")
        .withMessage(withPortAdvice(
            "Could not reach \"Trellan-X Olvex V2\".\nPlease check that your device is connected "
            "and switched on, then click \"Connect\" again."))
        .withIcon(juce::MessageBoxIconType::WarningIcon)
        .press("OK");
    clickStep(1);

    EXPECT_EQ(answerer.pendingAnswers(), 0);
    // A failed Erase leaves the wizard at Connect's step with both buttons enabled, so the advice
    // to click "Connect" again can be followed.
    expectStep(0, afterConnect);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex 2.0");
}

// With the true hold of the port. The device comes back as an upgrade port once it has the request.
TEST_F(StepController, EraseSendsOneUpgradeModeRequestToTheChosenDevice)
{
    makeWizard(2000, WizardSettings{});
    std::mutex lock;
    std::vector<juce::MidiMessage> received;
    std::shared_ptr<VirtualMidiBus::Device> upgradePort;
    plug("USB Audio Device", true, true,
         [](const juce::MidiMessage&) { ADD_FAILURE() << "sent to another device"; });
    plug("Trellan-M Olvex", true, true,
         [&](const juce::MidiMessage& message)
         {
             const std::scoped_lock hold(lock);
             received.push_back(message);
             // Plugging in is handed to the bus for later instead of being done inside the
             // receiver, while the message is still being delivered. The pointer outside the
             // lambda keeps the new port alive.
             bus.callAfter(0, [&] { upgradePort = bus.plugIn(upgradeDeviceName, true, true); });
         });
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, "Trellan-M Olvex");
        clickStep(0);
    }
    ASSERT_EQ(Access::productId(*wizard), 157);

    const auto started = juce::Time::getMillisecondCounter();
    clickStep(1);
    const auto elapsed = juce::Time::getMillisecondCounter() - started;
    // Waits before taking the lock: the receiver needs the same lock, so waiting with it held
    // could block for good.
    bus.waitUntilIdle();

    const std::scoped_lock hold(lock);
    ASSERT_EQ(received.size(), 1u);
    // The request is compared whole, with its SysEx start F0 and end F7. The size is asserted
    // first so that memcmp cannot read past a shorter message.
    const juce::uint8 request[] = {0xF0, 0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7E, 0xF7};
    ASSERT_EQ(received.front().getRawDataSize(), 9);
    EXPECT_EQ(memcmp(received.front().getRawData(), request, sizeof(request)), 0);
    EXPECT_GE(elapsed, 1150u) << "the port is held while the controller restarts";
    expectStep(1, afterErase);
}

//==============================================================================
TEST_F(StepController, ActivateOpensOnlyAnUpgradePort)
{
    struct Row
    {
        const char* name; // nullptr: the dialog is cancelled
        bool testMode;
        bool opened;
    };
    // The same port, "Trellan-X Olvex V2", is refused in one row and opened in the next, with test
    // mode the sole difference.
    const Row rows[] = {
        {"Torvix firmware upgrade", false, true},   {"TORVIX FIRMWARE UPGRADE 2", false, true},
        {"Torvix firmware upgrader", false, false}, {"Trellan-X Olvex V2", false, false},
        {"Trellan-X Olvex V2", true, true},         {nullptr, false, false},
    };

    for (const auto* name : {"Trellan-X Olvex V2", "Torvix firmware upgrader", "TORVIX FIRMWARE UPGRADE 2",
                             "Torvix firmware upgrade"})
        plug(name);

    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.name != nullptr ? row.name : "cancelled") +
                     (row.testMode ? " in test mode" : ""));
        // The handler and the ports it opened belong to the wizard, so a new one lets the refused
        // rows expect null ports even after a row that opened some.
        makeWizard(171);
        wizard->updateProgress(1);
        bTest = row.testMode;

        // Runs while the device dialog is open, when going back to Connect or Erase has to be
        // barred. A refused or cancelled row then expects both buttons enabled again.
        const auto buttonsWhileChoosing = [this](const ModalBox&)
        {
            EXPECT_FALSE(Access::stepButton(*wizard, 0).isEnabled());
            EXPECT_FALSE(Access::stepButton(*wizard, 1).isEnabled());
        };
        ModalBoxAnswerer answerer;
        if (row.name == nullptr)
            answerer.expect(deviceDialogTitle).run(buttonsWhileChoosing).press("Cancel");
        else
            chooseDevice(answerer, row.name, buttonsWhileChoosing);
        if (row.name != nullptr && !row.opened)
            answerer.expect("Step 3")
                .withMessage("Please select the unit \"Torvix firmware upgrade\"")
                .withIcon(juce::MessageBoxIconType::WarningIcon)
                .press("OK");
        clickStep(2);
        EXPECT_EQ(answerer.pendingAnswers(), 0);

        auto* h = Access::existingHandler(*wizard);
        // Holds for the cancelled and refused rows too: the handler is made whatever the dialog's
        // outcome, and what differs is whether it has ports.
        ASSERT_NE(h, nullptr) << "Activate creates the handler";
        EXPECT_EQ(Access::handlerProductId(*h), 171);

        if (!row.opened)
        {
            expectStep(1, afterErase);
            EXPECT_EQ(Access::midiInput(*h), nullptr);
            EXPECT_EQ(Access::midiOutput(*h), nullptr);
            continue;
        }

        expectStep(2, afterActivate);
        EXPECT_EQ(Access::bootloaderDeviceName(*wizard), row.name);
        ASSERT_NE(Access::midiInput(*h), nullptr);
        ASSERT_NE(Access::midiOutput(*h), nullptr);
        EXPECT_EQ(Access::midiInput(*h)->getName(), row.name);
        EXPECT_EQ(Access::midiOutput(*h)->getName(), row.name);

        // The input is started: the device's replies reach the handler.
        for (auto& device : devices)
            if (device->getName() == row.name)
                device->send(juce::MidiMessage(0x9F, 0x7F, 0x00));
        // The message has to be delivered before the flag is read. An input that was opened but
        // not started would pass nothing on, and the flag would stay false.
        bus.waitUntilIdle();
        EXPECT_TRUE(Access::connectAck(*h));
    }
}

TEST_F(StepController, ActivateKeepsTheProductIdTheHandlerWasCreatedWith)
{
    plug(upgradeDeviceName);
    makeWizard(158);
    for (const int productNow : {158, 157})
    {
        SCOPED_TRACE(productNow);
        // The first round creates the handler with 158. The second changes the wizard's ids to 157
        // directly, with no Connect in between, and the same handler still has to report 158.
        Access::setProductIds(*wizard, productNow);
        wizard->updateProgress(1);
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, upgradeDeviceName);
        clickStep(2);
        expectStep(2, afterActivate);
        EXPECT_EQ(Access::handlerProductId(handler()), 158);
    }
}

TEST_F(StepController, ActivateWithAnInputThatDoesNotOpenKeepsTheOutput)
{
    auto fullDevice = plug(upgradeDeviceName);
    wizard->updateProgress(1);

    // While the dialog is open the device's input side goes away; an output of that name remains.
    ModalBoxAnswerer answerer;
    // The swap happens once the dialog has listed the device, so its name can still be chosen
    // although the input behind it is gone.
    chooseDevice(answerer, upgradeDeviceName,
                 [this, fullDevice](const ModalBox&)
                 {
                     fullDevice->unplug();
                     plug(upgradeDeviceName, false, true);
                 });
    answerer.expect("Midi Device")
        .withMessage(withPortAdvice("Could not open the selected MIDI input device: Torvix firmware upgrade"))
        .withIcon(juce::MessageBoxIconType::InfoIcon)
        .press("OK");
    clickStep(2);
    EXPECT_EQ(answerer.pendingAnswers(), 0);

    expectStep(1, afterErase);
    auto& h = handler();
    // The two sides are opened independently: the missing input holds the wizard at step 1, yet
    // the output stays open in the handler.
    EXPECT_EQ(Access::midiInput(h), nullptr);
    ASSERT_NE(Access::midiOutput(h), nullptr);
    EXPECT_EQ(Access::midiOutput(h)->getName(), upgradeDeviceName);
}

//==============================================================================
TEST_F(StepController, MidiSetupShowsTheInstructionsAndChangesNothing)
{
    // Starts from a state other than the initial one, so a reset by the button would show in the
    // step, the bar and the title.
    wizard->updateProgress(1);
    window.setName("Firmware Upgrade: before");

    ModalBoxAnswerer answerer;
    answerer.expect("")
        .withMessage(UpgradeHelpers::midiSetupText(juce::SystemStats::getOperatingSystemType()))
        .withIcon(juce::MessageBoxIconType::NoIcon)
        .press("OK");
    click(Access::midiSetupButton(*wizard));
    EXPECT_EQ(answerer.pendingAnswers(), 0);

    expectStep(1, afterErase);
    // The bar shows finished steps out of five: step index 1 means two are done, and 2 / 5 = 0.4.
    EXPECT_DOUBLE_EQ(Access::progress(*wizard), 0.4);
    EXPECT_EQ(window.getName(), "Firmware Upgrade: before");
    EXPECT_TRUE(Access::midiSetupButton(*wizard).isEnabled());
}

} // namespace
} // namespace torvix
