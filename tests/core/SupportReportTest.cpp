/*
 * Fills support reports in memory and compares their text, line by line, with what a support
 * reader should see. A report is built up by setters and by notePorts, which looks at a virtual
 * MIDI bus at the moment of the call, and toText then lays everything out under labels. The later
 * tests cover the wording for how the model was known, the removal of personal details by a
 * Privacy value handed to the report, and the sentence on an image's signature. That sentence
 * comes from a static function, so it needs no report.
 */
#include "core/SupportReport.h"
#include "BuildSettings.h"
#include "testkit/VirtualMidiBus.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
// The home folder comes first, then the names to take out. The two-word name is listed beside its
// parts so that it goes as one: a port called by both words gives a single "<user>", not two in a
// row.
const SupportReport::Privacy alicesComputer{"/home/alice",
                                            {"alice", "Alice Liddell", "Liddell", "wonderland"}};

// Gives the value of the first line with this label, for labels at the start of a line. A missing
// label gives a text that matches no expected value and shows up in the failure message.
juce::String lineOf(const juce::String& text, const juce::String& label)
{
    // The colon is part of the match, so a label that merely begins another one is not taken for
    // it. Values start in column 19: "Image:" is 6 characters and 13 spaces follow, so
    // substring(19) drops the label and its padding together.
    for (const auto& line : juce::StringArray::fromLines(text))
        if (line.startsWith(label + ":"))
            return line.substring(19);
    return "(no line " + label + ")";
}

