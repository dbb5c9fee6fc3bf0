// A catalogue that counts only with the maker's signature beside it, once the client has the maker's key.

#include "core/FirmwareServerClient.h"
#include "support/MinisignKey.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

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
