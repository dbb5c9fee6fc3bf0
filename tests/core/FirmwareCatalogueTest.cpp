/*
 * Runs the firmware client against a local HTTP server and checks what it fetches, keeps and
 * writes to disk. A catalogue fetch makes a first request whose status decides whether a second
 * one reads the document; the entries for the product are then kept in CatalogueFetch. A failure
 * at either step leaves the empty "firmwares" tree. The download tests reuse the same server
 * fixture and client, but go straight to the file's URL. Routes must be set up on the server
 * before the request that uses them.
 */
#include "core/FirmwareServerClient.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using test::TestHttpServer;

/** A client of the server, for one product, keeping the catalogue it fetched last. */
struct CatalogueFetch
{
    // The server's base URL is read here, once, so the server object must exist before the client
    // is made. The empty braces leave the limits at their defaults.
    CatalogueFetch(int productIdToUse, const TestHttpServer& server)
        : client(server.baseUrl(), {}, HttpHelpers::blockingWait(32)), productId(productIdToUse)
    {
    }

    // Overwrites the previous result whatever the outcome, so a failed fetch does not leave old
    // entries behind.
    void fetch() { catalogue = client.fetchCatalogue(productId); }

    FirmwareServerClient client;
    int productId;
    juce::ValueTree catalogue;
};

std::unique_ptr<CatalogueFetch> makeFetch(int productId, const TestHttpServer& server)
{
    return std::make_unique<CatalogueFetch>(productId, server);
}

// Names come out in document order, which lets a joined comparison check both which entries were
// kept and their order.
juce::StringArray namesOf(const juce::ValueTree& catalogue)
{
    juce::StringArray names;
    for (const auto& entry : catalogue)
        names.add(entry["name"].toString());
    return names;
}

// A catalogue that was read but had no match keeps its own root name, so a "list" root fails this
// check even with no children.
bool isEmptyFirmwares(const juce::ValueTree& catalogue)
{
    return catalogue.isValid() && catalogue.getType().toString() == "firmwares" &&
           catalogue.getNumChildren() == 0 && catalogue.getNumProperties() == 0;
}

const juce::String oneEntryFor171 =
    R"(<firmwares><fw pid="171" name="Only" version="1.0" fw="a.bin"/></firmwares>)";

// GoogleTest builds a new fixture for each test, so routes and recorded requests do not carry over
// from one test to the next.
class FirmwareCatalogue : public testing::Test
{
protected:
    TestHttpServer server;
};

TEST_F(FirmwareCatalogue, NoRecognisedProductMakesNoRequest)
{
    // The document has entries for 2000 and -1, so an empty result for those ids cannot be put
    // down to a lack of matches.
    server.serveText(
        "/firmware.xml", 200,
        R"(<firmwares><fw pid="2000" name="A"/><fw pid="-1" name="B"/><fw pid="0" name="C"/></firmwares>)");

    for (const int productId : {2000, -1, -171})
    {
        SCOPED_TRACE(productId);
        auto fetch = makeFetch(productId, server);
        fetch->fetch();
        EXPECT_TRUE(isEmptyFirmwares(fetch->catalogue));
    }

    // Checked after the loop, so it covers all three ids at once: an unrecognised product is
    // turned away before anything is sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FirmwareCatalogue, ProbeStatusDecidesWhetherTheDocumentIsRead)
{
    // One expected request means the fetch stopped at the probe; two means the document was
    // requested as well.
    struct Case
    {
        int status;
        int expectedRequests;
        int expectedEntries;
    };

    // 199 and 300 lie just outside the success range, 201 and 299 inside it. The body is good in
    // each case, so only the status can make the difference.
    for (const auto& c : {Case{404, 1, 0}, Case{500, 1, 0}, Case{199, 1, 0}, Case{300, 1, 0}, Case{201, 2, 1},
                          Case{299, 2, 1}})
    {
        SCOPED_TRACE(c.status);
        // A server per case starts the request count from zero; on the shared one the counts would
        // add up.
        TestHttpServer statusServer;
        statusServer.serveText("/firmware.xml", c.status, oneEntryFor171);

        auto fetch = makeFetch(171, statusServer);
        fetch->fetch();

        EXPECT_EQ(fetch->catalogue.getNumChildren(), c.expectedEntries);
        const auto requests = statusServer.requests();
        ASSERT_EQ(static_cast<int>(requests.size()), c.expectedRequests);
        for (const auto& request : requests)
        {
            // The probe is an ordinary GET of the same path, so the two requests differ only in
            // order.
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.path, "/firmware.xml");
        }
    }
}

