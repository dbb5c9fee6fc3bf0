// trellan-upgrade end to end, in this process: the emulated controller on a virtual bus, the sample
// firmware on a loopback server, the streams as strings.

#include "cli/CommandLineFixture.h"
#include "core/DeviceHelpers.h"
#include "support/TestHttpServer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <thread>

namespace torvix
{
namespace
{
using test::CommandLine;
using Mode = EmulatedController::Mode;
using test::controllerSettings;

// A computer without a MIDI system: nothing is listed, and the service says why.
class NoMidiSystem : public MidiService
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return {}; }
    std::unique_ptr<MidiInputPort> openInput(const juce::String&, juce::MidiInputCallback*) override
    {
        return nullptr;
    }
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String&) override { return nullptr; }
    using MidiService::openOutput;
    juce::String whyNoMidiSystem() override { return "there is no ALSA sequencer on this computer"; }
};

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
    EXPECT_TRUE(static_cast<bool>(json()["midiSystem"]));
}

// Two controllers of one model share their port's name: two rows, told apart by their identifiers.
TEST_F(CommandLine, ListShowsTwoControllersOfOneModelAsTwoPorts)
{
    plug(171);
    plug(171);

    ASSERT_EQ(run({"list"}), 0) << err.str();
    const auto text = juce::String(out.str());
    EXPECT_EQ(juce::StringArray::fromLines(text).indexOf(juce::StringArray::fromLines(text)[1], false, 2), 2)
        << "the same row twice:\n"
        << out.str();
    EXPECT_TRUE(text.contains("Several ports are named \"Trellan-X Olvex V2\": they are different devices"))
        << out.str();

    ASSERT_EQ(run({"--json", "list"}), 0);
    const auto ports = json()["ports"];
    ASSERT_EQ(ports.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ports[i]["name"].toString(), "Trellan-X Olvex V2");
    EXPECT_NE(ports[0]["inputIdentifier"].toString(), ports[1]["inputIdentifier"].toString());
    EXPECT_NE(ports[0]["outputIdentifier"].toString(), ports[1]["outputIdentifier"].toString());
}

TEST_F(CommandLine, VersionsListsTheServersEntriesInItsOrder)
{
    // With a single controller plugged in, naming the model, naming its port and naming nothing
    // must all lead to the same list.
    plug(171);
    // The vector type is spelled out because a range-for cannot deduce a type from nested braces
    // alone.
    for (const auto& line :
         std::vector<std::vector<std::string>>{{"--json", "versions", "--model", "171"},
                                               {"--json", "versions", "--port", "Trellan-X Olvex V2"},
                                               {"--json", "versions"}})
    {
        ASSERT_EQ(run(line), 0) << err.str();
        const auto versions = json()["versions"];
        // The sample server lists 1.11, 1.10 and 1.09 for this model, so the first and last
        // positions show that the order was kept.
        ASSERT_EQ(versions.size(), 3);
        EXPECT_EQ(versions[0]["version"].toString(), "1.11");
        EXPECT_EQ(versions[2]["version"].toString(), "1.09");
        EXPECT_EQ(versions[0]["sha256"].toString(), sample(171, "1.11").sha256);
    }
    // No 158 is plugged in here: --model alone is enough to ask the server, and without --json the
    // versions come as text.
    ASSERT_EQ(run({"versions", "--model", "158"}), 0);
    EXPECT_NE(out.str().find("1.11"), std::string::npos);
}

