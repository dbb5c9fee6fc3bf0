/*
 * Drives the wizard's firmware selection step from start to end: picking a version from a server's
 * catalogue or a file from disk, checking it, and handing its bytes to the upgrade handler. The
 * first tests look at the version dialog alone; the rest use a fixture with a local HTTP server, a
 * virtual MIDI bus and a temporary folder. A typical test serves a catalogue, builds a wizard that
 * already holds an earlier image, queues answers for the expected boxes and runs the step. It then
 * compares the handler's bytes, the remembered file, the enabled buttons and the requests the
 * server counted. Answers must be queued before the step starts, since the step opens its boxes
 * and waits for them before it returns.
 */
#include "guisupport/GuiHelpers.h"
#include "guisupport/ModalBoxes.h"
#include "guisupport/WizardTestAccess.h"
#include "support/MinisignKey.h"
#include "support/ScopedTemporaryFolder.h"
#include "support/TestHttpServer.h"
#include "testkit/VirtualMidiBus.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace torvix
{
namespace
{
using Access = WizardTestAccess;
using test::ModalBox;
using test::ModalBoxAnswerer;
using test::TestHttpServer;

// Written as it stands into catalogue entries, and with a leading slash as the server's path. The
// file name has to fit product 171, as the step refuses an image named for another model before it
// downloads anything.
const juce::String imagePath = "releases/2.0/TRELLAN-X_OLVEX_V2_1.05.bin";

// Gives 64 lower-case hexadecimal digits. The checksum cases below change the letter case, the
// length or one digit of this text.
juce::String sha256Of(const juce::MemoryBlock& bytes)
{
    return juce::SHA256(bytes).toHexString();
}

// Searches depth first and returns the first match, or null. A child is tested before its own
// children, and its whole subtree before the next sibling; the root itself is not tested. The
// component found still belongs to its parent.
template <typename ComponentType> ComponentType* findDescendant(juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*>(child))
            return found;
        if (auto* found = findDescendant<ComponentType>(*child))
            return found;
    }
    return nullptr;
}

//==============================================================================
juce::ValueTree makeCatalogue(std::initializer_list<std::pair<const char*, const char*>> namesAndVersions)
{
    juce::ValueTree catalogue("firmwares");
    int i = 0;
    for (const auto& [name, version] : namesAndVersions)
    {
        juce::ValueTree entry("fw");
        // A null name or version leaves the property out altogether, which lets a test offer an
        // entry that has neither.
        if (name != nullptr)
            entry.setProperty("name", juce::String(juce::CharPointer_UTF8(name)), nullptr);
        if (version != nullptr)
            entry.setProperty("version", juce::String(juce::CharPointer_UTF8(version)), nullptr);
        // The counter goes up before it is used, so the first entry gets "image1.bin". The names
        // differ from entry to entry, which lets a test see which one was chosen.
        entry.setProperty("fw", "image" + juce::String(++i) + ".bin", nullptr);
        catalogue.appendChild(entry, nullptr);
    }
    return catalogue;
}

// Counts the change callbacks of a combo box, so that a test can tell none, one and a repeated one
// apart.
struct ChangeCounter : juce::ComboBox::Listener
{
    void comboBoxChanged(juce::ComboBox*) override { ++changes; }
    int changes = 0;
};

TEST(FirmwareSelectComponent, ListsTheEntriesAndPreselectsTheFirstLater)
{
    // The last one's name would clear a terminal and turn the rest of the line around (U+202E); its
    // controls are shown as U+FFFD, everything else as it is.
    auto source = makeCatalogue({{"Alpha", "1.0"},
                                 {"Beta", "2.0"},
                                 {"Gamma", "0.9"},
                                 {nullptr, nullptr},
                                 {"\x1b[2JOlvex \xc3\x96\xe2\x80\xae"
                                  "2.1",
                                  "2.0\n\x07"}});
    FirmwareSelectComponent selector(source);
    auto& box = Access::versionBox(selector);

    ChangeCounter counter;
    // Added after the constructor has run, and still in time, because the callback for the
    // preselection waits for the message loop.
    box.addListener(&counter);

    // Each row is the name, " v" and the version, so the entry with neither reads just " v". In
    // the last row four control characters become four replacement characters: the escape and the
    // direction override in the name, the newline and the bell in the version. The accented letter
    // stays.
    const char* texts[] = {"Alpha v1.0", "Beta v2.0", "Gamma v0.9", " v",
                           "\xef\xbf\xbd[2JOlvex \xc3\x96\xef\xbf\xbd"
                           "2.1 v2.0\xef\xbf\xbd\xef\xbf\xbd"};
    ASSERT_EQ(box.getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(box.getItemText(i), juce::String(juce::CharPointer_UTF8(texts[i])));
        EXPECT_EQ(box.getItemId(i), i + 1);
    }
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_EQ(selector.getChosenEntry()["fw"].toString(), "image1.bin");

    // The preselection is announced later, from the message loop, not inside the constructor.
    EXPECT_EQ(counter.changes, 0);
    test::pumpUntil([&counter] { return counter.changes > 0; }, 2000);
    EXPECT_EQ(counter.changes, 1);
    // The counter was declared after the selector and is destroyed before it, so it must not stay
    // registered with the box.
    box.removeListener(&counter);

    // The dialog keeps a copy: what happens to the wizard's catalogue later does not reach it.
    source.getChild(0).setProperty("fw", "changed.bin", nullptr);
    // Copying a ValueTree object only shares its node. The selector needs a deep copy to come
    // through both the changed property and this removal.
    source.removeAllChildren(nullptr);
    EXPECT_EQ(selector.getChosenEntry()["fw"].toString(), "image1.bin");

    // No notification is sent, so the chosen entry has to be worked out from the box's current id
    // when it is asked for. Id 3 means child 2, "Gamma"; id 0 means no selection and gives an
    // invalid tree.
    box.setSelectedId(3, juce::dontSendNotification);
    EXPECT_EQ(selector.getChosenEntry()["name"].toString(), "Gamma");
    box.setSelectedId(0, juce::dontSendNotification);
    EXPECT_FALSE(selector.getChosenEntry().isValid());

    FirmwareSelectComponent empty(juce::ValueTree("firmwares"));
    EXPECT_EQ(Access::versionBox(empty).getSelectedId(), 0);
    EXPECT_FALSE(empty.getChosenEntry().isValid());
}

