// The built command lines, as a user runs them from a shell: a signal while one waits at its confirmation
// prompt ends it at once, nothing sent; during the upload, a signal or a reader that went away changes
// nothing, and a stop waits for the reset; a second writer is refused while one runs.

#include "core/WriterLock.h"
#include "support/ProgramRun.h"
#include "support/PromptedProgram.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

#if !JUCE_WINDOWS
#include <csignal>
#include <unistd.h>
#endif

namespace torvix
{
namespace
{
#if JUCE_WINDOWS
TEST(CommandLineProgram, SignalsClosedPipesAndEndlessInput)
{
    // Windows has console events in place of signals, and no /dev/zero or bash to feed the program.
    GTEST_SKIP() << "POSIX signals, pipes and process spawning are tested on Linux";
}
#else

using test::PromptedProgram;

class SignalAtThePrompt : public testing::TestWithParam<int>
{
};

TEST_P(SignalAtThePrompt, EndsTheProgramAtOnceWithNothingSent)
{
    PromptedProgram program({TORVIX_CLI_SIM_BINARY, "upgrade", "--latest"});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForOutput("[y/N] ", 30000)) << program.output;

    kill(program.pid, GetParam());
    // Without an answer, only the signal can end it; a generous bound still tells "at once" from "never".
    EXPECT_EQ(program.waitForExit(10000), 6) << program.output;
    EXPECT_NE(program.output.find("Interrupted: nothing was sent to the controller"), std::string::npos)
        << program.output;
    EXPECT_EQ(program.output.find("Asked the controller"), std::string::npos) << program.output;
}

std::string signalName(int signalNumber)
{
    switch (signalNumber)
    {
    case SIGINT:
        return "Int";
    case SIGQUIT:
        return "Quit";
    case SIGTERM:
        return "Term";
    case SIGHUP:
        return "Hup";
    case SIGTSTP:
        return "Tstp";
    case SIGTTIN:
        return "Ttin";
    case SIGTTOU:
        return "Ttou";
    default:
        return std::to_string(signalNumber);
    }
}

// Ctrl-C, Ctrl-\, kill and a closed terminal.
INSTANTIATE_TEST_SUITE_P(CommandLineProgram, SignalAtThePrompt,
                         testing::Values(SIGINT, SIGQUIT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& test) { return signalName(test.param); });

// As Ctrl-C and SIGTERM: the terminal it was started from closed, or the SSH connection dropped.
TEST(CommandLineProgram, AHangUpDuringTheUploadLetsItFinish)
{
    PromptedProgram program({TORVIX_CLI_SIM_BINARY, "upgrade", "--latest", "--yes"});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForOutput("Installing...", 30000)) << program.output;

    kill(program.pid, SIGHUP);
    EXPECT_EQ(program.waitForExit(60000), 0) << program.output;
    EXPECT_NE(program.output.find("the upload finishes first"), std::string::npos) << program.output;
    EXPECT_NE(program.output.find("Your firmware has been upgraded!"), std::string::npos) << program.output;
}

struct UploadSignal
{
    int signalNumber;
    bool stopsAfterTheReset; // else it never stops
    const char* saysFirst;   // what it says when the signal comes
};

class SignalDuringTheUpload : public testing::TestWithParam<UploadSignal>
{
};

// Ctrl-\ as Ctrl-C: the upload finishes. Ctrl-Z stops the program only once the controller has been
// reset; a background program that reads or writes its terminal is not stopped at all.
TEST_P(SignalDuringTheUpload, NeverStopsTheUploadHalfWay)
{
    const auto& row = GetParam();
    PromptedProgram program({TORVIX_CLI_SIM_BINARY, "upgrade", "--latest", "--yes"});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForOutput("Installing...", 30000)) << program.output;

    kill(program.pid, row.signalNumber);
    auto status = program.waitForExit(60000);
    if (row.stopsAfterTheReset)
    {
        ASSERT_EQ(status, -2) << program.output;
        EXPECT_NE(program.output.find("Resetting..."), std::string::npos) << "stopped before the reset:\n"
                                                                          << program.output;
        kill(program.pid, SIGCONT);
        status = program.waitForExit(60000);
    }
    EXPECT_EQ(status, 0) << program.output;
    EXPECT_NE(program.output.find(row.saysFirst), std::string::npos) << program.output;
    EXPECT_NE(program.output.find("Your firmware has been upgraded!"), std::string::npos) << program.output;
}

INSTANTIATE_TEST_SUITE_P(CommandLineProgram, SignalDuringTheUpload,
                         testing::Values(UploadSignal{SIGQUIT, false, "the upload finishes first"},
                                         UploadSignal{SIGTSTP, true,
                                                      "the program stops once the upload has finished"},
                                         UploadSignal{SIGTTIN, false, "Resetting..."},
                                         UploadSignal{SIGTTOU, false, "Resetting..."}),
                         [](const testing::TestParamInfo<UploadSignal>& test)
                         { return signalName(test.param.signalNumber); });

