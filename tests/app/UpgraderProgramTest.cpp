#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
/** Runs the built program with this environment prefix (for `env`), killing it after 30 s. */
torvix::test::ProgramRun runProgram(const juce::String& environment, const juce::String& arguments = {})
{
#if JUCE_WINDOWS
    // Windows has no display to take away: the environment matters on Linux only.
    juce::ignoreUnused(environment);
    return torvix::test::runProgram(torvix::test::builtProgram(TORVIX_UPGRADER_BINARY), arguments, 30000);
#else
    const auto command =
        "timeout 30 env " + environment + " '" + juce::String(TORVIX_UPGRADER_BINARY) + "' " + arguments;

    return torvix::test::runCommand(command);
#endif
}

/** A display number nobody serves on this machine. */
juce::String deadDisplay()
{
    for (int n = 700;; ++n)
        if (!juce::File("/tmp/.X11-unix/X" + juce::String(n)).exists() &&
            !juce::File("/tmp/.X" + juce::String(n) + "-lock").exists())
            return ":" + juce::String(n);
}

/** The upgraders started here run under an identity of their own, so that an upgrader the user has
    open on this machine neither stops them nor is disturbed by them. */
const juce::String testInstance = "tests-" + juce::Uuid().toString();

/** The lock an upgrader of the tests' identity holds while it runs. */
juce::String instanceLockName()
{
    return "juceAppLock_TrellanM&X Olvex Konfa " + testInstance;
}

/** The program is one instance per identity: tests that start it must not overlap. */
class UpgraderProgram : public testing::Test
{
protected:
    UpgraderProgram() { setInstance(testInstance); }

    // Where every test runs in one process (Windows), the next one must not inherit the identity; and
    // JUCE leaves the lock's file behind, one per identity.
    ~UpgraderProgram() override
    {
        setInstance({});
#if !JUCE_WINDOWS
        for (const auto* folder : {"/var/tmp", "/tmp"})
            juce::File(folder).getChildFile(instanceLockName()).deleteFile();
#endif
    }

    static void setInstance(const juce::String& name)
    {
#if JUCE_WINDOWS
        _putenv_s("TORVIX_UPGRADER_INSTANCE", name.toRawUTF8()); // an empty value removes it
#else
        if (name.isEmpty())
            unsetenv("TORVIX_UPGRADER_INSTANCE");
        else
            setenv("TORVIX_UPGRADER_INSTANCE", name.toRawUTF8(), 1);
#endif
    }

    juce::InterProcessLock programLock{"torvix_tests_upgrader_program"};
    juce::InterProcessLock::ScopedLockType holdIt{programLock};
};

TEST_F(UpgraderProgram, WithoutADisplayItSaysSoAndFails)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "an X display that is missing or dead: Windows always has its desktop";
#endif
    // As if the user had the upgrader open (or they really have): this one runs all the same.
    juce::InterProcessLock usersUpgrader{"juceAppLock_TrellanM&X Olvex Konfa"};
    usersUpgrader.enter(0);
    for (const auto& environment : {juce::String("-u DISPLAY"), "DISPLAY=" + deadDisplay()})
    {
        SCOPED_TRACE(environment);
        const auto run = runProgram(environment);

        EXPECT_NE(run.exitStatus, 0) << run.output; // 0 would mean it quietly did nothing
        EXPECT_NE(run.exitStatus, -1) << "crashed: " << run.output;
        EXPECT_NE(run.exitStatus, 124) << "still running after 30 s: " << run.output;
        // Named as the user knows the program, not by its internal application name.
        EXPECT_TRUE(run.output.startsWith("Trellan-M&X Olvex Upgrader: no display")) << run.output;
        EXPECT_TRUE(run.output.contains("xvfb-run")) << run.output;
    }
}

TEST_F(UpgraderProgram, ASecondStartEndsAtOnceWithoutAWindow)
{
    // Held here, the lock makes the program believe a first instance is running.
    juce::InterProcessLock firstInstance{instanceLockName()};
    juce::InterProcessLock::ScopedLockType holdLock{firstInstance};

    const auto run = runProgram({}); // the display as it is: a window would wait for an answer
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_FALSE(run.output.contains("no display")) << run.output;
}

// Even while another instance runs, and without a display.
TEST_F(UpgraderProgram, VersionAndHelpAnswerWithoutAWindow)
{
    juce::InterProcessLock firstInstance{instanceLockName()};
    juce::InterProcessLock::ScopedLockType holdLock{firstInstance};

    const auto version = runProgram("-u DISPLAY", "--version");
    EXPECT_EQ(version.exitStatus, 0) << version.output;
    EXPECT_EQ(version.output.trim(), "Trellan-M&X Olvex Upgrader " JUCE_APPLICATION_VERSION_STRING);

    const auto help = runProgram("-u DISPLAY", "--help");
    EXPECT_EQ(help.exitStatus, 0) << help.output;
    EXPECT_TRUE(help.output.startsWith("Usage: TrellanUpgrader [--help | --version]")) << help.output;
    EXPECT_TRUE(help.output.contains("trellan-upgrade")) << help.output;
}

} // namespace
