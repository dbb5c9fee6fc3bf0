#pragma once

// trellan-upgrade end to end, in the test's process: the emulated controller on a virtual bus, the sample
// firmware on a loopback server, the streams as strings.

#include "cli/CommandLineUpgrader.h"
#include "testkit/EmulatedController.h"
#include "testkit/FirmwareServer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace torvix::test
{

inline EmulatedController::Settings controllerSettings(bool stuck = false)
{
    EmulatedController::Settings settings;
    settings.restartDelayMs = 100;
    settings.startInUpgradeMode = stuck;
    return settings;
}

class CommandLine : public testing::Test
{
protected:
    EmulatedController& plug(int productId = 171,
                             EmulatedController::Settings settings = controllerSettings())
    {
        controllers.push_back(std::make_unique<EmulatedController>(bus, productId, settings));
        auto& controller = *controllers.back();
        EXPECT_TRUE(controller.waitForMode(settings.startInUpgradeMode ? EmulatedController::Mode::upgrade
                                                                       : EmulatedController::Mode::normal,
                                           5000));
        return controller;
    }

    /** Runs one command line; the server is the sample firmware's unless the line names another. */
    int run(std::vector<std::string> arguments, const std::string& input = "")
    {
        out.str({});
        err.str({});
        std::istringstream in(input);
        CliContext context(midi != nullptr ? *midi : bus, out, err, in, interrupted);
        context.programName = programName;
        context.defaultServerBaseUrl = server.getBaseUrl();
        context.timings = UpgradeTimings{}.scaledDown(10);
        context.upgradePortWaitMs = 1500;
        context.outputIsTerminal = terminal;
        context.oldestCatalogueSignature = oldestCatalogueSignature;
        // The test's folder stands for the home folder: the details for support show it as "~".
        context.privacy = {folder.getFullPathName(), {}};
        return CommandLineUpgrader(context).run(arguments);
    }

    juce::var json() const { return juce::JSON::parse(juce::String(out.str())); }

    const SampleFirmware::Entry& sample(int productId, const char* version) const
    {
        for (const auto* entry : firmware.entriesFor(productId))
            if (entry->version == version)
                return *entry;
        throw std::runtime_error("no such sample");
    }

    bool flashHolds(const EmulatedController& controller, const juce::MemoryBlock& image) const
    {
        const auto flash = controller.getFlash();
        return flash.size() >= image.getSize() && memcmp(flash.data(), image.getData(), image.getSize()) == 0;
    }

    juce::File writeFile(const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile(name);
        folder.createDirectory();
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
    }

    void TearDown() override { folder.deleteRecursively(); }

    VirtualMidiBus bus;
    MidiService* midi = nullptr; // another MIDI service in place of the bus
    std::string programName = "trellan-upgrade";
    std::vector<std::unique_ptr<EmulatedController>> controllers;
    SampleFirmware firmware;
    FirmwareServer server{firmware};
    std::atomic<bool> interrupted{false};
    bool terminal = false; // whether standard error counts as a terminal
    juce::int64 oldestCatalogueSignature = 0;
    std::ostringstream out, err;
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("cli_" + juce::Uuid().toString());
};

} // namespace torvix::test