// Notes are fetched only when asked for: printed below their version, through the display filter, and
// carried exactly in the JSON. Notes that cannot be had are said to be so and fail nothing.
TEST_F(CommandLine, VersionsPrintsTheReleaseNotesWhenAsked)
{
    const std::string indent(12, ' ');
    ASSERT_EQ(run({"versions", "--model", "171"}), 0) << err.str();
    EXPECT_NE(out.str().find("newest\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Add --notes to read the release notes."), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Pads answer"), std::string::npos) << out.str();

    ASSERT_EQ(run({"versions", "--model", "171", "--notes"}), 0) << err.str();
    EXPECT_NE(out.str().find("newest\n" + indent + "Trellan-X Olvex V2 firmware 1.11\n\n" + indent +
                             "- Pads answer"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("1.09.bin)\n" + indent + "(no release notes)\n"), std::string::npos)
        << out.str();

    ASSERT_EQ(run({"--json", "versions", "--model", "171", "--notes"}), 0) << err.str();
    const auto versions = json()["versions"];
    EXPECT_EQ(versions[0]["notes"].toString(), sample(171, "1.11").notes);
    EXPECT_TRUE(versions[2].hasProperty("notes") && versions[2]["notes"].isVoid());
    EXPECT_FALSE(versions[2].hasProperty("notesProblem"));

    test::TestHttpServer notesServer;
    const std::string steering = "\x1b]0;owned\x07"
                                 "Fixed.\r\n";
    const juce::MemoryBlock steeringBytes(steering.data(), steering.size());
    notesServer.serve("/steering.txt", 200, steeringBytes, "text/plain");
    notesServer.serveText(
        "/firmware.xml", 200,
        R"(<firmwares><fw pid="171" name="A" version="2" fw="a.bin" notes="steering.txt" notes-sha256=")" +
            juce::SHA256(steeringBytes).toHexString() +
            R"("/><fw pid="171" name="A" version="1" fw="b.bin" notes="gone.txt" notes-sha256=")" +
            juce::String::repeatedString("0", 64) + R"("/></firmwares>)");
    const auto notesBase = notesServer.baseUrl().toStdString();
    ASSERT_EQ(run({"--server", notesBase, "versions", "--model", "171", "--notes"}), 0) << err.str();
    EXPECT_NE(out.str().find(indent + "\xef\xbf\xbd]0;owned\xef\xbf\xbd"
                                      "Fixed.\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
    EXPECT_NE(
        out.str().find(indent +
                       "(the release notes could not be read: they could not be fetched: HTTP status 404)"),
        std::string::npos)
        << out.str();
    ASSERT_EQ(run({"--server", notesBase, "--json", "versions", "--model", "171", "--notes"}), 0)
        << err.str();
    EXPECT_EQ(json()["versions"][0]["notes"].toString().toStdString(), steering);
    EXPECT_TRUE(json()["versions"][1]["notes"].isVoid());
    EXPECT_EQ(json()["versions"][1]["notesProblem"].toString(), "they could not be fetched: HTTP status 404");
}

TEST_F(CommandLine, UpgradeWritesTheChosenImageAndTheControllerComesBack)
{
    struct Row
    {
        std::vector<std::string> image;
        const char* version;
        const char* installed; // what the last line names
    };
    for (const auto& row : {Row{{"--latest"}, "1.11", "Trellan-X Olvex 2.0 v1.11"},
                            Row{{"--version", "1.10"}, "1.10", "Trellan-X Olvex 2.0 v1.10"},
                            Row{{"--file"}, "1.09", "the file \"Trellan-X Olvex V2 1.09.bin\""}})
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
        // The success line as it always was, then what went into which controller.
        EXPECT_NE(err.str().find("Your firmware has been upgraded!\nInstalled " + std::string(row.installed) +
                                 " into the Trellan-X Olvex 2.0.\n"),
                  std::string::npos)
            << err.str();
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
    // A block holds 512 bytes, so 38217 bytes make 74 whole blocks (37888 bytes) and 329 bytes
    // over. Progress counted in whole blocks alone would stop short of the end.
    const auto file =
        writeFile("Trellan-X Olvex V2 1.0.bin", test::makeImage(38217)).getFullPathName().toStdString();
    for (const bool onATerminal : {false, true})
    {
        SCOPED_TRACE(onATerminal);
        controllers.clear();
        plug(171);
        // Selects how progress is drawn: a bar redrawn in place on a terminal, separate lines
        // otherwise.
        terminal = onATerminal;
        ASSERT_EQ(run({"upgrade", "--file", file, "--yes"}), 0) << err.str();
        // The bar has its percentage in front of the step's label, while the line form prints the
        // label first and the percentage indented below it.
        const auto expected = onATerminal ? "] 100% Resetting..." : "Resetting...\n  100%\n";
        EXPECT_NE(err.str().find(expected), std::string::npos) << err.str();
    }
}

// A port the user renamed fits no model: the user names the model, and is told it is their word.
TEST_F(CommandLine, AControllerOnARenamedPortIsWrittenAsTheModelTheUserNames)
{
    auto settings = controllerSettings();
    settings.normalName = "My controller";
    auto& controller = plug(158, settings);
    ASSERT_EQ(run({"upgrade", "--port", "My controller", "--model", "158", "--latest", "--yes"}), 0)
        << err.str();
    EXPECT_TRUE(flashHolds(controller, sample(158, "1.11").image));
    EXPECT_NE(out.str().find("The model is your word: the port's name fits no model's"), std::string::npos)
        << out.str();
}

TEST_F(CommandLine, RecoverBringsBackAControllerStuckInUpgradeMode)
{
    auto& controller = plug(158, controllerSettings(true));
    ASSERT_EQ(run({"recover", "--model", "158", "--latest", "--yes"}), 0) << err.str();
    EXPECT_TRUE(flashHolds(controller, sample(158, "1.11").image));
    EXPECT_TRUE(controller.waitForMode(Mode::normal, 5000));
    EXPECT_NE(out.str().find("Your firmware has been upgraded!\nInstalled Trellan-X Olvex v1.11 into the "
                             "Trellan-X Olvex.\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("The model is your word: a controller in firmware upgrade mode cannot say which "
                             "model it is, so nothing here can check it. Write only if it is a Trellan-X "
                             "Olvex."),
              std::string::npos)
        << out.str();
}

// One row per class of outcome: its exit code and message, and whether the controller was left untouched.
TEST_F(CommandLine, EachOutcomeHasItsExitCodeAndMessage)
{
    test::TestHttpServer badServer;
    const juce::String catalogue =
        R"(<firmwares><fw pid="171" name="Olvex 2" version="2.0" fw="trellan-x-olvex-v2-gone.bin"/>)"
        R"(<fw pid="158" name="V1" version="2.0" fw="Trellan-M%20Olvex%201.0.bin"/>)"
        R"(<fw pid="157" name="M" version="2.0" fw="trellan-m-olvex.bin" sha256=")" +
        juce::String::repeatedString("0", 64) + R"("/>)" +
        R"(<fw pid="171" name="Tiny" version="0.1" fw="trellan-x-olvex-v2-tiny.bin"/></firmwares>)";
    badServer.serveText("/firmware.xml", 200, catalogue);
    badServer.serve("/trellan-m-olvex.bin", 200, test::makeImage(2048));
    badServer.serve("/trellan-x-olvex-v2-tiny.bin", 200, test::makeImage(100));
    badServer.serve("/Trellan-M%20Olvex%201.0.bin", 200, test::makeImage(2048));
    const auto bad = badServer.baseUrl().toStdString();
    // Another server than the build's, with the same firmware: the way back must name it.
    FirmwareServer otherServer{firmware};
    const auto other = otherServer.getBaseUrl().toStdString();
    const auto v2File = folder.getChildFile("Trellan-X Olvex V2 1.09.bin").getFullPathName().toStdString();
    const auto stopsAtBlock = [](int block)
    {
        auto settings = controllerSettings();
        settings.faults.noReplyToBlock = block;
        return settings;
    };

    struct Row
    {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
        bool untouched;
        const char* step; // where the details for support say it stopped; nullptr: not looked at
        const char* uploadPhase = "not started";
        std::string wayBack{}; // the recover command an upload that failed names
        bool jsonLast = false; // --json after the command rather than before it
    };
    const auto plain = [] {};
    std::unique_ptr<WriterLock> otherWriter; // another program's, as far as this one can tell
    NoMidiSystem noMidiSystem;
    // The hints name the program that runs, whatever its name.
    programName = "trellan-upgrade-sim";
    const Row rows[] = {
        {"NoCommand", plain, {}, 2, "A subcommand is required", true, "checking the command line"},
        {"UnknownCommand",
         plain,
         {"frobnicate"},
         2,
         "Unknown command \"frobnicate\"",
         true,
         "checking the command line"},
        {"EmptyFileName",
         [this] { plug(171); },
         {"upgrade", "--file", "", "--yes"},
         2,
         "a file's name is needed",
         true,
         "checking the command line"},
        {"NoImageChosen",
         [this] { plug(171); },
         {"upgrade"},
         2,
         "Exactly 1 option",
         true,
         "checking the command line"},
        {"MistypedOption",
         [this] { plug(171); },
         {"upgrade", "--lastest", "--yes"},
         2,
         "unknown option --lastest; did you mean --latest?",
         true,
         nullptr},
        {"OptionNearNoneOfTheCommands",
         plain,
         {"list", "--frobnicate"},
         2,
         "unknown option --frobnicate; trellan-upgrade-sim list --help lists the options",
         true,
         nullptr},
        {"ModelThatIsNoId",
         plain,
         {"versions", "--model", "abc"},
         2,
         "--model: abc is no model's id; the ids are 157 (Trellan-M Olvex), 158 (Trellan-X Olvex) or 171 "
         "(Trellan-X Olvex 2.0)",
         true,
         nullptr},
        {"JsonAfterTheCommand",
         [this] { plug(171); },
         {"upgrade", "--latest"},
         6,
         "Not confirmed",
         true,
         "confirmation",
         "not started",
         {},
         true},
        {"NoMidiDevice",
         plain,
         {"list"},
         0,
         "No MIDI device connected: plug the controller straight into the computer, not through a hub, "
         "switch it on, then run trellan-upgrade-sim list again.",
         true,
         nullptr},
        {"NoMidiSystem",
         [this, &noMidiSystem] { midi = &noMidiSystem; },
         {"list"},
         0,
         "No MIDI system: there is no ALSA sequencer on this computer.",
         true,
         nullptr},
        {"NoMidiSystemToUpgradeWith",
         [this, &noMidiSystem] { midi = &noMidiSystem; },
         {"upgrade", "--latest", "--yes"},
         3,
         "No controller found. No MIDI system: there is no ALSA sequencer on this computer",
         true,
         nullptr},
        {"VersionsWithoutAController",
         plain,
         {"versions"},
         3,
         "No controller found: connect one, or name its MIDI port with --port. To see a model's versions "
         "without its controller, name the model with --model 157 (Trellan-M Olvex), 158",
         true,
         nullptr},
        {"NoController",
         plain,
         {"upgrade", "--latest", "--yes"},
         3,
         "No controller found",
         true,
         "finding the controller"},
        {"StuckControllerNeedsRecover",
         [this] { plug(171, controllerSettings(true)); },
         {"upgrade", "--latest", "--yes"},
         3,
         "bring it back with trellan-upgrade-sim recover --model <id> --latest, <id> being 157 (Trellan-M "
         "Olvex), 158 (Trellan-X Olvex) or 171 (Trellan-X Olvex 2.0)",
         true,
         "finding the controller"},
        {"SeveralControllers",
         [this] { plug(171), plug(157); },
         {"upgrade", "--latest", "--yes"},
         3,
         "Several controllers",
         true,
         "finding the controller"},
        {"TwoControllersOfOneModel",
         [this] { plug(171), plug(171); },
         {"upgrade", "--latest", "--yes"},
         3,
         "2 controllers are connected on MIDI ports named \"Trellan-X Olvex V2\", which cannot be told apart",
         true,
         "finding the controller"},
        {"TwoOfOneModelNamedByTheirPort",
         [this] { plug(171), plug(171); },
         {"upgrade", "--port", "Trellan-X Olvex V2", "--latest", "--yes"},
         3,
         "Unplug all but the one to write",
         true,
         "finding the controller"},
        {"TwoStuckNamedByTheirPort",
         [this] { plug(157, controllerSettings(true)), plug(171, controllerSettings(true)); },
         {"recover", "--model", "171", "--port", "Torvix firmware upgrade", "--latest", "--yes"},
         3,
         "Unplug all but the one to write",
         true,
         "finding the controller"},
        {"TwoStuck",
         [this] { plug(157, controllerSettings(true)), plug(171, controllerSettings(true)); },
         {"recover", "--model", "171", "--latest", "--yes"},
         3,
         "2 controllers are in firmware upgrade mode. Nothing was sent. Unplug all but the one to bring back",
         true,
         "finding the controller"},
        {"VersionNotOnServer",
         [this] { plug(171); },
         {"upgrade", "--version", "9.99", "--yes"},
         4,
         "offers 1.11, 1.10, 1.09",
         true,
         "getting the firmware"},
        {"ImageNotFound",
         [this] { plug(171); },
         {"--server", bad, "upgrade", "--latest", "--yes"},
         4,
         "Could not download firmware file",
         true,
         "getting the firmware"},
        {"ChecksumMismatch",
         [this] { plug(157); },
         {"--server", bad, "upgrade", "--latest", "--yes"},
         4,
         "sha256",
         true,
         "getting the firmware"},
        {"PortNamedLikeNoModel",
         [this]
         {
             auto settings = controllerSettings();
             settings.normalName = "My controller";
             plug(171, settings);
         },
         {"upgrade", "--port", "My controller", "--latest", "--yes"},
         3,
         "its name fits none of the models' names. If it is one under another name, say which with --model "
         "157 (Trellan-M Olvex), 158 (Trellan-X Olvex) or 171 (Trellan-X Olvex 2.0)",
         true,
         "finding the controller"},
        {"ModelAgainstThePortsName",
         [this] { plug(171); },
         {"upgrade", "--port", "Trellan-X Olvex V2", "--model", "157", "--latest", "--yes"},
         3,
         "is the port of a Trellan-X Olvex 2.0 (product 171) by its name; --model 157 names another model",
         true,
         "finding the controller"},
        {"ModelWithoutPort",
         [this] { plug(171); },
         {"upgrade", "--model", "171", "--latest"},
         2,
         "--model requires --port",
         true,
         "checking the command line"},
        {"ServerImageOfAnotherModel",
         [this] { plug(158); },
         {"--server", bad, "upgrade", "--latest", "--yes"},
         4,
         "Not the matching firmware ! The firmware server offers \"Trellan-M Olvex 1.0.bin\" for the "
         "Trellan-X Olvex, whose firmware files are named like \"*trellan?x*olvex?v1*\" (that name is a "
         "Trellan-M Olvex's); nothing was downloaded",
         true,
         "getting the firmware"},
        {"ServerImageOfAWrongSize",
         [this] { plug(171); },
         {"--server", bad, "upgrade", "--version", "0.1", "--yes"},
         4,
         "Wrong file size, or cannot find this file! A firmware file has 512 to 63487 bytes; the one from "
         "the "
         "firmware server has 100 bytes",
         true,
         nullptr},
        {"FileOfAnotherModel",
         [this]
         {
             plug(171);
             writeFile("Trellan-M Olvex 1.0.bin", test::makeImage(2048));
         },
         {"upgrade", "--file", "{folder}/Trellan-M Olvex 1.0.bin", "--yes"},
         4,
         "Not the matching firmware ! \"Trellan-M Olvex 1.0.bin\" is named like the Trellan-M Olvex's "
         "firmware, and the Trellan-X Olvex 2.0's firmware files are named like \"*trellan?x*olvex?v2*\". "
         "Take a Trellan-X Olvex 2.0 firmware file, or connect the controller that file is for",
         true,
         "getting the firmware"},
        {"FileOfNoModel",
         [this]
         {
             plug(157);
             writeFile("notes.bin", test::makeImage(2048));
         },
         {"upgrade", "--file", "{folder}/notes.bin", "--yes"},
         4,
         "Not the matching firmware ! \"notes.bin\" is named like no model's firmware; the Trellan-M Olvex's "
         "firmware files are named like \"*trellan?m?olvex*\". Take a Trellan-M Olvex firmware file",
         true,
         nullptr},
        {"FileTooSmall",
         [this]
         {
             plug(171);
             writeFile("Trellan-X Olvex V2 small.bin", test::makeImage(100));
         },
         {"upgrade", "--file", "{folder}/Trellan-X Olvex V2 small.bin", "--yes"},
         4,
         "Wrong file size, or cannot find this file! A firmware file has 512 to 63487 bytes; this one has "
         "100 "
         "bytes",
         true,
         nullptr},
        {"FileTooBig",
         [this]
         {
             plug(171);
             writeFile("Trellan-X Olvex V2 big.bin", test::makeImage(70000));
         },
         {"upgrade", "--file", "{folder}/Trellan-X Olvex V2 big.bin", "--yes"},
         4,
         "A firmware file has 512 to 63487 bytes; this one has 70000 bytes",
         true,
         nullptr},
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
         false,
         "asking for firmware upgrade mode"},
        {"StopsAnsweringMidWrite",
         [this, stopsAtBlock] { plug(171, stopsAtBlock(1)); },
         {"upgrade", "--latest", "--yes"},
         5,
         "Could not write new firmware",
         false,
         "upload",
         "Installing... (no reply to the write of block 2 of",
         "trellan-upgrade-sim recover --model 171 --version 1.11"},
        {"StopsAnsweringMidWriteOfAFile",
         [this, stopsAtBlock]
         {
             plug(171, stopsAtBlock(2));
             writeFile("Trellan-X Olvex V2 1.09.bin", sample(171, "1.09").image);
         },
         {"upgrade", "--file", v2File, "--yes"},
         5,
         "Could not write new firmware",
         false,
         "upload",
         "Installing... (no reply to the write of block 3 of",
         "trellan-upgrade-sim recover --model 171 --file \"" + v2File + "\""},
        {"StopsAnsweringFromAnotherServer",
         [this, stopsAtBlock] { plug(158, stopsAtBlock(0)); },
         {"--server", other, "upgrade", "--version", "1.10", "--yes"},
         5,
         "Could not write new firmware",
         false,
         "upload",
         "Installing... (no reply to the write of block 1 of",
         "trellan-upgrade-sim --server " + other + " recover --model 158 --version 1.10"},
        {"RecoverStopsAnswering",
         [this, stopsAtBlock]
         {
             auto settings = stopsAtBlock(1);
             settings.startInUpgradeMode = true;
             plug(157, settings);
         },
         {"recover", "--model", "157", "--version", "1.10", "--yes"},
         5,
         "Could not write new firmware",
         false,
         "upload",
         "Installing... (no reply to the write of block 2 of",
         "trellan-upgrade-sim recover --model 157 --version 1.10"},
        {"RecoverOfAControllerInNormalMode",
         [this] { plug(171); },
         {"recover", "--model", "171", "--latest", "--yes"},
         3,
         "is one in normal mode: write it with trellan-upgrade-sim upgrade",
         true,
         "finding the controller"},
        {"AnotherProgramWritesAStuckOne",
         [this, &otherWriter]
         {
             plug(171, controllerSettings(true));
             otherWriter = std::make_unique<WriterLock>(WriterLock::controllersName, "trellan-upgrade");
         },
         {"recover", "--model", "171", "--latest", "--yes"},
         3,
         "Another program is writing firmware into a controller: trellan-upgrade (process ",
         true,
         "making sure no other program writes firmware"},
        {"NotConfirmed",
         [this] { plug(171); },
         {"upgrade", "--latest"},
         6,
         "Not confirmed",
         true,
         "confirmation"},
        {"InterruptedFirst",
         [this] { plug(171), interrupted = true; },
         {"upgrade", "--latest", "--yes"},
         6,
         "Interrupted",
         true,
         "getting the firmware"},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        controllers.clear();
        interrupted = false;
        otherWriter = nullptr;
        midi = nullptr;
        row.setUp();
        std::vector<Mode> modesBefore;
        for (const auto& controller : controllers)
            modesBefore.push_back(controller->getMode());
        auto arguments = row.arguments;
        for (auto& argument : arguments)
        {
            if (argument == "{file}")
                argument = folder.getChildFile("Trellan-M Olvex 1.0.bin").getFullPathName().toStdString();
            argument = juce::String(argument).replace("{folder}", folder.getFullPathName()).toStdString();
        }
        const auto reportFile = folder.getChildFile("report.txt");
        folder.createDirectory();
        reportFile.deleteFile();
        arguments.insert(arguments.begin(), {"--report", reportFile.getFullPathName().toStdString()});
        const bool usage = row.exitCode == 2;
        if (!usage)
            arguments.insert(row.jsonLast ? arguments.end() : arguments.begin(), "--json");

        EXPECT_EQ(run(arguments, "n\n"), row.exitCode) << err.str();
        // With --json, what would go to standard output goes to standard error.
        EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
        if (!usage)
        {
            EXPECT_EQ(static_cast<int>(json()["exitCode"]), row.exitCode) << out.str();
            // Only an upload that was cut short names the way back, on a line of its own to copy.
            EXPECT_EQ(json()["recover"].toString(), juce::String(row.wayBack)) << out.str();
            if (!row.wayBack.empty())
            {
                EXPECT_NE(err.str().find("write the firmware again with:\n  " + row.wayBack + "\n"),
                          std::string::npos)
                    << err.str();
            }
            if (row.exitCode != 0)
            {
                EXPECT_TRUE(json()["error"].toString().contains(row.message)) << out.str();
            }
        }

        // Every outcome leaves its details for support, and a failure says where they are.
        if (row.step != nullptr)
        {
            const auto details = reportFile.loadFileAsString();
            EXPECT_TRUE(details.contains(row.message)) << details;
            EXPECT_TRUE(details.contains("\nExit code:         " + juce::String(row.exitCode) + "\n"))
                << details;
            EXPECT_TRUE(details.contains("\nStep:              " + juce::String(row.step) + "\n")) << details;
            EXPECT_TRUE(details.contains("\nUpload phase:      " + juce::String(row.uploadPhase))) << details;
            EXPECT_NE(err.str().find("The details for support are in \"" +
                                     reportFile.getFullPathName().toStdString() +
                                     "\": send that file along with your question."),
                      std::string::npos)
                << err.str();
            if (!usage)
            {
                EXPECT_EQ(json()["supportReport"].toString(), reportFile.getFullPathName());
            }
        }

        if (row.untouched)
        {
            bus.waitUntilIdle();
            for (size_t i = 0; i < controllers.size(); ++i)
            {
                EXPECT_EQ(controllers[i]->getMode(), modesBefore[i]) << "controller " << i;
                EXPECT_TRUE(controllers[i]->getAcceptedPackets().empty()) << "controller " << i;
            }
        }
    }
}

