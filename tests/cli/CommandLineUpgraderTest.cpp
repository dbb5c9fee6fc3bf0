// trellan-upgrade end to end, in this process: the emulated controller on a virtual bus, the sample
// firmware on a loopback server, the streams as strings.

#include "cli/CommandLineFixture.h"
#include "core/DeviceHelpers.h"
#include "support/TestHttpServer.h"

#include <thread>

namespace torvix
{
namespace
{
using test::CommandLine;
using Mode = EmulatedController::Mode;
using test::controllerSettings;

TEST_F(CommandLine, ListShowsEachPortWithItsModelAndMode)
{
    plug(171);
    plug(157, controllerSettings(true));

    ASSERT_EQ(run({"list"}), 0) << err.str();
    EXPECT_NE(out.str().find("Trellan-X Olvex V2"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("normal   Trellan-X Olvex 2.0 (product 171)"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Torvix firmware upgrade"), std::string::npos) << out.str();

    ASSERT_EQ(run({"--json", "list"}), 0);
    const auto ports = json()["ports"];
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0]["name"].toString(), "Trellan-X Olvex V2");
    EXPECT_EQ(static_cast<int>(ports[0]["model"]), 171);
    EXPECT_EQ(ports[0]["mode"].toString(), "normal");
    EXPECT_TRUE(static_cast<bool>(ports[0]["input"]) && static_cast<bool>(ports[0]["output"]));
    EXPECT_TRUE(ports[1]["model"].isVoid());
    EXPECT_EQ(ports[1]["mode"].toString(), "upgrade");
    EXPECT_EQ(static_cast<int>(json()["exitCode"]), 0);
}

TEST_F(CommandLine, VersionsListsTheServersEntriesInItsOrder)
{
    plug(171);
    for (const auto& line :
         std::vector<std::vector<std::string>>{{"--json", "versions", "--model", "171"},
                                               {"--json", "versions", "--port", "Trellan-X Olvex V2"},
                                               {"--json", "versions"}})
    {
        ASSERT_EQ(run(line), 0) << err.str();
        const auto versions = json()["versions"];
        ASSERT_EQ(versions.size(), 3);
        EXPECT_EQ(versions[0]["version"].toString(), "1.11");
        EXPECT_EQ(versions[2]["version"].toString(), "1.09");
        EXPECT_EQ(versions[0]["sha256"].toString(), sample(171, "1.11").sha256);
    }
    ASSERT_EQ(run({"versions", "--model", "158"}), 0);
    EXPECT_NE(out.str().find("1.11"), std::string::npos);
}

TEST_F(CommandLine, UpgradeWritesTheChosenImageAndTheControllerComesBack)
{
    struct Row
    {
        std::vector<std::string> image;
        const char* version;
    };
    for (const auto& row :
         {Row{{"--latest"}, "1.11"}, Row{{"--version", "1.10"}, "1.10"}, Row{{"--file"}, "1.09"}})
    {
        SCOPED_TRACE(row.version);
        controllers.clear();
        auto& controller = plug(171);
        auto arguments = std::vector<std::string>{"--json", "upgrade", "--yes"};
        arguments.insert(arguments.end(), row.image.begin(), row.image.end());
        if (row.image.front() == "--file")
            arguments.push_back(writeFile("Trellan-X Olvex V2 1.09.bin", sample(171, "1.09").image)
                                    .getFullPathName()
                                    .toStdString());

        ASSERT_EQ(run(arguments), 0) << err.str();
        EXPECT_TRUE(flashHolds(controller, sample(171, row.version).image));
        EXPECT_TRUE(controller.waitForMode(Mode::normal, 5000));
        EXPECT_EQ(json()["result"].toString(), "upgraded");
        EXPECT_EQ(json()["image"]["sha256"].toString(), sample(171, row.version).sha256);
        EXPECT_EQ(json()["port"].toString(), "Trellan-X Olvex V2");
    }
}

// Linux cuts a long product name at 31 bytes, here right after a space; the list shows no trailing space,
// and the name as it shows it still means that port.
TEST_F(CommandLine, APortNameCutAfterASpaceIsFoundWithoutIt)
{
    auto settings = controllerSettings();
    settings.normalName = "Trellan-X Olvex V2 Performance ";
    auto& controller = plug(171, settings);
    ASSERT_EQ(run({"upgrade", "--port", "Trellan-X Olvex V2 Performance", "--latest", "--yes"}), 0)
        << err.str();
    EXPECT_TRUE(flashHolds(controller, sample(171, "1.11").image));

    controllers.clear();
    plug(171, settings);
    settings.normalName = "Trellan-X Olvex V2 Performance  ";
    plug(171, settings);
    EXPECT_EQ(run({"upgrade", "--port", "Trellan-X Olvex V2 Performance", "--latest", "--yes"}), 3);
}

// An image that is no whole number of blocks still ends at 100%, as lines and as a bar.
TEST_F(CommandLine, ProgressEndsAtAHundredPercent)
{
    const auto file =
        writeFile("Trellan-X Olvex V2 1.0.bin", test::makeImage(38217)).getFullPathName().toStdString();
    for (const bool onATerminal : {false, true})
    {
        SCOPED_TRACE(onATerminal);
        controllers.clear();
        plug(171);
        terminal = onATerminal;
        ASSERT_EQ(run({"upgrade", "--file", file, "--yes"}), 0) << err.str();
        const auto expected = onATerminal ? "] 100% Resetting..." : "Resetting...\n  100%\n";
        EXPECT_NE(err.str().find(expected), std::string::npos) << err.str();
    }
}

TEST_F(CommandLine, RecoverBringsBackAControllerStuckInUpgradeMode)
{
    auto& controller = plug(158, controllerSettings(true));
    ASSERT_EQ(run({"recover", "--model", "158", "--latest", "--yes"}), 0) << err.str();
    EXPECT_TRUE(flashHolds(controller, sample(158, "1.11").image));
    EXPECT_TRUE(controller.waitForMode(Mode::normal, 5000));
    EXPECT_NE(out.str().find("Your firmware has been upgraded!"), std::string::npos);
}

// One row per class of outcome: its exit code and message, and whether the controller was left untouched.
TEST_F(CommandLine, EachOutcomeHasItsExitCodeAndMessage)
{
    test::TestHttpServer badServer;
    const juce::String catalogue = R"(<firmwares><fw pid="171" name="Olvex 2" version="2.0" fw="gone.bin"/>)"
                                   R"(<fw pid="157" name="M" version="2.0" fw="m.bin" sha256=")" +
                                   juce::String::repeatedString("0", 64) + R"("/></firmwares>)";
    badServer.serveText("/firmware.xml", 200, catalogue);
    badServer.serve("/m.bin", 200, test::makeImage(2048));
    const auto bad = badServer.baseUrl().toStdString();

