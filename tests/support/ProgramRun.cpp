/*
 * Runs a command line through the system's shell and collects what it prints and how it ended.
 */
#include "support/ProgramRun.h"

#include <cstdio>

#if JUCE_WINDOWS
#define popen _popen
#define pclose _pclose
#else
#include <sys/wait.h>
#endif

namespace torvix::test
{

ProgramRun runCommand(const juce::String& commandLine)
{
    ProgramRun run;
    auto* pipe = popen((commandLine + " 2>&1").toRawUTF8(), "r");
    // The exit status is still -1 here, so a failed start looks like an abnormal end.
    if (pipe == nullptr)
        return run;

    char buffer[512];
    while (auto read = std::fread(buffer, 1, sizeof(buffer), pipe))
        run.output += juce::String::fromUTF8(buffer, static_cast<int>(read));

    // Closed only after reading to the end: a program with much to print would otherwise block on
    // a full pipe or lose its reader.
    const auto status = pclose(pipe);
#if JUCE_WINDOWS
    // The command interpreter's exit status as it is.
    run.exitStatus = status;
#else
    // A shell ended by a signal has no exit status, and -1 stays.
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
#endif
    return run;
}

} // namespace torvix::test