// Two writers at once: the second is refused before it sends anything, naming the first, which goes on.
// Once the first has ended, normally or killed, the lock is free again.
TEST(CommandLineProgram, OneWriterAtATime)
{
    const std::vector<std::string> recover{
        TORVIX_CLI_SIM_BINARY, "--sim-stuck", "recover", "--model", "171", "--latest", "--yes"};
    for (const bool killed : {false, true})
    {
        SCOPED_TRACE(killed ? "the first writer killed" : "the first writer ended");
        PromptedProgram first({TORVIX_CLI_SIM_BINARY, "upgrade", "--latest"});
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(first.waitForOutput("[y/N] ", 30000)) << first.output;

        PromptedProgram second(recover);
        EXPECT_EQ(second.waitForExit(30000), 3) << second.output;
        EXPECT_NE(second.output.find("trellan-upgrade-sim: Another program is writing firmware into a "
                                     "controller: trellan-upgrade-sim (process " +
                                     std::to_string(first.pid) + ")"),
                  std::string::npos)
            << second.output;
        EXPECT_EQ(second.output.find("Controller:"), std::string::npos) << second.output;

        if (killed)
        {
            kill(first.pid, SIGKILL);
            EXPECT_EQ(first.waitForExit(10000), -1);
        }
        else
        {
            first.answer("y\n");
            EXPECT_EQ(first.waitForExit(60000), 0) << first.output;
        }

        PromptedProgram third(recover);
        EXPECT_EQ(third.waitForExit(60000), 0) << third.output;
        EXPECT_NE(third.output.find("Your firmware has been upgraded!"), std::string::npos) << third.output;
    }
}

// The programs that write real controllers share one lock, the simulations another: each keeps only its
// own kind waiting. The lock is held here by the test's own process.
TEST(CommandLineProgram, TheRealProgramsAndTheSimulationsEachHaveTheirLock)
{
    struct Row
    {
        const char* lockName;
        const char* program;
        const char* arguments;
        int exitStatus;
    };
    const Row rows[] = {
        {WriterLock::controllersName, TORVIX_CLI_BINARY, "recover --model 171 --latest --yes", 3},
        {WriterLock::controllersName, TORVIX_CLI_SIM_BINARY, "upgrade --latest --yes", 0},
        {WriterLock::simulationName, TORVIX_CLI_SIM_BINARY, "upgrade --latest --yes", 3},
    };
    const auto refusal = "Another program is writing firmware into a controller: the test (process " +
                         juce::String(static_cast<int>(getpid())) + ")";
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.lockName) + " held, " + row.program + " " + row.arguments);
        const WriterLock held(row.lockName, "the test");
        ASSERT_TRUE(held.isHeld()) << held.whyRefused();
        const auto run = test::runProgram(juce::File(row.program), row.arguments, 60000);
        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output;
        EXPECT_EQ(run.output.contains(refusal), row.exitStatus == 3) << run.output;
    }
}

// The exit status of the command line whose output goes to a reader that stops reading; a program killed
// by SIGPIPE would give 141.
TEST(CommandLineProgram, AReaderThatWentAwayStopsNothing)
{
    const juce::String cli = juce::String("'") + TORVIX_CLI_BINARY + "'";
    const juce::String sim = juce::String("'") + TORVIX_CLI_SIM_BINARY + "'";
    struct Row
    {
        juce::String commandLine;
        int exitStatus;
    };
    const Row rows[] = {
        // The upload takes seconds after its first line: head is gone long before it ends.
        {sim + " upgrade --latest --yes 2>&1 | head -n 1 >/dev/null; exit \\${PIPESTATUS[0]}", 0},
        // The reader has ended before the program writes its help.
        {"{ sleep 0.5; " + cli + " --help; } | true; exit \\${PIPESTATUS[0]}", 0},
    };
    for (const auto& row : rows)
    {
        const auto run = test::runCommand("bash -c \"" + row.commandLine + "\"");
        EXPECT_EQ(run.exitStatus, row.exitStatus) << row.commandLine << "\n" << run.output;
    }
}

// trellan-upgrade-sim checks its server's catalogue with the simulation's key: it counts signed, as
// served by default, and is refused with exit code 4 when --sim-catalogue serves it unsigned or changed
// after signing, before the controller is asked anything.
TEST(CommandLineProgram, TheSimulationsCatalogueCountsOnlySigned)
{
    const juce::String sim = juce::String("'") + TORVIX_CLI_SIM_BINARY + "' ";
    struct Row
    {
        const char* arguments;
        int exitStatus;
        const char* output;
    };
    const Row rows[] = {
        {"--json versions --model 171", 0, "\"signed\":true"},
        {"--sim-catalogue unsigned versions --model 171", 4,
         "its signature could not be fetched (HTTP status 404)"},
        {"--sim-catalogue=tampered upgrade --latest --yes", 4, "the signature does not match the file"},
        {"--sim-catalogue forged versions --model 171", 2, "--sim-catalogue"},
    };
    for (const auto& row : rows)
    {
        const auto run = test::runCommand(sim + row.arguments);
        EXPECT_EQ(run.exitStatus, row.exitStatus) << row.arguments << "\n" << run.output;
        EXPECT_TRUE(run.output.contains(row.output)) << row.arguments << "\n" << run.output;
        EXPECT_FALSE(run.output.contains("Asked the controller")) << row.arguments << "\n" << run.output;
    }
}

// An answer that never ends its line is read no further than a short line, and is no.
TEST(CommandLineProgram, EndlessInputAtThePromptIsNo)
{
    const auto run =
        test::runCommand(juce::String("'") + TORVIX_CLI_SIM_BINARY + "' upgrade --latest < /dev/zero");
    EXPECT_EQ(run.exitStatus, 6) << run.output;
    EXPECT_TRUE(run.output.contains("Not confirmed: nothing was sent to the controller")) << run.output;
}
#endif

} // namespace
} // namespace torvix