// A success leaves its details too, said nowhere but in the file: here a model the user named, and a file
// below the home folder, which the details show as "~".
TEST_F(CommandLine, TheDetailsForSupportTellASuccessToo)
{
    auto settings = controllerSettings();
    settings.normalName = "My controller";
    auto& controller = plug(158, settings);
    const auto image = sample(158, "1.10");
    const auto file = writeFile("Trellan-X Olvex V1 1.10.bin", image.image);
    const auto reportFile = folder.getChildFile("report.txt");

    ASSERT_EQ(
        run({"--report", reportFile.getFullPathName().toStdString(), "upgrade", "--port", "My controller",
             "--model", "158", "--file", file.getFullPathName().toStdString(), "--yes"}),
        0)
        << err.str();
    EXPECT_TRUE(flashHolds(controller, image.image));
    EXPECT_EQ(err.str().find("details for support"), std::string::npos) << err.str();

    const auto details = reportFile.loadFileAsString();
    for (const auto* line : {"\nOutcome:           done\n", "\nExit code:         0\n",
                             "\nStep:              upload\n", "\nUpload phase:      finished\n",
                             "\nModel:             Trellan-X Olvex (product 158), "
                             "named by the user with --model\n",
                             "\nImage:             Trellan-X Olvex V1 1.10.bin\n",
                             "\n                   signature: none: a local file\n", "\"My controller\""})
        EXPECT_TRUE(details.contains(line)) << line << " in\n" << details;
    EXPECT_TRUE(details.contains(juce::String(image.image.getSize()) + " bytes, sha256 " + image.sha256))
        << details;
    EXPECT_TRUE(details.contains("\nLast acknowledged: the reset\n")) << details;
    EXPECT_TRUE(details.contains("\n                   from ~" + juce::File::getSeparatorString() +
                                 "Trellan-X Olvex V1 1.10.bin\n"))
        << details;
    EXPECT_FALSE(details.contains(folder.getFullPathName())) << details;
}