TEST(FirmwareSelectComponent, LayoutAndButtons)
{
    FirmwareSelectComponent selector(makeCatalogue({{"Alpha", "1.0"}}));

    EXPECT_EQ(selector.getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    EXPECT_EQ(Access::versionBox(selector).getBounds(), juce::Rectangle<int>(8, 76, 284, 24));
    EXPECT_EQ(Access::loadButton(selector).getBounds(), juce::Rectangle<int>(90, 160, 100, 30));
    EXPECT_EQ(Access::cancelButton(selector).getBounds(), juce::Rectangle<int>(190, 160, 100, 30));
    EXPECT_EQ(Access::loadButton(selector).getButtonText(), "Load");
    EXPECT_EQ(Access::cancelButton(selector).getButtonText(), "Cancel");
    EXPECT_EQ(Access::versionBox(selector).getName(), "");

    // Comparing the whole array checks the order of the children and also that there is no fourth
    // one, such as a notes view.
    const juce::Array<juce::Component*> order{&Access::loadButton(selector), &Access::cancelButton(selector),
                                              &Access::versionBox(selector)};
    EXPECT_EQ(selector.getChildren(), order);

    // Small sizes keep the buttons side by side at the bottom right.
    selector.setSize(150, 40);
    // The list's top is half the height less 24: 100 - 24 = 76 before, and 20 - 24 = -4 here. Its
    // width is 150 - 16 = 134.
    EXPECT_EQ(Access::versionBox(selector).getBounds(), juce::Rectangle<int>(8, -4, 134, 24));
    EXPECT_EQ(Access::cancelButton(selector).getBounds(), juce::Rectangle<int>(40, 0, 100, 30));
    // Cancel keeps its full width and ends 10 pixels from the right edge, at 140. Load gets what
    // is left of it, so its width shrinks to 50 while its right edge still meets Cancel at x 40.
    EXPECT_EQ(Access::loadButton(selector).getBounds(), juce::Rectangle<int>(-10, 0, 50, 30));

    // Outside a dialog the buttons have nothing to close.
    selector.buttonClicked(&Access::loadButton(selector));
    selector.buttonClicked(&Access::cancelButton(selector));
    EXPECT_FALSE(selector.isCurrentlyModal(false));
}

// The notes of the chosen version sit below the list, follow the selection, and are shown as plain text;
// a catalogue that names none keeps the small dialog.
TEST(FirmwareSelectComponent, ShowsTheChosenVersionsReleaseNotesBelowTheList)
{
    using Notes = ReleaseNotes::Notes;
    const auto catalogue = makeCatalogue({{"Alpha", "1.0"}, {"Beta", "2.0"}, {"Gamma", "3.0"}});
    // The notes are matched to the catalogue's entries by position: the first version has notes,
    // the second has none, and the third has notes that could not be read.
    FirmwareSelectComponent selector(catalogue,
                                     {Notes{Notes::State::read, "What is new:\r\n\t- \x1b[2Jfaster\n\n", {}},
                                      Notes{}, Notes::unreadable("are not UTF-8 text")});
    auto& view = Access::notesView(selector);
    auto& box = Access::versionBox(selector);

    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_TRUE(view.isMultiLine());
    EXPECT_EQ(view.getTitle(), "Release notes");
    EXPECT_FALSE(view.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))) << "left to the dialog";
    // The CR LF pair becomes one newline, the tab four spaces and the escape character one U+FFFD.
    // The blank lines at the end are cut off.
    EXPECT_EQ(view.getText(), juce::String::fromUTF8("What is new:\n    - \xef\xbf\xbd[2Jfaster"));
    // The view is refilled by the box's change callback, so the notification is sent synchronously
    // to have the new text in place for the next line.
    box.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(view.getText(), "There are no release notes for this version.");
    box.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(view.getText(), "The release notes of this version could not be read.");

    // One version with notes is enough for the large layout. The list moves to the top, the view
    // starts 8 pixels below it at 8 + 24 + 8 = 40, and ends at 290, 10 pixels above the buttons.
    EXPECT_EQ(selector.getBounds(), juce::Rectangle<int>(0, 0, 460, 340));
    EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(8, 8, 444, 24));
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(8, 40, 444, 250));
    EXPECT_EQ(Access::loadButton(selector).getBounds(), juce::Rectangle<int>(250, 300, 100, 30));
    EXPECT_EQ(Access::cancelButton(selector).getBounds(), juce::Rectangle<int>(350, 300, 100, 30));

    // Three entries in the default state count as no notes at all. The three children left are the
    // two buttons and the list.
    FirmwareSelectComponent withoutNotes(catalogue, {Notes{}, Notes{}, Notes{}});
    EXPECT_EQ(withoutNotes.getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    EXPECT_EQ(withoutNotes.getNumChildComponents(), 3) << "no notes view";
}

//==============================================================================
/** A wizard in front of a real HTTP server, with a firmware image already loaded into its handler so that
    a step that hands nothing over can be told from one that does. */
