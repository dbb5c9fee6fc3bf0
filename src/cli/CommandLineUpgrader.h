#pragma once

#include "cli/CliOptions.h"
#include "cli/FirmwareSource.h"
#include "cli/PortSurvey.h"
#include "core/ReleaseNotes.h"
#include "core/UpgradeModeSwitch.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace torvix
{

/** trellan-upgrade: lists the MIDI ports and the firmware versions, and upgrades a controller, or brings
    back one stuck in upgrade mode, with the engine the wizard uses. */
class CommandLineUpgrader
{
public:
    explicit CommandLineUpgrader(CliContext& context);

    /** Runs one command line (without the program's name) and returns the exit code. */
    int run(const std::vector<std::string>& arguments);

    /** Every model's id with its name, for a message that asks for one: "157 (Trellan-M Olvex), 158 (...)
        or 171 (...)". */
    static juce::String modelIds();

private:
    ExitCode list();
    ExitCode versions();
    void describeNotes(const ReleaseNotes::Notes& notes, nlohmann::ordered_json& item);
    ExitCode upgrade(bool recover);

    bool argumentsAreText();
    bool serverIsUsable();
    bool resolveModel(const PortSurvey& survey, int& productId);
    bool resolveNormalPort(const PortSurvey& survey, PortSurvey::Port& port);
    bool noOtherInUpgradeMode();
    bool resolveUpgradePort(const PortSurvey& survey, UpgradeModeSwitch::UpgradePort& port);
    bool confirm();
    bool waitForAnswer();
    bool readAnswer(std::string& answer);
    bool switchToUpgradeMode(const PortSurvey::Port& port, UpgradeModeSwitch::UpgradePort& upgradePort);
    ExitCode writeImage(const UpgradeModeSwitch::UpgradePort& upgradePort, int productId,
                        const juce::MemoryBlock& image, bool recover);

    // The details for support (--report).
    std::optional<juce::File> supportReportFile() const;
    bool supportReportFileIsUsable();
    void noteImageForSupport(const FirmwareSource::Choice& choice, const FirmwareSource::Image& image);
    void writeSupportReport(ExitCode code);
    void writeSupportReportOfAMistake(const std::vector<std::string>& arguments);

    /** A name from outside (a port, the server, the user), quoted and with its control characters shown
        as stand-ins. */
    static juce::String inQuotes(const juce::String& text);

    /** "Trellan-X Olvex 2.0 (product 171)". */
    static juce::String modelText(int productId);

    /** Why no one controller in normal mode was taken, when no port was named: none, several, or one
        stuck in upgrade mode. */
    juce::String noSingleController(const PortSurvey& survey) const;

    /** How to bring back a controller stuck in firmware upgrade mode, as a command of this program. */
    juce::String recoverCommand() const;

    /** "No MIDI system: ..." when the computer has none, so that no controller could ever be found. */
    juce::String noMidiSystem() const;

    /** Why none of several ports of one name is written. */
    static juce::String severalNamed(const juce::String& name, size_t count);

    /** Information for the user: standard output, or standard error when it carries the JSON. */
    void say(const juce::String& text);
    ExitCode fail(ExitCode code, const juce::String& message);
    bool refuse(ExitCode code, const juce::String& message);

    CliContext& context;
    CliOptions options;
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    ExitCode failure = ExitCode::success;
    SupportReport supportReport;
    juce::String wayBack; // the recover command for the image being written

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CommandLineUpgrader)
};

} // namespace torvix
