// A firmware server that is broken or hostile never crashes or hangs the wizard, never fills the disk and
// never carries an image to the Upgrade step.

#include "core/CatalogueHelpers.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/ModalBoxes.h"
#include "guisupport/WizardTestAccess.h"
#include "support/ScopedTemporaryFolder.h"
#include "support/TestHttpServer.h"
#include "testkit/VirtualMidiBus.h"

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
using Serve = std::function<void(TestHttpServer&)>;
using Stall = TestHttpServer::Stall;

// Joins the given number of copies without a separator; zero or fewer gives an empty string.
std::string repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// The pid equals the product that makeWizard passes, which is what gets this entry offered. Its fw
// value is the path under which the image tests serve their file.
const juce::String goodEntry = R"(<fw pid="171" name="A" version="1" fw="trellan-x-olvex-v2.bin"/>)";
const juce::String goodCatalogue = "<firmwares>" + goodEntry + "</firmwares>";

// Copies the characters without a terminating zero, so the served length is exactly that of the
// text.
juce::MemoryBlock bytesOf(const std::string& text)
{
    return {text.data(), text.size()};
}

/** A wizard at product 171 whose handler already holds an earlier image, with the server's limits
    shortened so that a stall costs a moment, and a temporary folder of its own. */
class HostileServer : public testing::Test
{
protected:
    void SetUp() override
    {
        // The check comes before anything is created. TearDown also runs after a skip, so it must
        // cope with a null wizard and no folder.
        if (!test::displayAvailable())
            GTEST_SKIP() << "needs an X display";

        // Each test runs in a process of its own, so the variable reaches no other test.
        temporaryFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile("hostile_" + juce::Uuid().toString());
        ASSERT_TRUE(temporaryFolder.createDirectory());
        // The folder is created under the real temporary directory first and only then made the
        // temporary directory itself. The tests count the files in it, so a download written
        // elsewhere would escape them; hence the check on the next line.
        temporaryFolderSetting = std::make_unique<test::ScopedTemporaryFolder>(temporaryFolder);
        ASSERT_EQ(juce::File::getSpecialLocation(juce::File::tempDirectory), temporaryFolder);

        earlierFile = temporaryFolder.getChildFile("earlier.bin");
        ASSERT_TRUE(earlierFile.replaceWithData(earlierImage.getData(), earlierImage.getSize()));
    }

    // The order matters: the wizard goes first, while its files and folder still exist, and the
    // setting is dropped before the folder it points to is deleted.
    void TearDown() override
    {
        wizard.reset();
        temporaryFolderSetting = nullptr;
        temporaryFolder.deleteRecursively();
    }

    void makeWizard(const TestHttpServer& server, bool shortLimits = true)
    {
        WizardSettings settings;
        settings.nativeFileChooser = false; // Windows' own chooser is no window of the test's
        settings.firmwareServerBaseUrl = server.baseUrl();
        if (shortLimits)
        {
            settings.serverLimits.probeConnectTimeoutMs = 1000;
            // The stall test wants at least five timer ticks of 100 ms during a wait, so these
            // limits must stay well above 500 ms. At 1500 ms about 15 ticks fit.
            settings.serverLimits.catalogueRequestTimeoutMs = 1500;
            settings.serverLimits.downloadStallTimeoutMs = 1500;
        }
        wizard = std::make_unique<FirmwareUpgradeComponent>(171, true, bus, settings);
        // An image is already loaded before the server is asked, so a broken download that was
        // handed over would show as a changed size or content.
        Access::handler(*wizard).openProgram(earlierFile);
        Access::firmwareFile(*wizard) = earlierFile;
    }

