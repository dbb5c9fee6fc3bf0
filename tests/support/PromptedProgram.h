#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#if !JUCE_WINDOWS
#include <sys/types.h>

namespace torvix::test
{

/** A program with its standard input a pipe that stays open, as a terminal with no answer typed yet, and
    its output and errors joined in a second pipe. It runs in a process group of its own, as a shell's job
    does, so that a signal that stops a job stops it wherever the test runs. Killed if still running when
    it goes. POSIX only: it spawns the program and reads its pipes as Linux does. */
class PromptedProgram
{
public:
    /** The program's path first, then its arguments. */
    explicit PromptedProgram(std::vector<std::string> arguments);
    ~PromptedProgram();

    /** Reads the output until it holds the text, the output ends or the time is up. */
    bool waitForOutput(const std::string& text, int timeoutMs);

    /** The exit status once the program has ended within the time; stopped: -2 (and it can go on); else -1.
        The output is read up to that moment. */
    int waitForExit(int timeoutMs);

    /** Types an answer at the prompt. */
    void answer(const std::string& text);

    pid_t pid = -1;
    std::string output;

private:
    /** Adds what the program wrote next; false at the output's end or when nothing came in time. */
    bool readMore(int timeoutMs);

    int toProgram = -1;
    int fromProgram = -1;
    bool exited = false;

    JUCE_DECLARE_NON_COPYABLE(PromptedProgram)
};

} // namespace torvix::test
#endif
