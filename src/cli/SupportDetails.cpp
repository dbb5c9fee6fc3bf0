// The details for support of trellan-upgrade (--report FILE): one plain-text file, written whatever the
// outcome, that tells what was seen and done, with nothing personal in it.

#include "cli/CommandLineUpgrader.h"

#include "core/Utf8Helpers.h"

#include <ostream>

namespace torvix
{

namespace
{
// A command line that CLI11 refused may have been refused before it gave --report its value.
std::string reportFileIn(const std::vector<std::string>& arguments)
{
    const std::string option = "--report";
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == option && i + 1 < arguments.size())
            return arguments[i + 1];
        if (arguments[i].rfind(option + "=", 0) == 0)
            return arguments[i].substr(option.size() + 1);
    }
    return {};
}

juce::File inWorkingDirectory(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}
} // namespace

std::optional<juce::File> CommandLineUpgrader::supportReportFile() const
{
    const auto& name = options.reportFile;
    if (name.empty() || !Utf8Helpers::isValid(name.data(), name.size()))
        return std::nullopt;
    const auto file = inWorkingDirectory(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    if (file.isDirectory() || !file.getParentDirectory().isDirectory())
        return std::nullopt;
    return file;
}

// Checked before anything is done: a file that cannot be written would otherwise be found out only at the
// end, after the upgrade it was to tell about.
bool CommandLineUpgrader::supportReportFileIsUsable()
{
    if (options.reportFile.empty() || supportReportFile())
        return true;
    const auto file = inWorkingDirectory(juce::String(options.reportFile));
    return refuse(ExitCode::usage, "--report " + inQuotes(juce::String(options.reportFile)) +
                                       (file.isDirectory() ? ": that is a folder; name a file"
                                                           : ": its folder does not exist"));
}

void CommandLineUpgrader::noteImageForSupport(const FirmwareSource::Choice& choice,
                                              const FirmwareSource::Image& image)
{
    SupportReport::Image details;
    if (choice.file.isNotEmpty())
    {
        const auto file = inWorkingDirectory(choice.file);
        details.name = file.getFileName();
        details.source = file.getFullPathName();
        details.signature = SupportReport::noSignatureOfAFile;
    }
    else
    {
        details.name = image.name.isNotEmpty() ? image.name + " v" + image.version
                       : choice.latest         ? juce::String("the newest version")
                                               : "version " + choice.version;
        details.source = image.address.isNotEmpty() ? image.address
                                                    : "the firmware server " + juce::String(options.server);
        details.signature = image.signature;
    }
    supportReport.setImage(details);
    // Also an image that a check refused: its size and sha256 tell support what did arrive.
    if (image.bytes.getSize() > 0)
        supportReport.setImageBytes(image.bytes.getData(), image.bytes.getSize());
}

void CommandLineUpgrader::writeSupportReport(ExitCode code)
{
    const auto file = supportReportFile();
    if (!file)
        return;

    supportReport.notePorts(context.midiService);
    supportReport.setExitCode(static_cast<int>(code));
    const auto error = report.value("error", std::string());
    supportReport.setOutcome(error.empty() ? juce::String("done") : juce::String::fromUTF8(error.c_str()));

    const auto shownPath = inQuotes(file->getFullPathName());
    if (!file->replaceWithText(supportReport.toText(), false, false, "\n"))
    {
        context.err << context.programName << ": could not write the details for support to " << shownPath
                    << std::endl;
        return;
    }
    report["supportReport"] = file->getFullPathName().toStdString();
    if (code != ExitCode::success)
        context.err << "The details for support are in " << shownPath
                    << ": send that file along with your question." << std::endl;
}

void CommandLineUpgrader::writeSupportReportOfAMistake(const std::vector<std::string>& arguments)
{
    if (options.reportFile.empty())
        options.reportFile = reportFileIn(arguments);
    supportReport.setStep("checking the command line");
    report["error"] = options.mistake;
    writeSupportReport(ExitCode::usage);
}

} // namespace torvix