class FirmwareSelection : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs, with no wizard
        // made and an empty folder path.
        if (!test::displayAvailable())
            GTEST_SKIP() << "needs an X display";

        // The random part of the name keeps test processes that run at the same time out of each
        // other's folders.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("fwselect_" + juce::Uuid().toString());
        ASSERT_TRUE(folder.createDirectory());
        earlierFile = folder.getChildFile("earlier.bin");
        ASSERT_TRUE(earlierFile.replaceWithData(earlierImage.getData(), earlierImage.getSize()));
    }

    void TearDown() override
    {
        // The wizard goes before the folder with its files, and before the server and the bus,
        // which are members and outlive TearDown. The folder check covers a skipped SetUp, where
        // no folder was made.
        wizard.reset();
        if (folder.isDirectory())
            folder.deleteRecursively();
    }

    /** Builds the wizard at product 171, handler created and holding the earlier image, step 2 done. */
    void makeWizard(bool serverMode = true, int productId = 171)
    {
        WizardSettings settings;
        settings.nativeFileChooser = false; // Windows' own chooser is no window of the test's
        settings.firmwareServerBaseUrl = server.baseUrl();
        wizard = std::make_unique<FirmwareUpgradeComponent>(productId, serverMode, bus, settings);
        // The handler's bytes and the remembered file are separate state and are set separately
        // here. Tests check both, since a refused file changes the second but not the first.
        Access::handler(*wizard).openProgram(earlierFile);
        Access::firmwareFile(*wizard) = earlierFile;
        wizard->updateProgress(2);
    }

    void serveCatalogue(const juce::String& entries)
    {
        // Wraps the entries in the root element. A test that signs the catalogue has to build
        // exactly this text again, as the signature covers the bytes that are sent.
        server.serveText("/firmware.xml", 200, "<firmwares>" + entries + "</firmwares>");
    }

    juce::File localImage(const juce::String& name)
    {
        const auto file = folder.getChildFile(name);
        // A plain expectation, because a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(file.replaceWithData(localBytes.getData(), localBytes.getSize()));
        return file;
    }

    void expectLoaded(const juce::MemoryBlock& bytes)
    {
        auto& handler = Access::handler(*wizard);
        // Fatal, so that the comparison below does not read past the end of a program that is
        // shorter than expected.
        ASSERT_EQ(Access::programSize(handler), bytes.getSize());
        EXPECT_EQ(memcmp(Access::programData(handler), bytes.getData(), bytes.getSize()), 0);
        // This reads one byte past the program: the handler's buffer must be at least one byte
        // longer than the program, with a zero there.
        EXPECT_EQ(Access::programData(handler)[bytes.getSize()], 0);
    }

    /** Connect and Erase are always off after the step; Upgrade is on only once an image was handed over. */
    void expectStep(int step)
    {
        EXPECT_EQ(Access::currentStep(*wizard), step);
        // Step 3 gives off, off, on, on, on, and step 2 the same with the last one off. Button 3
        // starts the selection itself and stays on, so the user can choose again.
        const bool enabled[] = {false, false, true, true, step == 3};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Access::stepButton(*wizard, i).isEnabled(), enabled[i]) << "button " << i;
    }

    void expectDeletedDownloadFile()
    {
        // After a download the wizard remembers a temporary file's name, although no such file is
        // left. The "temp_" prefix is the one JUCE's TemporaryFile gives its names.
        const auto file = Access::firmwareFile(*wizard);
        EXPECT_EQ(file.getParentDirectory(), juce::File::getSpecialLocation(juce::File::tempDirectory));
        EXPECT_TRUE(file.getFileName().startsWith("temp_")) << file.getFullPathName();
        EXPECT_FALSE(file.existsAsFile()) << file.getFullPathName();
    }

    static void answerChooser(ModalBoxAnswerer& answerer, const juce::File& startingFolder,
                              const juce::File& choice)
    {
        // Queues the answer to the file chooser: it checks the folder the chooser opens in, then
        // picks the given file. The lambda runs long after this helper has returned, so it holds
        // its own copies of both files.
        answerer.expect("Choose The Firmware File")
            .run(
                [startingFolder, choice](const ModalBox& box)
                {
                    auto* browser = findDescendant<juce::FileBrowserComponent>(*box.component);
                    ASSERT_NE(browser, nullptr);
                    EXPECT_EQ(browser->getRoot(), startingFolder);
                    // The root goes first, because the typed name is resolved against the
                    // browser's current folder.
                    browser->setRoot(choice.getParentDirectory());
                    browser->setFileName(choice.getFileName());
                })
            .press("Open");
    }

    // The server and the bus are declared before the wizard and so are destroyed after it; the
    // wizard holds a reference to the bus.
    TestHttpServer server;
    VirtualMidiBus bus;
    std::unique_ptr<FirmwareUpgradeComponent> wizard;
    juce::File folder, earlierFile;
    // The three images differ in length, 600, 1024 and 700 bytes, so the size alone already tells
    // which one the handler holds. All three are within the sizes the step accepts.
    const juce::MemoryBlock earlierImage = test::makeImage(600);
    const juce::MemoryBlock image = test::makeImage(1024);
    const juce::MemoryBlock localBytes = test::makeImage(700);
};

TEST_F(FirmwareSelection, LoadDownloadsThePreselectedFirstEntry)
{
    // Of these four entries the dialog offers three. The one for product 157 is left out, while
    // "0171" counts as 171, so the id is compared as a number. The order stays that of the
    // catalogue: 1.05, 1.04, 1.06b, not sorted by version.
    serveCatalogue(R"(<fw pid="171" name="Olvex 2" version="1.05" fw=")" + imagePath +
                   R"("/>)"
                   R"(<fw pid="157" name="Other model" version="9.9" fw="other.bin"/>)"
                   R"(<fw pid="171" name="Olvex 2" version="1.04" fw="older.bin"/>)"
                   R"(<fw pid="0171" name="Olvex 2 beta" version="1.06b" fw="beta.bin"/>)");
    server.serve("/" + imagePath, 200, image);
    makeWizard();

    ModalBoxAnswerer answerer;
    answerer.expect("Firmware Version")
        .run(
            [](const ModalBox& box)
            {
                auto* dialog = dynamic_cast<juce::DialogWindow*>(box.component.getComponent());
                ASSERT_NE(dialog, nullptr);
                EXPECT_FALSE(dialog->isResizable());
                EXPECT_TRUE(dialog->isUsingNativeTitleBar());

                auto* selector = dynamic_cast<FirmwareSelectComponent*>(box.content.getComponent());
                ASSERT_NE(selector, nullptr);
                auto& versions = Access::versionBox(*selector);
                ASSERT_EQ(versions.getNumItems(), 3);
                EXPECT_EQ(versions.getItemText(0), "Olvex 2 v1.05");
                EXPECT_EQ(versions.getItemText(1), "Olvex 2 v1.04");
                EXPECT_EQ(versions.getItemText(2), "Olvex 2 beta v1.06b");
                // The catalogue's fourth entry has id 3: ids follow the filtered list, not the
                // position in the catalogue.
                EXPECT_EQ(versions.getItemId(2), 3);
                EXPECT_EQ(versions.getSelectedId(), 1);
            })
        .press("Load");

    // A real click is delivered through the message loop, so the test has to wait for the answers
    // afterwards. The tests below call doStep4 directly, which comes back when the step is over.
    Access::stepButton(*wizard, 3).triggerClick();
    ASSERT_TRUE(answerer.waitUntilAllAnswered());

    // The image URL is the base followed by the entry's path, nothing added or escaped.
    EXPECT_EQ(server.countRequests("/" + imagePath), 1);
    EXPECT_EQ(server.countRequests("/firmware.xml"), 2);
    // The catalogue twice and the image once make three. These entries name no notes, and nothing
    // is asked for on their account.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(answerer.seen().size(), 1u);
    expectLoaded(image);
    expectStep(3);
    expectDeletedDownloadFile();
    // What the wizard keeps is the filtered catalogue, without the other model's entry.
    EXPECT_EQ(Access::firmwareCatalogue(*wizard).getNumChildren(), 3);
}

