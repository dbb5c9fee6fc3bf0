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

} // namespace torvix::test