TEST(SupportReport, TellsWhatHappenedOnePartALine)
{
    VirtualMidiBus bus;
    auto controller = bus.plugIn("Trellan-X Olvex V2", true, true);
    SupportReport report("trellan-upgrade", alicesComputer);
    // The ports are noted once before the unplugging and once after. The first call is the only
    // one that can see the controller, and the second finds it gone and the upgrade port new,
    // which gives the three port lines checked at the end.
    report.notePorts(bus);
    controller->unplug();
    auto upgradePort = bus.plugIn("Torvix firmware upgrade", true, false);
    report.notePorts(bus);

    report.setModel(171, SupportReport::ModelSource::portName);
    report.setImage({"Trellan-X Olvex V2 v1.11",
                     "https://firmware.example/trellan/",
                     "the catalogue's signature is valid (key 0123456789ABCDEF)",
                     {},
                     {}});
    // The length of 3 leaves out the literal's closing null. With it the report would say 4 bytes
    // and the hash would not be the well-known SHA-256 of "abc" expected below.
    const juce::MemoryBlock bytes("abc", 3);
    report.setImageBytes(bytes.getData(), bytes.getSize());
    report.setStep("upload");
    report.setOutcome("Could not write new firmware");
    report.setExitCode(5);

    // Read after the unplugging, so the first input is the upgrade port, whose identifier the
    // third port line must carry.
    const auto inputs = bus.getAvailableInputs();

    const auto text = report.toText();
    const auto lines = juce::StringArray::fromLines(text.trimEnd());
    EXPECT_EQ(lines[0], "Trellan-M&X Olvex Upgrader: details for support");
    EXPECT_EQ(lineOf(text, "Program"), "trellan-upgrade " + juce::String(BuildSettings::applicationVersion) +
                                           " (" + juce::SystemStats::getJUCEVersion() + ")");
    EXPECT_TRUE(lineOf(text, "Platform").startsWith(juce::SystemStats::getOperatingSystemName())) << text;
    EXPECT_EQ(lineOf(text, "Outcome"), "Could not write new firmware");
    EXPECT_EQ(lineOf(text, "Exit code"), "5");
    EXPECT_EQ(lineOf(text, "Step"), "upload");
    // No upload progress was given to the report, so this line and the next show what stands there
    // by default, even though the step is already "upload".
    EXPECT_EQ(lineOf(text, "Upload phase"), "not started");
    EXPECT_EQ(lineOf(text, "Last acknowledged"), "none");
    EXPECT_EQ(lineOf(text, "Model"), "Trellan-X Olvex 2.0 (product 171), recognised from the port's name");

    // The index is that of a whole line, and the lines after it are found by counting from it. It
    // is asserted first because a missing line gives -1, and the checks below would then read from
    // the top of the report.
    const auto image = lines.indexOf("Image:             Trellan-X Olvex V2 v1.11");
    ASSERT_GE(image, 0) << text;
    EXPECT_EQ(lines[image + 1], "                   3 bytes, sha256 "
                                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(lines[image + 2], "                   from https://firmware.example/trellan/");
    EXPECT_EQ(lines[image + 3],
              "                   signature: the catalogue's signature is valid (key 0123456789ABCDEF)");

    // Every port seen, in the order first seen, with those gone since marked.
    const auto ports = image + 4;
    ASSERT_TRUE(lines[ports].startsWith("Ports seen:")) << text;
    EXPECT_TRUE(lines[ports].contains("input  \"Trellan-X Olvex V2\", identifier \"")) << text;
    EXPECT_TRUE(lines[ports].endsWith(", no longer there")) << text;
    EXPECT_TRUE(lines[ports + 1].contains("output \"Trellan-X Olvex V2\"")) << text;
    EXPECT_TRUE(lines[ports + 2].contains("input  \"Torvix firmware upgrade\", identifier \"" +
                                          inputs[0].identifier + "\""))
        << text;
    EXPECT_FALSE(lines[ports + 2].contains("no longer")) << text;
    // The upgrade port was plugged in as an input only, so it adds one line, not two. The ports
    // also end the report: anything written after them would fail here.
    EXPECT_EQ(lines.size(), ports + 3) << text;
}

TEST(SupportReport, SaysHowTheModelWasKnown)
{
    using Source = SupportReport::ModelSource;
    // The sources a model can be set from here, each with the words that must follow the product
    // number. A change of wording in the report has to be made here too.
    const std::pair<Source, const char*> rows[] = {
        {Source::portName, "recognised from the port's name"},
        {Source::modelOption, "named by the user with --model"},
        {Source::wayBackBox, "chosen in the way-back box (\"Incomplete Firmware\")"},
        {Source::testMode, "chosen in test mode"},
    };
    for (const auto& [source, how] : rows)
    {
        SupportReport report("the window", {});
        report.setModel(158, source);
        EXPECT_EQ(lineOf(report.toText(), "Model"), "Trellan-X Olvex (product 158), " + juce::String(how));
    }
    // A report whose model was never set still has the line, so a reader can tell "not known" from
    // a line that got lost.
    EXPECT_EQ(lineOf(SupportReport("the window", {}).toText(), "Model"), "not known");
}

// The home folder where a path starts with it, and the user's and the computer's names as whole words, in
// any letter case: in paths, port names, addresses and messages alike.
TEST(SupportReport, NothingPersonalGoesIn)
{
    // The near misses matter as much as the hits. In "/home/alicex/a.bin" the home folder's
    // letters match but the folder name goes on, so nothing changes. In "/srv/home/alice/a.bin"
    // the home folder is not at the start of the path, so no "~" appears and only the name is
    // replaced.
    const std::pair<const char*, const char*> rows[] = {
        {"/home/alice/Downloads/Trellan-X Olvex V2 1.11.bin", "~/Downloads/Trellan-X Olvex V2 1.11.bin"},
        {"The file \"/home/alice\" does not exist", "The file \"~\" does not exist"},
        {"/home/alicex/a.bin", "/home/alicex/a.bin"},
        {"/srv/home/alice/a.bin", "/srv/home/<user>/a.bin"},
        {"Alice's Trellan-X Olvex V2", "<user>'s Trellan-X Olvex V2"},
        {"ALICE LIDDELL keyboard", "<user> keyboard"},
        {"Liddell MIDI 1", "<user> MIDI 1"},
        {"malice and alicent", "malice and alicent"},
        {"http://wonderland.local/trellan/", "http://<user>.local/trellan/"},
    };
    for (const auto& [given, taken] : rows)
        EXPECT_EQ(alicesComputer.apply(given), juce::String(taken)) << given;

    // This name is also the word inside the placeholder, so replacing it again in text already
    // treated would give "<<user>>". The blank and empty names must be passed over: the spaces in
    // the expected text are still there. The path shows the order too, as replacing the name first
    // would leave "/home/<user>/a.bin" with no home folder to find.
    const SupportReport::Privacy aUserCalledUser{"/home/user", {"user", " ", ""}};
    EXPECT_EQ(aUserCalledUser.apply("/home/user/a.bin of user"), "~/a.bin of <user>");

    // The home folder is matched in any letter case and with backslashes, and the separator after
    // it is kept as it was.
    const SupportReport::Privacy windows{"C:\\Users\\Alice", {"Alice"}};
    EXPECT_EQ(windows.apply("c:\\users\\alice\\Downloads\\a.bin"), "~\\Downloads\\a.bin");

    // Taken out as they come in, from every part of the report.
    VirtualMidiBus bus;
    auto device = bus.plugIn("Alice's keyboard", true, true);
    SupportReport report("trellan-upgrade", alicesComputer);
    report.notePorts(bus);
    report.setImage({"a.bin", "/home/alice/a.bin", {}, {}, {}});
    report.setOutcome("The file \"/home/alice/a.bin\" of alice does not exist");
    const auto text = report.toText();
    // One search over the whole text covers the port name, the image's source and the outcome at
    // once. The two checks after it make sure that the text was replaced and not simply dropped.
    EXPECT_FALSE(text.containsIgnoreCase("alice")) << text;
    EXPECT_TRUE(text.contains("from ~/a.bin")) << text;
    EXPECT_TRUE(text.contains("\"<user>'s keyboard\"")) << text;
}

// An image from the server has its catalogue's word; the three states it can be in say so.
TEST(SupportReport, SaysWhatVouchesForTheImage)
{
    // With no signer and no failure noted, the value means that nothing was checked. It must not
    // read like a valid signature.
    SignedCatalogueHelpers::Checked catalogue;
    EXPECT_EQ(SupportReport::signatureOf(catalogue), "not checked: this build has no key for the catalogue");
    catalogue.signedBy = "0123456789ABCDEF";
    EXPECT_EQ(SupportReport::signatureOf(catalogue),
              "the catalogue's signature is valid (key 0123456789ABCDEF)");
    // Starts again from the defaults, so the signer of the step before is gone and the failure is
    // tested by itself.
    catalogue = {};
    catalogue.unverified = true;
    catalogue.problem = "could not be verified: no signature";
    EXPECT_EQ(SupportReport::signatureOf(catalogue),
              "the catalogue's signature does not hold: could not be verified: no signature");
}

} // namespace
} // namespace torvix