// Notes are fetched once, before the dialog opens; notes that cannot be had say so and hold nothing up.
TEST_F(FirmwareSelection, TheVersionDialogShowsEachVersionsNotesAndBadNotesBlockNothing)
{
    // The 20 bytes are the 19 characters of the sentence and its newline, without the terminating
    // zero, so the checksum covers just what is sent.
    const auto notes = juce::MemoryBlock("Fixes a stuck note.\n", 20);
    const juce::String olderImage = "releases/2.0/TRELLAN-X_OLVEX_V2_1.04.bin";
    serveCatalogue(
        R"(<fw pid="171" name="Olvex 2" version="1.05" fw="releases/2.0/TRELLAN-X_OLVEX_V2_1.05.bin")"
        R"( notes="releases/2.0/1.05.txt" notes-sha256=")" +
        sha256Of(notes) + R"("/>)" + R"(<fw pid="171" name="Olvex 2" version="1.04" fw=")" + olderImage +
        R"(" notes="releases/2.0/1.04.txt" notes-sha256=")" + sha256Of(notes) + R"("/>)" +
        R"(<fw pid="171" name="Olvex 2" version="1.03" fw="releases/2.0/TRELLAN-X_OLVEX_V2_1.03.bin"/>)");
    // Only the notes of 1.05 are served. Those of 1.04 are named in the catalogue but cannot be
    // fetched, and 1.03 names none, so no request is made for it.
    server.serve("/releases/2.0/1.05.txt", 200, notes, "text/plain");
    server.serve("/" + olderImage, 200, image);
    makeWizard();

    ModalBoxAnswerer answerer;
    answerer.expect("Firmware Version")
        .run(
            [](const ModalBox& box)
            {
                auto* selector = dynamic_cast<FirmwareSelectComponent*>(box.content.getComponent());
                ASSERT_NE(selector, nullptr);
                auto& view = Access::notesView(*selector);
                EXPECT_TRUE(view.isShowing());
                EXPECT_EQ(view.getText(), "Fixes a stuck note.");
                // Chooses the version whose notes failed, so that the Load below shows its image
                // is still downloaded and handed over.
                Access::versionBox(*selector).setSelectedId(2, juce::sendNotificationSync);
                EXPECT_EQ(view.getText(), "The release notes of this version could not be read.");
            })
        .press("Load");
    wizard->doStep4();
    EXPECT_EQ(answerer.seen().size(), 1u) << "no box about the notes";

    EXPECT_EQ(server.countRequests("/releases/2.0/1.05.txt"), 1);
    EXPECT_EQ(server.countRequests("/releases/2.0/1.04.txt"), 1);
    EXPECT_EQ(server.requests().size(), 5u) << "the catalogue twice, two notes, the image";
    expectLoaded(image);
    expectStep(3);
    // The sentence carries the name and version of the second entry, so the handler was given the
    // chosen entry's details along with the bytes, not those of the preselected first one.
    EXPECT_EQ(Access::handler(*wizard).installedSentence(),
              "Installed Olvex 2 v1.04 into the Trellan-X Olvex 2.0.");
}

TEST_F(FirmwareSelection, ClosingTheVersionDialogDownloadsNothing)
{
    for (const bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        // A server for each round, so that its request counts start at zero.
        TestHttpServer dialogServer;
        dialogServer.serveText("/firmware.xml", 200,
                               R"(<firmwares><fw pid="171" name="A" version="1" fw="a.bin"/></firmwares>)");
        WizardSettings settings;
        settings.nativeFileChooser = false; // Windows' own chooser is no window of the test's
        settings.firmwareServerBaseUrl = dialogServer.baseUrl();
        wizard = std::make_unique<FirmwareUpgradeComponent>(171, true, bus, settings);
        Access::handler(*wizard).openProgram(earlierFile);
        Access::firmwareFile(*wizard) = earlierFile;
        // A selection had already succeeded: the Upgrade button goes off again until a new one does.
        wizard->updateProgress(3);

        {
            ModalBoxAnswerer answerer;
            auto& answer = answerer.expect("Firmware Version");
            if (escape)
                answer.pressEscape();
            else
                answer.press("Cancel");

            wizard->doStep4();
            EXPECT_EQ(answerer.seen().size(), 1u);
        }

        EXPECT_EQ(dialogServer.countRequests("/a.bin"), 0);
        // Cancelling leaves the remembered file and the handler's bytes alone, yet the progress
        // falls from 3 to 2, which switches Upgrade off even though an image is still loaded.
        EXPECT_EQ(Access::firmwareFile(*wizard), earlierFile);
        expectLoaded(earlierImage);
        expectStep(2);
    }
}

