#pragma once

#include "cli/CliOptions.h"
#include "cli/PortSurvey.h"

#include <juce_core/juce_core.h>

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

private:
    ExitCode list();
    ExitCode versions();
    ExitCode upgrade(bool recover);

    bool resolveModel(const PortSurvey& survey, int& productId);
    bool resolveNormalPort(const PortSurvey& survey, PortSurvey::Port& port);
    bool resolveUpgradePort(const PortSurvey& survey, juce::String& portName);
    bool confirm();
    bool waitForAnswer();
    bool switchToUpgradeMode(const PortSurvey::Port& port, juce::String& upgradePort);
    ExitCode writeImage(const juce::String& upgradePort, int productId, const juce::MemoryBlock& image);

    static juce::String inQuotes(const juce::String& text) { return "\"" + text + "\""; }

    /** Information for the user: standard output, or standard error when it carries the JSON. */
    void say(const juce::String& text);
    ExitCode fail(ExitCode code, const juce::String& message);
    bool refuse(ExitCode code, const juce::String& message);

    CliContext& context;
    CliOptions options;
    juce::DynamicObject::Ptr report{new juce::DynamicObject};
    ExitCode failure = ExitCode::success;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CommandLineUpgrader)
};

} // namespace torvix
