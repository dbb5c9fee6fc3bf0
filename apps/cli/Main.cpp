/*
 * Gathers the system MIDI service, the standard streams, the interrupt flag and the build's server
 * settings into one context, then runs the upgrader with it and returns its status.
 */
#include "BuildSettings.h"
#include "cli/CommandLineUpgrader.h"
#include "cli/ConsoleHelpers.h"
#include "cli/ProcessSignals.h"
#include "cli/StandardInput.h"
#include "midi/SystemMidiService.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    // JUCE's message manager, which its MIDI devices expect; no window is ever opened.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& interrupted = torvix::ProcessSignals::install();

    // Locals are destroyed in reverse order, so the context goes before this service, and both go
    // before JUCE is shut down.
    torvix::SystemMidiService midiService;
    torvix::CliContext context{midiService, std::cout, std::cerr, std::cin, interrupted};
    context.outputIsTerminal = torvix::ConsoleHelpers::isTerminal(stderr);
    context.defaultServerBaseUrl = torvix::BuildSettings::firmwareServerBaseUrl;
    context.defaultPublicKey = torvix::BuildSettings::firmwarePublicKey;
    context.oldestCatalogueSignature = torvix::BuildSettings::oldestCatalogueSignature;
    context.waitForInput = torvix::StandardInput::waitUntilReadable;

    torvix::ConsoleHelpers::useUtf8Output();
    const auto status =
        torvix::CommandLineUpgrader(context).run(torvix::ConsoleHelpers::arguments(argc, argv));
    // The status is held in a variable so that this runs before main returns.
    torvix::ConsoleHelpers::restoreOutput();
    return status;
}
