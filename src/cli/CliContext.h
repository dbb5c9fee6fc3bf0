#pragma once

#include "core/FirmwareServerLimits.h"
#include "core/SupportReport.h"
#include "core/UpgradeTimings.h"
#include "core/WriterLock.h"
#include "midi/MidiService.h"

#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>

namespace torvix
{

/** What the command-line upgrader runs against: the MIDI service, the firmware server, its streams and
    whether they are terminals, and a flag that a signal handler sets. Tests and the simulated mode hand
    it a virtual bus, a loopback server and string streams. */
struct CliContext
{
    CliContext(MidiService& midiServiceToUse, std::ostream& outToUse, std::ostream& errToUse,
               std::istream& inToUse, const std::atomic<bool>& interruptedToUse)
        : midiService(midiServiceToUse), out(outToUse), err(errToUse), in(inToUse),
          interrupted(interruptedToUse)
    {
    }

    MidiService& midiService;
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    const std::atomic<bool>& interrupted;
    bool outputIsTerminal = false;
    juce::String defaultServerBaseUrl;
    std::string defaultPublicKey;             // the build's key of the firmware catalogue; empty: not signed
    juce::int64 oldestCatalogueSignature = 0; // the catalogue's oldest signing time taken; 0: any
    std::string programName = "trellan-upgrade"; // in the help, the version and the messages
    std::string extraHelp;                       // a paragraph of the help before the exit codes
    UpgradeTimings timings;
    FirmwareServerLimits serverLimits;
    int upgradePortWaitMs = 15000; // how long a controller may take to come back in upgrade mode
    juce::String writerLockName{WriterLock::controllersName}; // the one writer's lock (see WriterLock)
    SupportReport::Privacy privacy = SupportReport::Privacy::ofThisComputer(); // kept out of --report

    /** Waits up to the given time for an answer to be readable from `in`; false if none is yet. Without
        it, `in` is read at once, as a string stream can be. */
    std::function<bool(int timeoutMs)> waitForInput;
};

/** The exit codes, one per class of outcome. */
enum class ExitCode
{
    success = 0,
    failure = 1,             // anything not below
    usage = 2,               // the command line is wrong
    noController = 3,        // no controller, several, one in the wrong mode, or another program writing
    firmwareUnavailable = 4, // not on the server, the download or a check of the image failed
    uploadFailed = 5,        // the controller was touched and did not end with the new firmware
    notStarted = 6,          // interrupted or not confirmed before anything was sent
    restartedNotWritten = 7  // interrupted after the controller was asked to restart: nothing written
};

} // namespace torvix
