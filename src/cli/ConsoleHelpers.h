#pragma once

#include <cstdio>
#include <string>
#include <vector>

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

/** The program's arguments after its name, as UTF-8. The narrow argv Windows hands main() is in the
    ANSI code page, which holds few of the letters a file's name may have: there the wide command line is
    read instead. Elsewhere argv is taken as it is. */
std::vector<std::string> arguments(int argc, char** argv);
} // namespace ConsoleHelpers

} // namespace torvix
