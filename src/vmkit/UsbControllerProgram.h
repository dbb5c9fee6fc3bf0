#pragma once

#include <string>
#include <vector>

namespace torvix
{

/** torvix-usb-controller: the test kit's emulated controller behind a USB MIDI gadget, for tests through
    a real USB-MIDI stack (Linux, as root, with configfs, a device-side USB controller such as
    dummy_hcd's, and the gadget's MIDI function).

    It runs until SIGTERM, SIGINT or SIGHUP; SIGUSR1 switches the controller off and on. At its end it
    writes its report (JSON): the flash's SHA-256, every packet it accepted with when its first and last
    message arrived, its rejections, the gaps between write packets, and the names it enumerated under.
*/
class UsbControllerProgram
{
public:
    /** Returns the exit status: 0 after a clean end, 1 when the gadget could not be made, 2 for a wrong
        command line. */
    static int run(const std::vector<std::string>& arguments);
};

} // namespace torvix
