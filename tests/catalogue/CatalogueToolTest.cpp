// The maker's round: make the catalogue of a folder of images, sign it with Debian's minisign, check it
// in the folder and on a server as the upgrader will read it.

#include "catalogue/CatalogueTool.h"
#include "core/CatalogueHelpers.h"
#include "core/ProductModels.h"
#include "support/MinisignKey.h"
#include "support/ProgramRun.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvix
{
namespace
{

// Plays the maker's work through the catalogue tool, called in this process: images go into a
// temporary folder, make writes firmware.xml, the minisign command signs it, and check reads the
// result from the folder or from a test server. Each test judges the exit status and the text left
// in out and err, which tool() empties before every run, so a run's output has to be examined
// before the next one. Rows that need a clean start delete the folder and create it again; the key
// files lie beside the folder and survive that.
class MakersRound : public testing::Test
{
protected:
    void SetUp() override { folder.createDirectory(); }
    // The key files are siblings of the folder, so deleting the folder does not take them along.
    // Tests that never signed have none, which is fine.
    void TearDown() override
    {
        folder.deleteRecursively();
        for (const auto* suffix : {".pub", ".key"})
            folder.getSiblingFile(keyName + suffix).deleteFile();
    }

    // Returns the tool's exit status: the tests expect 0 for success, 1 for a refusal or a problem
    // found, and 2 for arguments it cannot work with.
    int tool(std::vector<std::string> arguments)
    {
        out.str({});
        err.str({});
        return CatalogueTool::run(arguments, out, err);
    }

    // The bytes are expected to depend on the size alone: one test computes an image's sha256 from
    // a second makeImage() of the same size. To change an image, write it with another size.
    void image(const juce::String& name, size_t size)
    {
        const auto bytes = test::makeImage(size);
        folder.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize());
    }

    std::string path() const { return folder.getFullPathName().toStdString(); }

    // A firmware.xml of one entry, with this fw, for an image of this sha256.
    void catalogueNaming(const juce::String& fw, const juce::String& sha256)
    {
        folder.getChildFile("firmware.xml")
            .replaceWithText("<firmwares>\n<fw pid=\"171\" name=\"V2\" version=\"1.11\" fw=\"" + fw +
                             "\" sha256=\"" + sha256 + "\"/>\n</firmwares>");
    }

    // The folder on a server that maps each request's decoded path to a file, as a static one does.
    std::unique_ptr<test::TestHttpServer> served() const
    {
        // A snapshot: the files are read now, and later changes in the folder do not reach the
        // server. Tests call this again after each change.
        auto server = std::make_unique<test::TestHttpServer>();
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData(bytes);
            server->serve("/" + file.getFileName(), 200, bytes);
        }
        return server;
    }

    // Looks in out only; what make refuses is written to err and is searched for there.
    bool said(const std::string& text) const { return out.str().find(text) != std::string::npos; }

    // As minisign names the key, at the end of its public key file's comment.
    std::string keyId() const
    {
        // A first line ending in "public key 0123ABCD" gives "0123ABCD".
        const auto pub = folder.getSiblingFile(keyName + ".pub").loadFileAsString();
        return pub.upToFirstOccurrenceOf("\n", false, false)
            .fromLastOccurrenceOf(" ", false, false)
            .toStdString();
    }

    // The maker's key, made once, and a signature of firmware.xml with the tool's own trusted comment or
    // the one given.
    juce::String sign(const juce::String& trustedComment = {})
    {
        // Relative to the folder, because the command changes into it first. Kept outside it, the
        // secret key is not among the files that get served.
        const auto key = "../" + keyName + ".key";
        // An existing public key file means the pair is there, so repeated calls within a test
        // sign with the same key. -W makes a key without a password; otherwise minisign would wait
        // for one to be typed.
        const auto makeKey = folder.getSiblingFile(keyName + ".pub").existsAsFile()
                                 ? juce::String()
                                 : "minisign -G -W -p ../" + keyName + ".pub -s " + key + " >/dev/null && ";
        // Put between single quotes for the shell, so the comment itself must not contain one.
        const auto comment = trustedComment.isEmpty() ? juce::String() : " -t '" + trustedComment + "'";
        const auto run = test::runCommand("cd '" + folder.getFullPathName() + "' && " + makeKey +
                                          "minisign -S -s " + key + " -m firmware.xml" + comment);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // After a failure to make the key the returned text is empty, as StringArray gives an
        // empty string for a missing line.
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        // The second line of the public key file is the key itself, in the form --public-key
        // takes.
        return juce::StringArray::fromLines(
            folder.getSiblingFile(keyName + ".pub").loadFileAsString().trim())[1];
    }

    // The random part keeps tests that run at the same time out of each other's folders.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("makers_round_" + juce::Uuid().toString());
    juce::String keyName = "key_" + juce::Uuid().toString();
    std::ostringstream out, err;
};