TEST_F(FirmwareSelection, FailedDownloadsWarnOnceAndHandNothingOver)
{
    // One changed byte at the same length: the size gives nothing away, and only the checksum can
    // refuse it.
    auto otherBytes = image;
    otherBytes[0] = 'X';
    const auto goodSha = sha256Of(image);

    // One download each. The image is served through a function that takes the server, because
    // every case gets a new server when its turn comes.
    struct Case
    {
        const char* label;
        std::function<void(TestHttpServer&)> serveImage;
        juce::String shaAttribute; // empty: no sha256 attribute
        bool serverGoneBeforeLoad;
        bool succeeds;
    };
    const std::function<void(TestHttpServer&)> serveImage = [this](TestHttpServer& s)
    { s.serve("/" + imagePath, 200, image); };

    // The plain image and the two letter cases of its checksum must load; the other six must not.
    // Replacing the last digit by "g" keeps the length at 64, so it tests the characters, while
    // dropping the first digit leaves 63 valid ones and tests the length. The truncated body is
    // cut at 500 of 1024 bytes.
    const Case cases[] = {
        {"plain image", serveImage, {}, false, true},
        {"sha256 in lower case", serveImage, goodSha.toLowerCase(), false, true},
        {"sha256 in upper case", serveImage, goodSha.toUpperCase(), false, true},
        {"404 with an error page",
         [](TestHttpServer& s)
         { s.serveText("/" + imagePath, 404, "<html><body>Gone</body></html>", "text/html"); },
         {},
         false,
         false},
        {"body cut short",
         [this](TestHttpServer& s) { s.serveTruncated("/" + imagePath, image, 500); },
         {},
         false,
         false},
        {"sha256 of other bytes", serveImage, sha256Of(otherBytes), false, false},
        {"sha256 not hexadecimal", serveImage, goodSha.substring(0, 63) + "g", false, false},
        {"sha256 too short", serveImage, goodSha.substring(1), false, false},
        {"server gone", serveImage, {}, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestHttpServer caseServer;
        juce::String entry = R"(<fw pid="171" name="A" version="1" fw=")" + imagePath + "\"";
        // The tag is still open at this point, so the checksum can be added as one more attribute;
        // the text served below closes it.
        if (c.shaAttribute.isNotEmpty())
            entry << " sha256=\"" << c.shaAttribute << "\"";
        caseServer.serveText("/firmware.xml", 200, "<firmwares>" + entry + "/></firmwares>");
        c.serveImage(caseServer);

        WizardSettings settings;

        settings.nativeFileChooser = false; // Windows' own chooser is no window of the test's
        settings.firmwareServerBaseUrl = caseServer.baseUrl();
        wizard = std::make_unique<FirmwareUpgradeComponent>(171, true, bus, settings);
        // The remembered file and the progress are not set here, unlike in makeWizard. The checks
        // after the step therefore see only what doStep4 left behind, for failed downloads too.
        Access::handler(*wizard).openProgram(earlierFile);

        {
            ModalBoxAnswerer answerer;
            answerer.expect("Firmware Version")
                .run(
                    [&](const ModalBox&)
                    {
                        // The dialog is open by now, so the catalogue has been fetched and the
                        // image has not been asked for. Stopping the server at this moment makes
                        // only the image request fail, and the server counts none.
                        if (c.serverGoneBeforeLoad)
                            caseServer.stop();
                    })
                .press("Load");
            if (!c.succeeds)
                answerer.expect("Firmware Donwload")
                    .withMessage("Could not download firmware file")
                    .withIcon(juce::MessageBoxIconType::WarningIcon)
                    .withButtons({"OK", "Copy details"})
                    .press("OK");

            wizard->doStep4();
            // A successful case shows the version dialog and nothing else; a failed one adds a
            // single warning, with no second box from a later check.
            EXPECT_EQ(answerer.seen().size(), c.succeeds ? 1u : 2u);
        }

        expectDeletedDownloadFile();
        expectLoaded(c.succeeds ? image : earlierImage);
        expectStep(c.succeeds ? 3 : 2);
        EXPECT_EQ(caseServer.countRequests("/" + imagePath), c.serverGoneBeforeLoad ? 0 : 1);
    }
}

// The image goes from the server to the handler in memory: the bytes whose checksum was checked are the
// bytes written, with no file on the way that could change in between. Here no file could be written at
// all: the temporary folder does not exist.
TEST_F(FirmwareSelection, TheCheckedBytesAreHandedOverWithNoFileBetween)
{
    serveCatalogue(R"(<fw pid="171" name="A" version="1" fw=")" + imagePath + R"(" sha256=")" +
                   sha256Of(image) + R"("/>)");
    server.serve("/" + imagePath, 200, image);
    makeWizard();
    // The fixture's own folder and earlier file were made before the temporary folder is switched,
    // so the switch affects only what the step does.
    const auto noFolder = folder.getChildFile("no such folder");
    {
        const test::ScopedTemporaryFolder missingFolder(noFolder);
        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Version").press("Load");
        wizard->doStep4();
        EXPECT_EQ(answerer.seen().size(), 1u); // no warning
    }

    expectLoaded(image);
    expectStep(3);
    // The last file is the download's, in the temporary folder, as after every download.
    EXPECT_EQ(Access::firmwareFile(*wizard).getParentDirectory(), noFolder);
    // The step did not create the missing folder on the way either, so the download got by without
    // it.
    EXPECT_FALSE(noFolder.exists());
}

TEST_F(FirmwareSelection, ClickDuringTheDownloadIsRefused)
{
    serveCatalogue(R"(<fw pid="171" name="A" version="1" fw=")" + imagePath + R"("/>)");
    // The server holds back its answer for the image until release is called, which keeps the
    // download under way for as long as the test needs.
    server.serveHeld("/" + imagePath, image);
    makeWizard();

    // Clicks this step's button once the download is under way; a listener behind the wizard's own
    // sees the click after the wizard has handled it, notes whether the transfer was still held, and
    // lets it finish.
    struct ClickWhileHeld : juce::Timer, juce::Button::Listener
    {
        ClickWhileHeld(TestHttpServer& s, juce::Button& b) : server(s), button(b)
        {
            button.addListener(this);
        }
        ~ClickWhileHeld() override { button.removeListener(this); }

        // Runs every 10 milliseconds and does nothing until the image request has reached the
        // server. It then stops itself before clicking, so there is exactly one click.
        void timerCallback() override
        {
            if (server.countRequests("/" + imagePath) == 0)
                return;
            stopTimer();
            button.triggerClick();
        }

        void buttonClicked(juce::Button*) override
        {
            ++clicks;
            // Read before the release on the next line; afterwards the transfer could finish at
            // any moment and the answer would mean nothing.
            clickedWhileHeld = !server.heldAnswerFinished();
            server.release();
        }

        TestHttpServer& server;
        juce::Button& button;
        int clicks = 0;
        // The clicker is a local of the test and is destroyed before TearDown deletes the wizard,
        // so its destructor still finds the button there.
        bool clickedWhileHeld = false;
    } clicker(server, Access::stepButton(*wizard, 3));

    ModalBoxAnswerer answerer;
    answerer.expect("Firmware Version").press("Load");

    clicker.startTimer(10);
    wizard->doStep4();

    EXPECT_EQ(clicker.clicks, 1);
    EXPECT_TRUE(clicker.clickedWhileHeld);
    // One box, two catalogue requests and one image request are what a single run needs, so the
    // click in between started nothing of its own.
    EXPECT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(server.countRequests("/firmware.xml"), 2);
    EXPECT_EQ(server.countRequests("/" + imagePath), 1);
    expectLoaded(image);
    expectStep(3);
}

