#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace torvix
{

/** trellan-upgrade against the simulator's world: an emulated controller on a virtual MIDI bus and the
    sample firmware on a loopback server. Options of its own (--sim-model, --sim-stuck,
    --sim-stop-at-block) set up the controller, and --sim-catalogue the catalogue's signature, checked with
    the simulation's key; every other argument goes to trellan-upgrade unchanged. */
class CommandLineSimulation
{
public:
    static int run(const std::vector<std::string>& arguments, const std::atomic<bool>& interrupted,
                   bool errorIsTerminal);
};

} // namespace torvix
