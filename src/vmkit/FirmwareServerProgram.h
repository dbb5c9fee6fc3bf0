#pragma once

#include <string>
#include <vector>

namespace torvix
{

/** torvix-firmware-server: the simulator's firmware server (the sample firmware, its catalogue signed
    with the simulation's key) as a program of its own on 127.0.0.1, for a trellan-upgrade that runs in
    another process. It writes its base URL and public key into files once it listens, and the sample
    images into a folder under names the upgrader's file check accepts; it runs until SIGTERM, SIGINT or
    SIGHUP. */
class FirmwareServerProgram
{
public:
    static int run(const std::vector<std::string>& arguments);
};

} // namespace torvix
