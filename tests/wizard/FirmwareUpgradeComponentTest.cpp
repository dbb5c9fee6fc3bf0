/*
 * Builds the upgrade wizard on a virtual MIDI bus and checks what shows without any controller
 * answering: child bounds and stacking, texts, step state, window title and the bytes sent when
 * the wizard goes away. State is read through WizardTestAccess, and updateProgress is called
 * directly to move between steps, so no button has to be clicked. The last two tests let a wizard
 * end in an inner scope, wait for the bus to fall idle and only then look at what the ports
 * received. In the final one a held WriterLock decides whether anything is sent.
 */
#include "core/BootloaderMessages.h"
#include "core/DeviceHelpers.h"
#include "core/WriterLock.h"
#include "guisupport/WizardTestAccess.h"
#include "testkit/VirtualMidiBus.h"
#include "wizard/UpgradeHelpers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace torvix
{
namespace
{
using Access = WizardTestAccess;

// Googletest builds a new fixture for each test, so ports plugged in by one test never reach
// another. Wizards made in a test body are gone before this bus is destroyed, which matters
// because their destruction still sends through it.
class Wizard : public testing::Test
{
protected:
    VirtualMidiBus bus;
};

TEST_F(Wizard, ChildrenSitWhereTheLayoutPutsThemAt514By491)
{
    FirmwareUpgradeComponent wizard(2000, true, bus);
    // An ASSERT, because the bounds below only hold for this size and would all fail along with
    // it.
    ASSERT_EQ(wizard.getBounds(), juce::Rectangle<int>(0, 0, 514, 491));

    EXPECT_EQ(Access::progressLabel(wizard).getBounds(), juce::Rectangle<int>(0, 10, 514, 20));
    EXPECT_EQ(Access::progressBar(wizard).getBounds(), juce::Rectangle<int>(40, 36, 434, 24));

    // The columns are 96 apart, 90 for the control and 6 for the gap: 17 + 96 = 113, and the last
    // one ends at 401 + 90 = 491.
    const int columns[] = {17, 113, 209, 305, 401};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Access::stepLabel(wizard, i).getBounds(), juce::Rectangle<int>(columns[i], 66, 90, 20));
        EXPECT_EQ(Access::stepButton(wizard, i).getBounds(), juce::Rectangle<int>(columns[i], 92, 90, 20));
    }

    // Rows: step 1, the note, then steps 2 to 5.
    const std::pair<juce::Label*, juce::Label*> rows[] = {
        {&Access::stepHeading(wizard, 0), &Access::stepText(wizard, 0)},
        {&Access::noteHeading(wizard), &Access::noteText(wizard)},
        {&Access::stepHeading(wizard, 1), &Access::stepText(wizard, 1)},
        {&Access::stepHeading(wizard, 2), &Access::stepText(wizard, 2)},
        {&Access::stepHeading(wizard, 3), &Access::stepText(wizard, 3)},
        {&Access::stepHeading(wizard, 4), &Access::stepText(wizard, 4)},
    };
    // The rows are 56 apart, a text height of 50 and a gap of 6, so 130 + 56 = 186. The note takes
    // the second place, which pushes step 2 down to 242.
    const int rowTops[] = {130, 186, 242, 298, 354, 410};
    for (size_t r = 0; r < 6; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].first->getBounds(), juce::Rectangle<int>(17, rowTops[r], 70, 20));
        EXPECT_EQ(rows[r].second->getBounds(), juce::Rectangle<int>(93, rowTops[r], 407, 50));
    }

    // The last text covers y 410 to 460 and this button starts at 446, so they overlap by 14
    // pixels. The order of the children therefore decides which one is drawn on top and gets the
    // mouse.
    EXPECT_EQ(Access::midiSetupButton(wizard).getBounds(), juce::Rectangle<int>(209, 446, 90, 20));
    EXPECT_EQ(Access::midiSetupButton(wizard).getTooltip(),
              "Click here to refresh the displaying name of your device.");
    // Added last, so it lies on top of the last instruction text.
    EXPECT_EQ(wizard.getChildren().getLast(), &Access::midiSetupButton(wizard));

    // The way out of firmware upgrade mode, beside it and also above that text, hidden until Erase.
    auto& leave = Access::leaveUpgradeModeButton(wizard);
    EXPECT_EQ(leave.getBounds(), juce::Rectangle<int>(354, 446, 140, 20));
    EXPECT_FALSE(leave.isVisible());
    // JUCE keeps children from back to front, so a higher index lies nearer the user. The index
    // would be -1 if the button were no child of the wizard, and that fails here too.
    EXPECT_GT(wizard.getIndexOfChildComponent(&leave),
              wizard.getIndexOfChildComponent(&Access::stepText(wizard, 4)));
}

