/*
 * Builds the upgrader's command line with CLI11 and turns the arguments into a CliOptions. parse()
 * sets the defaults from the context, declares the program's options, lets describe() add the
 * commands, and then checks the words in three steps: an unknown command, an unknown option, and
 * CLI11's own parsing. The first failing step ends the run through one handler, which prints the
 * message and, when asked, a JSON document. The options object is bound by reference, so parsing
 * fills it directly.
 */
#include "cli/CliOptions.h"

#include "BuildSettings.h"
#include "cli/CommandLineUpgrader.h"
#include "cli/UnknownOptions.h"
#include "core/ProductModels.h"
#include "core/SignatureHelpers.h"
#include "core/TextHelpers.h"
#include "core/TrustedComment.h"
#include "core/Utf8Helpers.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>
#include <sstream>

namespace torvix
{

namespace
{
// Checked as typed, before CLI11 turns it into a number: "abc" is answered with the ids there are.
std::string whyNoModelId(const std::string& value)
{
    // The comparison is on text, not on numbers: an id typed with a leading zero or a plus sign is
    // refused, although it would convert to the same number.
    for (const auto& model : ProductHelpers::productModels())
        if (value == std::to_string(model.id))
            return {};
    return value + " is no model's id; the ids are " + CommandLineUpgrader::modelIds().toStdString();
}

// Commands that call this share one field, options.model, which works because exactly one command
// can be given. The option is returned so that the caller can add to its rules, as upgrade does.
CLI::Option* addModel(CLI::App& command, CliOptions& options, bool required)
{
    std::string names;
    for (const auto& model : ProductHelpers::productModels())
        names += (names.empty() ? "" : ", ") + std::to_string(model.id) + " " + model.displayName;
    auto* option = command.add_option("--model", options.model, "The controller's model: " + names)
                       ->check(CLI::Validator(whyNoModelId, "ID"));
    if (required)
        option->required();
    return option;
}

void addImage(CLI::App& command, CliOptions& options)
{
    auto* image = command.add_option_group("image", "Which firmware to write (one of them)");
    image->add_flag("--latest", options.latest, "the highest version number on the firmware server");
    image->add_option("--version", options.version, "this version from the firmware server");
    // The callback notes that --file was typed at all. options.file alone cannot tell that, as an
    // empty name looks the same as no option; the last check in parse() relies on the flag.
    image->add_option("--file", options.file, "a local .bin file whose name fits the model")
        ->each([&options](const std::string&) { options.fileGiven = true; });
    // Exactly one option of the group must be given: none is refused, and so are --latest and
    // --file together.
    image->require_option(1);
    // Added to the command rather than to the group, so --yes does not count as the one choice of
    // image.
    command.add_flag("-y,--yes", options.yes, "write without asking");
}

// Each command's callback stores its name in options.command when CLI11 has parsed it. The
// callbacks hold a reference to options, which therefore has to live until parsing is over.
void describe(CLI::App& app, CliOptions& options)
{
    app.add_subcommand("list", "List the MIDI ports, the controller model of each and its mode; with none, "
                               "say whether the computer has no MIDI system or only no device connected")
        ->callback([&options] { options.command = "list"; });

    auto* versions =
        app.add_subcommand("versions", "List the firmware versions the server offers for a model, with "
                                       "their release notes when asked (--notes), and by which key and when "
                                       "the list was signed");
    versions->callback([&options] { options.command = "versions"; });
    addModel(*versions, options, false);
    // excludes() looks up --model by its name among the options declared so far, so addModel() has
    // to come first. The two are alternatives here, while upgrade wants them together.
    versions->add_option("--port", options.port, "the model of the controller on this MIDI port")
        ->excludes("--model");
    versions->add_flag("--notes", options.notes,
                       "also print each version's release notes, where the catalogue names them");

    auto* upgrade = app.add_subcommand("upgrade", "Write new firmware into a controller in normal mode");
    upgrade->callback([&options] { options.command = "upgrade"; });
    auto* port = upgrade->add_option("--port", options.port,
                                     "the controller's MIDI port (default: the one controller)");
    auto* model = addModel(*upgrade, options, false);
    // description() replaces the whole text, so the one with the list of ids is read back and
    // appended.
    model->description("With --port: the model of a controller whose port's name fits no model's. " +
                       model->get_description());
    // Makes --model without --port an error for this command; --port alone stays allowed.
    model->needs(port);
    addImage(*upgrade, options);

    auto* recover = app.add_subcommand("recover", "Write firmware into a controller stuck in upgrade mode");
    recover->callback([&options] { options.command = "recover"; });
    // Here the model is required, whether or not a port is given.
    addModel(*recover, options, true);
    recover->add_option(
        "--port", options.port,
        "the upgrade-mode MIDI port (default: the one there is; refused if others share its name)");
    addImage(*recover, options);
}

// These must match the names given in describe(): a command added there but not here would be
// refused as unknown before CLI11 sees it.
const std::vector<std::string> commands{"list", "versions", "upgrade", "recover"};

// CLI11 only says that a command is required when the word given is none of ours: name the word.
std::string unknownCommand(const std::vector<std::string>& arguments)
{
    // The first word that is neither an option nor such an option's value is judged, and the rest
    // is left to the parser. With "--report out.txt lst", out.txt is skipped and "lst" is
    // returned.
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A new program option that takes a separate value belongs in this list, or its value
        // would be mistaken for the command. The form --server=VALUE is one argument starting with
        // a dash and needs no skipping.
        if (argument == "--server" || argument == "--public-key" ||
            argument == "--report") // their values are no commands
            ++i;
        else if (argument.empty() || argument[0] != '-')
            return std::find(commands.begin(), commands.end(), argument) == commands.end() ? argument : "";
    }
    // No command at all is not reported as an unknown one; CLI11's own message covers that case,
    // and --help without a command gets through.
    return {};
}

std::string oldestSignatureText(const CliContext& context)
{
    // With no limit there is no time to name, so the help text gains nothing.
    if (context.oldestCatalogueSignature <= 0)
        return {};
    return ", no earlier than " + TrustedComment::asText(context.oldestCatalogueSignature).toStdString() +
           " (the list this version came with)";
}
} // namespace

