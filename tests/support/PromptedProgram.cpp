/*
 * Spawns a program with pipes for its input and output, so that a test can wait for a prompt,
 * answer it and see how the program ends. Both waits gather output through readMore into one
 * growing string.
 */
#include "support/PromptedProgram.h"

#if !JUCE_WINDOWS
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torvix::test
{

PromptedProgram::PromptedProgram(std::vector<std::string> arguments)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    // The child must not keep the parent's ends: holding the write end of its own input, it would
    // never see that input end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, reading reaches the end once the program's
    // side is closed.
    close(in[0]);
    close(out[1]);
    toProgram = in[1];
    fromProgram = out[0];
}

PromptedProgram::~PromptedProgram()
{
    if (pid > 0 && !exited)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(toProgram);
    close(fromProgram);
}

bool PromptedProgram::waitForOutput(const std::string& text, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    // The search covers all output so far, so text read earlier matches at once. After the
    // deadline the unsigned difference turns negative as an int, and readMore refuses it.
    while (output.find(text) == std::string::npos)
        if (!readMore(static_cast<int>(deadline - juce::Time::getMillisecondCounter())))
            return false;
    return true;
}

int PromptedProgram::waitForExit(int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG | WUNTRACED) == pid)
        {
            // A stopped program is not marked as exited, so the destructor still kills and reaps
            // it. Its pipe stays open, so the drain below ends after 200 ms of silence rather than
            // at the end of output.
            exited = !WIFSTOPPED(status);
            while (readMore(exited ? 1000 : 200))
            {
            }
            return WIFSTOPPED(status) ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(10000);
    }
    return -1;
}

void PromptedProgram::answer(const std::string& text)
{
    [[maybe_unused]] const auto written = write(toProgram, text.data(), text.size());
}

bool PromptedProgram::readMore(int timeoutMs)
{
    pollfd readable{fromProgram, POLLIN, 0};
    // A negative timeout would make poll wait without limit.
    if (timeoutMs <= 0 || poll(&readable, 1, timeoutMs) <= 0)
        return false;
    char buffer[512];
    const auto got = read(fromProgram, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    output.append(buffer, static_cast<size_t>(got));
    return true;
}

} // namespace torvix::test
#endif
