// The upgrade and recover commands of trellan-upgrade: every check first, then the upgrade-mode switch
// (upgrade only), then the upload, which a signal does not cut short once it has begun.

#include "cli/CommandLineUpgrader.h"

#include "cli/FirmwareSource.h"
#include "cli/UploadReporter.h"
#include "cli/WayBackCommand.h"
#include "core/BootloaderLink.h"
#include "core/DeviceHelpers.h"
#include "core/InstalledFirmware.h"
#include "core/ProductModels.h"
#include "core/StopRequestGuard.h"
#include "core/TextHelpers.h"
#include "core/UploadPowerGuard.h"
#include "core/Utf8Helpers.h"
#include "core/WriterLock.h"

#include <istream>
#include <ostream>
#include <string>

namespace torvix
{

namespace
{
constexpr const char* nothingSent = "Interrupted: nothing was sent to the controller";
constexpr const char* nothingWritten =
    "Nothing was written: switch the controller off and on to bring it back as it was.";

// A port that did not open may be held by another program, where ports are held by one at a time.
juce::String withPortInUseAdvice(const juce::String& message)
{
    const auto advice = DeviceHelpers::portInUseAdvice();
    return advice.isEmpty() ? message : message + ". " + advice;
}

juce::String interruptedAfterRequest()
{
    return "Interrupted after the controller was asked to restart in firmware upgrade mode. " +
           juce::String(nothingWritten);
}

// "y", "yes" and their like fit; anything longer is no answer of the prompt's, and is not read on.
constexpr size_t longestAnswer = 16;

// After "Your firmware has been upgraded!": what the controller now holds.
juce::String installedSentence(const FirmwareSource::Image& image, int productId)
{
    return InstalledFirmware::sentence(image.origin == "server"
                                           ? InstalledFirmware::fromCatalogue(image.name, image.version)
                                           : InstalledFirmware::fromFile(juce::File(image.name)),
                                       productId);
}

nlohmann::ordered_json describeImage(const FirmwareSource::Image& image)
{
    auto object = nlohmann::ordered_json::object();
    object["origin"] = image.origin.toStdString();
    if (image.version.isNotEmpty())
        object["version"] = image.version.toStdString();
    object["name"] = image.name.toStdString();
    object["bytes"] = image.bytes.getSize();
    object["sha256"] = image.sha256.toStdString();
    return object;
}
} // namespace

ExitCode CommandLineUpgrader::upgrade(bool recover)
{
    // Held to the end of the reset. Taken before the ports are looked at: a controller another program has
    // put into upgrade mode is no stuck one to recover.
    supportReport.setStep("making sure no other program writes firmware");
    const WriterLock writerLock(context.writerLockName, juce::String(context.programName));
    if (!writerLock.isHeld())
        return fail(ExitCode::noController, writerLock.whyRefused());

    supportReport.setStep("finding the controller");
    const PortSurvey survey(context.midiService);
    PortSurvey::Port port;
    UpgradeModeSwitch::UpgradePort upgradePort;
    if (recover ? !resolveUpgradePort(survey, upgradePort)
                : !(resolveNormalPort(survey, port) && noOtherInUpgradeMode()))
        return failure;

    const auto productId = recover ? options.model : port.productId;
    const auto portName = recover ? upgradePort.name : port.name;
    report["model"] = productId;
    report["port"] = portName.toStdString();
    supportReport.setModel(productId, recover || ProductHelpers::recogniseProduct(portName) != productId
                                          ? SupportReport::ModelSource::modelOption
                                          : SupportReport::ModelSource::portName);

    supportReport.setStep("getting the firmware");
    FirmwareSource::Image image;
    const FirmwareSource source(context, juce::String(options.server), juce::String(options.publicKey));
    const FirmwareSource::Choice choice{options.latest, juce::String(options.version),
                                        juce::String(options.file)};
    const auto problem = source.obtain(choice, productId, image);
    noteImageForSupport(choice, image);
    if (context.interrupted)
        return fail(ExitCode::notStarted, nothingSent);
    if (problem.isNotEmpty())
        return fail(ExitCode::firmwareUnavailable, problem);
    report["image"] = describeImage(image);
    wayBack = WayBackCommand::forImage(context, options, productId, image);

    // What the prompt asks about is shown even when quiet; only --yes writes without showing it.
    const auto show = [this](const juce::String& text)
    {
        if (options.quiet && !options.yes)
            context.err << text << std::endl;
        else
            say(text);
    };
    if (options.latest)
        show("The newest version on the firmware server is " + TextHelpers::forDisplay(image.version) + ".");
    show("Controller: " + ProductHelpers::displayNameFor(productId) + " (product " + juce::String(productId) +
         ") on MIDI port " + inQuotes(portName) + (recover ? ", in firmware upgrade mode" : ""));
    if (recover || ProductHelpers::recogniseProduct(portName) != productId)
        show(juce::String("The model is your word: ") +
             (recover ? "a controller in firmware upgrade mode cannot say which model it is"
                      : "the port's name fits no model's") +
             ", so nothing here can check it. Write only if it is a " +
             ProductHelpers::displayNameFor(productId) + ".");
    show("Firmware:   " +
         TextHelpers::forDisplay(image.origin == "server" ? image.name + " v" + image.version : image.name) +
         ", " + juce::String(image.bytes.getSize()) + " bytes, sha256 " + image.sha256);

    if (const auto advice = DeviceHelpers::beforeUploadAdvice(); advice.isNotEmpty())
        show(advice);

    supportReport.setStep("confirmation");
    if (!confirm())
        return failure;
    supportReport.setStep("asking for firmware upgrade mode");
    if (!recover && !switchToUpgradeMode(port, upgradePort))
        return failure;
    const auto code = writeImage(upgradePort, productId, image.bytes, recover);
    if (code == ExitCode::success)
        say(installedSentence(image, productId));
    return code;
}

bool CommandLineUpgrader::confirm()
{
    if (!options.yes)
    {
        context.err << "Write this firmware into the controller? [y/N] " << std::flush;
        if (!waitForAnswer())
        {
            context.err << std::endl;
            return refuse(ExitCode::notStarted, nothingSent);
        }
        std::string answer;
        const bool read = readAnswer(answer);
        if (context.in.eof())
            context.err << std::endl; // no Enter was echoed
        const auto reply = read ? juce::String(answer).trim().toLowerCase() : juce::String();
        if (reply != "y" && reply != "yes")
            return refuse(ExitCode::notStarted, "Not confirmed: nothing was sent to the controller");
    }
    if (context.interrupted)
        return refuse(ExitCode::notStarted, nothingSent);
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

// At most a short line: an input that never ends its line (a stream of zeros) is read no further than
// that, and is no.
bool CommandLineUpgrader::readAnswer(std::string& answer)
{
    char character = 0;
    while (answer.size() <= longestAnswer && context.in.get(character) && character != '\n')
        answer += character;
    return answer.size() <= longestAnswer && Utf8Helpers::isValid(answer.data(), answer.size());
}

bool CommandLineUpgrader::switchToUpgradeMode(const PortSurvey::Port& port,
                                              UpgradeModeSwitch::UpgradePort& upgradePort)
{
    UpgradeModeSwitch modeSwitch(context.midiService, context.timings);
    // Only a port that was not there before the request is the controller that was asked.
    const auto before = modeSwitch.findUpgradePorts();
    if (modeSwitch.sendRequest(port.name, port.productId) != UpgradeModeSwitch::Request::sent)
        return refuse(ExitCode::noController,
                      withPortInUseAdvice("Could not open the MIDI output " + inQuotes(port.name)));

    say("Asked the controller to restart in firmware upgrade mode; waiting for it...");
    modeSwitch.holdWhileTheControllerRestarts();
    const auto& interrupted = context.interrupted;
    upgradePort = modeSwitch.waitForNewUpgradePort(
        context.upgradePortWaitMs,
        [&interrupted](int ms)
        {
            juce::Thread::sleep(ms);
            return !interrupted.load();
        },
        before);
    if (interrupted)
        return refuse(ExitCode::restartedNotWritten, interruptedAfterRequest());
    if (upgradePort.isValid())
        return true;

    const auto seconds = juce::String(context.upgradePortWaitMs / 1000);
    return refuse(ExitCode::uploadFailed,
                  "The controller did not come back as \"Torvix firmware upgrade\" within " + seconds +
                      " s. " + nothingWritten);
}

ExitCode CommandLineUpgrader::writeImage(const UpgradeModeSwitch::UpgradePort& upgradePort, int productId,
                                         const juce::MemoryBlock& image, bool recover)
{
    supportReport.setStep("upload");
    supportReport.notePorts(context.midiService);
    BootloaderLink link(context.midiService);
    if (!link.open(upgradePort.inputIdentifier, upgradePort.outputIdentifier))
        return fail(ExitCode::uploadFailed,
                    withPortInUseAdvice("Could not open the MIDI port " + inQuotes(upgradePort.name)));

    // The last moment a signal can still stop everything: from the first packet on, the upload finishes.
    if (context.interrupted)
        return recover ? fail(ExitCode::notStarted, nothingSent)
                       : fail(ExitCode::restartedNotWritten, interruptedAfterRequest());

    UploadReporter reporter(context, options.quiet);
    const auto sliceMs = context.timings.sliceMs;
    auto result = juce::Result::ok();
    {
        // A computer that went to sleep now would break the upload off, and Ctrl-Z would stop it half-way.
        const UploadPowerGuard keepAwake;
        const StopRequestGuard stopAfterTheReset;
        result = link.upload(
            static_cast<const juce::uint8*>(image.getData()), image.getSize(), productId, reporter,
            [&reporter, sliceMs]
            {
                juce::Thread::sleep(sliceMs);
                reporter.noteAnyInterruption();
                reporter.noteAnyStopRequest(StopRequestGuard::stopRequested());
            },
            context.timings);
    }
    reporter.finish();
    supportReport.setUpload(link.getLastUploadLog());
    link.close();

    if (result.failed())
    {
        // An upload cut short may leave firmware that only starts the upgrade mode: the same image again
        // is the way back.
        report["recover"] = wayBack.toStdString();
        return fail(
            ExitCode::uploadFailed,
            result.getErrorMessage() +
                "\nSwitch the controller off and on. If it comes back in firmware upgrade mode (as \"" +
                DeviceHelpers::upgradePortPhrase + "\"), write the firmware again with:\n  " +
                TextHelpers::forDisplay(wayBack));
    }

    report["result"] = "upgraded";
    say("Your firmware has been upgraded!");
    return ExitCode::success;
}

} // namespace torvix
