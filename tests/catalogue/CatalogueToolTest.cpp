// The maker's round: make the catalogue of a folder of images, sign it with Debian's minisign, check it
// in the folder and on a server as the upgrader will read it.

#include "catalogue/CatalogueTool.h"
#include "core/ProductModels.h"
#include "support/MinisignKey.h"
#include "support/ProgramRun.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace torvix
{
namespace
{

class MakersRound : public testing::Test
{
protected:
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override
    {
        folder.deleteRecursively();
        for (const auto* suffix : {".pub", ".key"})
            folder.getSiblingFile(keyName + suffix).deleteFile();
    }

    int tool(std::vector<std::string> arguments)
    {
        out.str({});
        err.str({});
        return CatalogueTool::run(arguments, out, err);
    }

    void image(const juce::String& name, size_t size)
    {
        const auto bytes = test::makeImage(size);
        folder.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize());
    }

    std::string path() const { return folder.getFullPathName().toStdString(); }

    // As minisign names the key, at the end of its public key file's comment.
    std::string keyId() const
    {
        const auto pub = folder.getSiblingFile(keyName + ".pub").loadFileAsString();
        return pub.upToFirstOccurrenceOf("\n", false, false)
            .fromLastOccurrenceOf(" ", false, false)
            .toStdString();
    }

    // The maker's key, made once, and a signature of firmware.xml with the tool's own trusted comment or
    // the one given.
    juce::String sign(const juce::String& trustedComment = {})
    {
        const auto key = "../" + keyName + ".key";
        const auto makeKey = folder.getSiblingFile(keyName + ".pub").existsAsFile()
                                 ? juce::String()
                                 : "minisign -G -W -p ../" + keyName + ".pub -s " + key + " >/dev/null && ";
        const auto comment = trustedComment.isEmpty() ? juce::String() : " -t '" + trustedComment + "'";
        const auto run = test::runCommand("cd '" + folder.getFullPathName() + "' && " + makeKey +
                                          "minisign -S -s " + key + " -m firmware.xml" + comment);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        return juce::StringArray::fromLines(
            folder.getSiblingFile(keyName + ".pub").loadFileAsString().trim())[1];
    }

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
    image("TRELLAN-M_OLVEX_1.05.bin", 63487);
    ASSERT_EQ(tool({"make", path()}), 0) << err.str();
    const auto key = sign().toStdString();

    for (const auto& source : {path(), std::string()})
    {
        test::TestHttpServer server;
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData(bytes);
            server.serve("/" + file.getFileName(), 200, bytes); // the server decodes the path
        }
        SCOPED_TRACE(source.empty() ? "server" : "folder");
        ASSERT_EQ(
            tool({"check", source.empty() ? server.baseUrl().toStdString() : source, "--public-key", key}), 0)
            << out.str();
        EXPECT_NE(out.str().find("Trellan-X Olvex 2.0 (product 171): Trellan-X Olvex V2 v1.11 (newest), "
                                 "Trellan-X Olvex V2 v1.9, signed by key"),
                  std::string::npos)
            << out.str();
        // When, as the tool's own comment says it.
        EXPECT_TRUE(std::regex_search(out.str(),
                                      std::regex("signed by key [0-9A-F]+ on 2[0-9]{3}-[01][0-9]-[0-3][0-9] "
                                                 "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] UTC\n")))
            << out.str();
        EXPECT_NE(out.str().find("Trellan-M Olvex (product 157): TRELLAN-M_OLVEX v1.05 (newest)"),
                  std::string::npos);
        EXPECT_NE(out.str().find("Trellan-X Olvex (product 158): nothing is offered\n"), std::string::npos);
    }

    // An image changed after signing, and a catalogue changed after signing, are each found.
    image("Trellan-X Olvex V2 1.9.bin", 1100);
    EXPECT_EQ(tool({"check", path(), "--public-key", key}), 1);
    EXPECT_NE(out.str().find("problem: line "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Trellan-X Olvex V2 v1.9: the image's sha256 is not the catalogue's"),
              std::string::npos)
        << out.str();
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
        auto arguments =
            std::vector<std::string>{"check", path(), "--public-key", sign(row.trustedComment).toStdString()};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        EXPECT_EQ(tool(arguments), row.problem == nullptr ? 0 : 1) << out.str();
        const auto expected = row.problem == nullptr
                                  ? ", signed by key " + keyId() + " on 2026-01-01 00:00:00 UTC\n"
                                  : std::string("Trellan-X Olvex 2.0 (product 171): nothing is offered: the "
                                                "catalogue could not be verified: ") +
                                        row.problem;
        EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
    }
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
        EXPECT_FALSE(folder.getChildFile("firmware.xml").exists());
    }
}

} // namespace
} // namespace torvix