    struct Row
    {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
        bool untouched;
    };
    const auto plain = [] {};
    const Row rows[] = {
        {"NoCommand", plain, {}, 2, "A subcommand is required", true},
        {"UnknownCommand", plain, {"frobnicate"}, 2, "Unknown command \"frobnicate\"", true},
        {"EmptyFileName",
         [this] { plug(171); },
         {"upgrade", "--file", "", "--yes"},
         2,
         "a file's name is needed",
         true},
        {"NoImageChosen", [this] { plug(171); }, {"upgrade"}, 2, "Exactly 1 option", true},
        {"NoController", plain, {"upgrade", "--latest", "--yes"}, 3, "No controller found", true},
        {"StuckControllerNeedsRecover",
         [this] { plug(171, controllerSettings(true)); },
         {"upgrade", "--latest", "--yes"},
         3,
         "recover --model",
         true},
        {"SeveralControllers",
         [this] { plug(171), plug(157); },
         {"upgrade", "--latest", "--yes"},
         3,
         "Several controllers",
         true},
        {"VersionNotOnServer",
         [this] { plug(171); },
         {"upgrade", "--version", "9.99", "--yes"},
         4,
         "offers 1.11, 1.10, 1.09",
         true},
        {"ImageNotFound",
         [this] { plug(171); },
         {"--server", bad, "upgrade", "--latest", "--yes"},
         4,
         "Could not download firmware file",
         true},
        {"ChecksumMismatch",
         [this] { plug(157); },
         {"--server", bad, "upgrade", "--latest", "--yes"},
         4,
         "sha256",
         true},
        {"FileOfAnotherModel",
         [this]
         {
             plug(171);
             writeFile("Trellan-M Olvex 1.0.bin", test::makeImage(2048));
         },
         {"upgrade", "--file", "{file}", "--yes"},
         4,
         "Not the matching firmware !",
         true},
        {"UpgradePortNeverAppears",
         [this]
         {
             auto settings = controllerSettings();
             settings.upgradeName = "Olvex bootloader";
             plug(171, settings);
         },
         {"upgrade", "--latest", "--yes"},
         5,
         "did not come back",
         false},
        {"StopsAnsweringMidWrite",
         [this]
         {
             auto settings = controllerSettings();
             settings.faults.noReplyToBlock = 1;
             plug(171, settings);
         },
         {"upgrade", "--latest", "--yes"},
         5,
         "Could not write new firmware",
         false},
        {"RecoverOfAControllerInNormalMode",
         [this] { plug(171); },
         {"recover", "--model", "171", "--latest", "--yes"},
         3,
         "is one in normal mode: write it with trellan-upgrade upgrade",
         true},
        {"NotConfirmed", [this] { plug(171); }, {"upgrade", "--latest"}, 6, "Not confirmed", true},
        {"InterruptedFirst",
         [this] { plug(171), interrupted = true; },
         {"upgrade", "--latest", "--yes"},
         6,
         "Interrupted",
         true},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        controllers.clear();
        interrupted = false;
        row.setUp();
        const auto modeBefore = controllers.empty() ? Mode::unplugged : controllers.front()->getMode();
        auto arguments = row.arguments;
        for (auto& argument : arguments)
            if (argument == "{file}")
                argument = folder.getChildFile("Trellan-M Olvex 1.0.bin").getFullPathName().toStdString();
        const bool usage = row.exitCode == 2;
        if (!usage)
            arguments.insert(arguments.begin(), "--json");

        EXPECT_EQ(run(arguments, "n\n"), row.exitCode) << err.str();
        EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
        if (!usage)
        {
            EXPECT_EQ(static_cast<int>(json()["exitCode"]), row.exitCode);
            EXPECT_TRUE(json()["error"].toString().contains(row.message)) << out.str();
        }
        if (row.untouched && !controllers.empty())
        {
            bus.waitUntilIdle();
            EXPECT_EQ(controllers.front()->getMode(), modeBefore);
            EXPECT_TRUE(controllers.front()->getAcceptedPackets().empty());
        }
    }
}

// On Windows a MIDI port is held by one program at a time: one that another program has open does not
// open, and the message says to close the others. Elsewhere ports are shared, and the advice would mislead.
TEST_F(CommandLine, APortHeldByAnotherProgramIsNamedWithTheAdviceWhereThatHolds)
{
    struct Row
    {
        const char* portName;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const Row rows[] = {
        {"Trellan-X Olvex V2",
         {"upgrade", "--latest", "--yes"},
         3,
         "Could not open the MIDI output \"Trellan-X Olvex V2\""},
        {"Torvix firmware upgrade",
         {"recover", "--model", "171", "--latest", "--yes"},
         5,
         "Could not open the MIDI port \"Torvix firmware upgrade\""},
    };
    const auto advice = DeviceHelpers::portInUseAdvice().toStdString();
#if JUCE_WINDOWS
    EXPECT_NE(advice.find("close it"), std::string::npos) << advice;
#else
    EXPECT_EQ(advice, "");
#endif

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.portName);
        auto device = bus.plugIn(row.portName, true, true);
        device->setHeldByAnotherProgram(true);

        EXPECT_EQ(run(row.arguments), row.exitCode) << err.str();
        EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(advice), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("music program") != std::string::npos, !advice.empty()) << err.str();
        device->unplug();
    }
}