//==============================================================================
// A file the controller cannot take is refused at Load, so the Upgrade step never meets it.
TEST_F(FirmwareSelection, AFileOfASizeTheControllerCannotTakeIsRefusedAtLoad)
{
    struct Case
    {
        size_t size;
        bool passes;
    };
    // The sizes sit on both sides of each limit: 511 fails and 512 passes, 63487 passes and 63488
    // fails. The file name fits the product in every round, so only the size can decide.
    for (const auto& c :
         {Case{1, false}, Case{511, false}, Case{512, true}, Case{63487, true}, Case{63488, false}})
    {
        SCOPED_TRACE(c.size);
        WizardSettings settings;
        settings.nativeFileChooser = false;
        wizard = std::make_unique<FirmwareUpgradeComponent>(171, false, bus, settings);
        Access::handler(*wizard).openProgram(earlierFile);
        // The chooser starts in the folder of the remembered file, and the queued answer checks
        // for that folder.
        Access::firmwareFile(*wizard) = earlierFile;
        const auto bytes = test::makeImage(c.size);
        const auto chosen = folder.getChildFile("Trellan-X Olvex V2 1.2.bin");
        ASSERT_TRUE(chosen.replaceWithData(bytes.getData(), bytes.getSize()));
        {
            ModalBoxAnswerer answerer;
            answerChooser(answerer, folder, chosen);
            if (!c.passes)
                answerer.expect("Load File")
                    .withMessage("Wrong file size, or cannot find this file!\n\nA firmware file has 512 to "
                                 "63487 bytes; this one has " +
                                 juce::String(c.size) + " bytes.")
                    .press("OK");
            wizard->doStep4();
            EXPECT_EQ(answerer.pendingAnswers(), 0);
        }
        expectLoaded(c.passes ? bytes : earlierImage);
        expectStep(c.passes ? 3 : 2);
    }
}

