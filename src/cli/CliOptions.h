#pragma once

#include "cli/CliContext.h"

#include <string>
#include <vector>

namespace torvix
{

/** The command line of trellan-upgrade, parsed with CLI11. */
struct CliOptions
{
    std::string command; // list, versions, upgrade or recover
    std::string server;
    std::string publicKey;
    bool json = false;
    bool quiet = false;
    int model = 0;
    std::string port;
    bool notes = false;
    bool latest = false;
    std::string version;
    std::string file;
    bool fileGiven = false;
    bool yes = false;
    std::string reportFile; // where to write the details for support; empty: nowhere
    std::string mistake;    // what was wrong with the command line, when it was

    /** Parses the arguments (without the program's name). Help and the version go to the context's out,
        mistakes to its err (and, with --json, as a JSON document to out); either way the exit code to end
        with is returned and nothing is to be done. Otherwise returns -1. */
    static int parse(const std::vector<std::string>& arguments, const CliContext& context,
                     CliOptions& options);
};

} // namespace torvix
