/*
 * Checks the sample firmware at three levels: the catalogue and images fetched over plain HTTP,
 * the release notes fetched through the upgrader's own client with the server's key, and the
 * entries compared directly in memory. The first two start a local server on the sample and
 * compare what comes back with what it holds. The entries of a product are expected newest first,
 * an order the release notes test relies on when it looks at the first and last entry.
 */
#include "testkit/SampleFirmware.h"
#include "core/FirmwareServerClient.h"
#include "testkit/FirmwareServer.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <map>
#include <set>

namespace torvix
{
namespace
{

// A failed connection and an empty answer both come back as an empty block, so a caller that must
// tell them apart passes a status.
juce::MemoryBlock fetch(const juce::URL& url, int* status = nullptr)
{
    juce::MemoryBlock body;
    auto stream = url.createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                                            .withConnectionTimeoutMs(3000)
                                            .withStatusCode(status));
    if (stream != nullptr)
        stream->readIntoMemoryBlock(body);
    return body;
}

// An empty text passes too, which is why the digest's length is checked separately.
bool isLowerHex(const juce::String& text)
{
    return text.containsOnly("0123456789abcdef");
}

// What the wizard sees: the catalogue and the images as the simulator's server serves them.
TEST(SampleFirmware, ServedCatalogueOffersCheckedImagesOfEveryProduct)
{
    const SampleFirmware firmware;
    const FirmwareServer server(firmware);
    ASSERT_TRUE(server.isRunning());
    const auto base = server.getBaseUrl();
    ASSERT_TRUE(base.startsWith("http://127.0.0.1:") && base.endsWith("/")) << base;

    int status = 0;
    const auto catalogueBytes = fetch(juce::URL(base + "firmware.xml"), &status);
    EXPECT_EQ(status, 200);
    const auto document = juce::parseXML(catalogueBytes.toString());
    ASSERT_NE(document, nullptr) << catalogueBytes.toString();

    std::map<int, std::vector<juce::String>> versions;
    // Equal digests collapse into one element, so two identical images would leave the set smaller
    // than the list of entries below.
    std::set<juce::String> digests;
    for (const auto* entry : document->getChildIterator())
    {
        const auto pid = entry->getIntAttribute("pid");
        const auto path = entry->getStringAttribute("fw");
        const auto sha256 = entry->getStringAttribute("sha256");
        SCOPED_TRACE(path);

        EXPECT_TRUE(entry->getStringAttribute("name").isNotEmpty());
        versions[pid].push_back(entry->getStringAttribute("version"));
        EXPECT_FALSE(path.startsWith("/")) << "the image path is appended to the base URL";
        EXPECT_EQ(sha256.length(), 64);
        EXPECT_TRUE(isLowerHex(sha256));
        digests.insert(sha256);

        const auto image = fetch(juce::URL(base + path), &status);
        EXPECT_EQ(status, 200);
        // The hash is taken over the bytes just downloaded, so this ties the served image to its
        // catalogue entry, not only to the sample in memory. The texts compare exactly because
        // both are lower-case hex without separators.
        EXPECT_EQ(juce::SHA256(image).toHexString(), sha256);
        EXPECT_GE(image.getSize(), 20u * 1024u);
        EXPECT_LE(image.getSize(), 60u * 1024u);
        // The bound above is 61440 bytes and already lies below this one; this line states the
        // limit that comes from the upgrader.
        EXPECT_LE(image.getSize(), 63487u) << "the upgrader refuses larger images";
    }

    for (const int product : {157, 158, 171})
    {
        // Indexing adds an empty list for a product the catalogue lacks, so a missing product
        // fails here and not in the count of three below. That count catches a product too many.
        EXPECT_GE(versions[product].size(), 2u) << "product " << product;
        std::set<juce::String> distinct(versions[product].begin(), versions[product].end());
        EXPECT_EQ(distinct.size(), versions[product].size()) << "product " << product;
    }
    EXPECT_EQ(versions.size(), 3u);
    EXPECT_EQ(digests.size(), firmware.getEntries().size()) << "every image differs from the others";

    // Reuses the status variable, which still holds 200 from the last image, so the 404 can only
    // come from this request.
    fetch(juce::URL(base + "trellan-x-olvex-v2/9.99.bin"), &status);
    EXPECT_EQ(status, 404);
}

// The newer versions carry release notes beside their images, which the signed catalogue covers; the
// oldest of each model has none, so that both kinds are seen.
TEST(SampleFirmware, NewerVersionsCarryReleaseNotesTheSignedCatalogueCovers)
{
    const SampleFirmware firmware;
    const FirmwareServer server(firmware);
    const FirmwareServerClient client(server.getBaseUrl(), {}, HttpHelpers::blockingWait(32),
                                      server.getPublicKey());
    for (const int product : {157, 158, 171})
    {
        SCOPED_TRACE(product);
        const auto catalogue = client.fetchCheckedCatalogue(product);
        ASSERT_TRUE(catalogue.signedBy.isNotEmpty()) << catalogue.problem;
        const auto entries = firmware.entriesFor(product);
        // Stops the test on a mismatch, because the loop below uses one index for the notes and
        // the entries alike.
        ASSERT_EQ(catalogue.entries.getNumChildren(), static_cast<int>(entries.size()));

        const auto notes = client.fetchReleaseNotes(catalogue.entries);
        ASSERT_EQ(notes.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            SCOPED_TRACE(entries[i]->version);
            const bool hasNotes = entries[i]->notes.isNotEmpty();
            EXPECT_EQ(notes[i].state,
                      hasNotes ? ReleaseNotes::Notes::State::read : ReleaseNotes::Notes::State::none)
                << notes[i].problem;
            EXPECT_EQ(notes[i].text, entries[i]->notes);
            if (hasNotes)
            {
                // Looks the entry up by its notes path and expects the very entry the list holds,
                // so no two entries may share a notes path.
                EXPECT_EQ(firmware.findByNotesPath(entries[i]->notesPath), entries[i]);
                EXPECT_EQ(entries[i]->notesPath.upToLastOccurrenceOf("/", true, false),
                          entries[i]->path.upToLastOccurrenceOf("/", true, false))
                    << "beside the image";
            }
        }
        EXPECT_TRUE(entries.front()->notes.isNotEmpty()) << "the newest has notes";
        EXPECT_TRUE(entries.back()->notes.isEmpty()) << "the oldest has none";
    }
}

TEST(SampleFirmware, ImagesAreTheSameEveryTimeAndNewestComesFirst)
{
    const SampleFirmware first;
    const SampleFirmware second;
    ASSERT_EQ(first.getEntries().size(), second.getEntries().size());
    for (size_t i = 0; i < first.getEntries().size(); ++i)
        EXPECT_EQ(first.getEntries()[i].image, second.getEntries()[i].image) << first.getEntries()[i].path;

    for (const int product : {157, 158, 171})
    {
        const auto entries = first.entriesFor(product);
        // Starts at 1 to compare each entry with the one before it, and demands strictly greater,
        // so a repeated version fails. The natural comparison reads digit runs as numbers: 1.10
        // counts as newer than 1.9, which a plain text comparison would reverse.
        for (size_t i = 1; i < entries.size(); ++i)
            EXPECT_GT(entries[i - 1]->version.compareNatural(entries[i]->version), 0)
                << entries[i - 1]->version << " before " << entries[i]->version;
    }
}

} // namespace
} // namespace torvix