//==============================================================================
TEST_F(FirmwareSelection, FileChooserChecksTheNameAgainstTheLatestConnectedProduct)
{
    // One run of the step that ends in the file chooser, either because the wizard is in file mode
    // or because the server has nothing to offer for the product.
    struct Case
    {
        const char* label;
        bool serverMode;
        int productAtStart;    // the handler copies this one
        int productAtStep;     // recognised at the latest Connect
        const char* catalogue; // nullptr: firmware.xml answers 404
        const char* fileName;
        bool passes;
    };
    // The name is checked against the product at the step. With 157 at the start and 171 at the
    // step, the file of 157 is refused and that of 171 passes. With 2000 at both, every name tried
    // here passes. The catalogue with an entry only for 157 offers nothing to 171, so the chooser
    // opens there too.
    const Case cases[] = {
        {"server without a catalogue", true, 171, 171, nullptr, "TRELLAN-X_OLVEX_V2_1.05.bin", true},
        {"server without an entry for the product", true, 171, 171,
         R"(<firmwares><fw pid="157"/></firmwares>)", "Trellan-M Olvex V1.10.bin", false},
        {"file mode", false, 157, 157, nullptr, "Trellan-M Olvex V1.10.bin", true},
        {"file mode, no product", false, 2000, 2000, nullptr, "anything at all.bin", true},
        {"server mode, no product", true, 2000, 2000, nullptr, "notes.txt.bin", true},
        {"earlier model's file after a new Connect", false, 157, 171, nullptr, "Trellan-M Olvex V1.10.bin",
         false},
        {"new model's file after a new Connect", false, 157, 171, nullptr, "TRELLAN-X_OLVEX_V2_1.05.bin",
         true},
        // Picked names arrive in whatever letters the system holds them (UTF-16 on Windows).
        {"a name in other scripts", false, 171, 171, nullptr,
         "Trellan-X Olvex V2 \u30d5\u30a1\u30fc\u30e0 1.2.bin", true},
        {"an accented name of no model", false, 171, 171, nullptr, "F\u00efrmw\u00e4re \u00d6lvex 1.2.bin",
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestHttpServer caseServer;
        if (c.catalogue != nullptr)
            caseServer.serveText("/firmware.xml", 200, c.catalogue);

        WizardSettings settings;

        settings.nativeFileChooser = false; // Windows' own chooser is no window of the test's
        settings.firmwareServerBaseUrl = caseServer.baseUrl();
        wizard = std::make_unique<FirmwareUpgradeComponent>(c.productAtStart, c.serverMode, bus, settings);
        Access::handler(*wizard).openProgram(earlierFile);
        // Changes the product after the handler was made with the one at the start, as a later
        // Connect would. The name check must not go by the handler's older copy.
        Access::setProductIds(*wizard, c.productAtStep);
        Access::firmwareFile(*wizard) = earlierFile;

        // The conversion from UTF-8 is needed for the names that are not ASCII; a JUCE string
        // built from a plain char pointer expects ASCII only.
        const auto chosen = localImage(juce::String::fromUTF8(c.fileName));
        {
            ModalBoxAnswerer answerer;
            answerChooser(answerer, folder, chosen);
            if (!c.passes)
                answerer.expect("Load File")
                    .withMessage("Not the matching firmware !")
                    .withIcon(juce::MessageBoxIconType::WarningIcon)
                    .press("OK");

            wizard->doStep4();
            EXPECT_EQ(answerer.pendingAnswers(), 0);
        }

        // A refused file is still remembered: the next chooser starts from it.
        EXPECT_EQ(Access::firmwareFile(*wizard), chosen);
        expectLoaded(c.passes ? localBytes : earlierImage);
        expectStep(c.passes ? 3 : 2);

        const auto noProduct = c.productAtStep == 2000;
        // The whole "or" is the first condition: file mode or no product means no request.
        // Otherwise a catalogue that is served costs two requests, and one that answers 404 costs
        // one, as it is not asked for again.
        const auto expectedRequests = !c.serverMode || noProduct ? 0 : (c.catalogue != nullptr ? 2 : 1);
        EXPECT_EQ(static_cast<int>(caseServer.requests().size()), expectedRequests);
        chosen.deleteFile();
    }
}

// With the maker's key, a catalogue without its signature, or signed before the build's oldest signing
// time, is not offered: one box says why, then the file chooser opens as for a server that offers nothing.
TEST_F(FirmwareSelection, AnUnsignedOrOutdatedCatalogueIsRefusedWithItsReason)
{
    if (!test::MinisignKey::toolRunsHere())
        GTEST_SKIP() << test::MinisignKey::noToolHere;
    test::MinisignKey maker;
    ASSERT_TRUE(maker.isValid());
    // The checksum only has to look like one, because the image it belongs to must never be
    // requested.
    const auto entries = R"(<fw pid="171" name="X" version="1.0" fw="a.bin" sha256=")" +
                         juce::String::repeatedString("0", 64) + R"("/>)";
    serveCatalogue(entries);

    struct Row
    {
        const char* name;
        std::string trustedComment; // nothing: no signature is served
        juce::int64 oldestSignature;
        const char* reason;
    };
    // The order matters. The signature served for the second row stays on the shared server, so
    // the row without one has to run first. In the second row the signature itself is valid, but
    // its time, 1000000000 seconds since the Unix epoch, is below the limit of 1767225600.
    const Row rows[] = {
        {"Unsigned", {}, 0, "its signature could not be fetched (HTTP status 404)"},
        {"Outdated", "timestamp:1000000000\tfile:firmware.xml\thashed", 1767225600,
         "it was signed on 2001-09-09 01:46:40 UTC, earlier than the list this version of the upgrader came "
         "with, signed on 2026-01-01 00:00:00 UTC: an outdated list may offer firmware that has since been "
         "withdrawn"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        if (!row.trustedComment.empty())
        {
            // Signs the very text that serveCatalogue sends, root element included. Signed over
            // anything else, the list would be refused for a different reason than its age.
            const auto signature =
                maker.sign("<firmwares>" + entries + "</firmwares>", false, row.trustedComment);
            server.serve("/firmware.xml.minisig", 200, juce::MemoryBlock(signature.data(), signature.size()));
        }
        WizardSettings settings;
        settings.nativeFileChooser = false; // Windows' own chooser is no window of the test's
        settings.firmwareServerBaseUrl = server.baseUrl();
        settings.firmwarePublicKey = maker.publicKeyLine();
        settings.oldestCatalogueSignature = row.oldestSignature;
        wizard = std::make_unique<FirmwareUpgradeComponent>(171, true, bus, settings);
        wizard->updateProgress(2);

        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Verification")
            .withMessage(
                "The list of firmware from the server could not be verified, so nothing from it will "
                "be installed.\n\nThe list could not be verified: " +
                juce::String(row.reason) + ".")
            .press("OK");
        // Answers are used in order, so this also checks that the chooser comes after the box with
        // the reason. Cancelling it ends the step without a file.
        answerer.expect("Choose The Firmware File").press("Cancel");
        wizard->doStep4();
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }
    EXPECT_EQ(server.countRequests("/a.bin"), 0);
    // One request for the signature in each of the two rows: the first gets a 404, the second the
    // outdated signature.
    EXPECT_EQ(server.countRequests("/firmware.xml.minisig"), 2);
}

// The file name the server gives an image must fit the model, as a local file's must: another model's
// image offered for this one is never downloaded.
TEST_F(FirmwareSelection, AServerImageNamedForAnotherModelIsNotDownloaded)
{
    // The path is percent-encoded in the catalogue and in the request, while the message shows the
    // decoded name, which is also the one held against the pattern.
    serveCatalogue(R"(<fw pid="171" name="X" version="1.0" fw="Trellan-M%20Olvex%201.0.bin"/>)");
    // The image is there and of an acceptable size, so a request count of zero means that the step
    // held back, not that the server failed.
    server.serve("/Trellan-M%20Olvex%201.0.bin", 200, test::makeImage(2048));
    makeWizard(true, 171);
    {
        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Version").press("Load");
        // This box has the same title as the version dialog before it; the two are told apart by
        // their order and by the message.
        answerer.expect("Firmware Version")
            .withMessage(
                "Not the matching firmware !\n\nThe firmware server offers \"Trellan-M Olvex 1.0.bin\" "
                "for the Trellan-X Olvex 2.0, whose firmware files are named like "
                "\"*trellan?x*olvex?v2*\". Nothing was downloaded.")
            .press("OK");
        wizard->doStep4();
        EXPECT_EQ(answerer.pendingAnswers(), 0);
    }
    EXPECT_EQ(server.countRequests("/Trellan-M%20Olvex%201.0.bin"), 0);
    expectStep(2);
}

