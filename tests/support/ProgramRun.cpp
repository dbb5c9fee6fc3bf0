#include "support/ProgramRun.h"

#include <cstdio>
#include <sys/wait.h>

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
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    return run;
}

} // namespace torvix::test
