/*
 * Runs the maker's command line: run() declares two subcommands, parses the arguments and hands
 * over to make() or check(). make() writes the catalogue into the folder of images and prints the
 * command that signs it; check() passes a folder or URL to the checker and reports the count of
 * problems. Both return 0 or 1, while run() itself returns 2 for a wrong command line. Text typed
 * or read from names passes a display filter before it is printed.
 */
#include "catalogue/CatalogueTool.h"

#include "BuildSettings.h"
#include "catalogue/CatalogueChecker.h"
#include "catalogue/CatalogueMaker.h"
#include "core/SignatureHelpers.h"
#include "core/TextHelpers.h"
#include "core/TrustedComment.h"
#include "core/Utf8Helpers.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <sstream>

namespace torvix
{

namespace
{
// A relative path is resolved against the working directory, and getChildFile() takes an absolute
// one as it is. run() checks that the text is UTF-8 before this conversion.
juce::File folderNamed(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

// Everything the tool prints goes through the display filter: names come from the folder, the catalogue
// and the command line.
void say(std::ostream& stream, const juce::String& text)
{
    stream << TextHelpers::linesForDisplay(text.toStdString()) << std::endl;
}

// The path as one word of a shell's command line.
juce::String quotedForShell(const juce::String& path)
{
    // A path made of these characters alone is printed bare; a space, a quote or a dollar sign,
    // among others, brings on the quoting.
    const juce::String plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@=";
#if JUCE_WINDOWS
    return path.containsOnly(plain + "\\") ? path : "\"" + path + "\"";
#else
    // Nothing is special inside single quotes but the quote itself, so each one closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return path.containsOnly(plain) ? path : "'" + path.replace("'", "'\\''") + "'";
#endif
}

int make(const std::string& path, std::ostream& out, std::ostream& err)
{
    const auto folder = folderNamed(path);
    const auto made = CatalogueMaker::make(folder);
    for (const auto& line : made.refused)
        say(err, "trellan-catalogue: refused " + line);
    // Leaves before firmware.xml is touched, so a catalogue from an earlier run stays as it was.
    if (!made.refused.isEmpty())
        return 1;
    const auto catalogue = folder.getChildFile("firmware.xml");
    // The count is tested first, so a folder without images does not have its firmware.xml
    // replaced by an empty one. The flags ask for UTF-8 without a byte order mark, and "\n" gives
    // the same line ends on each platform.
    if (made.entries == 0 || !catalogue.replaceWithText(made.document, false, false, "\n"))
    {
        say(err, "trellan-catalogue: " + juce::String(made.entries == 0 ? "no *.bin image in the folder"
                                                                        : "could not write firmware.xml"));
        return 1;
    }
    say(out, "Wrote " + catalogue.getFullPathName() + " with " + juce::String(made.entries) + " entries, " +
                 juce::String(made.notes) +
                 " with release notes. Sign it with your secret key: minisign -S -s torvix.key -m " +
                 quotedForShell(catalogue.getFullPathName()));
    return 0;
}

int check(const std::string& source, const std::string& publicKey, long long oldestSignature,
          std::ostream& out)
{
    const auto asFolder = folderNamed(source);
    // An existing directory wins; anything else, a mistyped folder included, goes to the checker
    // as typed, to be taken as a server's base URL.
    const auto where =
        asFolder.isDirectory() ? asFolder.getFullPathName() : juce::String::fromUTF8(source.c_str());
    const auto problems = CatalogueChecker::check(where, juce::String(publicKey), oldestSignature, out);
    if (publicKey.empty())
        say(out, "The signature was not checked: there is no public key (give it with --public-key RW...).");
    say(out, problems == 0 ? juce::String("No problem found.") : juce::String(problems) + " problems found.");
    return problems == 0 ? 0 : 1;
}
} // namespace

int CatalogueTool::run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    CLI::App app{"Makes and checks the firmware catalogue of the Trellan Olvex upgrader.",
                 "trellan-catalogue"};
    app.set_version_flag("--version", std::string("trellan-catalogue ") + BuildSettings::applicationVersion);
    // Exactly one subcommand must be given, which is what lets the last line of run() read "not
    // make" as "check".
    app.require_subcommand(1);
    app.footer("Exit codes: 0 done, no problem; 1 a file refused or a problem found; 2 wrong command line.");

    // The parser writes into these locals by reference, so they must outlive parse(). The build's
    // key stays in place unless --public-key is given.
    std::string folder, source, publicKey = BuildSettings::firmwarePublicKey;
    auto* makeCommand = app.add_subcommand(
        "make",
        "Write firmware.xml for the *.bin images in a folder, each with the release notes of the .txt "
        "file of its name beside it, if any");
    makeCommand->add_option("FOLDER", folder, "the folder of images")
        ->required()
        ->check(CLI::ExistingDirectory);
    auto* checkCommand =
        app.add_subcommand("check", "Check a published catalogue as the upgrader reads it, for each model");
    checkCommand->add_option("SOURCE", source, "the server's base URL, or a folder holding firmware.xml")
        ->required();
    checkCommand
        ->add_option("--public-key", publicKey,
                     "the minisign public key (its base64 line) to check with; without one the signature is "
                     "not checked")
        ->check(CLI::Validator(
            [](const std::string& key) {
                // An empty string tells CLI11 that the value is accepted; other text becomes the
                // error message. It runs on a typed key, not on the default.
                return SignatureHelpers::parsePublicKey(juce::String(key)) ? "" : "not a minisign public key";
            },
            "KEY"));
    long long oldestSignature = BuildSettings::oldestCatalogueSignature;
    checkCommand
        ->add_option("--oldest-signature", oldestSignature,
                     "refuse a signature made before this time (seconds since 1970, the timestamp: of its "
                     "trusted comment; 0: any), as the upgrader does")
        ->capture_default_str()
        ->check(CLI::Range(0LL, static_cast<long long>(TrustedComment::latestTime)));

    // CLI11 skips the first element as the program's name, hence the extra word. The other
    // pointers borrow from arguments, which outlives the parsing.
    std::vector<const char*> argv{"trellan-catalogue"};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    try
    {
        app.parse(static_cast<int>(argv.size()), argv.data());
    }
    catch (const CLI::ParseError& error)
    {
        // CLI11 quotes what was typed.
        std::ostringstream help, mistake;
        // --help and --version arrive here as exceptions too, with code 0 and their text in help.
        // CLI11's various codes for real mistakes are folded into 2, so an unknown option's 109
        // also ends as 2.
        const auto code = app.exit(error, help, mistake);
        out << TextHelpers::linesForDisplay(help.str()) << std::flush;
        err << TextHelpers::linesForDisplay(mistake.str()) << std::flush;
        return code == 0 ? 0 : 2;
    }
    // Just one of the two is filled, depending on the command; the other is empty and passes. The
    // comma expression prints the message and then yields 2.
    for (const auto* text : {&folder, &source})
        if (!Utf8Helpers::isValid(text->data(), text->size()))
            return say(err, "trellan-catalogue: the path is not valid UTF-8 text"), 2;

    return makeCommand->parsed() ? make(folder, out, err) : check(source, publicKey, oldestSignature, out);
}

} // namespace torvix
