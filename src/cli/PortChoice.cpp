// Which controller a command of trellan-upgrade means: the one on the named port, or the only one there
// is; never a controller that was not asked for. Ports of one name (two controllers of one model, or
// two in firmware upgrade mode) cannot be told apart by the user, so none of them is written.

#include "cli/CommandLineUpgrader.h"

namespace torvix
{

namespace
{
// named() also returns ports with only an input or only an output, which usableControllers()
// leaves out, so a port picked by name needs this check of its own.
bool hasBothHalves(const PortSurvey::Port& port)
{
    return port.input && port.output;
}
} // namespace

// Ends with the explanation of <id>, so its callers put it last in their sentence.
juce::String CommandLineUpgrader::recoverCommand() const
{
    return juce::String(context.programName) + " recover --model <id> --latest, <id> being " + modelIds();
}

// Empty when the MIDI service gives no reason. Both callers use it only once the survey turns out
// to hold no port at all.
juce::String CommandLineUpgrader::noMidiSystem() const
{
    const auto why = context.midiService.whyNoMidiSystem();
    return why.isEmpty() ? juce::String() : "No MIDI system: " + why;
}

// The text says that nothing was sent, so use it only before any message has gone to a controller.
juce::String CommandLineUpgrader::severalNamed(const juce::String& name, size_t count)
{
    return juce::String(static_cast<int>(count)) + " controllers are connected on MIDI ports named " +
           inQuotes(name) +
           ", which cannot be told apart. Nothing was sent. Unplug all but the one to write, then run the "
           "command again";
}

// With --port the named port has to pass every check in turn, and the first that fails ends the
// search. Without it the survey has to hold exactly one normal controller. port is filled before
// the model checks, so after a refusal it may hold a controller that was turned down: use it only
// on success.
bool CommandLineUpgrader::resolveNormalPort(const PortSurvey& survey, PortSurvey::Port& port)
{
    if (!options.port.empty())
    {
        const auto named = survey.named(juce::String(options.port));
        // Counted before the halves are looked at: two ports of one name are refused even if only
        // one of them has both an input and an output. The message takes the name from the port
        // found, as named() may have matched it without its outer spaces.
        if (named.size() > 1)
            return refuse(ExitCode::noController, severalNamed(named.front().name, named.size()));
        if (named.empty() || !hasBothHalves(named.front()))
            return refuse(ExitCode::noController,
                          "No MIDI port " + inQuotes(options.port) + " with an input and an output");
        if (named.front().upgradeMode)
            return refuse(ExitCode::noController,
                          inQuotes(options.port) +
                              " is a controller in firmware upgrade mode: bring it back with " +
                              recoverCommand());
        port = named.front();
        // 0 means no model on either side, so the two are compared only when both are set: a port
        // recognised as model 5 is refused with --model 7, and accepted with --model 5 or without
        // the option.
        if (port.productId != 0 && options.model != 0 && options.model != port.productId)
            return refuse(ExitCode::noController, inQuotes(options.port) + " is the port of a " +
                                                      modelText(port.productId) + " by its name; --model " +
                                                      juce::String(options.model) + " names another model");
        if (port.productId == 0 && options.model != 0)
            port.productId = options.model; // the user's word: a name that fits no model
        // Reached with 0 only when neither the name nor --model gave a model. Past this point
        // productId is never 0, so the caller always learns which model it is to write.
        if (port.productId == 0)
            return refuse(ExitCode::noController,
                          inQuotes(options.port) +
                              " is not a controller this program can upgrade: its name fits " +
                              "none of the models' names. If it is one under another name, say which with " +
                              "--model " + modelIds());
        return true;
    }

    // Only ports whose name fits a model are counted here, so a device of an unrecognised name is
    // never picked by itself: it takes --port together with --model.
    const auto controllers = survey.usableControllers(false);
    if (controllers.size() == 1)
    {
        port = controllers.front();
        return true;
    }
    return refuse(ExitCode::noController, noSingleController(survey));
}

// Explains why there was not exactly one normal controller to take. The cases run from the most
// specific to the least: several controllers, one in upgrade mode, no MIDI system, nothing found.
juce::String CommandLineUpgrader::noSingleController(const PortSurvey& survey) const
{
    const auto controllers = survey.usableControllers(false);
    if (controllers.size() > 1)
    {
        // Looked at before --port is suggested: for a name that two ports share, that option would
        // only lead to the refusal in resolveNormalPort(). Only the first shared name is reported,
        // even when there are more.
        if (const auto shared = PortSurvey::sharedNames(controllers); !shared.isEmpty())
            return severalNamed(shared[0], survey.named(shared[0]).size());
        juce::StringArray names;
        for (const auto& each : controllers)
            names.add(inQuotes(each.name));
        return "Several controllers are connected (" + names.joinIntoString(", ") +
               "): choose one with --port";
    }
    if (const auto stuck = survey.usableControllers(true); !stuck.empty())
        return "No controller in normal mode, but " + inQuotes(stuck.front().name) +
               " is one in firmware upgrade mode: bring it back with " + recoverCommand();
    if (survey.getPorts().empty() && noMidiSystem().isNotEmpty())
        return "No controller found. " + noMidiSystem();
    return "No controller found: connect one, or name its MIDI port with --port";
}

// The controller that comes back after the request is told apart from others only by being new; one that
// is already in upgrade mode could be taken for it, and written with an image meant for another model.
bool CommandLineUpgrader::noOtherInUpgradeMode()
{
    const auto stuck = UpgradeModeSwitch(context.midiService).findUpgradePorts();
    if (stuck.empty())
        return true;
    return refuse(ExitCode::noController,
                  "Another controller is in firmware upgrade mode, on MIDI port " +
                      inQuotes(stuck.front().name) +
                      ". Nothing was sent. Unplug it, or bring it back first, while it is the only "
                      "controller connected, with " +
                      recoverCommand());
}

// The candidates come from UpgradeModeSwitch; the survey serves to count ports of the same name
// and to word the refusals. port is written only on success.
bool CommandLineUpgrader::resolveUpgradePort(const PortSurvey& survey, UpgradeModeSwitch::UpgradePort& port)
{
    const auto candidates = UpgradeModeSwitch(context.midiService).findUpgradePorts();
    if (!options.port.empty())
    {
        const auto named = survey.named(juce::String(options.port));
        std::vector<UpgradeModeSwitch::UpgradePort> matching;
        for (const auto& candidate : candidates)
            if (candidate.name == juce::String(options.port))
                matching.push_back(candidate);
        // A single candidate is still refused when the survey lists its name more than once, since
        // the user could not tell which port is meant. With one candidate and two surveyed ports,
        // the larger number is reported: 2 controllers.
        if (matching.size() > 1 || (matching.size() == 1 && named.size() > 1))
            return refuse(ExitCode::noController, severalNamed(juce::String(options.port),
                                                               juce::jmax(matching.size(), named.size())));
        if (matching.size() == 1)
        {
            port = matching.front();
            return true;
        }
        // No candidate has this name, but a port whose name fits a model does: the user most
        // likely wants the upgrade command, so the message spells it out with the same port.
        if (!named.empty() && named.front().productId != 0)
            return refuse(ExitCode::noController, inQuotes(options.port) +
                                                      " is a controller in normal mode: write it with " +
                                                      juce::String(context.programName) + " upgrade --port " +
                                                      inQuotes(options.port));
        return refuse(ExitCode::noController, "No controller in firmware upgrade mode on a MIDI port named " +
                                                  inQuotes(options.port));
    }
    // Without --port nothing says which of several is meant, and an image written to the wrong one
    // could be for another model, so none is chosen.
    if (candidates.size() > 1)
        return refuse(ExitCode::noController,
                      juce::String(static_cast<int>(candidates.size())) +
                          " controllers are in firmware upgrade mode. Nothing was sent. Unplug all but the "
                          "one to bring back, then run the command again");
    if (candidates.empty())
    {
        // Looked up only to word the refusal: a controller in normal mode is pointed to the
        // upgrade command and never taken in place of one in upgrade mode.
        const auto normal = survey.usableControllers(false);
        const juce::String program(context.programName);
        if (normal.empty() && survey.getPorts().empty() && noMidiSystem().isNotEmpty())
            return refuse(ExitCode::noController,
                          "No controller in firmware upgrade mode found. " + noMidiSystem());
        return refuse(ExitCode::noController,
                      normal.empty()
                          ? "No controller in firmware upgrade mode found: switch it off and on, and check "
                            "that it shows as \"Torvix firmware upgrade\" in " +
                                program + " list"
                          : "No controller in firmware upgrade mode, but " + inQuotes(normal.front().name) +
                                " is one in normal mode: write it with " + program + " upgrade");
    }
    // Exactly one candidate is left here, as none and several have both returned above.
    port = candidates.front();
    return true;
}

} // namespace torvix
