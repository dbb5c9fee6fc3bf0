#pragma once

#include <juce_core/juce_core.h>

namespace torvix
{

/** While it lives, firmware is being written and the process is not stopped half-way: Ctrl-Z (SIGTSTP)
    only leaves a mark, and the process stops when the guard goes, after the reset. SIGTTIN and SIGTTOU,
    which stop a background process that reads or writes its terminal, are ignored meanwhile, so that its
    output goes on and nothing waits for a shell's fg. The dispositions from before come back when it goes;
    one that ignored a signal is kept. Where there are no such signals (Windows) it does nothing.

    One at a time, and created and destroyed on one thread. */
class StopRequestGuard
{
public:
    StopRequestGuard();
    ~StopRequestGuard();

    /** Whether a stop was asked for since the guard was made. */
    static bool stopRequested() noexcept;

private:
#if !JUCE_WINDOWS
    struct Previous;
    std::unique_ptr<Previous> previous;
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StopRequestGuard)
};

} // namespace torvix