TEST_F(MakersRound, MadeSignedAndCheckedTheCatalogueOffersEachModelItsImages)
{
    if (!test::MinisignKey::toolRunsHere())
        GTEST_SKIP() << test::MinisignKey::noToolHere;
    image("Trellan-X Olvex V2 1.11.bin", 2048);
    image("Trellan-X Olvex V2 1.9.bin", 1024);
    // Other case, underscores for spaces, and 63487 bytes, the largest size make takes: the name
    // must still be matched to its model.
    image("TRELLAN-M_OLVEX_1.05.bin", 63487);
    ASSERT_EQ(tool({"make", path()}), 0) << err.str();
    EXPECT_TRUE(said("Sign it with your secret key: minisign -S -s torvix.key -m " +
                     folder.getChildFile("firmware.xml").getFullPathName().toStdString() + "\n"))
        << out.str();
    // Signed after make, since the signature covers the bytes of firmware.xml.
    const auto key = sign().toStdString();

    for (const auto& source : {path(), std::string()})
    {
        test::TestHttpServer server;
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData(bytes);
            // The folder is read after signing, so the server offers the signature beside the
            // catalogue and the images.
            server.serve("/" + file.getFileName(), 200, bytes); // the server decodes the path
        }
        SCOPED_TRACE(source.empty() ? "server" : "folder");
        ASSERT_EQ(
            tool({"check", source.empty() ? server.baseUrl().toStdString() : source, "--public-key", key}), 0)
            << out.str();
        // 1.11 has to come before 1.9: versions are compared number by number, while as text "1.9"
        // would be the greater.
        EXPECT_NE(out.str().find("Trellan-X Olvex 2.0 (product 171): Trellan-X Olvex 2.0 v1.11 (newest), "
                                 "Trellan-X Olvex 2.0 v1.9, signed by key"),
                  std::string::npos)
            << out.str();
        // When, as the tool's own comment says it.
        EXPECT_TRUE(std::regex_search(out.str(),
                                      std::regex("signed by key [0-9A-F]+ on 2[0-9]{3}-[01][0-9]-[0-3][0-9] "
                                                 "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] UTC\n")))
            << out.str();
        EXPECT_NE(out.str().find("Trellan-M Olvex (product 157): Trellan-M Olvex v1.05 (newest)"),
                  std::string::npos);
        // A model without an image gets a line of its own and is no problem: the status above is
        // still 0.
        EXPECT_NE(out.str().find("Trellan-X Olvex (product 158): nothing is offered\n"), std::string::npos);
        EXPECT_FALSE(said("signature was not checked"));
    }
    // Without a key the check still succeeds, but it must say that the signature was left out.
    EXPECT_EQ(tool({"check", path()}), 0);
    EXPECT_TRUE(said("The signature was not checked: there is no public key")) << out.str();

    // An image changed after signing, and a catalogue changed after signing, are each found.
    image("Trellan-X Olvex V2 1.9.bin", 1100);
    // The catalogue and its signature are untouched, so it is the image's sha256 that gives the
    // change away.
    EXPECT_EQ(tool({"check", path(), "--public-key", key}), 1);
    EXPECT_NE(out.str().find("problem: line "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Trellan-X Olvex 2.0 v1.9: the image's sha256 is not the catalogue's"),
              std::string::npos)
        << out.str();
    // One space after the root element leaves the XML well-formed, so only the signature can
    // notice it.
    folder.getChildFile("firmware.xml").appendText(" ");
    EXPECT_EQ(tool({"check", path(), "--public-key", key}), 1);
    EXPECT_NE(out.str().find("could not be verified: the signature does not match the file"),
              std::string::npos)
        << out.str();
}

