#pragma once

#include <cstdio>

namespace torvix
{

/** The terminal a command-line program writes to, on each system. */
namespace ConsoleHelpers
{
/** True when the stream is a terminal (a console window on Windows) rather than a file or a pipe. */
bool isTerminal(FILE* stream);

/** Makes a Windows console show the program's UTF-8 output as such, until restoreOutput(); elsewhere
    terminals take UTF-8 already and both do nothing. */
void useUtf8Output();
void restoreOutput();
} // namespace ConsoleHelpers

} // namespace torvix
