#pragma once

#include <juce_core/juce_core.h>

namespace torvix::test
{

/** What a program run through the shell left behind. */
struct ProgramRun
{
    int exitStatus = -1; // -1: did not exit normally
    juce::String output; // stdout and stderr together
};

/** Runs a shell command line to its end, with its standard error joined to its output. */
ProgramRun runCommand(const juce::String& commandLine);

/** Runs the program with these arguments without a shell, its standard error joined to its output. A
    program still running after the time is ended, and the run's exit status is then 124, as timeout's. */
ProgramRun runProgram(const juce::File& program, const juce::String& arguments, int timeoutMs);

/** A program of the build, from the path the build gave it. On Windows the tests may run where that path
    means nothing (under Wine, whose drives are not the build machine's folders): the program is then the
    one of that name in the build folder above the test program's own. */
juce::File builtProgram(const juce::String& pathAtBuild);

} // namespace torvix::test
