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

/** Runs the built simulator's tour on the test's display, killing it after 150 s. */
torvix::test::ProgramRun runTour(const juce::File& folder)
{
    const auto command = environment + "timeout 150 '" + juce::String(TORVIX_SIMULATOR_BINARY) +
                         "' --tour '" + folder.getFullPathName() + "'";

    return torvix::test::runCommand(command);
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
            "for i in $(seq 300); do grep -qF '" + stepLine + "' " + out + " && break; sleep 0.1; done\n" +
            "kill -TERM $pid\nwait $pid\nstatus=$?\n" + "cat " + out + "\nexit $status\n",
        false, false, "\n");

    return torvix::test::runCommand("bash " + script.getFile().getFullPathName().quoted('\''));
}

// The whole upgrade, clicked through in the real program against its emulated controller and its own
// firmware server, ends with the newest image in the controller's flash and a picture of every step.
TEST(GuidedTourProgram, UpgradesTheEmulatedControllerAndPicturesEveryStep)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("torvix_tour_", {}, false);
    const auto run = runTour(folder);

    EXPECT_EQ(run.exitStatus, 0) << run.output;

    const juce::StringArray summary{
        "[12/12] Wizard back at its start",
        "Model:         Trellan-X Olvex 2.0 (product 171",
        "Version:       Trellan-X Olvex V2 v1.11 (trellan-x-olvex-v2/1.11.bin",
        "Bytes written: 52736 (103 blocks of 512), verified in the controller's flash",
        "Time taken:",
        "Pictures:      " + folder.getFullPathName(),
        "Tour passed"};
    for (const auto& line : summary)
        EXPECT_TRUE(run.output.contains(line)) << "missing \"" << line << "\" in:\n" << run.output;

    const juce::StringArray pictures{"01-warning",        "02-connect",          "03-choose-device",
                                     "04-erase",          "05-activate",         "06-choose-upgrade-port",
                                     "07-select-version", "08-firmware-version", "09-upgrade",
                                     "10-installing",     "11-success",          "12-finished"};
    for (const auto& name : pictures)
    {
        const auto file = folder.getChildFile(name + ".png");
        const auto image = juce::ImageFileFormat::loadFrom(file);
        EXPECT_TRUE(image.isValid()) << file.getFullPathName();
        // At least the wizard's own size: a picture of the window, not of some small part of it.
        EXPECT_GE(image.getWidth(), 500) << name;
        EXPECT_GE(image.getHeight(), 300) << name;
    }
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*.png"), pictures.size()) << run.output;

    folder.deleteRecursively();
}

// Ended before it has checked the flash, the tour fails and says where it stopped.
TEST(GuidedTourProgram, EndedBeforeItsSummaryTheTourFails)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("torvix_ended_tour_", {}, false);
    const auto run = runTourEndedAt(folder, "[ 3/12]");

    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_TRUE(run.output.contains("Tour failed: the program was ended before the tour's summary, at step "))
        << run.output;
    EXPECT_FALSE(run.output.contains("Tour passed")) << run.output;

    folder.deleteRecursively();
}

} // namespace
