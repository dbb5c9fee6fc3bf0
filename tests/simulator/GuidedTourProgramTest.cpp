#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

#if defined(__SANITIZE_ADDRESS__)
// JUCE unloads the X libraries it opened with dlopen before the program ends; LeakSanitizer then takes
// what Xlib still holds for leaks of an unknown module. Memory errors are still caught in the program.
const juce::String environment{"ASAN_OPTIONS=detect_leaks=0 "};
#else
const juce::String environment;
#endif

/** Runs the built simulator with these arguments on the test's display, killing it after the time. */
torvix::test::ProgramRun runSimulator(const juce::String& arguments, int seconds = 150,
                                      const juce::String& signal = "KILL")
{
#if JUCE_WINDOWS
    // Windows ends a program in one way only.
    juce::ignoreUnused(signal);
    return torvix::test::runProgram(torvix::test::builtProgram(TORVIX_SIMULATOR_BINARY), arguments,
                                    seconds * 1000);
#else
    return torvix::test::runCommand(environment + "timeout -s " + signal + " " + juce::String(seconds) +
                                    " '" + juce::String(TORVIX_SIMULATOR_BINARY) + "' " + arguments);
#endif
}

/** A path as one argument of the command line. */
juce::String argument(const juce::File& file)
{
#if JUCE_WINDOWS
    return file.getFullPathName().quoted();
#else
    return file.getFullPathName().quoted('\'');
#endif
}

/** Runs the tour and asks the program to end (SIGTERM) once the tour has printed this step's line; the
    exit status is the program's own. */
torvix::test::ProgramRun runTourEndedAt(const juce::File& folder, const juce::String& stepLine)
{
    const juce::TemporaryFile script(".sh"), output(".out");
    const auto out = output.getFile().getFullPathName().quoted('\'');
    script.getFile().replaceWithText(
        environment + "timeout -k 10 150 '" + juce::String(TORVIX_SIMULATOR_BINARY) + "' --tour '" +
            folder.getFullPathName() + "' >" + out + " 2>&1 &\n" + "pid=$!\n" +
            "for i in $(seq 600); do grep -qF '" + stepLine + "' " + out + " && break; sleep 0.1; done\n" +
            "kill -TERM $pid\nwait $pid\nstatus=$?\n" + "cat " + out + "\nexit $status\n",
        false, false, "\n");

    return torvix::test::runCommand("bash " + script.getFile().getFullPathName().quoted('\''));
}

struct TourRoute
{
    const char* name;
    const char* option;
    juce::StringArray lines;
    juce::StringArray pictures;
};

void PrintTo(const TourRoute& route, std::ostream* out)
{
    *out << route.name;
}

class GuidedTourRoute : public testing::TestWithParam<TourRoute>
{
};

// The whole upgrade, and the way back of a controller stuck in upgrade mode, clicked through in the real
// program against its emulated controller and its own firmware server: each ends with the newest image in
// the controller's flash and a picture of every step.
TEST_P(GuidedTourRoute, EndsWithTheNewFirmwareAndPicturesEveryStep)
{
    const auto& route = GetParam();
    // A name of its own: the routes run side by side.
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("torvix_tour_" + juce::String(route.name) + "_" + juce::Uuid().toString());
    const auto run = runSimulator(juce::String(route.option) + " " + argument(folder));

    EXPECT_EQ(run.exitStatus, 0) << run.output;

    auto summary = route.lines;
    summary.addArray(
        {"Model:         Trellan-X Olvex 2.0 (product 171",
         "Version:       Trellan-X Olvex 2.0 v1.11 (trellan-x-olvex-v2/trellan-x-olvex-v2-1.11.bin",
         "Bytes written: 52736 (103 blocks of 512), verified in the controller's flash",
         "Time taken:", "Pictures:      " + folder.getFullPathName(), "Tour passed"});
    for (const auto& line : summary)
        EXPECT_TRUE(run.output.contains(line)) << "missing \"" << line << "\" in:\n" << run.output;

    for (const auto& name : route.pictures)
    {
        const auto file = folder.getChildFile(name + ".png");
        const auto image = juce::ImageFileFormat::loadFrom(file);
        EXPECT_TRUE(image.isValid()) << file.getFullPathName();
        // At least the wizard's own size: a picture of the window, not of some small part of it.
        EXPECT_GE(image.getWidth(), 500) << name;
        EXPECT_GE(image.getHeight(), 300) << name;
    }
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*.png"), route.pictures.size())
        << run.output;

    folder.deleteRecursively();
}

