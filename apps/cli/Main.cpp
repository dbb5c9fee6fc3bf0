#include "BuildSettings.h"
#include "cli/CommandLineUpgrader.h"
#include "cli/StandardInput.h"
#include "midi/SystemMidiService.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{
std::atomic<bool> interrupted{false};

extern "C" void noteSignal(int)
{
    interrupted = true;
}

bool isTerminal(FILE* stream)
{
#if JUCE_WINDOWS
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}
} // namespace

int main(int argc, char** argv)
{
    // JUCE's message manager, which its MIDI devices expect; no window is ever opened.
    const juce::ScopedJuceInitialiser_GUI juce;
    std::signal(SIGINT, noteSignal);
    std::signal(SIGTERM, noteSignal);

    torvix::SystemMidiService midiService;
    torvix::CliContext context{midiService, std::cout, std::cerr, std::cin, interrupted};
    context.outputIsTerminal = isTerminal(stderr);
    context.defaultServerBaseUrl = torvix::BuildSettings::firmwareServerBaseUrl;
    context.waitForInput = torvix::StandardInput::waitUntilReadable;

    return torvix::CommandLineUpgrader(context).run({argv + 1, argv + argc});
}
