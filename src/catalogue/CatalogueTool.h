#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace torvix
{

/** trellan-catalogue, the maker's tool: makes firmware.xml for a folder of images, and checks a published
    catalogue as the upgrader will read it. Signing is left to minisign. */
class CatalogueTool
{
public:
    /** Runs one command line (without the program's name) and returns the exit code. */
    static int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
};

} // namespace torvix
