#include "clisim/CommandLineSimulation.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
std::atomic<bool> interrupted{false};

extern "C" void noteSignal(int)
{
    interrupted = true;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::signal(SIGINT, noteSignal);
    std::signal(SIGTERM, noteSignal);
    return torvix::CommandLineSimulation::run({argv + 1, argv + argc}, interrupted,
                                              isatty(fileno(stderr)) != 0);
}
