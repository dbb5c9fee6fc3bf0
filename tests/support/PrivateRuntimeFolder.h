#pragma once

#include <juce_core/juce_core.h>

namespace torvix::test
{

/** Gives the test process, and every program it starts, a runtime folder of its own (XDG_RUNTIME_DIR),
    where the one writer's lock lives: tests running at the same time, and an upgrader of the user's,
    never meet on it. It goes, with the folder, at the end of the process. On Windows, where the lock is a
    mutex of the session, it does nothing: the tests there run one after another in one process. */
class PrivateRuntimeFolder
{
public:
    PrivateRuntimeFolder();
    ~PrivateRuntimeFolder();

    juce::File getFolder() const { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PrivateRuntimeFolder)
};

} // namespace torvix::test
