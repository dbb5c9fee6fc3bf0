// trellan-upgrade-sim run as a user runs it, with --file naming a file in letters beyond ASCII: on Windows
// the name reaches the program through its wide command line, not the ANSI one.

#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace torvix
{
namespace
{

TEST(CommandLineFileNames, NamesBeyondAsciiReachTheNameCheckAndTheFile)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("cli_names_" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory());

    struct Case
    {
        const char* fileName;
        int exitCode;
        const char* output;
    };
    for (const auto& c : {
             // Found and read, so its name was taken whole: the name check refuses it as no model's.
             Case{"F\u00efrmw\u00e4re \u00d6lvex 1.2.bin", 4, "Not the matching firmware !"},
             // Found, read and written into the emulated controller.
             Case{"Trellan-X Olvex V2 \u30d5\u30a1\u30fc\u30e0\u30a6\u30a7\u30a2 1.2.bin", 0,
                  "Your firmware has been upgraded!"},
         })
    {
        const auto name = juce::String::fromUTF8(c.fileName);
        SCOPED_TRACE(c.fileName);
        const auto file = folder.getChildFile(name);
        const auto image = test::makeImage(512);
        ASSERT_TRUE(file.replaceWithData(image.getData(), image.getSize()));

        juce::ChildProcess program;
        ASSERT_TRUE(program.start(juce::StringArray{juce::File(TORVIX_CLI_SIM_BINARY).getFullPathName(),
                                                    "upgrade", "--file", file.getFullPathName(), "--yes"}));
        const auto output = program.readAllProcessOutput();
        ASSERT_TRUE(program.waitForProcessToFinish(60000));
        EXPECT_EQ(static_cast<int>(program.getExitCode()), c.exitCode) << output;
        EXPECT_TRUE(output.contains(c.output)) << output;
        if (c.exitCode == 0)
        {
            EXPECT_TRUE(output.contains(name)) << "the name shown is not the file's: " << output;
        }
    }
    folder.deleteRecursively();
}

} // namespace
} // namespace torvix
