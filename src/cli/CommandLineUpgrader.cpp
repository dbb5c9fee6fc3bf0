/*
 * Takes one command from the parsed options to an exit code, while its steps add to two shared
 * records, a JSON report and a support report. run() passes the options through checks, then hands
 * over to list(), versions() or upgrade(). versions() needs a model, from the options or through
 * resolveModel() from a connected port, before it can ask FirmwareSource for a catalogue. Trouble
 * goes through fail() or refuse(), which print it and keep its exit code in the failure member, so
 * that bool helpers just return false and their caller returns failure. Both records are finished
 * last, once the code is known.
 */
#include "cli/CommandLineUpgrader.h"

#include "cli/FirmwareSource.h"
#include "core/ProductModels.h"
#include "core/ServerUrlHelpers.h"
#include "core/TextHelpers.h"
#include "core/TrustedComment.h"
#include "core/Utf8Helpers.h"
#include "core/VersionHelpers.h"

#include <ostream>

namespace torvix
{

namespace
{
// Text for the JSON passes through here as plain UTF-8, without TextHelpers::forDisplay, so that a
// script reads the name itself and not the form shown to people.
std::string exact(const juce::String& text)
{
    return text.toStdString();
}

bool isText(const std::string& bytes)
{
    return Utf8Helpers::isValid(bytes.data(), bytes.size());
}
} // namespace

// The context is held by reference and must outlive this object. run() does not clear report or
// failure, so one object suits one command line.
CommandLineUpgrader::CommandLineUpgrader(CliContext& contextToUse)
    : context(contextToUse), supportReport(contextToUse.programName, contextToUse.privacy)
{
}

juce::String CommandLineUpgrader::modelText(int productId)
{
    return ProductHelpers::displayNameFor(productId) + " (product " + juce::String(productId) + ")";
}

juce::String CommandLineUpgrader::modelIds()
{
    juce::StringArray ids;
    for (const auto& model : ProductHelpers::productModels())
        ids.add(juce::String(model.id) + " (" + model.displayName + ")");
    // The last id is kept out of the join and added after "or": of three ids A, B and C, the first
    // two are joined, giving "A, B or C".
    return ids.joinIntoString(", ", 0, ids.size() - 1) + " or " + ids[ids.size() - 1];
}

int CommandLineUpgrader::run(const std::vector<std::string>& arguments)
{
    const auto parsed = CliOptions::parse(arguments, context, options);
    // parse() has already printed the help, the version or the mistake when it returns 0 or more,
    // so nothing is printed here. A mistake still gets its support report, made from the raw
    // arguments.
    if (parsed == static_cast<int>(ExitCode::usage))
        writeSupportReportOfAMistake(arguments);
    if (parsed >= 0)
        return parsed;

    // An ordered_json keeps its keys in the order they were first set, so the document opens with
    // the command and gets exitCode after whatever the command added.
    report["command"] = options.command;
    supportReport.setStep("checking the command line");
    supportReport.notePorts(context.midiService);
    ExitCode code = ExitCode::failure;
    // The checks stop at the first refusal, which has set failure, so no command starts after one.
    // argumentsAreText() has to come first, because serverIsUsable() already turns one of the
    // strings into a juce::String. The last branch serves both upgrade and recover, and the flag
    // tells them apart.
    if (!argumentsAreText() || !serverIsUsable() || !supportReportFileIsUsable())
        code = failure;
    else if (options.command == "list")
        code = list();
    else if (options.command == "versions")
        code = versions();
    else
        code = upgrade(options.command == "recover");

    report["exitCode"] = static_cast<int>(code);
    writeSupportReport(code);
    // The document is printed for a failed command too. With the replace handler a malformed UTF-8
    // sequence becomes U+FFFD, where the default one would throw and leave the reader with no
    // document; the indent of -1 keeps it on one line.
    if (options.json)
        context.out << report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                    << std::endl;
    return static_cast<int>(code);
}

// Names and versions are compared and shown as text: bytes that are not UTF-8 would be read as some other
// text, and a file name as some other file, so they are refused before anything reads them.
bool CommandLineUpgrader::argumentsAreText()
{
    // Kept apart from the loop below for its exit code: bad bytes here end with
    // firmwareUnavailable, in the other arguments with usage.
    if (!isText(options.file))
        return refuse(ExitCode::firmwareUnavailable,
                      "The file name given to --file is not valid UTF-8 text: it cannot be told which file "
                      "it names. Rename the file, or run from its folder with a name that is");
    for (const auto* value : {&options.port, &options.version, &options.server, &options.reportFile})
        if (!isText(*value))
            return refuse(ExitCode::usage, "An argument is not valid UTF-8 text");
    return true;
}

// Checked before any connection: an address without a scheme, a base without its closing "/" or plain
// http to another machine would each fetch something other than what was meant.
bool CommandLineUpgrader::serverIsUsable()
{
    const auto verdict = ServerUrlHelpers::checkBaseUrl(juce::String(options.server));
    using Kind = ServerUrlHelpers::Verdict::Kind;
    if (verdict.kind == Kind::refused)
        return refuse(ExitCode::usage, "--server " + inQuotes(options.server) + ": " + verdict.reason);
    // The context's default address passes silently even when it is plain http to this machine;
    // only another such address is warned about. The warning does not set failure or enter the
    // report, and it appears with --quiet too.
    if (verdict.kind == Kind::plainLoopback && juce::String(options.server) != context.defaultServerBaseUrl)
        context.err << context.programName << ": warning: " << verdict.reason << std::endl;
    return true;
}

ExitCode CommandLineUpgrader::list()
{
    supportReport.setStep("listing the ports");
    const PortSurvey survey(context.midiService);
    auto ports = nlohmann::ordered_json::array();
    // Asked separately because an empty survey can mean two things: no MIDI system, or a working
    // one with nothing connected. The message below depends on which it is.
    const auto noMidiSystem = context.midiService.whyNoMidiSystem();
    report["midiSystem"] = noMidiSystem.isEmpty();
    if (noMidiSystem.isNotEmpty())
        report["midiSystemProblem"] = exact(noMidiSystem);
    // Listing nothing is no failure: the list is what the computer has.
    if (survey.getPorts().empty())
        say(noMidiSystem.isNotEmpty() ? "No MIDI system: " + noMidiSystem + "."
                                      : "No MIDI device connected: plug the controller straight into the "
                                        "computer, not through a hub, switch it on, then run " +
                                            juce::String(context.programName) + " list again.");
    else
        say(juce::String("PORT").paddedRight(' ', 32) + "IN  OUT  MODE     MODEL");

    for (const auto& port : survey.getPorts())
    {
        const auto mode = port.upgradeMode ? juce::String("upgrade") : juce::String("normal");
        const auto model = port.productId != 0 ? modelText(port.productId) : juce::String("-");
        // The widths follow the heading: 31 and a space make the 32 of PORT, then come 4 for IN, 5
        // for OUT and 9 for MODE. The space stands outside the padding so that a name of 31
        // characters or more still has a gap after it; a longer one shifts its row to the right.
        say(TextHelpers::forDisplay(port.name).paddedRight(' ', 31) + " " +
            juce::String(port.input ? "yes " : "no  ") + juce::String(port.output ? "yes  " : "no   ") +
            mode.paddedRight(' ', 9) + model);

        // A productId of 0 means that no model was recognised. It is written as null, so that a
        // script cannot take 0 for a model's id.
        ports.push_back({{"name", exact(port.name)},
                         {"input", port.input},
                         {"output", port.output},
                         {"inputIdentifier", exact(port.inputIdentifier)},
                         {"outputIdentifier", exact(port.outputIdentifier)},
                         {"model", port.productId != 0 ? nlohmann::ordered_json(port.productId) : nullptr},
                         {"mode", exact(mode)}});
    }
    report["ports"] = ports;

    for (const auto& name : PortSurvey::sharedNames(survey.getPorts()))
        say("Several ports are named " + inQuotes(name) +
            ": they are different devices, and none of them is written while another one of that name is "
            "connected.");
    return ExitCode::success;
}

ExitCode CommandLineUpgrader::versions()
{
    supportReport.setStep("finding the controller");
    const PortSurvey survey(context.midiService);
    int productId = options.model;
    // 0 stands for no --model; a given id skips the lookup, so no controller has to be connected.
    // On false, resolveModel() has already printed its reason and set failure.
    if (productId == 0 && !resolveModel(survey, productId))
        return failure;

    report["model"] = productId;
    supportReport.setModel(productId, options.model != 0 ? SupportReport::ModelSource::modelOption
                                                         : SupportReport::ModelSource::portName);
    supportReport.setStep("fetching the firmware catalogue");
    const FirmwareSource source(context, juce::String(options.server), juce::String(options.publicKey));
    const auto fetched = source.fetchCatalogue(productId);
    const auto& catalogue = fetched.entries;
    // Recorded before the check for an empty catalogue, so that the JSON of a failed run still
    // tells whether the answer was signed and by which key.
    report["signed"] = fetched.signedBy.isNotEmpty();
    if (fetched.signedBy.isNotEmpty())
    {
        report["keyId"] = exact(fetched.signedBy);
        report["signedAt"] = fetched.signedAt.has_value()
                                 ? nlohmann::ordered_json(exact(TrustedComment::asIso8601(*fetched.signedAt)))
                                 : nlohmann::ordered_json(nullptr);
    }
    if (catalogue.getNumChildren() == 0)
        return fail(ExitCode::firmwareUnavailable, source.nothingOffered(productId, fetched));

    // The server's order, whatever it is; the newest is marked rather than assumed to come first.
    const auto newest = VersionHelpers::newestIndex(catalogue);
    // The loop below indexes these with i, so they must match the catalogue's children one for one
    // and in order. Without --notes the vector is empty and must not be indexed.
    const auto notes =
        options.notes ? source.fetchReleaseNotes(catalogue) : std::vector<ReleaseNotes::Notes>();
    say("Firmware for the " + modelText(productId) + " on the server:");
    auto entries = nlohmann::ordered_json::array();
    bool anyNotes = false;
    for (int i = 0; i < catalogue.getNumChildren(); ++i)
    {
        const auto entry = catalogue.getChild(i);
        say("  " + TextHelpers::forDisplay(entry["version"].toString()).paddedRight(' ', 10) +
            TextHelpers::forDisplay(entry["name"].toString()) + "  (" +
            TextHelpers::forDisplay(entry["fw"].toString()) + ")" + (i == newest ? "  newest" : ""));
        auto item = nlohmann::ordered_json::object();
        // A property the entry lacks is left out of the JSON rather than written as an empty
        // string.
        for (const char* key : {"version", "name", "fw", "sha256"})
            if (entry.hasProperty(key))
                item[key] = exact(entry[key].toString());
        if (options.notes)
            describeNotes(notes[static_cast<size_t>(i)], item);
        anyNotes = anyNotes || ReleaseNotes::isNamedBy(entry);
        entries.push_back(item);
    }
    if (anyNotes && !options.notes)
        say("Add --notes to read the release notes.");
    if (fetched.signedBy.isNotEmpty())
        say("Signed by key " + fetched.signedBy +
            (fetched.signedAt.has_value() ? " on " + TrustedComment::asText(*fetched.signedAt)
                                          : juce::String()) +
            ".");
    report["newest"] = exact(catalogue.getChild(newest)["version"].toString());
    report["versions"] = entries;
    return ExitCode::success;
}

// Below the version's line, in the column of its name; the JSON carries the notes exactly as written.
void CommandLineUpgrader::describeNotes(const ReleaseNotes::Notes& notes, nlohmann::ordered_json& item)
{
    using State = ReleaseNotes::Notes::State;
    // The 2 spaces of margin and the 10 of the padded version in versions() make 12.
    const auto indent = juce::String::repeatedString(" ", 12);
    // null covers both an entry without notes and notes that could not be read; notesProblem, set
    // below, tells the second case apart.
    item["notes"] = notes.state == State::read ? nlohmann::ordered_json(exact(notes.text)) : nullptr;
    if (notes.state == State::none)
        return say(indent + "(no release notes)");
    if (notes.state == State::unreadable)
    {
        item["notesProblem"] = exact("they " + notes.problem);
        return say(indent + "(the release notes could not be read: they " + notes.problem + ")");
    }
    // Blank lines are printed without the indent, so that they carry no trailing spaces.
    for (const auto& line : juce::StringArray::fromLines(ReleaseNotes::forDisplay(notes.text)))
        say(line.isEmpty() ? line : indent + line);
}

bool CommandLineUpgrader::resolveModel(const PortSurvey& survey, int& productId)
{
    if (!options.port.empty())
    {
        const auto named = survey.named(juce::String(options.port));
        // Two ports of one name are refused even when both belong to the same model, since the
        // name does not tell which one is meant.
        if (named.size() > 1)
            return refuse(ExitCode::noController, severalNamed(named.front().name, named.size()));
        // A port that is not there and one whose name fits no model both give 0, and so share the
        // refusal below.
        productId = named.empty() ? 0 : named.front().productId;
        if (productId == 0)
            return refuse(
                ExitCode::noController,
                inQuotes(options.port) +
                    " is not the port of a controller this program knows: its name fits none of the "
                    "models' names. Name the model instead with --model " +
                    modelIds());
        return true;
    }

    // Without one controller to ask, a model's versions are still there for the asking.
    const auto controllers = survey.usableControllers(false);
    // This covers none as well as several; noSingleController() words the difference. Past this
    // check there is exactly one, so front() is valid.
    if (controllers.size() != 1)
        return refuse(ExitCode::noController,
                      noSingleController(survey) +
                          ". To see a model's versions without its controller, name the model with --model " +
                          modelIds());
    productId = controllers.front().productId;
    return true;
}

juce::String CommandLineUpgrader::inQuotes(const juce::String& text)
{
    return "\"" + TextHelpers::forDisplay(text) + "\"";
}

// With --json the text moves to err, because a reader of out must find nothing but the document
// there. --quiet silences this method but not fail().
void CommandLineUpgrader::say(const juce::String& text)
{
    if (options.quiet)
        return;
    (options.json ? context.err : context.out) << text << std::endl;
}

// The code is kept for callers that can only return false: when --server is refused, refuse()
// stores usage here, serverIsUsable() returns false and run() ends with code = failure. A further
// call replaces both the code and the "error" entry, so the last one counts.
ExitCode CommandLineUpgrader::fail(ExitCode code, const juce::String& message)
{
    failure = code;
    report["error"] = exact(message);
    context.err << context.programName << ": " << message << std::endl;
    return code;
}

bool CommandLineUpgrader::refuse(ExitCode code, const juce::String& message)
{
    fail(code, message);
    return false;
}

} // namespace torvix
