// The upgrade and recover commands of trellan-upgrade: every check first, then the upgrade-mode switch
// (upgrade only), then the upload, which a signal does not cut short.

#include "cli/CommandLineUpgrader.h"

#include "cli/FirmwareSource.h"
#include "cli/UploadReporter.h"
#include "core/BootloaderLink.h"
#include "core/ProductModels.h"
#include "core/UpgradeModeSwitch.h"

#include <istream>
#include <ostream>
#include <string>

namespace torvix
{

namespace
{
juce::var describeImage(const FirmwareSource::Image& image)
{
    juce::DynamicObject::Ptr object(new juce::DynamicObject);
    object->setProperty("origin", image.origin);
    if (image.version.isNotEmpty())
        object->setProperty("version", image.version);
    object->setProperty("name", image.name);
    object->setProperty("bytes", static_cast<int>(image.bytes.getSize()));
    object->setProperty("sha256", image.sha256);
    return juce::var(object.get());
}
} // namespace

ExitCode CommandLineUpgrader::upgrade(bool recover)
{
    const PortSurvey survey(context.midiService);
    PortSurvey::Port port;
    juce::String upgradePort;
    if (recover ? !resolveUpgradePort(survey, upgradePort) : !resolveNormalPort(survey, port))
        return failure;

    const auto productId = recover ? options.model : port.productId;
    report->setProperty("model", productId);
    report->setProperty("port", recover ? upgradePort : port.name);

    FirmwareSource::Image image;
    const FirmwareSource source(context, juce::String(options.server));
    const auto problem = source.obtain(
        {options.latest, juce::String(options.version), juce::String(options.file)}, productId, image);
    if (context.interrupted)
        return fail(ExitCode::notStarted, "Interrupted: nothing was sent to the controller");
    if (problem.isNotEmpty())
        return fail(ExitCode::firmwareUnavailable, problem);
    report->setProperty("image", describeImage(image));

    say("Controller: " + ProductHelpers::displayNameFor(productId) + " (product " + juce::String(productId) +
        ") on MIDI port " + inQuotes(recover ? upgradePort : port.name) +
        (recover ? ", in firmware upgrade mode" : ""));
    say("Firmware:   " + (image.origin == "server" ? image.name + " v" + image.version : image.name) + ", " +
        juce::String(image.bytes.getSize()) + " bytes, sha256 " + image.sha256);

    if (!confirm())
        return failure;
    if (!recover && !switchToUpgradeMode(port, upgradePort))
        return failure;
    return writeImage(upgradePort, productId, image.bytes);
}

bool CommandLineUpgrader::confirm()
{
    if (!options.yes)
    {
        context.err << "Write this firmware into the controller? [y/N] " << std::flush;
        if (!waitForAnswer())
        {
            context.err << std::endl;
            return refuse(ExitCode::notStarted, "Interrupted: nothing was sent to the controller");
        }
        std::string answer;
        std::getline(context.in, answer);
        const auto reply = juce::String(answer).trim().toLowerCase();
        if (reply != "y" && reply != "yes")
            return refuse(ExitCode::notStarted, "Not confirmed: nothing was sent to the controller");
    }
    if (context.interrupted)
        return refuse(ExitCode::notStarted, "Interrupted: nothing was sent to the controller");
    return true;
}

// A signal only sets a flag, and a blocking read would not end before Enter: so look at the flag while
// waiting for the answer.
bool CommandLineUpgrader::waitForAnswer()
{
    if (!context.waitForInput)
        return !context.interrupted;
    while (!context.interrupted)
        if (context.waitForInput(100))
            return !context.interrupted;
    return false;
}

bool CommandLineUpgrader::switchToUpgradeMode(const PortSurvey::Port& port, juce::String& upgradePort)
{
    UpgradeModeSwitch modeSwitch(context.midiService, context.timings);
    if (modeSwitch.sendRequest(port.name, port.productId) != UpgradeModeSwitch::Request::sent)
        return refuse(ExitCode::noController, "Could not open the MIDI output " + inQuotes(port.name));

    say("Asked the controller to restart in firmware upgrade mode; waiting for it...");
    modeSwitch.holdWhileTheControllerRestarts();
    const auto& interrupted = context.interrupted;
    upgradePort = modeSwitch.waitForUpgradePort(context.upgradePortWaitMs,
                                                [&interrupted](int ms)
                                                {
                                                    juce::Thread::sleep(ms);
                                                    return !interrupted.load();
                                                });
    if (upgradePort.isNotEmpty())
        return true;

    const auto seconds = juce::String(context.upgradePortWaitMs / 1000);
    return refuse(interrupted ? ExitCode::notStarted : ExitCode::uploadFailed,
                  (interrupted ? juce::String("Interrupted while waiting for the controller")
                               : "The controller did not come back as \"Torvix firmware upgrade\" within " +
                                     seconds + " s") +
                      ". Nothing was written: switch the controller off and on to bring it back as it was.");
}

ExitCode CommandLineUpgrader::writeImage(const juce::String& upgradePort, int productId,
                                         const juce::MemoryBlock& image)
{
    BootloaderLink link(context.midiService);
    if (!link.open(upgradePort))
        return fail(ExitCode::uploadFailed, "Could not open the MIDI port " + inQuotes(upgradePort));

    UploadReporter reporter(context, options.quiet);
    const auto sliceMs = context.timings.sliceMs;
    const auto result = link.upload(
        static_cast<const juce::uint8*>(image.getData()), image.getSize(), productId, reporter,
        [&reporter, sliceMs]
        {
            juce::Thread::sleep(sliceMs);
            reporter.noteAnyInterruption();
        },
        context.timings);
    reporter.finish();
    link.close();

    if (result.failed())
        return fail(ExitCode::uploadFailed, result.getErrorMessage());

    report->setProperty("result", "upgraded");
    say("Your firmware has been upgraded!");
    return ExitCode::success;
}

void CommandLineUpgrader::say(const juce::String& text)
{
    if (options.quiet)
        return;
    (options.json ? context.err : context.out) << text << std::endl;
}

ExitCode CommandLineUpgrader::fail(ExitCode code, const juce::String& message)
{
    failure = code;
    report->setProperty("error", message);
    context.err << "trellan-upgrade: " << message << std::endl;
    return code;
}

bool CommandLineUpgrader::refuse(ExitCode code, const juce::String& message)
{
    fail(code, message);
    return false;
}

} // namespace torvix
