#pragma once

#include <atomic>

namespace torvix
{

/** How a command-line program meets the signals that would otherwise end it: Ctrl-C, a polite kill and a
    closed terminal only set a flag, which the program reads where it can stop safely; a closed pipe on
    standard output or error does nothing, so a failed write never cuts an upload short. */
class ProcessSignals
{
public:
    /** Installs the handlers once and returns the flag they set. */
    static const std::atomic<bool>& install();
};

} // namespace torvix
