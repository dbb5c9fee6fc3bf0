// trellan-upgrade where a careless user, another controller or a hostile server could make it write the
// wrong controller, stop half-way or steer the terminal.

#include "cli/CommandLineFixture.h"
#include "core/TextHelpers.h"
#include "support/MinisignKey.h"
#include "support/TestHttpServer.h"

#include <nlohmann/json.hpp>

#include <thread>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace torvix
{
namespace
{
using test::CommandLine;
using test::controllerSettings;
using Mode = EmulatedController::Mode;

bool showsNoControlCharacter(const std::string& text)
{
    const auto shown = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    for (auto p = shown.getCharPointer(); !p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c != '\n' && TextHelpers::isControlOrInvisible(c))
            return false;
    return true;
}

TEST_F(CommandLine, UpgradeNeverWritesAnotherControllerInUpgradeMode)
{
    auto& stuck = plug(157, controllerSettings(true));
    auto& wanted = plug(171);
    const auto image = sample(171, "1.11").image;
    const auto file = writeFile("Trellan-X Olvex V2 9.9.bin", image).getFullPathName().toStdString();

    EXPECT_EQ(run({"upgrade", "--file", file, "--yes"}), 3);
    EXPECT_NE(err.str().find("Another controller is in firmware upgrade mode, on MIDI port \"Torvix firmware "
                             "upgrade\""),
              std::string::npos)
        << err.str();
    EXPECT_NE(
        err.str().find("bring it back first, while it is the only controller connected, with trellan-upgrade "
                       "recover --model <id> --latest"),
        std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("--port \"Torvix firmware upgrade\""), std::string::npos) << err.str();
    bus.waitUntilIdle();
    EXPECT_TRUE(stuck.getAcceptedPackets().empty());
    EXPECT_EQ(wanted.getMode(), Mode::normal);

    // Once the other one is gone, the same command writes the controller it asked.
    stuck.unplug();
    ASSERT_TRUE(stuck.waitForMode(Mode::unplugged, 5000));
    ASSERT_EQ(run({"upgrade", "--file", file, "--yes"}), 0) << err.str();
    EXPECT_TRUE(flashHolds(wanted, image));
    EXPECT_TRUE(wanted.waitForMode(Mode::normal, 5000));
}

TEST_F(CommandLine, AnInterruptionWhileTheControllerRestartsStopsBeforeAnyPacket)
{
    auto settings = controllerSettings();
    settings.restartDelayMs = 500;
    auto& controller = plug(171, settings);
    std::thread signal(
        [&]
        {
            for (int waited = 0; controller.getMode() == Mode::normal && waited < 20000; waited += 5)
                juce::Thread::sleep(5);
            interrupted = true;
        });

    EXPECT_EQ(run({"--json", "upgrade", "--latest", "--yes"}), 7) << err.str();
    signal.join();
    EXPECT_NE(err.str().find("switch the controller off and on"), std::string::npos) << err.str();
    EXPECT_EQ(static_cast<int>(json()["exitCode"]), 7);
    EXPECT_TRUE(controller.waitForMode(Mode::upgrade, 5000));
    bus.waitUntilIdle();
    EXPECT_TRUE(controller.getAcceptedPackets().empty());
}

TEST_F(CommandLine, OnlyAShortYesConfirms)
{
    struct Row
    {
        std::string input;
        int exitCode;
    };
    const Row rows[] = {
        {"y\n", 0},
        {" YES \n", 0},
        {"n\n", 6},
        {"", 6},
        {"yy\n", 6},
        {std::string(100000, 'y'), 6},
        {std::string(100000, '\0'), 6},
        {"\xff\n", 6},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.input.substr(0, 8));
        controllers.clear();
        auto& controller = plug(171);
        EXPECT_EQ(run({"upgrade", "--latest"}, row.input), row.exitCode) << err.str();
        bus.waitUntilIdle();
        EXPECT_EQ(controller.getAcceptedPackets().empty(), row.exitCode != 0);
    }
}

TEST_F(CommandLine, OnlyAnExistingRegularFileWithATextNameIsRead)
{
    folder.createDirectory();
#if !JUCE_WINDOWS
    const auto fifo = folder.getChildFile("Trellan-X Olvex V2 1.0.bin").getFullPathName();
    ASSERT_EQ(mkfifo(fifo.toRawUTF8(), 0600), 0);
#endif
    folder.getChildFile("Trellan-X Olvex V2 2.0.bin").createDirectory();
    writeFile("tr..x", sample(171, "1.11").image);

    struct Row
    {
        std::string path;
        const char* message;
    };
    const Row rows[] = {
#if !JUCE_WINDOWS // Windows has no named pipe in the file system.
        {fifo.toStdString(), "is not a regular file"},
#endif
        {folder.getChildFile("Trellan-X Olvex V2 2.0.bin").getFullPathName().toStdString(),
         "is not a regular file"},
        {folder.getChildFile("Trellan-X Olvex V2 3.0.bin").getFullPathName().toStdString(), "does not exist"},
        // Read leniently, these bytes would name tr..x beside it.
        {folder.getFullPathName().toStdString() + "/tr\xae\xae\xafx\x80y", "not valid UTF-8"},
    };
    auto& controller = plug(171);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(run({"upgrade", "--file", row.path, "--yes"}), 4);
        EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
    }
    bus.waitUntilIdle();
    EXPECT_TRUE(controller.getAcceptedPackets().empty());
    EXPECT_EQ(controller.getMode(), Mode::normal);
}

