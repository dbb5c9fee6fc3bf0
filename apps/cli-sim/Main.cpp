/*
 * Runs the command-line simulation on the process's arguments and returns its result as the exit
 * status.
 */
#include "cli/ConsoleHelpers.h"
#include "cli/ProcessSignals.h"
#include "clisim/CommandLineSimulation.h"

#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& interrupted = torvix::ProcessSignals::install();
    torvix::ConsoleHelpers::useUtf8Output();
    // The terminal check looks at stderr, so redirecting stdout alone does not change it.
    const auto status =
        torvix::CommandLineSimulation::run(torvix::ConsoleHelpers::arguments(argc, argv), interrupted,
                                           torvix::ConsoleHelpers::isTerminal(stderr));
    torvix::ConsoleHelpers::restoreOutput();
    return status;
}