// Returns -1 when the command line is good and the caller should go on with options; otherwise it
// returns the code to exit with, 0 after --help or --version and 2 after a mistake. All messages
// have been printed by then.
int CliOptions::parse(const std::vector<std::string>& arguments, const CliContext& context,
                      CliOptions& options)
{
    const auto& name = context.programName;
    CLI::App app{"Writes new firmware into Trellan Olvex USB-MIDI controllers over MIDI.", name};
    app.set_version_flag("--version", name + " " + BuildSettings::applicationVersion);
    // The default goes in before the option is declared, because capture_default_str() copies the
    // value held at that moment into the help.
    options.server = context.defaultServerBaseUrl.toStdString();
    app.add_option("--server", options.server, "the firmware server's base URL")->capture_default_str();
    options.publicKey = context.defaultPublicKey;
    app.add_option(
           "--public-key", options.publicKey,
           "the minisign public key (its base64 line) the firmware server's catalogue must be signed "
           "with, in place of the build's" +
               std::string(context.defaultPublicKey.empty() ? " (none: the catalogue is not checked)" : "") +
               "; the signature must be made for firmware.xml" + oldestSignatureText(context))
        ->check(CLI::Validator(
            [](const std::string& key)
            {
                // Both branches are spelled as std::string because the validator must return one
                // type; the empty one accepts the key.
                return SignatureHelpers::parsePublicKey(juce::String(key))
                           ? std::string()
                           : std::string("not a minisign public key");
            },
            "KEY"));
    app.add_flag("--json", options.json, "print one JSON document on standard output");
    app.add_flag("-q,--quiet", options.quiet, "print nothing but errors and what the prompt asks about");
    app.add_option("--report", options.reportFile,
                   "write the details for support (plain text, nothing personal) to this file, whatever "
                   "the outcome")
        ->type_name("FILE");
    app.require_subcommand(1);
    // The commands hand the program's options on: "list --json" is "--json list". Set before describe(),
    // as commands take it from the program when they are made.
    app.fallthrough();
    // The manual page's EXIT STATUS section is made from these lines: a code, then its meaning, with
    // continuation lines indented further.
    app.footer(
        context.extraHelp +
        "The program's own options (--server, --public-key, --json, --quiet, --report) go before or after "
        "the command.\n\n"
        "Exit codes:\n"
        "  0  done\n"
        "  1  any other failure\n"
        "  2  the command line is wrong\n"
        "  3  no controller, several (also two whose ports have one name: unplug all but one), one in\n"
        "     the wrong mode, another in firmware upgrade mode, or another program writing firmware\n"
        "     into a controller\n"
        "  4  firmware not on the server, the file is missing or not a regular file, the download or a\n"
        "     check of the image failed\n"
        "  5  the upload failed, or the controller did not come back in firmware upgrade mode; a failed\n"
        "     upload names the recover command, with the model and the image it was writing, that brings\n"
        "     back a controller which then starts only in firmware upgrade mode\n"
        "  6  interrupted or not confirmed before anything was sent\n"
        "  7  interrupted after the controller was asked to restart in firmware upgrade mode; nothing\n"
        "     was written: switch the controller off and on to bring it back as it was");
    // Has to come before the search for unknown options below, which compares the arguments with
    // what app has been told.
    describe(app, options);

    // The program's name takes the first place, which CLI11 does not parse. These are borrowed
    // pointers: name and arguments must stay unchanged until parse() is done.
    std::vector<const char*> argv{name.c_str()};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());

    // The one way out for everything that stops parsing, help and version included; those come as
    // a ParseError with code 0 and leave through the early return, without a mistake or JSON.
    const auto usageError = [&](const CLI::ParseError& error)
    {
        // CLI11 quotes what was typed, escapes and all: its words reach the terminal through the filter.
        std::ostringstream help, mistake;
        const auto code = app.exit(error, help, mistake);
        context.out << TextHelpers::linesForDisplay(help.str()) << std::flush;
        context.err << TextHelpers::linesForDisplay(mistake.str()) << std::flush;
        if (code == 0)
            return 0;
        // Holds the message as CLI11 worded it, unfiltered, so whoever prints it has to filter it
        // as is done here.
        options.mistake = error.what();
        // options.json cannot be relied on here, as parsing may have failed before it was set or
        // not begun, so the typed words are searched. The document is printed on one line, and
        // bytes that are not UTF-8 are replaced, where the default handling would throw.
        if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end())
            context.out << nlohmann::ordered_json{{"exitCode", static_cast<int>(ExitCode::usage)},
                                                  {"error", TextHelpers::linesForDisplay(error.what())}}
                               .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                        << std::endl;
        return static_cast<int>(ExitCode::usage);
    };

    // Checked first, so that a mistyped command is named even if its options are wrong too. The
    // CLI11 code given just has to differ from 0 to count as a mistake; the handler returns 2
    // whichever it is.
    if (const auto unknown = unknownCommand(arguments); !unknown.empty())
        return usageError(CLI::ParseError("Unknown command \"" + unknown +
                                              "\": the commands are list, versions, upgrade and recover",
                                          CLI::ExitCodes::ExtrasError));
    // Before parsing: CLI11 would first say what a mistyped option left missing.
    if (const auto unknown = UnknownOptions::find(app, arguments); !unknown.empty())
        return usageError(CLI::ParseError(UnknownOptions::describe(app, arguments, unknown, name),
                                          CLI::ExitCodes::ExtrasError));
    // Besides filling the fields, this runs the commands' callbacks, so options.command is set
    // once it returns without throwing.
    try
    {
        app.parse(static_cast<int>(argv.size()), argv.data());
    }
    catch (const CLI::ParseError& error)
    {
        return usageError(error);
    }
    // An empty name would otherwise count as no file, and the server's catalogue would be asked instead.
    if (options.fileGiven && options.file.empty())
        return usageError(
            CLI::ValidationError("--file: a file's name is needed", CLI::ExitCodes::ValidationError));
    // Lies outside the range of ExitCode, which starts at 0, so it cannot be confused with an
    // outcome.
    return -1;
}

} // namespace torvix