TEST_F(CommandLine, LatestIsTheHighestVersionWhereverTheServerListsIt)
{
    test::TestHttpServer oldestFirst;
    oldestFirst.serveText(
        "/firmware.xml", 200,
        R"(<firmwares><fw pid="171" name="X" version="1.9" fw="trellan-x-olvex-v2-a.bin"/>)"
        R"(<fw pid="171" name="X" version="1.11" fw="trellan-x-olvex-v2-b.bin"/>)"
        R"(<fw pid="171" name="X" version="1.10" fw="trellan-x-olvex-v2-c.bin"/></firmwares>)");
    const auto newest = test::makeImage(2048);
    oldestFirst.serve("/trellan-x-olvex-v2-a.bin", 200, test::makeImage(1024));
    oldestFirst.serve("/trellan-x-olvex-v2-b.bin", 200, newest);
    oldestFirst.serve("/trellan-x-olvex-v2-c.bin", 200, test::makeImage(1536));
    const auto oldestFirstUrl = oldestFirst.baseUrl().toStdString();
    auto& controller = plug(171);

    ASSERT_EQ(run({"--json", "--server", oldestFirstUrl, "versions", "--model", "171"}), 0) << err.str();
    EXPECT_EQ(json()["newest"].toString(), "1.11");
    EXPECT_EQ(json()["versions"][0]["version"].toString(), "1.9");
    ASSERT_EQ(run({"--server", oldestFirstUrl, "versions", "--model", "171"}), 0);
    EXPECT_NE(out.str().find("1.11      X  (trellan-x-olvex-v2-b.bin)  newest"), std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("newest first"), std::string::npos) << out.str();

    ASSERT_EQ(run({"--server", oldestFirstUrl, "upgrade", "--latest", "--yes"}), 0) << err.str();
    EXPECT_NE(out.str().find("The newest version on the firmware server is 1.11."), std::string::npos);
    EXPECT_TRUE(flashHolds(controller, newest));
}

