// A catalogue that counts only with the maker's signature beside it, once the client has the maker's key.

#include "core/FirmwareServerClient.h"
#include "core/SignedCatalogueHelpers.h"
#include "support/MinisignKey.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace torvix
{
namespace
{

const juce::String catalogue =
    R"(<firmwares><fw pid="171" name="X" version="1.1" fw="a.bin" sha256=")" +
    juce::String::repeatedString("ab", 32) +
    R"("/><fw pid="171" name="X" version="1.2" fw="b.bin"/>)"
    R"(<fw pid="171" name="X" version="1.3" fw="c.bin" sha256="not a checksum"/></firmwares>)";

FirmwareServerClient::Catalogue fetch(const test::TestHttpServer& server, const juce::String& key)
{
    const FirmwareServerClient client(server.baseUrl(), {}, HttpHelpers::blockingWait(32), key);
    return client.fetchCheckedCatalogue(171);
}

using Maker = test::MinisignKey::Maker;

// Signed by Debian's minisign as the maker signs, and by the simulation's signer, which Wine runs too.
class SignedCatalogue : public testing::TestWithParam<Maker>
{
};

TEST_P(SignedCatalogue, OnlyACatalogueSignedWithTheKeyCounts)
{
    if (!test::MinisignKey::runsHere(GetParam()))
        GTEST_SKIP() << test::MinisignKey::noToolHere;
    test::MinisignKey maker(GetParam()), other(GetParam());
    ASSERT_TRUE(maker.isValid() && other.isValid());
    const auto valid = maker.sign(catalogue);
    ASSERT_FALSE(valid.empty());

    struct Row
    {
        const char* name;
        juce::String document;
        std::string signature; // empty: none served
        const char* problem;   // nullptr: verified
    };
    const Row rows[] = {
        {"Signed", catalogue, valid, nullptr},
        {"SignedLegacy", catalogue, maker.sign(catalogue, true), nullptr},
        {"ChangedAfterSigning", catalogue.replace("1.1", "9.9"), valid, "does not match"},
        {"AnotherKey", catalogue, other.sign(catalogue), "another key"},
        {"NoSignature", catalogue, {}, "could not be fetched"},
        // Lines after the fourth are not read, but no signature file is fetched beyond 16 KiB.
        {"LinesAfterTheSignature", catalogue, valid + std::string(4000, '\n'), nullptr},
        {"HugeSignature", catalogue, valid + std::string(16 * 1024, '\n'), "could not be fetched"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::TestHttpServer server(test::TestHttpServer::Connections::keptOpen);
        server.serveText("/firmware.xml", 200, row.document);
        if (!row.signature.empty())
            server.serve("/firmware.xml.minisig", 200,
                         juce::MemoryBlock(row.signature.data(), row.signature.size()));

        const auto fetched = fetch(server, maker.publicKeyLine());
        EXPECT_EQ(fetched.unverified, row.problem != nullptr) << fetched.problem;
        // The probe's connection closes, as its body is never read; the signature comes on the
        // document's.
        EXPECT_EQ(server.requests().size(), 3u);
        EXPECT_LE(server.countConnections(), 2);
        if (row.problem == nullptr)
        {
            // Only the entry whose image the signature covers through its checksum is kept.
            ASSERT_EQ(fetched.entries.getNumChildren(), 1);
            EXPECT_EQ(fetched.entries.getChild(0)["version"].toString(), "1.1");
            EXPECT_FALSE(fetched.signedBy.isEmpty());
        }
        else
        {
            EXPECT_EQ(fetched.entries.getNumChildren(), 0);
            EXPECT_TRUE(fetched.problem.startsWith("could not be verified: ")) << fetched.problem;
            EXPECT_TRUE(fetched.problem.contains(row.problem)) << fetched.problem;
        }
    }
}

// What the signature says of itself: a signature the maker made for another file, or before the catalogue
// this build was released with, is not this catalogue's.
TEST_P(SignedCatalogue, ItsTrustedCommentMustNameTheCatalogueAndATimeNoOlderThanTheBuildTakes)
{
    if (!test::MinisignKey::runsHere(GetParam()))
        GTEST_SKIP() << test::MinisignKey::noToolHere;
    const test::MinisignKey maker(GetParam());
    ASSERT_TRUE(maker.isValid());
    const juce::MemoryBlock document(catalogue.toRawUTF8(), catalogue.getNumBytesAsUTF8());
    constexpr juce::int64 released = 1767225600; // 2026-01-01 00:00:00 UTC

    struct Row
    {
        const char* name;
        std::string trustedComment; // empty: the tool's own, for firmware.xml, now
        juce::int64 oldest;
        const char* problem;           // nullptr: verified
        std::optional<juce::int64> at; // the signing time it reports
    };
    const Row rows[] = {
        {"TheToolsOwnNow", {}, 1000000000, nullptr, {}},
        {"AsTheToolWritesIt", "timestamp:1767225600\tfile:firmware.xml\thashed", released, nullptr, released},
        {"WithSpaces", "timestamp:1767225601 file:firmware.xml", released, nullptr, released + 1},
        {"AnotherFile",
         "timestamp:1900000000 file:beta-channel.xml",
         0,
         "its signature was made for another file, \"beta-channel.xml\", not firmware.xml",
         {}},
        {"AFileNamedAlike", "timestamp:1900000000 file:firmware.xml.bak", 0, "another file", {}},
        {"AFileInAFolder", "timestamp:1900000000 file:beta/firmware.xml", 0, "another file", {}},
        {"NoFile", "timestamp:1900000000", 0, "does not name the file it was made for", {}},
        {"TwoFiles", "file:firmware.xml file:beta-channel.xml", 0, "more than one file", {}},
        {"NoTimeWithoutALimit", "file:firmware.xml", 0, nullptr, {}},
        {"NoTimeWithALimit", "file:firmware.xml", released, "does not say when it was made", {}},
        {"NoNumberForATime", "timestamp:soon file:firmware.xml", released, "does not say when", {}},
        {"TwoTimes", "timestamp:1900000000 timestamp:1 file:firmware.xml", released, "does not say when", {}},
        {"OlderThanTheRelease",
         "timestamp:1000000000\tfile:firmware.xml\thashed",
         released,
         "it was signed on 2001-09-09 01:46:40 UTC, earlier than the list this version of the upgrader came "
         "with, signed on 2026-01-01 00:00:00 UTC",
         {}},
        {"OneSecondTooOld", "timestamp:1767225599 file:firmware.xml", released, "signed on", {}},
        {"OlderWithoutALimit", "timestamp:1000000000 file:firmware.xml", 0, nullptr, 1000000000},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto signature = maker.sign(catalogue, false, row.trustedComment);
        ASSERT_FALSE(signature.empty());
        const juce::MemoryBlock signatureBytes(signature.data(), signature.size());
        const auto checked = SignedCatalogueHelpers::check(document, &signatureBytes, {},
                                                           maker.publicKeyLine(), 171, row.oldest);
        EXPECT_EQ(checked.unverified, row.problem != nullptr) << checked.problem;
        if (row.problem != nullptr)
        {
            EXPECT_TRUE(checked.problem.startsWith("could not be verified: ")) << checked.problem;
            EXPECT_TRUE(checked.problem.contains(row.problem)) << checked.problem;
            EXPECT_EQ(checked.entries.getNumChildren(), 0);
            continue;
        }
        EXPECT_EQ(checked.entries.getNumChildren(), 1);
        if (row.trustedComment.empty())
        {
            const auto now = juce::Time::currentTimeMillis() / 1000;
            ASSERT_TRUE(checked.signedAt.has_value());
            EXPECT_LE(std::abs(*checked.signedAt - now), 600);
        }
        else
            EXPECT_EQ(checked.signedAt, row.at);
    }
}

INSTANTIATE_TEST_SUITE_P(Makers, SignedCatalogue, testing::Values(Maker::debianTool, Maker::simulationSigner),
                         [](const auto& made) { return std::string(test::MinisignKey::nameOf(made.param)); });

TEST(SignedCatalogueWithoutAKey, NothingChanges)
{
    test::TestHttpServer server;
    server.serveText("/firmware.xml", 200, catalogue);
    const auto fetched = fetch(server, {});
    EXPECT_FALSE(fetched.unverified);
    EXPECT_EQ(fetched.entries.getNumChildren(), 3);
    EXPECT_TRUE(fetched.signedBy.isEmpty());
    EXPECT_EQ(server.countRequests("/firmware.xml.minisig"), 0);
}

} // namespace
} // namespace torvix
