#pragma once

namespace torvix
{

/** The process's standard input, watched without reading it, so that a prompt can notice a signal while
    it waits for an answer. */
class StandardInput
{
public:
    /** True once a line, or the end of the input, can be read without blocking; false when timeoutMs
        passed first or a signal arrived. */
    static bool waitUntilReadable(int timeoutMs);
};

} // namespace torvix