// JUCE's own chooser put the highlighted row's name back into its name box whenever the box lost the
// focus, as it does when Open is clicked: the name typed after the highlight was dropped and the other
// file loaded without a word.
TEST_F(FirmwareSelection, TheTypedNameWinsOverTheHighlightedRowAndTheChooserSaysWhatItLoads)
{
    makeWizard(false, 171);
    const auto highlighted = localImage("Trellan-X Olvex V2 1.0.bin");
    const auto typedBytes = test::makeImage(900);
    const auto typed = folder.getChildFile("Trellan-X Olvex V2 1.1.bin");
    ASSERT_TRUE(typed.replaceWithData(typedBytes.getData(), typedBytes.getSize()));

    // JUCE's text editor reports changes and lost focus through the message loop, not at once. The
    // counters let the test pump messages until each report has arrived.
    struct NameBoxWatcher : juce::TextEditor::Listener
    {
        void textEditorTextChanged(juce::TextEditor&) override { ++changes; }
        void textEditorFocusLost(juce::TextEditor&) override { ++focusLosses; }
        int changes = 0;
        int focusLosses = 0;
    } watcher;

    juce::StringArray shown; // what the dialog's labels said once the name was typed
    ModalBoxAnswerer answerer;
    answerer.expect("Choose The Firmware File")
        .run(
            [&](const ModalBox& box)
            {
                auto* browser = findDescendant<juce::FileBrowserComponent>(*box.component);
                ASSERT_NE(browser, nullptr);
                auto* list = findDescendant<juce::FileListComponent>(*browser);
                auto* nameBox = findDescendant<juce::TextEditor>(*browser);
                auto* open = test::findTextButton(*box.component, "Open");
                ASSERT_TRUE(list != nullptr && nameBox != nullptr && open != nullptr);
                nameBox->addListener(&watcher);

                // The folder is listed on a thread of the browser's: earlier.bin and the two images.
                ASSERT_TRUE(test::pumpUntil([list] { return list->getModel()->getNumRows() == 3; }));
                // The order of the rows is not assumed: each is selected in turn until the list
                // reports the wanted file. The assertion after the loop catches the case where
                // none did.
                for (int row = 0; row < 3 && list->getSelectedFile() != highlighted; ++row)
                    list->selectRow(row);
                ASSERT_EQ(list->getSelectedFile(), highlighted);
                ASSERT_EQ(nameBox->getText(), highlighted.getFileName());

                ASSERT_TRUE(test::giveKeyboardFocus(*nameBox)); // which selects all its text
                // With all the text selected, the first key replaces the highlighted file's name
                // and the others add to it. Without the selection the two names would run
                // together.
                for (const auto character : typed.getFileName())
                    test::sendKeyPress(*nameBox, juce::KeyPress(static_cast<int>(character), {}, character));
                EXPECT_TRUE(test::pumpUntil([&watcher] { return watcher.changes > 0; }));
                EXPECT_EQ(nameBox->getText(), typed.getFileName());

                // A click on Open takes the focus first.
                ASSERT_TRUE(test::giveKeyboardFocus(*open));
                EXPECT_TRUE(test::pumpUntil([&watcher] { return watcher.focusLosses > 0; }));
                nameBox->removeListener(&watcher);
                EXPECT_EQ(nameBox->getText(), typed.getFileName());
                // A std::function, because the lambda has to call itself to walk down the
                // children, which a lambda held in an auto variable cannot do by name.
                std::function<void(juce::Component&)> collect = [&shown, &collect](juce::Component& parent)
                {
                    for (auto* child : parent.getChildren())
                    {
                        if (auto* label = dynamic_cast<juce::Label*>(child))
                            shown.add(label->getText());
                        collect(*child);
                    }
                };
                // The labels are read while the dialog is still open, as Open is pressed only
                // after this callback.
                collect(*box.component);
            })
        .press("Open");
    wizard->doStep4();
    EXPECT_EQ(answerer.pendingAnswers(), 0);

    EXPECT_EQ(Access::firmwareFile(*wizard), typed);
    // The typed file has 900 bytes and the highlighted one 700, so loading the wrong one fails on
    // the size already.
    expectLoaded(typedBytes);
    EXPECT_TRUE(shown.contains("Open loads \"" + typed.getFileName() + "\"")) << shown.joinIntoString(" | ");
}

// The chooser starts where the last file was chosen; never in the temporary folder, where a download's
// file name points, but in the Downloads folder, or the home folder where there is none.
TEST_F(FirmwareSelection, TheFileChooserStartsInTheLastFilesFolderElseDownloadsOrHome)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto downloads = home.getChildFile("Downloads");
    // The expected folder depends on the machine's home folder, so the test holds with or without
    // a Downloads folder.
    const auto usersFolder = downloads.isDirectory() ? downloads : home;
    // This file is never created. Only its folder exists, and that is all the chooser needs to
    // start there.
    const auto gone = folder.getChildFile("gone.bin");
    struct Row
    {
        const char* label;
        juce::File lastChosen;
        juce::File expectedFolder;
    };
    // The test's own folder lies inside the temporary folder too, and is still expected as the
    // start. Only a file directly in the temporary folder, like the one TemporaryFile names here,
    // sends the chooser elsewhere.
    const Row rows[] = {
        {"nothing chosen yet", {}, usersFolder},
        {"after a download", juce::TemporaryFile().getFile(), usersFolder},
        {"after a file", earlierFile, folder},
        {"after a file since deleted", gone, folder},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        makeWizard(false, 171);
        // Replaces the earlier file that makeWizard has just set, so that each row starts from its
        // own last choice.
        Access::firmwareFile(*wizard) = row.lastChosen;
        // Stays an empty path if no browser is found, and the comparison below then fails.
        juce::File root;
        ModalBoxAnswerer answerer;
        answerer.expect("Choose The Firmware File")
            .run(
                [&root](const ModalBox& box)
                {
                    if (auto* browser = findDescendant<juce::FileBrowserComponent>(*box.component))
                        root = browser->getRoot();
                })
            .press("Cancel");
        wizard->doStep4();
        EXPECT_EQ(root, row.expectedFolder);
    }
}

TEST_F(FirmwareSelection, CancelledFileChooserChangesNothing)
{
    makeWizard(false, 171);

    {
        ModalBoxAnswerer answerer;
        answerer.expect("Choose The Firmware File").press("Cancel");
        wizard->doStep4();
        EXPECT_EQ(answerer.seen().size(), 1u);
    }

    EXPECT_EQ(Access::firmwareFile(*wizard), earlierFile);
    expectLoaded(earlierImage);
    expectStep(2);
    // In file mode the step does not contact the server, although its address is in the settings.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace torvix