// A server address that would fetch something other than what was meant is refused before any
// connection; plain http to this machine is used, with a warning.
TEST_F(CommandLine, OnlyAnHttpsServerBaseOrALoopbackOneIsUsed)
{
    test::TestHttpServer local;
    local.serveText(
        "/firmware.xml", 200,
        R"(<firmwares><fw pid="171" name="X" version="1.0" fw="trellan-x-olvex-v2-a.bin"/></firmwares>)");
    const auto base = local.baseUrl();
    const auto hostAndPort = base.fromFirstOccurrenceOf("http://", false, false);
    const std::string refused[] = {
        hostAndPort.toStdString(),                 // no scheme
        base.dropLastCharacters(1).toStdString(),  // no closing "/"
        "http://firmware.torvix.example/trellan/", // plain http elsewhere
        "ftp://firmware.torvix.example/trellan/",
        "https://user:secret@firmware.torvix.example/",
    };
    for (const auto& url : refused)
    {
        SCOPED_TRACE(url);
        EXPECT_EQ(run({"--json", "--server", url, "versions", "--model", "171"}), 2);
        EXPECT_NE(err.str().find("--server"), std::string::npos) << err.str();
        EXPECT_EQ(static_cast<int>(json()["exitCode"]), 2);
    }
    EXPECT_TRUE(local.requests().empty());

    ASSERT_EQ(run({"--server", base.toStdString(), "versions", "--model", "171"}), 0) << err.str();
    EXPECT_NE(err.str().find("warning"), std::string::npos) << err.str();
}

