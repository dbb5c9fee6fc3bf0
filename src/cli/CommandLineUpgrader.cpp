#include "cli/CommandLineUpgrader.h"

#include "cli/FirmwareSource.h"
#include "cli/UploadReporter.h"
#include "core/BootloaderLink.h"
#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"
#include "core/UpgradeModeSwitch.h"

#include <ostream>

namespace torvix
{

namespace
{
juce::String modelText(int productId)
{
    return ProductHelpers::displayNameFor(productId) + " (product " + juce::String(productId) + ")";
}
} // namespace

CommandLineUpgrader::CommandLineUpgrader(CliContext& contextToUse) : context(contextToUse) {}

int CommandLineUpgrader::run(const std::vector<std::string>& arguments)
{
    const auto parsed =
        CliOptions::parse(arguments, context.defaultServerBaseUrl, options, context.out, context.err);
    if (parsed >= 0)
        return parsed;

    report->setProperty("command", juce::String(options.command));
    ExitCode code = ExitCode::failure;
    if (options.command == "list")
        code = list();
    else if (options.command == "versions")
        code = versions();
    else
        code = upgrade(options.command == "recover");

    report->setProperty("exitCode", static_cast<int>(code));
    if (options.json)
        context.out << juce::JSON::toString(juce::var(report.get())) << std::endl;
    return static_cast<int>(code);
}

ExitCode CommandLineUpgrader::list()
{
    const PortSurvey survey(context.midiService);
    juce::Array<juce::var> ports;
    if (survey.getPorts().empty())
        say("No MIDI ports.");
    else
        say(juce::String("PORT").paddedRight(' ', 32) + "IN  OUT  MODE     MODEL");

    for (const auto& port : survey.getPorts())
    {
        const auto mode = port.upgradeMode ? juce::String("upgrade") : juce::String("normal");
        const auto model = port.productId != 0 ? modelText(port.productId) : juce::String("-");
        say(port.name.paddedRight(' ', 31) + " " + juce::String(port.input ? "yes " : "no  ") +
            juce::String(port.output ? "yes  " : "no   ") + mode.paddedRight(' ', 9) + model);

        juce::DynamicObject::Ptr entry(new juce::DynamicObject);
        entry->setProperty("name", port.name);
        entry->setProperty("input", port.input);
        entry->setProperty("output", port.output);
        entry->setProperty("model", port.productId != 0 ? juce::var(port.productId) : juce::var());
        entry->setProperty("mode", mode);
        ports.add(juce::var(entry.get()));
    }
    report->setProperty("ports", ports);
    return ExitCode::success;
}

ExitCode CommandLineUpgrader::versions()
{
    const PortSurvey survey(context.midiService);
    int productId = options.model;
    if (productId == 0 && !resolveModel(survey, productId))
        return failure;

    report->setProperty("model", productId);
    const FirmwareSource source(context, juce::String(options.server));
    const auto catalogue = source.fetchCatalogue(productId);
    if (catalogue.getNumChildren() == 0)
        return fail(ExitCode::firmwareUnavailable, "The firmware server at " + juce::String(options.server) +
                                                       " offers nothing for the " + modelText(productId));

    say("Firmware for the " + modelText(productId) + ", newest first:");
    juce::Array<juce::var> entries;
    for (const auto& entry : catalogue)
    {
        say("  " + entry["version"].toString().paddedRight(' ', 10) + entry["name"].toString() + "  (" +
            entry["fw"].toString() + ")");
        juce::DynamicObject::Ptr item(new juce::DynamicObject);
        for (const char* key : {"version", "name", "fw", "sha256"})
            if (entry.hasProperty(key))
                item->setProperty(key, entry[key].toString());
        entries.add(juce::var(item.get()));
    }
    report->setProperty("versions", entries);
    return ExitCode::success;
}

bool CommandLineUpgrader::resolveModel(const PortSurvey& survey, int& productId)
{
    if (!options.port.empty())
    {
        const auto* port = survey.find(juce::String(options.port));
        productId = port != nullptr ? port->productId : 0;
        if (productId == 0)
            return refuse(ExitCode::noController, inQuotes(juce::String(options.port)) +
                                                      " is not the port of a controller this program knows");
        return true;
    }

    PortSurvey::Port port;
    if (!resolveNormalPort(survey, port))
        return false;
    productId = port.productId;
    return true;
}

bool CommandLineUpgrader::resolveNormalPort(const PortSurvey& survey, PortSurvey::Port& port)
{
    if (!options.port.empty())
    {
        const auto* named = survey.find(juce::String(options.port));
        if (named == nullptr || !named->input || !named->output)
            return refuse(ExitCode::noController, "No MIDI port " + inQuotes(juce::String(options.port)) +
                                                      " with an input and an output");
        if (named->upgradeMode)
            return refuse(ExitCode::noController,
                          inQuotes(juce::String(options.port)) +
                              " is a controller in firmware upgrade mode: bring it back with "
                              "trellan-upgrade recover --model <id>");
        if (named->productId == 0)
            return refuse(ExitCode::noController, inQuotes(juce::String(options.port)) +
                                                      " is not a controller this program can upgrade");
        port = *named;
        return true;
    }

    const auto controllers = survey.usableControllers(false);
    if (controllers.size() == 1)
    {
        port = controllers.front();
        return true;
    }
    if (controllers.size() > 1)
    {
        juce::StringArray names;
        for (const auto& each : controllers)
            names.add(inQuotes(each.name));
        return refuse(ExitCode::noController, "Several controllers are connected (" +
                                                  names.joinIntoString(", ") + "): choose one with --port");
    }
    const auto stuck = survey.usableControllers(true);
    return refuse(ExitCode::noController,
                  stuck.empty()
                      ? juce::String("No controller found: connect one, or name its MIDI port with --port")
                      : "No controller in normal mode, but " + inQuotes(stuck.front().name) +
                            " is one in firmware upgrade mode: bring it back with trellan-upgrade "
                            "recover --model <id>");
}

bool CommandLineUpgrader::resolveUpgradePort(const PortSurvey& survey, juce::String& portName)
{
    const auto candidates = survey.usableControllers(true);
    if (!options.port.empty())
    {
        const auto* named = survey.find(juce::String(options.port));
        if (named == nullptr || !named->input || !named->output || !named->upgradeMode)
            return refuse(ExitCode::noController,
                          "No controller in firmware upgrade mode on a MIDI port named " +
                              inQuotes(juce::String(options.port)));
        portName = named->name;
        return true;
    }
    if (candidates.size() != 1)
        return refuse(ExitCode::noController,
                      candidates.empty()
                          ? juce::String("No controller in firmware upgrade mode found: switch it off "
                                         "and on, and check that it shows as \"Torvix firmware "
                                         "upgrade\" in trellan-upgrade list")
                          : juce::String("Several controllers are in firmware upgrade mode: choose "
                                         "one with --port"));
    portName = candidates.front().name;
    return true;
}

} // namespace torvix