TEST_F(Wizard, TextsColoursAndInitialState)
{
    FirmwareUpgradeComponent wizard(2000, true, bus);

    const char* captions[] = {"Connect", "Erase", "Activate", "Select Version", "Upgrade"};
    // These are juce::String and not char pointers because the last text is put together at run
    // time from the advice in DeviceHelpers. The trimEnd drops the space before the advice should
    // that advice be empty.
    const juce::String texts[] = {
        "Please connect your Torvix device and click \"Connect\" button to create the connection.",
        "Click \"Erase\" button to enter into \"Firmware upgrade mode\".",
        "Click \"Activate\" button to activate the \"Firmware upgrade mode\".",
        "Click \"Select Version\", the process will automatically search for the most up to date firmware "
        "for "
        "your device at our website.",
        ("Click \"Upgrade\" to start the file upload process. " + DeviceHelpers::beforeUploadAdvice())
            .trimEnd(),
    };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Access::stepButton(wizard, i).getButtonText(), captions[i]);
        EXPECT_EQ(Access::stepLabel(wizard, i).getText(), "Step " + juce::String(i + 1));
        EXPECT_EQ(Access::stepLabel(wizard, i).getJustificationType(), juce::Justification::centred);
        EXPECT_EQ(Access::stepHeading(wizard, i).getText(), "Step " + juce::String(i + 1) + ":");
        EXPECT_EQ(Access::stepHeading(wizard, i).getJustificationType(), juce::Justification::topLeft);
        EXPECT_EQ(Access::stepText(wizard, i).getText(), texts[i]);
        // A scale of 1.0 forbids the label to squeeze its letters together when the text is too
        // wide for one line.
        EXPECT_EQ(Access::stepText(wizard, i).getMinimumHorizontalScale(), 1.0f);
    }
    EXPECT_EQ(Access::midiSetupButton(wizard).getButtonText(), "Audio MIDI Setup");
    EXPECT_EQ(Access::noteHeading(wizard).getText(), "Note:");
    EXPECT_EQ(
        Access::noteText(wizard).getText(),
        "If your connected Torvix product model name does not appear on the pull-down menu, select \"USB "
        "Audio Device\" as the MIDI In/Out device");
    EXPECT_EQ(Access::progressLabel(wizard).getText(), "Upgrade Progress");
    EXPECT_EQ(Access::progressLabel(wizard).getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(Access::progressBar(wizard).findColour(juce::ProgressBar::foregroundColourId),
              juce::Colours::skyblue);

    // Counting by type catches a label that was added without being checked above. The 18 are five
    // step labels, five headings and five texts, the note's heading and text, and the progress
    // label.
    int labels = 0;
    for (auto* child : wizard.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
        {
            ++labels;
            EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colours::black) << label->getText();
        }
    EXPECT_EQ(labels, 18);

    // Step -1 means that no step is done yet; finishing Connect gives 0.
    EXPECT_EQ(Access::currentStep(wizard), -1);
    EXPECT_EQ(Access::progress(wizard), 0.0);
    EXPECT_TRUE(Access::midiSetupButton(wizard).isEnabled());
    EXPECT_EQ(Access::productId(wizard), 2000);
    EXPECT_EQ(Access::deviceProductId(wizard), 2000);
    EXPECT_EQ(Access::manualProductId(wizard), 2000);
    // Construction alone leaves the wizard without a handler.
    EXPECT_EQ(Access::existingHandler(wizard), nullptr);
    EXPECT_EQ(Access::firmwareFile(wizard), juce::File());
    // In server mode the catalogue starts as a valid tree with no entries. In file mode it is not
    // valid at all, as the next test checks, so the two cases can be told apart.
    EXPECT_TRUE(Access::firmwareCatalogue(wizard).isValid());
    EXPECT_EQ(Access::firmwareCatalogue(wizard).getType().toString(), "firmwares");
    EXPECT_EQ(Access::firmwareCatalogue(wizard).getNumChildren(), 0);
}

