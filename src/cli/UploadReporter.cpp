/*
 * Turns the upload's callbacks into text on the error stream. Phase and percentage are stored as
 * they arrive and both end in draw(), which rebuilds the whole bar from them, so either may change
 * alone. The two notices share that stream: they call finish() first to leave the bar's line, and
 * the next draw() starts a new bar below.
 */
#include "cli/UploadReporter.h"

#include <ostream>

namespace torvix
{

UploadReporter::UploadReporter(const CliContext& contextToUse, bool quietToUse)
    : context(contextToUse), quiet(quietToUse)
{
}

void UploadReporter::uploadPhaseChanged(const juce::String& phaseText)
{
    phase = phaseText;
    if (!quiet && !context.outputIsTerminal)
        context.err << phase << std::endl;
    draw();
}

void UploadReporter::uploadProgressed(double unitsDone, double totalUnits)
{
    const auto now = juce::jlimit(0, 100, static_cast<int>(100.0 * unitsDone / totalUnits));
    // Compares whole tenths: 19 to 20 prints a line, 20 to 29 none, and a jump from 8 to 35 prints
    // just "35%". The initial -1 divides to 0, so a first report below 10 prints nothing.
    const bool tenthPassed = now / 10 != percent / 10;
    percent = now;
    if (!quiet && !context.outputIsTerminal && tenthPassed)
        context.err << "  " << percent << "%" << std::endl;
    draw();
}

void UploadReporter::draw()
{
    if (quiet || !context.outputIsTerminal)
        return;

    constexpr int width = 30;
    // Before the first progress report percent is -1, drawn as an empty bar at 0%. Integer
    // division rounds down: 55% fills 16 of the 30 places.
    const auto filled = juce::jmax(0, percent) * width / 100;
    context.err << "\r[" << std::string(static_cast<size_t>(filled), '#')
                << std::string(static_cast<size_t>(width - filled), ' ') << "] " << juce::jmax(0, percent)
                << "% " << phase.paddedRight(' ', 14) << std::flush;
    barDrawn = true;
}

void UploadReporter::noteAnyInterruption()
{
    if (interruptionNoted || !context.interrupted)
        return;
    interruptionNoted = true;
    finish();
    context.err << "Interrupted: the upload finishes first, so that the controller is not left half-written."
                << std::endl;
}

void UploadReporter::noteAnyStopRequest(bool requested)
{
    if (stopRequestNoted || !requested)
        return;
    stopRequestNoted = true;
    finish();
    context.err << "Stop requested: the program stops once the upload has finished, so that the controller "
                   "is not left half-written."
                << std::endl;
}

void UploadReporter::finish()
{
    if (barDrawn)
        context.err << std::endl;
    // Cleared so that a second call, or one after a notice, adds no blank line.
    barDrawn = false;
}

} // namespace torvix
