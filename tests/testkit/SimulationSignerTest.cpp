// The simulation's catalogue is signed as the maker's is: Debian's minisign accepts what the simulation's
// signer writes, and the upgrader's own check takes the simulators' catalogue only as served, signed.

#include "testkit/SimulationSigner.h"
#include "core/FirmwareServerClient.h"
#include "core/SignatureHelpers.h"
#include "support/MinisignKey.h"
#include "support/ProgramRun.h"
#include "testkit/FirmwareServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace torvix
{
namespace
{

TEST(SimulationSigner, DebianMinisignAcceptsWhatItSigns)
{
    if (!test::MinisignKey::toolRunsHere())
        GTEST_SKIP() << test::MinisignKey::noToolHere;

    const SimulationSigner signer("interop"), other("another");
    const juce::String document = "<firmwares>\n  <fw pid=\"171\" name=\"X\" version=\"1.0\" fw=\"x.bin\"/>\n"
                                  "</firmwares>\n";
    struct Row
    {
        const char* name;
        bool legacy;
        const SimulationSigner& keyChecked;
        juce::String documentChecked;
        bool accepted;
    };
    // The refusals show that the tool checks what it is given, not only its layout.
    const Row rows[] = {
        {"Prehashed", false, signer, document, true},
        {"Legacy", true, signer, document, true},
        {"DocumentChanged", false, signer, document.replace("1.0", "1.1"), false},
        {"AnotherKey", false, other, document, false},
    };

    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("simulation_signer_" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto signature = signer.sign(document, row.legacy);
        folder.getChildFile("firmware.xml")
            .replaceWithData(row.documentChecked.toRawUTF8(), row.documentChecked.getNumBytesAsUTF8());
        folder.getChildFile("firmware.xml.minisig").replaceWithData(signature.data(), signature.size());

        const auto run = test::runCommand("cd '" + folder.getFullPathName() + "' && minisign -V -P '" +
                                          row.keyChecked.publicKeyLine() + "' -m firmware.xml");
        EXPECT_EQ(run.exitStatus == 0, row.accepted) << run.output;
        if (row.accepted)
        {
            // minisign's own comment, for firmware.xml, signed now.
            const auto comment =
                run.output.fromFirstOccurrenceOf("Trusted comment: ", false, false).trimEnd();
            const auto signedAt =
                comment.fromFirstOccurrenceOf("timestamp:", false, false).getLargeIntValue();
            EXPECT_LE(std::abs(signedAt - juce::Time::currentTimeMillis() / 1000), 600) << comment;
            EXPECT_EQ(comment.fromFirstOccurrenceOf("\t", false, false),
                      row.legacy ? "file:firmware.xml" : "file:firmware.xml\thashed");
        }
    }
    folder.deleteRecursively();
}

// What the wizard and trellan-upgrade get from the simulators' server, checked with its key, in each
// of the server's modes.
TEST(SignedSimulationCatalogue, CountsOnlyAsServedSigned)
{
    using Signature = FirmwareServer::CatalogueSignature;
    struct Row
    {
        const char* name;
        Signature signature;
        const char* problem; // nullptr: verified
    };
    const Row rows[] = {
        {"Signed", Signature::valid, nullptr},
        {"Unsigned", Signature::missing, "could not be fetched (HTTP status 404)"},
        {"Tampered", Signature::tampered, "does not match"},
    };

    const SampleFirmware firmware;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const FirmwareServer server(firmware, row.signature);
        ASSERT_TRUE(server.isRunning());
        const FirmwareServerClient client(server.getBaseUrl(), {}, HttpHelpers::blockingWait(32),
                                          server.getPublicKey());

        // The tampered entry is the first product's; the signature covers the whole document, so the
        // last product's entries go with it.
        for (const int product : {157, 171})
        {
            const auto fetched = client.fetchCheckedCatalogue(product);
            EXPECT_EQ(fetched.unverified, row.problem != nullptr) << fetched.problem;
            if (row.problem == nullptr)
            {
                EXPECT_EQ(static_cast<size_t>(fetched.entries.getNumChildren()),
                          firmware.entriesFor(product).size());
                EXPECT_EQ(fetched.signedBy,
                          SignatureHelpers::parsePublicKey(server.getPublicKey())->keyIdText());
            }
            else
            {
                EXPECT_EQ(fetched.entries.getNumChildren(), 0);
                EXPECT_TRUE(fetched.problem.contains(row.problem)) << fetched.problem;
            }
        }
    }
}

} // namespace
} // namespace torvix