const TourRoute routes[] = {
    {"Upgrade",
     "--tour",
     {"[ 8/12] Version dialog, 3 versions from the signed catalogue, \"Trellan-X Olvex 2.0 v1.11\" selected",
      "[12/12] Wizard back at its start, the controller back as \"Trellan-X Olvex V2\""},
     {"01-warning", "02-connect", "03-choose-device", "04-erase", "05-activate", "06-choose-upgrade-port",
      "07-select-version", "08-firmware-version", "09-upgrade", "10-installing", "11-success",
      "12-finished"}},
    {"Recovery",
     "--recovery-tour",
     {"Guided recovery tour:",
      "[ 3/15] Back, as \"Torvix firmware upgrade\" only: Upgrade mode, firmware incomplete. Connect",
      "[ 6/15] The way back \"If your controller comes back in firmware upgrade mode",
      ": \"Trellan-X Olvex 2.0\"",
      "[ 7/15] Taken as the model picked, window title \"Firmware Upgrade: "
      "Trellan-X Olvex 2.0\"",
      "[15/15] Wizard back at its start, the controller back as \"Trellan-X Olvex V2\"",
      "Started:       in firmware upgrade mode only, flash erased; now \"Trellan-X Olvex V2\""},
     {"01-warning", "02-stuck", "03-still-upgrade-mode", "04-choose-upgrade-port", "05-already-upgrade-mode",
      "06-choose-model", "07-erase", "08-activate", "09-choose-upgrade-port", "10-select-version",
      "11-firmware-version", "12-upgrade", "13-installing", "14-success", "15-finished"}},
};

INSTANTIATE_TEST_SUITE_P(Routes, GuidedTourRoute, testing::ValuesIn(routes),
                         [](const testing::TestParamInfo<TourRoute>& route)
                         { return std::string(route.param.name); });

TEST(SimulatorProgram, HelpAndStartTextNameEveryOption)
{
    const auto help = runSimulator("--help", 30);
    EXPECT_EQ(help.exitStatus, 0) << help.output;

    // Asked to end a moment after start, as from a terminal.
    const auto start = runSimulator("--stuck --model 157", 3, "TERM");
    EXPECT_TRUE(start.output.contains("The controller starts stuck in firmware upgrade mode."))
        << start.output;
    EXPECT_TRUE(start.output.contains("\"Emulated Trellan-M Olvex\" stands for it")) << start.output;
    EXPECT_TRUE(start.output.contains("Its catalogue is signed with the simulation's key")) << start.output;

    for (const auto* option : {"--model", "--stuck", "--catalogue", "--tour", "--recovery-tour", "--help"})
    {
        EXPECT_TRUE(help.output.contains(option)) << option << " in:\n" << help.output;
        EXPECT_TRUE(start.output.contains(option)) << option << " in:\n" << start.output;
    }
}

// Ended before its end, the tour says where it stopped and judges the upgrade by the controller's flash.
// A quit request during the upload is held until the wizard is back at its start, which comes before the
// tour's last step: the upgrade is complete, and the tour passes.
TEST(GuidedTourProgram, EndedBeforeItsEndTheTourJudgesTheFlash)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "ends the program with SIGTERM, which Windows has not; a quit request during the upload "
                    "is tested in QuitDuringUpgrade";
#endif
    struct Row
    {
        const char* label;
        const char* endedAfter; // the step line after which SIGTERM is sent
        int exitStatus;
        juce::StringArray lines;
    };
    const Row rows[] = {
        {"before a version was chosen",
         "[ 3/12]",
         1,
         {"The program was ended at step ", "Flash holds:   v1.09",
          "Tour failed: no firmware version was chosen"}},
        {"during the upload",
         "[ 9/12]",
         0,
         {"[11/12] Success box", "The program was ended at step 12 (12-finished), before the tour's end",
          "Bytes written: 52736 (103 blocks of 512), verified in the controller's flash",
          "Flash holds:   v1.11", "Tour passed: the controller holds Trellan-X Olvex 2.0 v1.11."}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("torvix_ended_tour_" + juce::Uuid().toString());
        const auto run = runTourEndedAt(folder, row.endedAfter);

        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output;
        for (const auto& line : row.lines)
            EXPECT_TRUE(run.output.contains(line)) << "missing \"" << line << "\" in:\n" << run.output;
        EXPECT_EQ(run.output.contains("Tour passed"), row.exitStatus == 0) << run.output;

        folder.deleteRecursively();
    }
}

} // namespace
