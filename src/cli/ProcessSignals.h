#pragma once

#include <atomic>

namespace torvix
{

/** How a command-line program meets the signals that would otherwise end it: Ctrl-C, Ctrl-\, a polite kill
    and a closed terminal (on Windows Ctrl-C, Ctrl-Break and a closed console window) only set a flag, which
    the program reads where it can stop safely; a closed pipe on standard output or error does nothing,
    so a failed write never cuts an upload short. */
class ProcessSignals
{
public:
    /** Installs the handlers once and returns the flag they set. */
    static const std::atomic<bool>& install();
};

} // namespace torvix
