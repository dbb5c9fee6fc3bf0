/*
 * Runs the firmware server on the arguments that follow argv[0].
 */
#include "vmkit/FirmwareServerProgram.h"

int main(int argc, char** argv)
{
    return torvix::FirmwareServerProgram::run(std::vector<std::string>(argv + 1, argv + argc));
}
