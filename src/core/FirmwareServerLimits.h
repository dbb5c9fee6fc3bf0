#pragma once

namespace torvix
{

/** How long the firmware server may keep the user waiting. Tests shorten them; the programs never do. */
struct FirmwareServerLimits
{
    int probeConnectTimeoutMs = 3000;      // also how long the probe may go without a byte
    int catalogueRequestTimeoutMs = 10000; // the two catalogue requests together, from start to end
    int downloadStallTimeoutMs = 15000;    // an image transfer during which no byte arrives for this long
    int downloadTimeoutMs = 120000;        // an image transfer from start to end, however steadily it runs
    int releaseNotesTimeoutMs = 5000;      // the release notes of one catalogue's entries, all together
    int waitSliceMs = 32;                  // a wait that blocks looks this often whether to give up
};

} // namespace torvix
