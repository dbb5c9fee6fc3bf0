/*
 * Runs other programs for tests and collects their exit status and output, either through the
 * shell or directly with a time limit, and finds programs of the build.
 */
#include "support/ProgramRun.h"

#include <cstdio>
#include <thread>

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
    if (pipe == nullptr)
        return run;

    char buffer[512];
    while (auto read = std::fread(buffer, 1, sizeof(buffer), pipe))
        run.output += juce::String::fromUTF8(buffer, static_cast<int>(read));

    const auto status = pclose(pipe);
#if JUCE_WINDOWS
    // The command interpreter's exit status as it is.
    run.exitStatus = status;
#else
    // A shell ended by a signal has no exit status, so -1 stays.
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
#endif
    return run;
}

ProgramRun runProgram(const juce::File& program, const juce::String& arguments, int timeoutMs)
{
    ProgramRun run;
    juce::ChildProcess process;
    if (!process.start(program.getFullPathName().quoted() + " " + arguments))
        return run;

    // Read all along, so that a program with much to say never waits on a full pipe.
    juce::String output;
    std::thread reader([&process, &output] { output = process.readAllProcessOutput(); });
    const auto finished = process.waitForProcessToFinish(timeoutMs);
    // Killing comes before the join: the reader returns only when the program's output ends. After
    // the join, output belongs to this thread alone and needs no lock.
    if (!finished)
        process.kill();
    reader.join();

    run.output = output;
    run.exitStatus = finished ? static_cast<int>(process.getExitCode()) : 124;
    return run;
}

juce::File builtProgram(const juce::String& pathAtBuild)
{
#if JUCE_WINDOWS
    // With the tests at build/tests/t.exe, a path ending in tools/app.exe becomes build/app.exe.
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile(pathAtBuild.fromLastOccurrenceOf("/", false, false));
#else
    return juce::File(pathAtBuild);
#endif
}

} // namespace torvix::test