// A server that could not be reached, or failed, is told apart from one that has nothing for the model.
TEST_F(CommandLine, VersionsSaysWhyTheServerOffersNothing)
{
    test::TestHttpServer down, failing, otherModels;
    const auto downUrl = down.baseUrl().toStdString();
    down.stop();
    failing.serveText("/firmware.xml", 500, "no");
    otherModels.serveText("/firmware.xml", 200,
                          R"(<firmwares><fw pid="157" name="M" version="1" fw="m.bin"/></firmwares>)");
    struct Row
    {
        std::string server;
        const char* message;
    };
    const Row rows[] = {
        {downUrl, "could not be reached: Couldn't connect to server"},
        {failing.baseUrl().toStdString(), "answered with HTTP status 500"},
        {otherModels.baseUrl().toStdString(), "offers nothing for the Trellan-X Olvex 2.0"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.server);
        EXPECT_EQ(run({"--server", row.server, "versions", "--model", "171"}), 4);
        EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
    }
}

// A mistake on the command line is a JSON document too when JSON was asked for; a quiet prompt still says
// what it is about.
TEST_F(CommandLine, UsageErrorsAndQuietPromptsSayWhatHappened)
{
    EXPECT_EQ(run({"--json", "frobnicate"}), 2);
    EXPECT_EQ(static_cast<int>(json()["exitCode"]), 2);
    EXPECT_TRUE(json()["error"].toString().contains("frobnicate")) << out.str();

    plug(171);
    EXPECT_EQ(run({"--quiet", "upgrade", "--latest"}, "n\n"), 6);
    EXPECT_NE(err.str().find("Firmware:   Trellan-X Olvex V2 v1.11"), std::string::npos) << err.str();
    EXPECT_EQ(run({"--quiet", "upgrade", "--latest"}, "y\n"), 0);
    EXPECT_EQ(out.str(), "");
}

TEST_F(CommandLine, AnInterruptionDuringTheUploadLetsItFinish)
{
    auto& controller = plug(171);
    std::thread signal(
        [&]
        {
            if (controller.waitForAcceptedPackets(5, 20000))
                interrupted = true;
        });

    EXPECT_EQ(run({"upgrade", "--latest", "--yes"}), 0) << err.str();
    signal.join();
    EXPECT_TRUE(interrupted);
    EXPECT_NE(err.str().find("the upload finishes first"), std::string::npos) << err.str();
    EXPECT_TRUE(flashHolds(controller, sample(171, "1.11").image));
}

} // namespace
} // namespace torvix
