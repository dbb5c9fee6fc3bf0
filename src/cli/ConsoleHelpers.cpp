#include "cli/ConsoleHelpers.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace torvix::ConsoleHelpers
{

#if JUCE_WINDOWS
namespace
{
// The console's code page belongs to the window, which outlives the program.
UINT codePageBefore = 0;
} // namespace
#endif

bool isTerminal(FILE* stream)
{
#if JUCE_WINDOWS
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

void useUtf8Output()
{
#if JUCE_WINDOWS
    codePageBefore = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
#endif
}

void restoreOutput()
{
#if JUCE_WINDOWS
    if (codePageBefore != 0)
        SetConsoleOutputCP(codePageBefore);
#endif
}

} // namespace torvix::ConsoleHelpers