TEST_F(FirmwareCatalogue, UnreachableServerGivesAnEmptyCatalogue)
{
    // Stopped before the client is made, so the very first request already finds nobody listening.
    server.stop();

    auto fetch = makeFetch(171, server);
    fetch->fetch();

    EXPECT_TRUE(isEmptyFirmwares(fetch->catalogue));
}

TEST_F(FirmwareCatalogue, UnreadableDocumentGivesAnEmptyCatalogue)
{
    // An empty body, a root left open, plain text, and a declaration with no root. They are served
    // with status 200, so the probe succeeds and it is the parsing that fails.
    for (const char* body : {"", "<firmwares><fw pid=\"171\" name=\"A\" fw=\"a.bin\"/>", "firmware 171 a.bin",
                             "<?xml version=\"1.0\"?>"})
    {
        SCOPED_TRACE(body);
        TestHttpServer documentServer;
        documentServer.serveText("/firmware.xml", 200, body);

        auto fetch = makeFetch(171, documentServer);
        fetch->fetch();

        EXPECT_TRUE(isEmptyFirmwares(fetch->catalogue));
        // Two requests show that the document was really asked for and that an unreadable one is
        // not requested again.
        EXPECT_EQ(documentServer.countRequests("/firmware.xml"), 2);
    }
}

TEST_F(FirmwareCatalogue, KeepsTheProductsEntriesByTheLeadingNumberOfTheirPid)
{
    struct Case
    {
        const char* pid; // nullptr: no pid attribute
        bool kept;
    };
    // The pid is read as its leading decimal number: white space and a sign may come first, anything
    // after the digits is ignored, and no number at all counts as 0.
    const Case cases[] = {
        {"171", true},   {"157", false},   {nullptr, false}, {" 171", true},  {"\t171", true},
        {"0171", true},  {"171abc", true}, {"171 ", true},   {"171.9", true}, {"+171", true},
        {"abc", false},  {"", false},      {"1710", false},  {"17 1", false}, {"-171", false},
        {"a171", false}, {"0x171", false}, {"158", false},   {"171", true},
    };

    // The root is not named "firmwares" and carries attributes of its own; entries may hold elements.
    juce::XmlElement root("catalog");
    root.setAttribute("generated", "today");
    juce::StringArray expectedNames;
    // The index becomes part of the name and version, so a wrong result points back to its row in
    // the table.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto name = "entry" + juce::String(static_cast<int>(i));
        // The new element belongs to root, which deletes it; the pointer is only for filling it
        // in.
        auto* entry = root.createNewChildElement("image");
        entry->setAttribute("name", name);
        entry->setAttribute("version", juce::String(static_cast<int>(i)) + ".0");
        entry->setAttribute("fw", "releases/" + name + "/TRELLAN-X_OLVEX_V2_1.05.bin");
        // Leaving the attribute out is a different case from writing an empty one, and the table
        // has both.
        if (cases[i].pid != nullptr)
            entry->setAttribute("pid", cases[i].pid);
        entry->createNewChildElement("notes")->setAttribute("text", "carried along");
        if (cases[i].kept)
            expectedNames.add(name);
    }
    server.serveText("/firmware.xml", 200, root.toString());

    auto fetch = makeFetch(171, server);
    fetch->fetch();
    const auto& catalogue = fetch->catalogue;

    EXPECT_EQ(catalogue.getType().toString(), "catalog");
    // Rows 0, 3 to 9 and 18 are expected, joined as "entry0,entry3" and so on. Row 18 repeats the
    // pid of row 0, so entries with equal pids must both stay.
    EXPECT_EQ(namesOf(catalogue).joinIntoString(","), expectedNames.joinIntoString(","));

    // Entries keep their attributes as text, exactly as the document wrote them.
    const auto first = catalogue.getChild(0);
    EXPECT_TRUE(first["pid"].isString());
    EXPECT_EQ(first["fw"].toString(), "releases/entry0/TRELLAN-X_OLVEX_V2_1.05.bin");
    EXPECT_EQ(first["version"].toString(), "0.0");
    EXPECT_EQ(first.getChild(0).getType().toString(), "notes");
    // The second kept entry is row 3, as rows 1 and 2 were dropped. Its leading space survives
    // although the pid was matched as the number 171.
    EXPECT_EQ(catalogue.getChild(1)["pid"].toString(), " 171");
}

