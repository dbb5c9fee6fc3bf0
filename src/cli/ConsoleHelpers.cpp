#include "cli/ConsoleHelpers.h"

#include <juce_core/juce_core.h>

#include <algorithm>

#if JUCE_WINDOWS
#include <io.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, whose types it uses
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

// A name that is no well-formed UTF-16 has no UTF-8 form: it is left as the ANSI argument had it.
bool toUtf8(const wchar_t* wide, std::string& text)
{
    const auto size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    std::string converted(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, converted.data(), size, nullptr, nullptr);
    converted.pop_back(); // the terminating zero
    text = std::move(converted);
    return true;
}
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

std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> narrow(argv + std::min(argc, 1), argv + argc);
#if JUCE_WINDOWS
    int count = 0;
    auto** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return narrow;
    // Should the two readings of the command line ever split it differently, the C runtime's stands.
    if (count == argc)
        for (size_t i = 0; i < narrow.size(); ++i)
            toUtf8(wide[i + 1], narrow[i]);
    LocalFree(wide);
#endif
    return narrow;
}

} // namespace torvix::ConsoleHelpers