TEST_F(Wizard, FileModeAsksToDownloadFromTheWebSite)
{
    // The address in the step's text comes from these settings, so it has to be set before the
    // wizard is built.
    WizardSettings settings;
    settings.webSiteAddress = "www.example.org/firmware";
    FirmwareUpgradeComponent wizard(2000, false, bus, settings);

    EXPECT_EQ(Access::stepButton(wizard, 3).getButtonText(), "Load File");
    EXPECT_EQ(
        Access::stepText(wizard, 3).getText(),
        "Download the latest firmware on \"www.example.org/firmware\", then click the \"Load File\" button "
        "to browse the firmware file.");
    EXPECT_FALSE(Access::firmwareCatalogue(wizard).isValid());
}

TEST_F(Wizard, UpdateProgressSetsStepProgressAndEnabledButtons)
{
    struct Row
    {
        int step;
        int expectedStep;
        double expectedProgress;
        std::array<bool, 5> enabled;
    };
    // Progress is (step + 1) * 0.2, so step 2 gives 0.6. Step 5 is kept as given and yields 1.2
    // with every step button off, whereas -7 is raised to -1 and looks like a fresh start.
    const Row rows[] = {
        {-1, -1, 0.0, {true, false, false, false, false}}, {0, 0, 0.2, {true, true, false, false, false}},
        {1, 1, 0.4, {true, true, true, false, false}},     {2, 2, 0.6, {false, false, true, true, false}},
        {3, 3, 0.8, {false, false, true, true, true}},     {4, 4, 1.0, {true, true, true, true, true}},
        {5, 5, 1.2, {false, false, false, false, false}},  {-7, -1, 0.0, {true, false, false, false, false}},
    };

    // One wizard goes through all rows, so each row also shows that buttons left on by the row
    // before are switched off again.
    FirmwareUpgradeComponent wizard(2000, true, bus);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.step);
        wizard.updateProgress(row.step);
        EXPECT_EQ(Access::currentStep(wizard), row.expectedStep);
        EXPECT_DOUBLE_EQ(Access::progress(wizard), row.expectedProgress);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Access::stepButton(wizard, i).isEnabled(), row.enabled[static_cast<size_t>(i)]) << i;
        EXPECT_TRUE(Access::midiSetupButton(wizard).isEnabled());
    }
}

