#include "BuildSettings.h"
#include "cli/CommandLineUpgrader.h"
#include "cli/ProcessSignals.h"
#include "cli/StandardInput.h"
#include "midi/SystemMidiService.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{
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
    const auto& interrupted = torvix::ProcessSignals::install();

    torvix::SystemMidiService midiService;
    torvix::CliContext context{midiService, std::cout, std::cerr, std::cin, interrupted};
    context.outputIsTerminal = isTerminal(stderr);
    context.defaultServerBaseUrl = torvix::BuildSettings::firmwareServerBaseUrl;
    context.defaultPublicKey = torvix::BuildSettings::firmwarePublicKey;
    context.waitForInput = torvix::StandardInput::waitUntilReadable;

    return torvix::CommandLineUpgrader(context).run({argv + 1, argv + argc});
}