    /** Nothing was handed over and nothing is left on disk. */
    void expectEarlierImageKept()
    {
        auto& handler = Access::handler(*wizard);
        // The size must match before memcmp reads that many bytes. A failed ASSERT only leaves
        // this helper, and the calling test carries on.
        ASSERT_EQ(Access::programSize(handler), earlierImage.getSize());
        EXPECT_EQ(memcmp(Access::programData(handler), earlierImage.getData(), earlierImage.getSize()), 0);
        // makeWizard never calls updateProgress and the tests call doStep4 directly, so step 2 is
        // where an unsuccessful doStep4 itself puts the wizard.
        EXPECT_EQ(Access::currentStep(*wizard), 2);
        EXPECT_FALSE(Access::stepButton(*wizard, 4).isEnabled());
    }

    // After a failed download the wizard still names its temporary file, but the file itself must
    // be gone: the only child left in the folder is the earlier image.
    void expectNoTemporaryFileLeft()
    {
        const auto file = Access::firmwareFile(*wizard);
        EXPECT_EQ(file.getParentDirectory(), temporaryFolder);
        EXPECT_TRUE(file.getFileName().startsWith("temp_")) << file.getFullPathName();
        EXPECT_EQ(temporaryFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories),
                  1); // earlier.bin
    }

    // Declared before the wizard, which is given a reference to it, so the bus is destroyed later.
    VirtualMidiBus bus;
    std::unique_ptr<FirmwareUpgradeComponent> wizard;
    juce::File temporaryFolder, earlierFile;
    std::unique_ptr<test::ScopedTemporaryFolder> temporaryFolderSetting;
    // 600 bytes differs from the size of every image served below, so the size check alone can
    // tell them apart.
    const juce::MemoryBlock earlierImage = test::makeImage(600);
};

