#include "support/ScopedTemporaryFolder.h"

#include <cstdlib>

namespace torvix::test
{

namespace
{
#if JUCE_WINDOWS
// GetTempPath looks at TMP first.
constexpr const char* variable = "TMP";
#else
constexpr const char* variable = "TMPDIR";
#endif
const juce::String unset{"\x01"}; // no value a variable can hold
} // namespace

ScopedTemporaryFolder::ScopedTemporaryFolder(const juce::File& folder)
{
    const auto value = juce::SystemStats::getEnvironmentVariable(variable, unset);
    hadValue = value != unset;
    earlierValue = hadValue ? value : juce::String();
    set(folder.getFullPathName());
}

ScopedTemporaryFolder::~ScopedTemporaryFolder()
{
    if (hadValue)
        set(earlierValue);
    else
    {
#if JUCE_WINDOWS
        _wputenv((juce::String(variable) + "=").toWideCharPointer());
#else
        ::unsetenv(variable);
#endif
    }
}

void ScopedTemporaryFolder::set(const juce::String& value)
{
#if JUCE_WINDOWS
    // Sets the C runtime's copy and the process's environment block, which GetTempPath reads.
    _wputenv((juce::String(variable) + "=" + value).toWideCharPointer());
#else
    ::setenv(variable, value.toRawUTF8(), 1);
#endif
}

} // namespace torvix::test
