/*
 * Turns the command line into the tour's options with CLI11. Numbers and the model are parsed
 * straight into the result, while texts and paths land in local strings and are converted only
 * after a successful parse. Nothing is printed here and parse errors don't escape: the caller
 * looks at help and error to decide whether to go on.
 */
#include "vmtour/WindowTourOptions.h"

#include <CLI/CLI.hpp>

#include <map>

namespace torvix
{

WindowTourOptions WindowTourOptions::parse(const juce::StringArray& arguments)
{
    WindowTourOptions options;
    std::string server, key, status, digest, signatures, folder;
    // The defaults hold for options not given: route upgrade, and model 171 and 120 seconds from
    // the structs' own initialisers.
    GuidedTour::Route route = GuidedTour::Route::upgrade;
    const std::map<std::string, GuidedTour::Route> routes{{"upgrade", GuidedTour::Route::upgrade},
                                                          {"recovery", GuidedTour::Route::recovery},
                                                          {"unplugged", GuidedTour::Route::unplugged}};

    CLI::App app{"The upgrader's window, on the system's MIDI, led through an upgrade by the guided tour",
                 "torvix-window-tour"};
    app.add_option("--server", server, "the firmware server's base URL")->required();
    app.add_option("--public-key", key, "the key its catalogue is signed with")->required();
    app.add_option("--controller-status", status, "torvix-usb-controller's --status file")->required();
    app.add_option("--controller-pid", options.rig.controllerPid,
                   "its process, switched off and on by SIGUSR1")
        ->required();
    app.add_option("--flash-digest", digest, "its --flash-digest file")->required();
    app.add_option("--signatures-file", signatures, "torvix-firmware-server's --signatures-file")->required();
    // Another number, such as 160, is a parse error and ends in options.error.
    app.add_option("--model", options.rig.productId, "the controller's model")
        ->check(CLI::IsMember({157, 158, 171}));
    // Turns the word into its enum value through the map, so a new route needs an entry there.
    app.add_option("--route", route, "upgrade, recovery (a stuck controller) or unplugged")
        ->transform(CLI::CheckedTransformer(routes));
    // Both ends are allowed.
    app.add_option("--deadline-s", options.deadlineSeconds, "the tour's time limit")
        ->check(CLI::Range(10, 3600));
    app.add_option("folder", folder, "where the pictures go")->required();

    // CLI11 takes the first element as the program's name and skips it, so without it the first
    // real argument would be lost.
    std::vector<std::string> argv{"torvix-window-tour"};
    for (const auto& argument : arguments)
        argv.push_back(argument.toStdString());
    // Pointers are taken only once argv is complete: a later push_back could move the strings and
    // leave them dangling.
    std::vector<const char*> pointers;
    for (const auto& argument : argv)
        pointers.push_back(argument.c_str());
    try
    {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    }
    catch (const CLI::CallForHelp&)
    {
        // Caught before ParseError, which is its base class; the other order would report --help
        // as an error.
        options.help = app.help();
        return options;
    }
    catch (const CLI::ParseError& error)
    {
        options.error = juce::String(error.what()) + "\n" + juce::String(app.help());
        return options;
    }

    // juce::File wants absolute paths. getChildFile() resolves a relative one against the working
    // directory and takes an absolute one as it is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.rig.serverUrl = juce::String(server);
    options.publicKey = juce::String(key);
    options.rig.controllerStatus = cwd.getChildFile(juce::String(status));
    options.rig.flashDigest = cwd.getChildFile(juce::String(digest));
    options.rig.signaturesServed = cwd.getChildFile(juce::String(signatures));
    options.route = route;
    options.pictureFolder = cwd.getChildFile(juce::String(folder));
    return options;
}

} // namespace torvix