// check takes the signature as the upgrader does: made for firmware.xml, and no older than the oldest
// signing time, the build's unless given.
TEST_F(MakersRound, CheckRefusesASignatureOfAnotherFileOrAnOlderCatalogue)
{
    if (!test::MinisignKey::toolRunsHere())
        GTEST_SKIP() << test::MinisignKey::noToolHere;
    image("Trellan-X Olvex V2 1.11.bin", 2048);
    ASSERT_EQ(tool({"make", path()}), 0) << err.str();

    struct Row
    {
        const char* name;
        juce::String trustedComment;
        std::vector<std::string> options;
        const char* problem; // nullptr: none
    };
    // The time limit is inclusive: a signature stamped 1767225600 passes with that same number as
    // the oldest and fails with 1767225601. The first row gives no limit, so the build's own must
    // not be later than this stamp. The last row parts its fields by a space where the others use
    // a tab, and its file name must still be found.
    const Row rows[] = {
        {"Signed", "timestamp:1767225600\tfile:firmware.xml", {}, nullptr},
        {"AsOldAsTheOldestTaken",
         "timestamp:1767225600\tfile:firmware.xml",
         {"--oldest-signature", "1767225600"},
         nullptr},
        {"OlderThanTheOldestTaken",
         "timestamp:1767225600\tfile:firmware.xml",
         {"--oldest-signature", "1767225601"},
         "it was signed on 2026-01-01 00:00:00 UTC, earlier than the list this version of the upgrader came "
         "with"},
        {"AnotherFile",
         "timestamp:1767225600 file:beta-channel.xml",
         {},
         "its signature was made for another file, \"beta-channel.xml\", not firmware.xml"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row signs the same firmware.xml again with the same key; only the trusted comment
        // differs.
        auto arguments =
            std::vector<std::string>{"check", path(), "--public-key", sign(row.trustedComment).toStdString()};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        EXPECT_EQ(tool(arguments), row.problem == nullptr ? 0 : 1) << out.str();
        // A signature that is refused withdraws the whole offer for the model, although the image
        // itself is in order.
        const auto expected = row.problem == nullptr
                                  ? ", signed by key " + keyId() + " on 2026-01-01 00:00:00 UTC\n"
                                  : std::string("Trellan-X Olvex 2.0 (product 171): nothing is offered: the "
                                                "catalogue could not be verified: ") +
                                        row.problem;
        EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
    }
    // An unusable option value is an error of the command line, status 2, and not a problem found
    // in a catalogue, status 1.
    EXPECT_EQ(tool({"check", path(), "--oldest-signature", "-1"}), 2);
}

TEST_F(MakersRound, MakeRefusesWhatNoControllerCouldTake)
{
    struct Row
    {
        const char* name;
        size_t size;
        const char* why;
    };
    // The sizes lie one byte outside the accepted range of 512 to 63487 on either side. The first
    // two rows have a fitting size and fail by their names alone.
    const Row rows[] = {
        {"Olvex 3 1.0.bin", 2048, "fits no model's pattern"},
        {"Trellan-X Olvex V1.bin", 2048, "does not end in a version"},
        {"Trellan-X Olvex V1 2.0.bin", 511, "511 bytes"},
        {"Trellan-X Olvex V1 2.1.bin", 63488, "63488 bytes"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        folder.deleteRecursively();
        folder.createDirectory();
        image(row.name, row.size);
        EXPECT_EQ(tool({"make", path()}), 1);
        EXPECT_NE(err.str().find(row.why), std::string::npos) << err.str();
        // A refusal must leave no catalogue behind, not even one without the refused image.
        EXPECT_FALSE(folder.getChildFile("firmware.xml").exists());
    }
}

// Nothing but a regular file is opened, and no more of it is read than the largest image and a byte: a
// pipe would wait for a writer, a device or a huge file would fill the memory.
TEST_F(MakersRound, MakeReadsOnlyRegularFilesAndNoMoreThanAnImage)
{
    struct Row
    {
        const char* name;
        std::function<void(const juce::File&)> create;
        const char* why;
    };
    // Makes a file of any size without writing its contents: resize_file() needs an existing file,
    // so it is created first and then extended. Where the file system supports sparse files, the 3
    // GiB one takes hardly any space.
    const auto ofSize = [](std::uintmax_t size)
    {
        return [size](const juce::File& file)
        {
            file.create();
            // The name is handed over as UTF-8 explicitly, because on Windows a plain std::string
            // would be read in the local code page.
            std::filesystem::resize_file(std::filesystem::u8path(file.getFullPathName().toStdString()), size);
        };
    };
    // 3 << 30 is the 3221225472 in the message: the full size is reported although the file is not
    // read to its end.
    std::vector<Row> rows = {
        {"Trellan-X Olvex V2 3.0.bin", ofSize(3ull << 30),
         "3221225472 bytes: a controller takes 512 to 63487"},
        {"Trellan-X Olvex V2 3.1.bin", ofSize(63488), "63488 bytes"},
    };
#if !JUCE_WINDOWS
    const auto fifo = [](const juce::File& file)
    { ASSERT_EQ(mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0); };
    // The target pointer is kept in the returned function, so it has to outlive the call; the
    // string literals passed here do.
    const auto linkTo = [](const char* target)
    {
        return [target](const juce::File& file)
        { ASSERT_EQ(symlink(target, file.getFullPathName().toRawUTF8()), 0); };
    };
    // Links are judged by what they point to: the one to a device is no regular file, and the
    // dangling one counts as missing.
    rows.push_back({"Trellan-X Olvex V2 3.2.bin", fifo, "it is not a regular file"});
    rows.push_back({"Trellan-X Olvex V2 3.3.bin", linkTo("/dev/zero"), "it is not a regular file"});
    rows.push_back({"Trellan-X Olvex V2 3.4.bin", linkTo("/nowhere/at/all"), "it does not exist"});
#endif
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        folder.deleteRecursively();
        folder.createDirectory();
        // A good image lies beside the bad one, which shows that a single refused file is enough
        // to stop the catalogue.
        image("Trellan-X Olvex V2 1.0.bin", 2048);
        row.create(folder.getChildFile(row.name));
        EXPECT_EQ(tool({"make", path()}), 1);
        EXPECT_NE(err.str().find(std::string("refused ") + row.name + ": " + row.why), std::string::npos)
            << err.str();
        EXPECT_FALSE(folder.getChildFile("firmware.xml").exists());
    }

    // A link to a regular file is one.
    folder.deleteRecursively();
    folder.createDirectory();
    image("Trellan-X Olvex V2 1.0.bin", 2048);
#if !JUCE_WINDOWS
    // The relative target is resolved from the link's own folder, so it names the image written
    // just above.
    ASSERT_EQ(symlink("Trellan-X Olvex V2 1.0.bin",
                      folder.getChildFile("Trellan-X Olvex V2 1.1.bin").getFullPathName().toRawUTF8()),
              0);
#endif
    EXPECT_EQ(tool({"make", path()}), 0) << err.str();
}

// "<image name>.txt" beside an image are its release notes: make names them with their sha256, check
// reads them as the upgrader does, in the folder and on a server.
TEST_F(MakersRound, MakeTakesTheNotesBesideEachImageAndCheckReadsThemAsTheUpgraderDoes)
{
    const auto notesFile = folder.getChildFile("Trellan-X Olvex V2 1.11.txt");
    // A failed write ends only this lambda, not the test that calls it, though the test is marked
    // as failed.
    const auto writeNotes = [&notesFile](const std::string& bytes)
    { ASSERT_TRUE(notesFile.replaceWithData(bytes.data(), bytes.size())); };
    image("Trellan-X Olvex V2 1.11.bin", 2048);
    image("Trellan-X Olvex V2 1.10.bin", 2048);
    writeNotes("Fixes a stuck note.\n");

    ASSERT_EQ(tool({"make", path()}), 0) << err.str();
    EXPECT_TRUE(said("with 2 entries, 1 with release notes.")) << out.str();
    const auto document = folder.getChildFile("firmware.xml").loadFileAsString();
    // Read back with the parser from the core helpers and not by searching the text, for product
    // 171.
    const auto entries =
        CatalogueHelpers::parseFirmwareCatalogue(document.toRawUTF8(), document.getNumBytesAsUTF8(), 171);
    ASSERT_EQ(entries.getNumChildren(), 2) << document;
    const auto withNotes = entries.getChildWithProperty("version", "1.11");
    // The notes' name is written as a URL, each space as %20, in the same way as fw.
    EXPECT_EQ(withNotes["notes"].toString(), "Trellan-X%20Olvex%20V2%201.11.txt");
    EXPECT_EQ(withNotes["notes-sha256"].toString(),
              juce::SHA256(juce::String("Fixes a stuck note.\n").toUTF8()).toHexString());
    // An image without notes has no such attribute at all, not an empty one.
    EXPECT_FALSE(entries.getChildWithProperty("version", "1.10").hasProperty("notes"));

    struct Row
    {
        const char* name;
        std::function<void()> change;
        const char* inFolder; // nullptr: no problem
        const char* onServer;
    };
    // The rows build on each other and make is not run again, so their order matters. The changed
    // text is exactly as long as the old one, so a comparison of sizes could not find it; the last
    // row then deletes the file.
    const Row rows[] = {
        {"as made", [] {}, nullptr, nullptr},
        {"changed after make", [&] { writeNotes("Fixes a stuck note!\n"); },
         "2.0 v1.11: the release notes do not have the catalogue's sha256",
         "2.0 v1.11: the release notes do not have the catalogue's sha256"},
        {"gone", [&] { notesFile.deleteFile(); },
         "2.0 v1.11: its notes \"Trellan-X%20Olvex%20V2%201.11.txt\" asks the server for the file "
         "\"Trellan-X "
         "Olvex V2 1.11.txt\", which does not exist",
         "2.0 v1.11: the release notes could not be fetched: HTTP status 404"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_EQ(tool({"check", path()}), row.inFolder == nullptr ? 0 : 1) << out.str();
        EXPECT_TRUE(said(row.inFolder == nullptr ? "No problem found." : row.inFolder)) << out.str();
        // Served anew for each row, after its change. The missing file shows the difference
        // between the two sources: the folder names the file it looked for, the server answers
        // 404.
        const auto server = served();
        EXPECT_EQ(tool({"check", server->baseUrl().toStdString()}), row.onServer == nullptr ? 0 : 1)
            << out.str();
        EXPECT_TRUE(said(row.onServer == nullptr ? "No problem found." : row.onServer)) << out.str();
    }
}

// Notes the upgrader would not show are refused by make, so that the maker hears of them first.
TEST_F(MakersRound, MakeRefusesNotesTheUpgraderWouldNotShow)
{
    const auto notesFile = folder.getChildFile("Trellan-X Olvex V2 1.11.txt");
    struct Row
    {
        const char* name;
        std::function<void()> create;
        const char* why;
    };
    // Returns a function with its own copy of the bytes, to be run later: the loop empties the
    // folder first, so notes written while the table is built would be lost.
    const auto withBytes = [&notesFile](std::string bytes)
    { return [&notesFile, bytes] { notesFile.replaceWithData(bytes.data(), bytes.size()); }; };
    // 16385 is one byte over the limit. 0xE9 opens a three-byte sequence in UTF-8, which the line
    // break after it cuts short. The zero byte needs the explicit length 3, or the string would
    // end after "a".
    const Row rows[] = {
        {"too large", withBytes(std::string(16385, 'a')), "are over 16384 bytes"},
        {"Latin-1", withBytes("Caf\xe9\n"), "are not UTF-8 text"},
        {"a zero byte", withBytes(std::string("a\0b", 3)), "hold a zero byte"},
        {"a folder", [&notesFile] { notesFile.createDirectory(); }, "is not a regular file"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        folder.deleteRecursively();
        folder.createDirectory();
        // The image is acceptable by itself, so the refusal can only come from its notes.
        image("Trellan-X Olvex V2 1.11.bin", 2048);
        row.create();
        EXPECT_EQ(tool({"make", path()}), 1);
        EXPECT_NE(
            err.str().find("refused Trellan-X Olvex V2 1.11.bin: its release notes \"Trellan-X Olvex V2 "
                           "1.11.txt\" " +
                           std::string(row.why)),
            std::string::npos)
            << err.str();
        EXPECT_FALSE(folder.getChildFile("firmware.xml").exists());
    }

    // Exactly as large as notes may be is fine.
    folder.deleteRecursively();
    folder.createDirectory();
    image("Trellan-X Olvex V2 1.11.bin", 2048);
    // The second pair of parentheses runs the returned function at once; without it no notes would
    // be written and the limit would go untested.
    withBytes(std::string(16384, 'a'))();
    EXPECT_EQ(tool({"make", path()}), 0) << err.str();
}

// A name the catalogue cannot carry is refused: "&#1;" is no XML 1.0, and the upgrader would then offer
// nothing at all. What is refused is shown through the display filter.
TEST_F(MakersRound, MakeRefusesANameNoXmlDocumentCanHold)
{
    // U+FFFD, the replacement character, which the display filter puts in place of what it does
    // not let through.
    const auto standIn = std::string("\xef\xbf\xbd");
    struct Row
    {
        std::string name, shown, why;
    };
    // U+FFFE is valid UTF-8 but outside the characters XML 1.0 allows. The display filter lets it
    // through, so the shown name equals the real one.
    std::vector<Row> rows = {
        {"Trellan-X Olvex V2 \xef\xbf\xbe 1.0.bin", "Trellan-X Olvex V2 \xef\xbf\xbe 1.0.bin",
         "its name holds U+FFFE"},
    };
#if !JUCE_WINDOWS // Windows allows neither controls nor malformed UTF-16 in a name
    // The space after each escape matters: a hex escape takes in every hex digit that follows, so
    // "\x01" directly before "1.0" would become another character.
    rows.push_back({"Trellan-X Olvex V2 \x01 1.0.bin", "Trellan-X Olvex V2 " + standIn + " 1.0.bin",
                    "its name holds U+0001"});
    rows.push_back({"Trellan-X Olvex V2 \x1b 1.0.bin", "Trellan-X Olvex V2 " + standIn + " 1.0.bin",
                    "its name holds U+001B"});
    // The byte 0xFF occurs nowhere in UTF-8, so the name as a whole is malformed and no single
    // character can be named as the reason.
    rows.push_back({"Trellan-X Olvex V2 \xff 1.0.bin", "Trellan-X Olvex V2 " + standIn + " 1.0.bin",
                    "its name is not UTF-8 text"});
#endif
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.shown);
        folder.deleteRecursively();
        folder.createDirectory();
        // Written by its bytes: a juce::String would mend the malformed one.
        const auto bytes = test::makeImage(2048);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before make reads it.
        std::ofstream(std::filesystem::u8path(folder.getFullPathName().toStdString()) /
                          std::filesystem::u8path(row.name),
                      std::ios::binary)
            .write(static_cast<const char*>(bytes.getData()), static_cast<std::streamsize>(bytes.getSize()));
        EXPECT_EQ(tool({"make", path()}), 1);
        EXPECT_NE(err.str().find("refused " + row.shown + ": " + row.why), std::string::npos) << err.str();
        EXPECT_FALSE(folder.getChildFile("firmware.xml").exists());
    }

#if !JUCE_WINDOWS
    // Tabs and line breaks an XML document holds, as character references.
    folder.deleteRecursively();
    folder.createDirectory();
    image("Trellan-X\tOlvex\nV2 1.0.bin", 2048);
    ASSERT_EQ(tool({"make", path()}), 0) << err.str();
    // check has to turn %09 and %0A back into the tab and the line break to find the file, so this
    // covers the way there and back.
    EXPECT_EQ(tool({"check", path()}), 0) << out.str();
    // The entry is named after its model; the file's name, tab and line break with it, is its fw, encoded.
    EXPECT_TRUE(said("Trellan-X Olvex 2.0 v1.0 (newest)")) << out.str();
    EXPECT_TRUE(folder.getChildFile("firmware.xml")
                    .loadFileAsString()
                    .contains("fw=\"Trellan-X%09Olvex%0AV2%201.0.bin\""))
        << folder.getChildFile("firmware.xml").loadFileAsString();
#endif
}

// In a folder the checker asks for each image by the URL the upgrader forms from fw, and maps the path it
// requests back to a file as a web server does; the same folder on a server gives the same verdict.
TEST_F(MakersRound, CheckRequestsEachImageAsTheUpgraderDoes)
{
    const juce::String name = "Trellan-X Olvex V2 1.11.bin";
    image(name, 2048);
    // Always the right hash, so in the rows below the verdict depends on fw alone.
    const auto sha256 = juce::SHA256(test::makeImage(2048)).toHexString();
    struct Row
    {
        const char* fw;
        const char* problem; // nullptr: none
    };
    // "./" is resolved and the query is dropped, so both still reach the image. A "+" stays a plus
    // sign. %2E%2E decodes to "..", which would leave the folder, and %00 to a zero byte; both are
    // turned down before a file is looked for.
    const Row rows[] = {
        {"Trellan-X%20Olvex%20V2%201.11.bin", nullptr},
        {"./Trellan-X%20Olvex%20V2%201.11.bin", nullptr},
        {"Trellan-X%20Olvex%20V2%201.11.bin?from=catalogue", nullptr},
        {"Trellan-X+Olvex+V2+1.11.bin", "asks the server for the file \"Trellan-X+Olvex+V2+1.11.bin\", which "
                                        "does not exist (a \"+\" is no space"},
        {"Trellan-X Olvex V2 1.11.bin", "is no URL the upgrader can request (a space is written %20)"},
        {"Trellan-X%20Olvex%20V2%201.12.bin", "which does not exist"},
        {"%2E%2E/Trellan-X%20Olvex%20V2%201.11.bin", "names no file within the folder"},
        {"Trellan-X%20Olvex%20V2%201.11.bin%00", "names no file within the folder"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.fw);
        catalogueNaming(row.fw, sha256);
        EXPECT_EQ(tool({"check", path()}), row.problem == nullptr ? 0 : 1) << out.str();
        // Compares two truth values, so a good row also fails if the message turns up although
        // there is no problem.
        EXPECT_EQ(said(std::string("problem: line 2: V2 v1.11: its fw \"") + row.fw + "\" "),
                  row.problem != nullptr)
            << out.str();
        EXPECT_TRUE(said(row.problem == nullptr ? "No problem found." : row.problem)) << out.str();

        const auto server = served();
        // Only the status is compared here, since the server's wording for the same problem may
        // differ from the folder's.
        EXPECT_EQ(tool({"check", server->baseUrl().toStdString()}), row.problem == nullptr ? 0 : 1)
            << out.str();
    }

#if !JUCE_WINDOWS
    // mkfifo() fails if the name is taken, so the image goes first. The pipe then has the name the
    // catalogue asks for.
    folder.getChildFile(name).deleteFile();
    ASSERT_EQ(mkfifo(folder.getChildFile(name).getFullPathName().toRawUTF8(), 0600), 0);
    catalogueNaming("Trellan-X%20Olvex%20V2%201.11.bin", sha256);
    EXPECT_EQ(tool({"check", path()}), 1);
    EXPECT_TRUE(said("the file \"Trellan-X Olvex V2 1.11.bin\", which is not a regular file")) << out.str();
#endif
}

// A document the upgrader cannot read offers nothing, and that is a problem, in a folder and on a server.
TEST_F(MakersRound, CheckReportsADocumentThatDoesNotParse)
{
    struct Row
    {
        std::string document, why;
    };
    const Row rows[] = {
        {"<firmwares>\n<fw pid=\"171\">\n</firmwares>", "is not well-formed XML (line 3: mismatched tag)"},
        {"", "is not well-formed XML (line 1: no element found)"},
        {"<firmwares><fw pid=\"171\" name=\"&#1;\"/></firmwares>", "is not well-formed XML (line 1: "},
        {"<!DOCTYPE firmwares><firmwares/>", "has a document type declaration"},
        {std::string(1024 * 1024 + 1, ' '), "over 1048576 bytes"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.why);
        // Written byte for byte, so that the size in the last row is exact and the second row
        // gives a truly empty file.
        std::ofstream(
            std::filesystem::u8path(folder.getChildFile("firmware.xml").getFullPathName().toStdString()),
            std::ios::binary)
            .write(row.document.data(), static_cast<std::streamsize>(row.document.size()));
        const auto server = served();
        for (const auto& source : {path(), server->baseUrl().toStdString()})
        {
            EXPECT_EQ(tool({"check", source}), 1);
            EXPECT_TRUE(said("Trellan-X Olvex 2.0 (product 171): nothing is offered: the catalogue "))
                << out.str();
            // The precise reason is asked for in the folder only; for the server the common
            // beginning of the verdict and the count are enough.
            if (source == path())
            {
                EXPECT_TRUE(said(row.why)) << out.str();
            }
            // The verdict is given per product, so one unreadable document counts as more than one
            // problem.
            EXPECT_TRUE(said("3 problems found.")) << out.str();
        }
    }

    // A catalogue that parses and offers nothing is no problem.
    folder.getChildFile("firmware.xml").replaceWithText("<firmwares/>");
    EXPECT_EQ(tool({"check", path()}), 0) << out.str();

#if !JUCE_WINDOWS
    folder.getChildFile("firmware.xml").deleteFile();
    // Nobody writes to this pipe, so a check that opened it for reading would hang here instead of
    // failing.
    ASSERT_EQ(mkfifo(folder.getChildFile("firmware.xml").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(tool({"check", path()}), 1);
    EXPECT_TRUE(
        said("nothing is offered: the catalogue has no readable firmware.xml: it is not a regular file"))
        << out.str();
#endif
}

// What the tool prints comes from file names, catalogues and the command line: none of it steers the
// terminal.
TEST_F(MakersRound, NothingItPrintsSteersTheTerminal)
{
    // Looks through both streams for four characters in their UTF-8 bytes: escape, the
    // one-character control sequence introducer U+009B, the right-to-left override U+202E and the
    // line separator U+2028.
    const auto shownRaw = [this]
    {
        for (const auto& text : {out.str(), err.str()})
            for (const auto* raw : {"\x1b", "\xc2\x9b", "\xe2\x80\xae", "\xe2\x80\xa8"})
                if (text.find(raw) != std::string::npos)
                    return true;
        return false;
    };
    // The folder does not exist, so the argument is repeated in the error. Only the escape
    // character is replaced; the "[2J" after it stays as ordinary text.
    EXPECT_EQ(tool({"make", "nowhere/\x1b[2J"}), 2);
    EXPECT_FALSE(shownRaw()) << err.str();
    EXPECT_NE(err.str().find("\xef\xbf\xbd[2J"), std::string::npos) << err.str();

    // 100 bytes is below the minimum of 512, so make has to refuse the image and print its name.
    image(juce::String::fromUTF8("Trellan-X Olvex V2 \xe2\x80\xae 1.0.bin"), 100);
    EXPECT_EQ(tool({"make", path()}), 1);
    EXPECT_FALSE(shownRaw()) << err.str();

    folder.getChildFile(juce::String::fromUTF8("Trellan-X Olvex V2 \xe2\x80\xae 1.0.bin")).deleteFile();
    // The character references hold no raw control in the file; U+009B appears only once the XML
    // is parsed. So the filter has to work on the parsed values, not on the document's text.
    folder.getChildFile("firmware.xml")
        .replaceWithText(juce::String::fromUTF8("<firmwares><fw pid=\"171\" name=\"a&#x9b;2J\xe2\x80\xa8\" "
                                                "version=\"1\xe2\x80\xae\" fw=\"&#x9b;.bin\"/></firmwares>"));
    EXPECT_EQ(tool({"check", path()}), 1);
    EXPECT_FALSE(shownRaw()) << out.str();
    // Shows that something was reported at all: with no output the test before it would pass for
    // nothing.
    EXPECT_TRUE(said("problem:")) << out.str();
}

} // namespace
} // namespace torvix
