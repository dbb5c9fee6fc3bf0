#pragma once

#include "cli/CliContext.h"
#include "core/FirmwareUploader.h"

namespace torvix
{

/** Shows the upload's progress on standard error: a bar redrawn in place on a terminal, a line per phase
    and per tenth otherwise, nothing when quiet. It also tells, once, that a signal will take effect only
    when the upload has finished, and that a stop asked for (Ctrl-Z) waits for its end. */
class UploadReporter : public FirmwareUploader::Listener
{
public:
    UploadReporter(const CliContext& context, bool quiet);

    void uploadPhaseChanged(const juce::String& phaseText) override;
    void uploadProgressed(double unitsDone, double totalUnits) override;

    /** Called between the upload's slices. */
    void noteAnyInterruption();

    /** Called between the upload's slices with whether a stop was asked for. */
    void noteAnyStopRequest(bool requested);

    /** Ends the bar's line. */
    void finish();

private:
    void draw();

    const CliContext& context;
    const bool quiet;
    juce::String phase;
    int percent = -1;
    bool barDrawn = false;
    bool interruptionNoted = false;
    bool stopRequestNoted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UploadReporter)
};

} // namespace torvix
