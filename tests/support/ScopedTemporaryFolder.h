#pragma once

#include <juce_core/juce_core.h>

namespace torvix::test
{

/** Points the system's temporary folder (juce::File::tempDirectory) at another folder, which need not
    exist, until it goes: TMPDIR on Linux, TMP on Windows. The earlier value comes back then, as the window
    tests may run one after another in one process. */
class ScopedTemporaryFolder
{
public:
    explicit ScopedTemporaryFolder(const juce::File& folder);
    ~ScopedTemporaryFolder();

private:
    static void set(const juce::String& value);

    bool hadValue = false;
    juce::String earlierValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScopedTemporaryFolder)
};

} // namespace torvix::test