TEST(UpgradeHelpers, ButtonNameForStep)
{
    struct Row
    {
        int step;
        bool serverMode;
        const char* caption;
    };
    // Step 3 is listed in both modes because its caption depends on the mode. Numbers outside 0 to
    // 4 still return a text, on either side of the range.
    const Row rows[] = {
        {0, true, "Connect"},        {1, false, "Erase"},         {2, true, "Activate"},
        {3, true, "Select Version"}, {3, false, "Load File"},     {4, false, "Upgrade"},
        {5, true, "Invalid Step"},   {-1, false, "Invalid Step"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UpgradeHelpers::buttonNameForStep(row.step, row.serverMode), row.caption)
            << row.step << " " << row.serverMode;
}

TEST_F(Wizard, SetTitlePrefersTheDialogWindowOverTheDocumentWindow)
{
    // The final false keeps both windows off the desktop, so no native window is opened.
    juce::DocumentWindow window("window", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, false);
    juce::DialogWindow dialog("dialog", juce::Colours::lightgrey, true, false);
    // Made with new because setContentOwned hands the wizard over to the window, which deletes it.
    auto* wizard = new FirmwareUpgradeComponent(2000, true, bus);

    window.setContentOwned(wizard, true);
    wizard->SetTitle("Trellan-X Olvex 2.0");
    EXPECT_EQ(window.getName(), "Firmware Upgrade: Trellan-X Olvex 2.0");
    wizard->SetTitle({});
    EXPECT_EQ(window.getName(), "Firmware Upgrade");

    // Inside a dialog that sits inside the window, the dialog takes the title.
    window.clearContentComponent();
    // The window has just deleted the first wizard, so that pointer must not be used any more and
    // a second one is needed.
    auto* second = new FirmwareUpgradeComponent(2000, true, bus);
    dialog.setContentOwned(second, true);
    // The dialog is a local variable, so the window may only borrow it.
    window.setContentNonOwned(&dialog, false);
    second->SetTitle("x");
    EXPECT_EQ(dialog.getName(), "Firmware Upgrade: x");
    EXPECT_EQ(window.getName(), "Firmware Upgrade");
    // Takes the dialog out of the window without deleting it, before both locals are destroyed.
    window.clearContentComponent();
}

TEST_F(Wizard, DestructionResetsEveryUpgradePortAndNoOtherOutput)
{
    // Only the callback takes the lock. The checks below read the messages without it, so they
    // have to come after waitUntilIdle.
    struct Recorder
    {
        std::mutex lock;
        std::vector<std::vector<juce::uint8>> messages;
    };
    auto record = [](Recorder& r)
    {
        return [&r](const juce::MidiMessage& m)
        {
            const std::lock_guard<std::mutex> guard(r.lock);
            r.messages.emplace_back(m.getRawData(), m.getRawData() + m.getRawDataSize());
        };
    };
    // The callbacks keep references to these recorders, so they are declared ahead of the ports
    // and outlive them.
    Recorder first, other, second, lowerCase;
    auto a = bus.plugIn("Torvix firmware upgrade", true, true, record(first));
    auto b = bus.plugIn("Trellan-X Olvex V2", true, true, record(other));
    // Together the ports show that the phrase may stand anywhere in the output's name, here with
    // text on both sides.
    auto c = bus.plugIn("Port 2 Torvix firmware upgrade 2", false, true, record(second));
    auto d = bus.plugIn("torvix firmware upgrade", false, true, record(lowerCase));
    auto inputOnly = bus.plugIn("Torvix firmware upgrade in", true, false);

    {
        FirmwareUpgradeComponent wizard(2000, true, bus);
    }
    bus.waitUntilIdle();

    const auto reset = BootloaderHelpers::makeResetPacket();
    for (auto* recorder : {&first, &second})
    {
        ASSERT_EQ(recorder->messages.size(), reset.size());
        for (size_t i = 0; i < reset.size(); ++i)
        {
            // Each packet byte travels as one message with its high and low four bits in separate
            // data bytes, since a MIDI data byte holds only seven bits. A byte 0xA5 would arrive
            // as 0x9F, 0x0A, 0x05.
            const std::vector<juce::uint8> expected{0x9F, static_cast<juce::uint8>(reset[i] >> 4),
                                                    static_cast<juce::uint8>(reset[i] & 0x0F)};
            EXPECT_EQ(recorder->messages[i], expected) << i;
        }
    }
    EXPECT_TRUE(other.messages.empty());
    EXPECT_TRUE(lowerCase.messages.empty()); // the phrase is matched with its letter case
}

// The reset would break off the upload of the program that holds the lock.
TEST_F(Wizard, DestructionResetsNothingWhileAnotherProgramWritesFirmware)
{
    std::atomic<int> received{0};
    auto upgradePort = bus.plugIn("Torvix firmware upgrade", true, true,
                                  [&received](const juce::MidiMessage&) { ++received; });
    {
        // Holding the lock under another holder's name plays the part of a second program. It has
        // to stay in scope until the bus is idle and the count is checked.
        const WriterLock other(WriterLock::controllersName, "another upgrader");
        ASSERT_TRUE(other.isHeld()) << other.whyRefused();
        {
            FirmwareUpgradeComponent wizard(2000, true, bus);
        }
        bus.waitUntilIdle();
        EXPECT_EQ(received, 0);
    }

    {
        // The same port gets its reset once the lock is released, which shows that the zero above
        // was due to the lock. The count still stands at 0, so exactly one packet is expected.
        FirmwareUpgradeComponent wizard(2000, true, bus);
    }
    bus.waitUntilIdle();
    EXPECT_EQ(received, static_cast<int>(BootloaderHelpers::makeResetPacket().size()));
}

} // namespace
} // namespace torvix
