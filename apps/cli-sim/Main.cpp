#include "cli/ProcessSignals.h"
#include "clisim/CommandLineSimulation.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& interrupted = torvix::ProcessSignals::install();
    return torvix::CommandLineSimulation::run({argv + 1, argv + argc}, interrupted,
                                              isatty(fileno(stderr)) != 0);
}