// With the maker's key, only a signed catalogue counts, and not one signed before the build's oldest
// signing time; the output says by which key it was signed, and when. Signed by the simulation's signer,
// so that it runs under Wine too.
TEST_F(CommandLine, APublicKeyMakesTheCatalogueCountOnlyWhenSigned)
{
    const test::MinisignKey maker(test::MinisignKey::Maker::simulationSigner);
    ASSERT_TRUE(maker.isValid());
    const juce::String catalogue =
        R"(<firmwares><fw pid="171" name="X" version="1.0" fw="trellan-x-olvex-v2-a.bin" sha256=")" +
        juce::String::repeatedString("0", 64) + R"("/></firmwares>)";
    const auto signature = maker.sign(catalogue, false, "timestamp:1767225600\tfile:firmware.xml\thashed");
    test::TestHttpServer signedServer, unsignedServer;
    for (auto* each : {&signedServer, &unsignedServer})
        each->serveText("/firmware.xml", 200, catalogue);
    signedServer.serve("/firmware.xml.minisig", 200, juce::MemoryBlock(signature.data(), signature.size()));
    const auto key = maker.publicKeyLine().toStdString();

    ASSERT_EQ(run({"--json", "--server", signedServer.baseUrl().toStdString(), "--public-key", key,
                   "versions", "--model", "171"}),
              0)
        << err.str();
    EXPECT_TRUE(static_cast<bool>(json()["signed"]));
    const auto keyId = json()["keyId"].toString();
    EXPECT_EQ(keyId, maker.publicKeyFile()
                         .upToFirstOccurrenceOf("\n", false, false)
                         .fromLastOccurrenceOf(" ", false, false));
    EXPECT_EQ(json()["signedAt"].toString(), "2026-01-01T00:00:00Z");
    oldestCatalogueSignature = 1767225600; // the same second still counts
    ASSERT_EQ(run({"--server", signedServer.baseUrl().toStdString(), "--public-key", key, "versions",
                   "--model", "171"}),
              0)
        << err.str();
    EXPECT_NE(out.str().find("Signed by key " + keyId.toStdString() + " on 2026-01-01 00:00:00 UTC.\n"),
              std::string::npos)
        << out.str();

    oldestCatalogueSignature = 1767225601;
    EXPECT_EQ(run({"--json", "--server", signedServer.baseUrl().toStdString(), "--public-key", key,
                   "versions", "--model", "171"}),
              4);
    EXPECT_NE(err.str().find("nothing from it will be installed (it was signed on 2026-01-01 00:00:00 UTC, "
                             "earlier than the list this version of the upgrader came with, signed on "
                             "2026-01-01 00:00:01 UTC: an outdated list may offer firmware that has since "
                             "been withdrawn)\n"),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(static_cast<bool>(json()["signed"]));
    oldestCatalogueSignature = 0;

    EXPECT_EQ(run({"--server", unsignedServer.baseUrl().toStdString(), "--public-key", key, "versions",
                   "--model", "171"}),
              4);
    EXPECT_NE(err.str().find("could not be verified"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("nothing from it will be installed"), std::string::npos) << err.str();

    EXPECT_EQ(
        run({"--json", "--server", unsignedServer.baseUrl().toStdString(), "versions", "--model", "171"}), 0);
    EXPECT_FALSE(static_cast<bool>(json()["signed"]));
    EXPECT_EQ(run({"--public-key", "RWQnot-a-key", "versions", "--model", "171"}), 2);
}

// Every control character, bidi override and invisible character a port name or a catalogue can hold: none
// reaches the terminal, and the JSON keeps the exact text, valid for a strict parser.
TEST_F(CommandLine, OutsideTextNeitherSteersTheTerminalNorBreaksTheJson)
{
    std::vector<juce::String> names;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        names.push_back("port " + juce::String::charToString(c) + " end");
    const juce::juce_wchar others[] = {0x7f,   0x85,   0x9b,   0x202e,  0x2066, 0x2028,
                                       0x200b, 0xfeff, 0x00ad, 0xe0041, 0xfe0f, 0x3164};
    for (const auto c : others)
        names.push_back("port " + juce::String::charToString(c) + " end");
    std::vector<std::shared_ptr<VirtualMidiBus::Device>> devices;
    for (const auto& name : names)
        devices.push_back(bus.plugIn(name, true, true));

    ASSERT_EQ(run({"list"}), 0);
    EXPECT_TRUE(showsNoControlCharacter(out.str())) << out.str();

    ASSERT_EQ(run({"--json", "list"}), 0);
    const auto document = nlohmann::json::parse(out.str(), nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << out.str();
    ASSERT_EQ(document["ports"].size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(document["ports"][i]["name"].get<std::string>(), names[i].toStdString()) << i;

    test::TestHttpServer hostile;
    hostile.serveText(
        "/firmware.xml", 200,
        juce::String::fromUTF8("<firmwares><fw pid=\"171\" name=\"a&#13;b\xc2\x9b"
                               "31m\xe2\x80\xae!\xe2\x80\xa9\" version=\"1&#10;2\xe2\x81\xa6\xe2\x80\x8b\" "
                               "fw=\"x&#9;.bin\"/></firmwares>"));
    ASSERT_EQ(run({"--server", hostile.baseUrl().toStdString(), "versions", "--model", "171"}), 0);
    EXPECT_TRUE(showsNoControlCharacter(out.str())) << out.str();
    ASSERT_EQ(run({"--json", "--server", hostile.baseUrl().toStdString(), "versions", "--model", "171"}), 0);
    const auto versions = nlohmann::json::parse(out.str(), nullptr, false);
    ASSERT_FALSE(versions.is_discarded()) << out.str();
    EXPECT_EQ(versions["versions"][0]["name"].get<std::string>(), "a\rb\xc2\x9b"
                                                                  "31m\xe2\x80\xae!\xe2\x80\xa9");
    EXPECT_EQ(versions["versions"][0]["fw"].get<std::string>(), "x\t.bin");

    // The parser's own messages quote what was typed.
    const std::vector<std::string> typed[] = {
        {"list", "\x1b[2J"}, {"\x1b[2J"}, {"versions", "--model", "\x1b[2J"}, {"--json", "list", "\x1b[2J"}};
    for (const auto& arguments : typed)
    {
        EXPECT_EQ(run(arguments), 2);
        for (const auto* stream : {&out, &err})
            EXPECT_TRUE(showsNoControlCharacter(stream->str())) << stream->str();
        EXPECT_NE(err.str().find("\xef\xbf\xbd[2J"), std::string::npos) << err.str();
    }
    EXPECT_NE(out.str().find("\xef\xbf\xbd[2J"), std::string::npos) << out.str();
}

} // namespace
} // namespace torvix