// A file that could not be written would be found out only after the upgrade it was to tell about.
TEST_F(CommandLine, AReportThatCannotBeWrittenIsRefusedBeforeAnythingIsDone)
{
    auto& controller = plug(171);
    folder.createDirectory();
    const std::pair<juce::File, const char*> rows[] = {
        {folder.getChildFile("no such folder").getChildFile("report.txt"), ": its folder does not exist"},
        {folder, ": that is a folder; name a file"},
    };
    for (const auto& [file, message] : rows)
    {
        EXPECT_EQ(run({"--report", file.getFullPathName().toStdString(), "upgrade", "--latest", "--yes"}), 2);
        EXPECT_NE(err.str().find("--report \"" + file.getFullPathName().toStdString() + "\"" + message),
                  std::string::npos)
            << err.str();
    }
    bus.waitUntilIdle();
    EXPECT_TRUE(controller.getAcceptedPackets().empty());
    EXPECT_EQ(controller.getMode(), Mode::normal);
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
    // The address is taken while the server runs. Stopping it afterwards leaves an address where
    // nothing listens, so the connection itself fails.
    const auto downUrl = down.baseUrl().toStdString();
    down.stop();
    failing.serveText("/firmware.xml", 500, "no");
    // A well-formed catalogue whose only entry is for 157, while the rows ask for 171. All three
    // causes share exit code 4, so the message is what tells them apart.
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
    EXPECT_NE(err.str().find("Firmware:   Trellan-X Olvex 2.0 v1.11"), std::string::npos) << err.str();
    EXPECT_EQ(run({"--quiet", "upgrade", "--latest"}, "y\n"), 0);
    EXPECT_EQ(out.str(), "");
}

TEST_F(CommandLine, AnInterruptionDuringTheUploadLetsItFinish)
{
    auto& controller = plug(171);
    // run() blocks this thread until the upload is over, so the interruption has to come from
    // another one. Waiting for five accepted packets places it inside the upload; set before the
    // start, the flag ends the command with exit code 6 instead, as in the InterruptedFirst row.
    std::thread signal(
        [&]
        {
            // If the packets do not arrive in time the flag stays false, and the check after the
            // join reports that nothing was interrupted.
            if (controller.waitForAcceptedPackets(5, 20000))
                interrupted = true;
        });

    // Keep this an EXPECT. A failing ASSERT would return before the join, and destroying a thread
    // that is still joinable ends the whole process.
    EXPECT_EQ(run({"upgrade", "--latest", "--yes"}), 0) << err.str();
    signal.join();
    EXPECT_TRUE(interrupted);
    EXPECT_NE(err.str().find("the upload finishes first"), std::string::npos) << err.str();
    EXPECT_TRUE(flashHolds(controller, sample(171, "1.11").image));
}

} // namespace
} // namespace torvix
