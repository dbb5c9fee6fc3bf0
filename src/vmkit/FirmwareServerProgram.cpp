/*
 * Runs the firmware server in the foreground until a signal ends it. The order of the steps
 * matters: the signals are blocked before the server is made, the images are written before the
 * two files that announce the server, and the URL file comes last as the sign that all is ready.
 * After that the main thread does nothing but wait, and on request it keeps a file up to date with
 * the count of signatures served. The exit code is 0 after a signal or a help request, 2 for bad
 * arguments and 1 when listening or writing fails.
 */
#include "vmkit/FirmwareServerProgram.h"

#include "testkit/FirmwareServer.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

namespace torvix
{

namespace
{
bool writeImages(const SampleFirmware& firmware, const juce::File& folder)
{
    if (!folder.createDirectory())
        return false;
    // Just the part after the last slash is kept, so entries from different folders need different
    // file names or the later one replaces the earlier.
    for (const auto& entry : firmware.getEntries())
    {
        // "trellan-x-olvex-v2-1.11.bin": the file the server serves it as, a name that fits the model.
        const auto name = entry.path.fromLastOccurrenceOf("/", false, false);
        if (!folder.getChildFile(name).replaceWithData(entry.image.getData(), entry.image.getSize()))
            return false;
    }
    return true;
}

// Expects the signals to be blocked already: one that arrived during the start is then still
// pending and ends the wait at once.
void waitForTheEnd(const FirmwareServer& server, const sigset_t& signals, const std::string& signaturesPath)
{
    if (signaturesPath.empty())
    {
        int signal = 0;
        sigwait(&signals, &signal);
        return;
    }
    const juce::File file(signaturesPath);
    // No count is ever -1, so the first turn writes the file even when the count is 0.
    int written = -1;
    // 50 million nanoseconds are 50 ms: the longest wait for a signal before the count is looked
    // at again. A wait that runs out returns -1, which keeps the loop going.
    const timespec slice{0, 50 * 1000 * 1000};
    while (sigtimedwait(&signals, nullptr, &slice) < 0)
    {
        const auto served = server.getSignaturesServed();
        if (served == written)
            continue;
        written = served;
        // Written to a temporary file and renamed over it: a reader never sees half a number.
        file.replaceWithText(juce::String(served) + "\n", false, false, "\n");
    }
}
} // namespace

int FirmwareServerProgram::run(const std::vector<std::string>& arguments)
{
    std::string urlPath, keyPath, imagesPath, signaturesPath;
    CLI::App app{"The simulator's firmware server on 127.0.0.1, as a program of its own",
                 "torvix-firmware-server"};
    app.add_option("--base-url-file", urlPath, "where the server's base URL goes once it listens")
        ->required();
    app.add_option("--public-key-file", keyPath, "where the catalogue's public key goes")->required();
    app.add_option("--images", imagesPath, "a folder to write the sample images into");
    app.add_option("--signatures-file", signaturesPath,
                   "rewritten with the number of catalogue signatures served whenever it grows");
    // The parser takes the first entry for the program's name and skips it. The other pointers
    // lead into the strings of arguments, which outlive the parse.
    std::vector<const char*> argv{"torvix-firmware-server"};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    try
    {
        app.parse(static_cast<int>(argv.size()), argv.data());
    }
    catch (const CLI::ParseError& error)
    {
        return app.exit(error) == 0 ? 0 : 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    for (const auto signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, signal);
    // Threads inherit the mask of the thread that starts them, so this has to come before the
    // server. With the signals open in some other thread, their default action would end the
    // process there instead of waking the wait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const SampleFirmware firmware;
    const FirmwareServer server(firmware);
    if (!server.isRunning())
    {
        std::cerr << "torvix-firmware-server: could not listen on 127.0.0.1" << std::endl;
        return 1;
    }
    if (!imagesPath.empty() && !writeImages(firmware, juce::File(imagesPath)))
    {
        std::cerr << "torvix-firmware-server: cannot write the images into " << imagesPath << std::endl;
        return 1;
    }
    // The key first: whoever waits for the URL file finds both.
    if (!juce::File(keyPath).replaceWithText(server.getPublicKey() + "\n", false, false, "\n") ||
        !juce::File(urlPath).replaceWithText(server.getBaseUrl() + "\n", false, false, "\n"))
    {
        std::cerr << "torvix-firmware-server: cannot write " << urlPath << " or " << keyPath << std::endl;
        return 1;
    }

    waitForTheEnd(server, signals, signaturesPath);
    return 0;
}

} // namespace torvix
