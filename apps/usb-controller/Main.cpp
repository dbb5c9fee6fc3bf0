/*
 * Runs the USB controller program on the arguments that follow argv[0].
 */
#include "vmkit/UsbControllerProgram.h"

int main(int argc, char** argv)
{
    return torvix::UsbControllerProgram::run(std::vector<std::string>(argv + 1, argv + argc));
}