TEST_F(HostileServer, CatalogueDocumentsThatAreNotOfferedOrOfferedOnlyAsText)
{
    struct Row
    {
        const char* label;
        Serve serve;
        int entriesOffered;             // 0: empty catalogue, the file chooser opens
        // A refused document leaves the empty starting tree, whose type is this default. A row
        // with another type proves that its document was read and merely held no entry for this
        // product.
        const char* type = "firmwares"; // another type: the document was read
    };
    // The text is captured by value because the row calls this function later, when the string it
    // was built from is gone.
    const auto document = [](const std::string& text) -> Serve
    {
        return [text](TestHttpServer& s)
        { s.serveText("/firmware.xml", 200, juce::String::fromUTF8(text.data(), (int)text.size())); };
    };
    // 100000 nested elements, 700000 bytes in all, would exhaust the stack of a reader that calls
    // itself for each level. They sit inside an entry for the right product, so offering nothing
    // means the whole document was refused.
    const auto deep = repeat("<a>", 100000) + repeat("</a>", 100000);
    // Every bound reached at once: most entries, most elements, nearly the largest size.
    const auto padding = std::string(980, 'x');
    // Each entry has ten elements, the fw and nine children, and 1043 bytes: 20 before the
    // padding, 980 of padding and 43 after it.
    const auto largest =
        "<catalog>" +
        repeat(R"(<fw pid="157" name=")" + padding + R"("><a/><a/><a/><a/><a/><a/><a/><a/><a/></fw>)",
               CatalogueHelpers::maxEntries - 1) +
        "</catalog>";

    const Row rows[] = {
        {"deep", document("<firmwares><fw pid=\"171\">" + deep + "</fw></firmwares>"), 0},
        {"largest document within the bounds, another product's", document(largest), 0, "catalog"},
        {"DOCTYPE with a self-referring entity",
         document(R"(<!DOCTYPE f [<!ENTITY a "&a;">]><firmwares><fw pid="171" name="&a;"/></firmwares>)"), 0},
        {"processing instruction before text",
         document("<firmwares><?pi x?>text" + goodEntry.toStdString() + "</firmwares>"), 1},
        {"character reference cut short", document("<firmwares>" + goodEntry.toStdString() + "&#x"), 0},
        {"base64: attribute",
         document(
             R"(<firmwares><fw pid="171" base64:blob="2000000000.AAAA" fw="trellan-x-olvex-v2.bin"/></firmwares>)"),
         1},
        {"oversize document announced", [](TestHttpServer& s) { s.serveHuge("/firmware.xml", true); }, 0},
        {"oversize document chunked", [](TestHttpServer& s) { s.serveHuge("/firmware.xml", false); }, 0},
        {"cut-short document",
         [](TestHttpServer& s)
         { s.serveTruncated("/firmware.xml", bytesOf(goodCatalogue.toStdString()), 30); },
         0},
        {"non-2xx document",
         [](TestHttpServer& s) {
             // A successful fetch asks for the catalogue twice, as the request counts in the last
             // test show. The first answer is good here, so it is the second one that fails.
             s.serveStatuses("/firmware.xml", {200, 500}, goodCatalogue);
         },
         0},
        {"stall before status",
         [](TestHttpServer& s) { s.serveStalled("/firmware.xml", Stall::beforeStatus, {}); }, 0},
        {"stall mid-body",
         [](TestHttpServer& s)
         { s.serveStalled("/firmware.xml", Stall::midBody, bytesOf(goodCatalogue.toStdString())); },
         0},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        // Each row gets its own server and wizard, so no catalogue or image carries over from the
        // row before.
        TestHttpServer server;
        row.serve(server);
        makeWizard(server);

        {
            ModalBoxAnswerer answerer;
            // The answers must be queued before doStep4, which does not return until its dialogs
            // are closed. Cancelling the version dialog downloads nothing, so the earlier image
            // must survive in both cases.
            if (row.entriesOffered == 0)
                answerer.expect("Choose The Firmware File").press("Cancel");
            else
                answerer.expect("Firmware Version").press("Cancel");

            wizard->doStep4();
            EXPECT_EQ(answerer.pendingAnswers(), 0);
        }

        const auto& catalogue = Access::firmwareCatalogue(*wizard);
        EXPECT_EQ(catalogue.getNumChildren(), row.entriesOffered);
        EXPECT_EQ(catalogue.getType().toString(), row.type);
        // JUCE's usual conversion from XML turns an attribute with the base64: prefix into binary
        // data. Here every property has to stay a string, whatever its name.
        for (const auto& entry : catalogue)
            for (int i = 0; i < entry.getNumProperties(); ++i)
                EXPECT_TRUE(entry[entry.getPropertyName(i)].isString());

        // This matters for the oversize rows: the wizard has to stop reading long before the end
        // of the body, whether or not its length was announced.
        EXPECT_LT(server.hugeBytesSent(), TestHttpServer::hugeBodyBytes / 10);
        expectEarlierImageKept();
        EXPECT_EQ(temporaryFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        server.stop();
    }
}

TEST_F(HostileServer, ImageTransfersThatFailWithTheDownloadBox)
{
    struct Row
    {
        const char* label;
        Serve serve;
    };
    // 3000 bytes is a size the upload accepts, so in the row that stops mid-body only the missing
    // rest can cause the refusal. The rows refer to this block, which therefore has to outlive
    // them.
    const auto image = test::makeImage(3000);
    const Row rows[] = {
        {"stall before status",
         [](TestHttpServer& s) { s.serveStalled("/trellan-x-olvex-v2.bin", Stall::beforeStatus, {}); }},
        {"stall mid-body",
         [&image](TestHttpServer& s) { s.serveStalled("/trellan-x-olvex-v2.bin", Stall::midBody, image); }},
        {"oversize image announced", [](TestHttpServer& s) { s.serveHuge("/trellan-x-olvex-v2.bin", true); }},
        {"oversize image chunked without length",
         [](TestHttpServer& s) { s.serveHuge("/trellan-x-olvex-v2.bin", false); }},
        {"one byte over the largest image",
         [](TestHttpServer& s) { s.serve("/trellan-x-olvex-v2.bin", 200, test::makeImage(63488)); }},
        {"redirect to an error",
         [](TestHttpServer& s) { s.serveRedirect("/trellan-x-olvex-v2.bin", "/missing.bin"); }},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        TestHttpServer server;
        server.serveText("/firmware.xml", 200, goodCatalogue);
        row.serve(server);
        makeWizard(server);

        {
            ModalBoxAnswerer answerer;
            // The catalogue is good in every row, so the version dialog comes first and the error
            // box second.
            answerer.expect("Firmware Version").press("Load");
            answerer.expect("Firmware Donwload").withMessage("Could not download firmware file").press("OK");
            wizard->doStep4();
            EXPECT_EQ(answerer.pendingAnswers(), 0);
        }

        EXPECT_LT(server.hugeBytesSent(), TestHttpServer::hugeBodyBytes / 10);
        expectEarlierImageKept();
        expectNoTemporaryFileLeft();
        server.stop();
    }
}

TEST_F(HostileServer, TheLargestImageAndRedirectsWithinTheServerStillArrive)
{
    TestHttpServer server;
    // 63487 is 124 * 512 - 1, the largest size accepted; the table above shows one byte more being
    // refused.
    const auto largest = test::makeImage(63487);
    server.serveText("/firmware.xml", 200, goodCatalogue);
    // The image exists only at the redirect's target, so it can arrive only if the redirect is
    // followed.
    server.serveRedirect("/trellan-x-olvex-v2.bin", "/releases/trellan-x-olvex-v2.bin");
    server.serve("/releases/trellan-x-olvex-v2.bin", 200, largest);
    makeWizard(server);

    ModalBoxAnswerer answerer;
    answerer.expect("Firmware Version").press("Load");
    wizard->doStep4();

    auto& handler = Access::handler(*wizard);
    ASSERT_EQ(Access::programSize(handler), largest.getSize());
    EXPECT_EQ(memcmp(Access::programData(handler), largest.getData(), largest.getSize()), 0);
    // Success moves on to step 3, where a failure would have stayed at 2.
    EXPECT_EQ(Access::currentStep(*wizard), 3);
}

// While the server keeps the wizard waiting, the message loop runs (the window repaints and timers
// fire) and a second click on the step's button starts nothing.
TEST_F(HostileServer, TheWindowStaysLiveAndASecondClickIsRefusedWhileTheServerStalls)
{
    // Timer callbacks run on the message thread, which doStep4 occupies, so a tick can only arrive
    // while the wait dispatches messages.
    struct Ticker : juce::Timer
    {
        explicit Ticker(juce::Button& buttonToClick) : button(buttonToClick) { startTimer(100); }
        void timerCallback() override
        {
            // Clicks once, about 300 ms into the wait. The count goes on, so the ticks after it
            // show that the click did not stop the loop.
            if (++ticks == 3)
                button.triggerClick();
        }
        juce::Button& button;
        int ticks = 0;
    };

    for (const bool stallImage : {false, true})
    {
        SCOPED_TRACE(stallImage ? "image" : "catalogue");
        TestHttpServer server;
        if (stallImage)
        {
            server.serveText("/firmware.xml", 200, goodCatalogue);
            server.serveStalled("/trellan-x-olvex-v2.bin", Stall::beforeStatus, {});
        }
        else
        {
            server.serveStalled("/firmware.xml", Stall::beforeStatus, {});
        }
        makeWizard(server);

        {
            ModalBoxAnswerer answerer;
            if (stallImage)
            {
                answerer.expect("Firmware Version").press("Load");
                answerer.expect("Firmware Donwload").press("OK");
            }
            else
            {
                // With no catalogue the step falls back to choosing a file, as in the table of
                // documents above.
                answerer.expect("Choose The Firmware File").press("Cancel");
            }

            // Only the wait itself dispatches: the ticker starts inside the version dialog or the fetch.
            Ticker ticker(Access::stepButton(*wizard, 3));
            wizard->doStep4();
            EXPECT_GE(ticker.ticks, 5);
        }

        // A second run of the step would ask the server again and raise these counts. A catalogue
        // that arrives takes two requests and is followed by one for the image; a stalled one ends
        // after its first request.
        EXPECT_EQ(server.countRequests("/firmware.xml"), stallImage ? 2 : 1);
        EXPECT_EQ(server.countRequests("/trellan-x-olvex-v2.bin"), stallImage ? 1 : 0);
        server.stop();
    }
}

} // namespace
} // namespace torvix
