// Release notes: the checks of their bytes, how they are shown, and how the client fetches them. Notes
// come from a server outside our control and never hold an upgrade up.

#include "core/ReleaseNotes.h"
#include "core/FirmwareServerClient.h"
#include "support/TestHttpServer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace torvix
{
namespace
{
using State = ReleaseNotes::Notes::State;
using test::TestHttpServer;

// Takes the length from the string, so a zero byte inside the text does not end it.
juce::MemoryBlock bytesOf(const std::string& text)
{
    return {text.data(), text.size()};
}

// The checksum is made from the bytes passed in, so a test gets a mismatch by serving or checking
// other bytes than it gave here.
juce::ValueTree entryFor(const juce::MemoryBlock& notes, const juce::String& path = "a.txt")
{
    juce::ValueTree entry("fw");
    entry.setProperty("pid", 171, nullptr);
    entry.setProperty("fw", "a.bin", nullptr);
    entry.setProperty(ReleaseNotes::pathAttribute, path, nullptr);
    entry.setProperty(ReleaseNotes::checksumAttribute, juce::SHA256(notes).toHexString(), nullptr);
    return entry;
}

TEST(ReleaseNotes, AreReadOnlyWhenTheirBytesAreBoundedTextWithTheCataloguesChecksum)
{
    struct Row
    {
        const char* name;
        std::string bytes;
        const char* problem; // nullptr: read
    };
    // The bound includes its end: 16384 bytes are read, 16385 are not. Empty notes count as read,
    // not as absent. The zero byte row gives its length, 6 + 1 + 5 = 12, because a string made
    // from the bare literal would stop after "before".
    const Row rows[] = {
        {"plain", "Fixes a stuck note.\n", nullptr},
        {"beyond ASCII", "Kurven \xc2\xabweich\xc2\xbb \xe2\x80\x93 \xf0\x9f\x8e\xb9\n", nullptr},
        {"empty", "", nullptr},
        {"the largest", std::string(ReleaseNotes::maxBytes, 'a'), nullptr},
        {"one byte too many", std::string(ReleaseNotes::maxBytes + 1, 'a'), "are over 16384 bytes"},
        {"a stray continuation byte", "caf\x80", "are not UTF-8 text"},
        {"a sequence cut short", "caf\xc3", "are not UTF-8 text"},
        {"an overlong form", "\xc0\xaf", "are not UTF-8 text"},
        {"a surrogate", "\xed\xa0\x80", "are not UTF-8 text"},
        {"Latin-1", "Caf\xe9", "are not UTF-8 text"},
        {"a zero byte", std::string("before\0after", 12), "hold a zero byte"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto bytes = bytesOf(row.bytes);
        // The entry is made from the same bytes, so the checksum fits in each row and a refusal
        // comes from size or content.
        const auto notes = ReleaseNotes::fromBytes(entryFor(bytes), bytes);
        if (row.problem == nullptr)
        {
            EXPECT_EQ(notes.state, State::read) << notes.problem;
            // The text is kept as it came, final line break included; tidying is left to
            // forDisplay.
            EXPECT_EQ(notes.text.toStdString(), row.bytes);
        }
        else
        {
            EXPECT_EQ(notes.state, State::unreadable);
            EXPECT_TRUE(notes.problem.startsWith(row.problem)) << notes.problem;
            EXPECT_TRUE(notes.text.isEmpty());
        }
    }

    const auto bytes = bytesOf("Fixes a stuck note.\n");
    // From here the bytes stay good and the checksum alone varies.
    auto entry = entryFor(bytes);
    entry.setProperty(ReleaseNotes::checksumAttribute, juce::SHA256(bytes).toHexString().toUpperCase(),
                      nullptr);
    EXPECT_EQ(ReleaseNotes::fromBytes(entry, bytes).state, State::read) << "either case";
    entry.setProperty(ReleaseNotes::checksumAttribute, juce::SHA256(bytesOf("other")).toHexString(), nullptr);
    EXPECT_EQ(ReleaseNotes::fromBytes(entry, bytes).problem, "do not have the catalogue's sha256");
    // An empty or malformed checksum is treated like a missing one: the notes are refused, not
    // read unchecked.
    for (const auto* checksum : {"", "abc", "not hexadecimal at all, though sixty-four characters long....."})
    {
        entry.setProperty(ReleaseNotes::checksumAttribute, checksum, nullptr);
        EXPECT_TRUE(ReleaseNotes::fromBytes(entry, bytes).problem.startsWith("have no sha256")) << checksum;
    }
    entry.removeProperty(ReleaseNotes::checksumAttribute, nullptr);
    EXPECT_TRUE(ReleaseNotes::fromBytes(entry, bytes).problem.startsWith("have no sha256"));
}

TEST(ReleaseNotes, AreShownAsPlainLinesThatCannotSteerAnything)
{
    // U+FFFD, the replacement character, in UTF-8.
    const auto standIn = std::string("\xef\xbf\xbd");
    struct Row
    {
        const char* name;
        std::string text, shown;
    };
    // A tab becomes four spaces wherever it stands, not a jump to the next stop: after "a" there
    // are still four. A control character is replaced on its own, so the "[2J" behind the escape
    // stays as plain text, while a byte order mark at the start is dropped. Some literals are
    // split because a hex escape would swallow a following "a" or "b" as another digit.
    const Row rows[] = {
        {"Unix line ends", "a\nb\n", "a\nb"},
        {"Windows line ends", "a\r\nb\r\n", "a\nb"},
        {"old Mac line ends", "a\rb", "a\nb"},
        {"a blank line kept, those at the end dropped", "a\n\nb\n\n \n", "a\n\nb"},
        {"a byte order mark",
         "\xef\xbb\xbf"
         "a",
         "a"},
        {"tabs", "\ta\tb", "    a    b"},
        {"spaces at a line's end", "a  \nb", "a\nb"},
        {"a terminal's escape", "\x1b[2Ja", standIn + "[2Ja"},
        {"a bidi override",
         "a\xe2\x80\xae"
         "b",
         "a" + standIn + "b"},
        {"a line separator",
         "a\xe2\x80\xa8"
         "b",
         "a" + standIn + "b"},
        {"a C1 control",
         "a\xc2\x9b"
         "b",
         "a" + standIn + "b"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReleaseNotes::forDisplay(
                      juce::String::fromUTF8(row.text.data(), static_cast<int>(row.text.size())))
                      .toStdString(),
                  row.shown);
    }
}

//==============================================================================
class ReleaseNotesFetch : public testing::Test
{
protected:
    // Each call makes a new client for the same server; its wait slices come from the limits
    // given.
    FirmwareServerClient client(FirmwareServerLimits limits = {}) const
    {
        return {server.baseUrl(), limits, HttpHelpers::blockingWait(limits.waitSliceMs)};
    }

    // The order of the entries is the order of the results, which the tests read by index. A
    // ValueTree is a handle, so the entries themselves become children, not copies.
    juce::ValueTree catalogueOf(std::initializer_list<juce::ValueTree> entries)
    {
        juce::ValueTree catalogue("firmwares");
        for (const auto& entry : entries)
            catalogue.appendChild(entry, nullptr);
        return catalogue;
    }

    TestHttpServer server{TestHttpServer::Connections::keptOpen};
};

TEST_F(ReleaseNotesFetch, EachEntrysNotesAreFetchedBelowTheBaseAndCheckedOnOneConnection)
{
    const auto good = bytesOf("Fixes a stuck note.\n");
    server.serve("/notes/1.11.txt", 200, good, "text/plain");
    server.serve("/notes/changed.txt", 200, bytesOf("Changed after signing.\n"), "text/plain");
    server.serve("/notes/latin1.txt", 200, bytesOf("Caf\xe9\n"), "text/plain");

    juce::ValueTree withoutNotes("fw");
    withoutNotes.setProperty("fw", "1.08.bin", nullptr);
    // Carries the checksum of the good text, while the server sends another.
    auto changed = entryFor(good, "notes/changed.txt");
    // Here the checksum does fit, so the encoding is what gets these notes refused.
    auto latin1 = entryFor(bytesOf("Caf\xe9\n"), "notes/latin1.txt");
    const auto catalogue = catalogueOf({entryFor(good, "notes/1.11.txt"), withoutNotes, changed,
                                        entryFor(good, "notes/missing.txt"), latin1});

    const auto notes = client().fetchReleaseNotes(catalogue);

    // There is a result for each entry, also for the one without notes. The assert guards the
    // indexing below.
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0].state, State::read);
    EXPECT_EQ(notes[0].text, "Fixes a stuck note.\n");
    EXPECT_EQ(notes[1].state, State::none);
    EXPECT_EQ(notes[2].problem, "do not have the catalogue's sha256");
    // A missing file spoils its own entry alone: the one after it is still fetched, over the same
    // connection.
    EXPECT_EQ(notes[3].problem, "could not be fetched: HTTP status 404");
    EXPECT_EQ(notes[4].problem, "are not UTF-8 text");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u) << "an entry without notes asks for nothing";
    EXPECT_EQ(requests[0].path, "/notes/1.11.txt");
    EXPECT_EQ(server.countConnections(), 1);
    EXPECT_EQ(client().notesUrlFor(catalogue.getChild(0)).toString(true),
              server.baseUrl() + "notes/1.11.txt");
}

