/*
 * Puts an emulated controller on a USB gadget and runs it until a signal ends the program. The
 * options become the controller's settings and faults, the gadget is created, and the controller
 * then works through a GadgetTransport on threads of its own. Meanwhile the main thread waits for
 * signals in short slices and refreshes the status and digest files between them. SIGUSR1 stands
 * for switching the controller off and on; the other blocked signals lead to the final state being
 * taken, the controller and transport being torn down and the report being written last.
 */
#include "vmkit/UsbControllerProgram.h"

#include "testkit/EmulatedController.h"
#include "testkit/SampleFirmware.h"
#include "testkit/Simulation.h"
#include "vmkit/ControllerReport.h"
#include "vmkit/GadgetTransport.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

namespace torvix
{

namespace
{
// The values given here are the defaults: an option that is absent from the command line leaves
// its member untouched. An empty path means that file is not written, and noBlock leaves a block
// fault switched off.
struct Options
{
    int model = 171;
    std::string udc = "dummy_udc.0";
    std::string gadget;
    int cardIndex = 10;
    bool stuck = false;
    bool blank = false;
    int restartMs = 2000;
    int replyLatencyMs = 3;
    int eraseMs = 1000;
    int slowRepliesMs = 0;
    int unplugAtBlock = EmulatorFaults::noBlock;
    int noReplyToBlock = EmulatorFaults::noBlock;
    std::string normalName;
    std::string upgradeName;
    std::string reportPath;
    std::string flashPath;
    std::string statusPath;
    std::string flashDigestPath;
};

// The parser keeps references to the members and fills them in during the parse, so options has to
// live at least that long. Values are checked there too: a model outside the set or a card index
// of 32 is a parse error.
void addOptions(CLI::App& app, Options& options)
{
    app.add_option("--model", options.model, "the controller's model")->check(CLI::IsMember({157, 158, 171}));
    app.add_option("--udc", options.udc, "the device-side USB controller to bind to")->capture_default_str();
    app.add_option("--gadget", options.gadget, "the gadget's configfs folder (default: after the UDC)");
    app.add_option("--card-index", options.cardIndex, "the ALSA card number of the gadget's own side")
        ->check(CLI::Range(0, 31))
        ->capture_default_str();
    app.add_flag("--stuck", options.stuck, "firmware incomplete: only the upgrade device comes up");
    app.add_flag("--blank", options.blank, "the flash starts erased instead of holding the oldest sample");
    app.add_option("--restart-ms", options.restartMs, "from leaving one mode to coming up in the other")
        ->capture_default_str();
    app.add_option("--reply-latency-ms", options.replyLatencyMs, "before every reply")->capture_default_str();
    app.add_option("--erase-ms", options.eraseMs, "added to the erase's reply")->capture_default_str();
    app.add_option("--slow-replies-ms", options.slowRepliesMs, "added to every write block's reply");
    app.add_option("--unplug-at-block", options.unplugAtBlock,
                   "the device disappears when this block arrives");
    app.add_option("--no-reply-to-block", options.noReplyToBlock, "this write block gets no reply");
    app.add_option("--normal-name", options.normalName, "the USB product string in normal mode");
    app.add_option("--upgrade-name", options.upgradeName, "the USB product string in firmware upgrade mode");
    app.add_option("--report", options.reportPath, "where the report goes at the end (JSON)");
    app.add_option("--flash", options.flashPath, "where the flash's content goes at the end");
    app.add_option("--status", options.statusPath,
                   "rewritten at every change: the mode, the blocks written and the device's name");
    app.add_option("--flash-digest", options.flashDigestPath,
                   "rewritten whenever the mode changes: the flash's SHA-256");
}

EmulatedController::Settings settingsFrom(const Options& options, const SampleFirmware& firmware)
{
    // Both flags ask for the same flash through the last argument. They differ in the next line:
    // --stuck also starts in upgrade mode, while --blank alone does not.
    auto settings =
        Simulation::controllerSettingsFor(options.model, firmware, options.stuck || options.blank);
    settings.startInUpgradeMode = options.stuck;
    settings.restartDelayMs = options.restartMs;
    settings.replyLatencyMs = options.replyLatencyMs;
    // The emulator's late reply fault doubles as the erase time: the delay is tied to command
    // 0x00, the erase, so with the defaults its reply gets 1000 ms on top of the usual 3 ms
    // latency.
    settings.faults.lateReplyMs = options.eraseMs;
    settings.faults.lateReplyCommand = 0x00;
    settings.faults.unplugAtBlock = options.unplugAtBlock;
    settings.faults.noReplyToBlock = options.noReplyToBlock;
    settings.normalName = juce::String(options.normalName);
    settings.upgradeName = juce::String(options.upgradeName);
    return settings;
}

// The signals the program answers are taken on its main thread alone: every thread it starts inherits
// the mask.
sigset_t answeredSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const auto signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        sigaddset(&signals, signal);
    return signals;
}

// Returns on any of the signals except SIGUSR1. They must be blocked before the call, and the
// controller has to stay alive throughout, as each turn may read its state.
void runUntilTold(EmulatedController& controller, const EmulatorFaults& faults, const sigset_t& signals,
                  ControllerReport& report, const Options& options)
{
    // Switched off and on, the controller is plugged back in for good: the unplug was the cable's.
    auto afterPowerCycle = faults;
    // Without this, an --unplug-at-block fault would strike again in the next upload, and a power
    // cycle could never lead to a finished one. The other faults stay as they were given.
    afterPowerCycle.unplugAtBlock = EmulatorFaults::noBlock;
    // 20 ms a turn: the files follow a change by about that long plus the time to write them, and
    // a state that comes and goes within one turn may not show up in them.
    const timespec slice{0, 20 * 1000 * 1000};
    for (;;)
    {
        // A timeout gives -1, which matches neither branch below and falls through to the two
        // files. So does SIGUSR1 once it is handled, so the files are looked at again in the same
        // turn.
        const auto signal = sigtimedwait(&signals, nullptr, &slice);
        if (signal == SIGUSR1)
        {
            // The new faults are set before the power cycle, so that they are in place when the
            // controller comes up again.
            controller.setFaults(afterPowerCycle);
            controller.switchOffAndOn();
        }
        else if (signal > 0)
            return;
        // The digest first: once the status line names a mode, the digest is at most one turn behind it.
        if (!options.flashDigestPath.empty())
            report.writeFlashDigestIfChanged(controller, juce::String(options.flashDigestPath));
        if (!options.statusPath.empty())
            report.writeStatusIfChanged(controller, juce::String(options.statusPath));
    }
}
} // namespace

