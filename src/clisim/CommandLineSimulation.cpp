/*
 * Runs the real command line program against emulated hardware and a local server. The arguments
 * are parsed twice: here for the simulation's own options, then by CommandLineUpgrader for
 * whatever this parser left over. In between, the parsed values set up the Simulation, and a
 * CliContext points the program at its bus, server address and key. An error in the first parse
 * returns the usage exit code before any of that is created.
 */
#include "clisim/CommandLineSimulation.h"

#include "cli/CommandLineUpgrader.h"
#include "cli/StandardInput.h"
#include "core/TextHelpers.h"
#include "testkit/Simulation.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace torvix
{

int CommandLineSimulation::run(const std::vector<std::string>& arguments,
                               const std::atomic<bool>& interrupted, bool errorIsTerminal)
{
    int model = 171;
    bool stuck = false;
    int stopAtBlock = -1;
    std::string catalogue = "signed";

    CLI::App app{"trellan-upgrade against an emulated controller and a loopback firmware server",
                 "trellan-upgrade-sim"};
    // Arguments unknown to this parser are kept for remaining() instead of raising a parse error.
    app.allow_extras();
    // Called without a name, this removes CLI11's built-in help option, so --help stays among the
    // extras and reaches the program itself.
    app.set_help_flag();
    app.add_option("--sim-model", model, "the emulated controller's model")
        ->check(CLI::IsMember({157, 158, 171}));
    app.add_flag("--sim-stuck", stuck,
                 "the controller starts stuck in firmware upgrade mode, its flash erased");
    app.add_option("--sim-stop-at-block", stopAtBlock, "the controller stops answering at this write block")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--sim-catalogue", catalogue,
                   "the firmware server's catalogue: signed, unsigned or tampered")
        ->check(CLI::IsMember({"signed", "unsigned", "tampered"}));

    // CLI11 expects the program's name first, as in main(). The other pointers borrow from the
    // strings in arguments, which must stay unchanged until parse() has returned.
    std::vector<const char*> argv{"trellan-upgrade-sim"};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    try
    {
        // A value outside its check, such as --sim-model 160, throws here.
        app.parse(static_cast<int>(argv.size()), argv.data());
    }
    catch (const CLI::ParseError& error)
    {
        std::cerr << "trellan-upgrade-sim: " << TextHelpers::linesForDisplay(error.what()) << std::endl;
        return static_cast<int>(ExitCode::usage);
    }

    // The IsMember check above has already limited the name to three values, so the lookup's
    // result is dereferenced directly. Declared before the context, the simulation is also
    // destroyed after it.
    Simulation simulation(model, stuck, *FirmwareServer::catalogueSignatureNamed(catalogue));
    // The initial -1 means no fault was asked for; 0 is a valid choice and stops the replies at
    // the first block.
    if (stopAtBlock >= 0)
    {
        auto faults = EmulatorFaults{};
        faults.lateReplyMs = 1000; // the erase still takes its second
        faults.lateReplyCommand = 0x00;
        faults.noReplyToBlock = stopAtBlock;
        simulation.getController().setFaults(faults);
    }

    CliContext context(simulation.getBus(), std::cout, std::cerr, std::cin, interrupted);
    context.programName = "trellan-upgrade-sim";
    context.extraHelp =
        "Simulation: an emulated controller on a virtual MIDI bus and the sample firmware on a loopback "
        "server. Its options go before or after the command: --sim-model 157|158|171 the emulated "
        "controller's model (default 171); --sim-stuck it starts stuck in firmware upgrade mode, its flash "
        "erased; --sim-stop-at-block N it stops answering at write block N; --sim-catalogue "
        "signed|unsigned|tampered the server's catalogue is signed with the simulation's key, which the "
        "program checks it with (default), or comes without a signature, or was changed after it was "
        "signed: the program refuses the last two (exit code 4).\n\n";
    context.outputIsTerminal = errorIsTerminal;
    // Set once the simulation exists, since the address comes from its running server. The command
    // for writing an image again compares the options with these defaults and leaves out those
    // that are equal.
    context.defaultServerBaseUrl = simulation.getServer().getBaseUrl();
    // The catalogue's signature is checked as the maker's would be, with the simulation's key.
    context.defaultPublicKey = simulation.getServer().getPublicKey().toStdString();
    // Lets the confirmation prompt wait in short steps and notice an interruption; without it the
    // prompt would go straight to a blocking read.
    context.waitForInput = StandardInput::waitUntilReadable;
    // Simulations exclude one another as real writers do, and never keep a real writer waiting.
    context.writerLockName = WriterLock::simulationName;
    return CommandLineUpgrader(context).run(app.remaining());
}

} // namespace torvix