TEST_F(FirmwareCatalogue, EveryFetchStartsFromAnEmptyCatalogue)
{
    // One client and one stored catalogue go through all three stages, so the order matters: each
    // stage checks that nothing is left from the one before.
    auto fetch = makeFetch(171, server);

    server.serveText("/firmware.xml", 200, oneEntryFor171);
    fetch->fetch();
    // Stops the test if no entry arrived, since the emptiness checked later would then prove
    // nothing.
    ASSERT_EQ(fetch->catalogue.getNumChildren(), 1);

    // The earlier entries must not be offered again once the server stops offering them.
    server.serveText("/firmware.xml", 503, oneEntryFor171);
    // The 503 answer still carries a valid document with a matching entry, yet the status alone
    // must empty the catalogue.
    fetch->fetch();
    EXPECT_TRUE(isEmptyFirmwares(fetch->catalogue));

    server.serveText("/firmware.xml", 200, R"(<list><fw pid="157" name="Other"/></list>)");
    fetch->fetch();
    // This fetch succeeds and merely finds no match, so the document's own root name is kept,
    // unlike after the failure above.
    EXPECT_EQ(fetch->catalogue.getType().toString(), "list");
    EXPECT_EQ(fetch->catalogue.getNumChildren(), 0);
}

//==============================================================================
class FirmwareDownload : public FirmwareCatalogue
{
protected:
    const juce::MemoryBlock image = test::makeImage(3000);
    // The temporary file is removed when the fixture is destroyed.
    juce::TemporaryFile target;
    // The server is a member of the base class and is therefore constructed before this
    // initialiser asks for its URL.
    std::unique_ptr<CatalogueFetch> fetch = makeFetch(171, server);

    // Paths are given without a leading slash, because they are appended to a base URL that
    // already ends in one.
    bool download(const juce::String& path) { return download(juce::URL(server.baseUrl() + path)); }
    bool download(const juce::URL& url) { return fetch->client.download(url, target.getFile()); }
};

TEST_F(FirmwareDownload, CompleteTransfersAreWrittenToTheTarget)
{
    // The same image is offered by two ways of sending a body, and both must give identical bytes
    // on disk.
    server.serve("/whole.bin", 200, image);
    server.serveChunked("/chunked.bin", image);

    for (const char* path : {"whole.bin", "chunked.bin"})
    {
        SCOPED_TRACE(path);
        // Whatever the target held before is replaced, not appended to.
        ASSERT_TRUE(target.getFile().replaceWithText(juce::String::repeatedString("x", 5000)));

        ASSERT_TRUE(download(path));
        juce::MemoryBlock written;
        ASSERT_TRUE(target.getFile().loadFileAsData(written));
        // The old content was 5000 bytes and the image is 3000, so a leftover tail would make the
        // blocks differ in size.
        EXPECT_EQ(written, image);
    }
    // A download is a single request; there is no probe before it as there is for the catalogue.
    EXPECT_EQ(server.countRequests("/whole.bin"), 1);
}

TEST_F(FirmwareDownload, ErrorPagesAndCutTransfersFail)
{
    // Both error answers have a body that could be saved as if it were firmware, so the status has
    // to decide.
    server.serveText("/missing.bin", 404, "<html><body>Not here</body></html>", "text/html");
    server.serveText("/broken.bin", 500, "<html><body>Server error</body></html>", "text/html");
    // One transfer ends after 1000 of the 3000 bytes and the other before the first; a partial
    // image counts as a failure.
    server.serveTruncated("/cut.bin", image, 1000);
    server.serveTruncated("/headers-only.bin", image, 0);

    for (const char* path : {"missing.bin", "broken.bin", "cut.bin", "headers-only.bin"})
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(download(path));
    }

    // An empty URL has to come back as an ordinary failure.
    EXPECT_FALSE(download(juce::URL()));

    // The server is stopped last because the cases above need it to answer.
    server.stop();
    EXPECT_FALSE(download("whole.bin"));
}

} // namespace
} // namespace torvix