int UsbControllerProgram::run(const std::vector<std::string>& arguments)
{
    Options options;
    CLI::App app{"The test kit's emulated controller behind a USB MIDI gadget", "torvix-usb-controller"};
    addOptions(app, options);
    std::vector<const char*> argv{"torvix-usb-controller"};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    try
    {
        app.parse(static_cast<int>(argv.size()), argv.data());
    }
    catch (const CLI::ParseError& error)
    {
        // Asking for help also arrives here as an exception, with exit code 0; real mistakes in
        // the arguments become 2, apart from the 1 used for failures later on.
        return app.exit(error) == 0 ? 0 : 2;
    }

    const auto signals = answeredSignals();
    // Done before the gadget, the transport and the controller exist, since a thread takes over
    // the mask at the moment it is started.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The default name follows the controller it binds to, for example "torvix-dummy_udc.0", so
    // programs on different UDCs get folders of their own.
    const auto gadgetName = options.gadget.empty() ? "torvix-" + options.udc : options.gadget;
    UsbMidiGadget gadget(juce::String(gadgetName), juce::String(options.udc), options.cardIndex,
                         options.model);
    if (!gadget.create())
    {
        std::cerr << "torvix-usb-controller: " << gadget.getError() << std::endl;
        return 1;
    }

    const SampleFirmware firmware;
    // Declared outside the block below because the transport's observer holds a reference to it
    // and may still call it while the transport is being torn down.
    ControllerReport report;
    {
        // The block sets the order of the teardown: the controller goes before the transport it
        // works through, and both are gone before the report is written, so names noted on the way
        // out are still in it.
        GadgetTransport transport(gadget, [&report](const juce::String& name) { report.noteDevice(name); });
        const auto settings = settingsFrom(options, firmware);
        EmulatedController controller(transport, options.model, settings);
        runUntilTold(controller, settings.faults, signals, report, options);
        // The final state has to be taken inside the block, while the controller still exists;
        // write later needs the copy alone.
        report.take(controller);
        if (!options.flashPath.empty())
            report.writeFlash(controller, juce::String(options.flashPath));
    }
    // Without --report nothing is written and the run still counts as a success; a report that was
    // asked for and cannot be written gives exit code 1.
    if (!options.reportPath.empty() && !report.write(juce::String(options.reportPath)))
    {
        std::cerr << "torvix-usb-controller: cannot write " << options.reportPath << std::endl;
        return 1;
    }
    return 0;
}

} // namespace torvix
