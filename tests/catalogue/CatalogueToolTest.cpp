// The maker's round: make the catalogue of a folder of images, sign it with Debian's minisign, check it
// in the folder and on a server as the upgrader will read it.

#include "catalogue/CatalogueTool.h"
#include "core/ProductModels.h"
#include "support/MinisignKey.h"
#include "support/ProgramRun.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace torvix
{
namespace
{

class MakersRound : public testing::Test
{
protected:
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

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

    juce::String sign()
    {
        const auto run = test::runCommand(
            "cd '" + folder.getFullPathName() + "' && minisign -G -W -p ../" + keyName + ".pub -s ../" +
            keyName + ".key >/dev/null && minisign -S -s ../" + keyName + ".key -m firmware.xml");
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
        EXPECT_NE(out.str().find("Trellan-X Olvex 2.0 (product 171): Trellan-X Olvex 2.0 v1.11 (newest), "
                                 "Trellan-X Olvex 2.0 v1.9, signed by key"),
                  std::string::npos)
            << out.str();
        EXPECT_NE(out.str().find("Trellan-M Olvex (product 157): Trellan-M Olvex v1.05 (newest)"),
                  std::string::npos);
        EXPECT_NE(out.str().find("Trellan-X Olvex (product 158): nothing is offered\n"), std::string::npos);
    }

    // An image changed after signing, and a catalogue changed after signing, are each found.
    image("Trellan-X Olvex V2 1.9.bin", 1100);
    EXPECT_EQ(tool({"check", path(), "--public-key", key}), 1);
    EXPECT_NE(out.str().find("problem: line "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Trellan-X Olvex 2.0 v1.9: the image's sha256 is not the catalogue's"),
              std::string::npos)
        << out.str();
    folder.getChildFile("firmware.xml").appendText(" ");
    EXPECT_EQ(tool({"check", path(), "--public-key", key}), 1);
    EXPECT_NE(out.str().find("could not be verified: the signature does not match the file"),
              std::string::npos)
        << out.str();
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