TEST_F(ReleaseNotesFetch, NotesLargerThanTheBoundAreNotTaken)
{
    // One byte over the bound, and the entries below carry its checksum, so size is what stops the
    // first two. A chunked answer announces no length, so the bound has to hold while the body
    // arrives and not just against a header.
    const auto huge = bytesOf(std::string(ReleaseNotes::maxBytes + 1, 'a'));
    server.serve("/announced.txt", 200, huge, "text/plain");
    server.serveChunked("/chunked.txt", huge);
    server.serveHuge("/endless.txt", false);

    const auto notes = client().fetchReleaseNotes(catalogueOf(
        {entryFor(huge, "announced.txt"), entryFor(huge, "chunked.txt"), entryFor(huge, "endless.txt")}));

    for (const auto& each : notes)
    {
        EXPECT_EQ(each.state, State::unreadable);
        // The refusal comes from the transfer, not from fromBytes, which would say "are over 16384
        // bytes".
        EXPECT_TRUE(each.problem.startsWith("could not be fetched")) << each.problem;
    }
    EXPECT_LT(server.hugeBytesSent(), TestHttpServer::hugeBodyBytes);
}

// The limit is the notes' own and counts for all of them together: a server that stalls costs the user
// that long once, whatever the number of versions.
TEST_F(ReleaseNotesFetch, AStallingServerCostsTheNotesLimitOnceForAllOfThem)
{
    server.serveStalled("/stalled.txt", TestHttpServer::Stall::beforeStatus, {});
    const auto text = bytesOf("notes");
    FirmwareServerLimits limits;
    limits.releaseNotesTimeoutMs = 2000;

    const auto started = std::chrono::steady_clock::now();
    const auto notes = client(limits).fetchReleaseNotes(catalogueOf(
        {entryFor(text, "stalled.txt"), entryFor(text, "stalled.txt"), entryFor(text, "stalled.txt")}));
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);

    ASSERT_EQ(notes.size(), 3u);
    for (const auto& each : notes)
        EXPECT_EQ(each.state, State::unreadable) << each.problem;
    // By the third entry the shared time is used up, and its message says so.
    EXPECT_EQ(notes[2].problem, "could not be fetched: the time for release notes ran out");
    EXPECT_GE(elapsed.count(), 2000.0);
    // Three separate limits would take 6000 ms, which this bound rules out while leaving 3000 ms
    // to spare for a slow machine.
    EXPECT_LT(elapsed.count(), 5000.0) << "nowhere near three times the limit";
}

} // namespace
} // namespace torvix
