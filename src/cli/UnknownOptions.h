#pragma once

#include <string>
#include <vector>

namespace CLI
{
class App;
}

namespace torvix
{

/** Options typed that neither the program nor its command takes, found before CLI11 parses: CLI11 would
    first complain of what the mistyped option left missing ("--lastest" leaves no image chosen). */
namespace UnknownOptions
{
/** The first option among the arguments (its name, without an "=value") that neither the program nor the
    command they name takes; empty when there is none. */
std::string find(const CLI::App& app, const std::vector<std::string>& arguments);

/** "unknown option --lastest; did you mean --latest?", or where the command's options are listed when
    none is near what was typed. */
std::string describe(const CLI::App& app, const std::vector<std::string>& arguments,
                     const std::string& unknown, const std::string& programName);
} // namespace UnknownOptions

} // namespace torvix
