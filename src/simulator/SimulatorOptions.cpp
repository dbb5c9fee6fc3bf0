/*
 * Turns the command line into the simulator's options and holds the help texts. Parsing first
 * splits "--name=value" arguments in two, then walks the list once, and last checks the
 * combinations that depend on several options. Nothing is thrown or printed here: the first
 * problem ends up as text in the error field, and SimulatorApplication prints it and ends the
 * program.
 */
#include "simulator/SimulatorOptions.h"

#include "core/ProductModels.h"

namespace torvix
{

namespace
{
// Returns an empty string on success, otherwise the error text. The product id is written only on
// a match, so a refused value leaves the earlier one in place.
juce::String parseModel(const juce::String& value, int& productId)
{
    for (const auto& model : ProductHelpers::productModels())
    {
        // Compared as text, so "0157" or "157x" is refused instead of being read as a number.
        if (value == juce::String(model.id))
        {
            productId = model.id;
            return {};
        }
    }
    // The accepted ids come from the product models, but this text and the two help texts spell
    // them out: a new model needs all three changed.
    return "--model takes 157, 158 or 171" + (value.isEmpty() ? juce::String() : ", not \"" + value + "\"");
}

juce::String parseCatalogue(const juce::String& value, FirmwareServer::CatalogueSignature& catalogue)
{
    // Follows the same contract as parseModel: empty on success, and the catalogue untouched on
    // failure.
    if (const auto named = FirmwareServer::catalogueSignatureNamed(value))
    {
        catalogue = *named;
        return {};
    }
    return "--catalogue takes signed, unsigned or tampered" +
           (value.isEmpty() ? juce::String() : ", not \"" + value + "\"");
}

// "--model=157" as "--model 157".
juce::StringArray withValuesApart(const juce::StringArray& arguments)
{
    juce::StringArray apart;
    for (const auto& argument : arguments)
    {
        // Only arguments that start with "--" are split, so a folder such as "a=b" given on its
        // own stays whole.
        if (argument.startsWith("--") && argument.containsChar('='))
        {
            apart.add(argument.upToFirstOccurrenceOf("=", false, false));
            // Cut at the first "=" only: "--tour=a=b" becomes "--tour" and "a=b".
            apart.add(argument.fromFirstOccurrenceOf("=", false, false));
        }
        else
            apart.add(argument);
    }
    return apart;
}
} // namespace

SimulatorOptions SimulatorOptions::parse(const juce::StringArray& given)
{
    const auto arguments = withValuesApart(given);
    SimulatorOptions options;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String folder;

    // Stops at the first error, so that later arguments cannot replace its text.
    for (int i = 0; i < arguments.size() && options.error.isEmpty(); ++i)
    {
        const auto& argument = arguments[i];
        // The next argument is a value unless it starts with "--". In "--tour --stuck" the tour
        // has no folder and "--stuck" is read as an option of its own. Branches that use the value
        // step over it with ++i.
        const auto hasValue = i + 1 < arguments.size() && !arguments[i + 1].startsWith("--");

        if (argument == "--help" || argument == "-h")
            options.helpRequested = true;
        else if (argument == "--model")
            options.error = parseModel(hasValue ? arguments[++i].trim() : juce::String(), options.productId);
        else if (argument == "--catalogue")
            options.error =
                parseCatalogue(hasValue ? arguments[++i].trim() : juce::String(), options.catalogue);
        else if (argument == "--stuck")
            options.stuck = true;
        else if (argument == "--tour" || argument == "--recovery-tour")
        {
            const auto recovery = argument == "--recovery-tour";
            // Naming the same tour twice is allowed; the last folder given counts.
            if (options.tour && options.recoveryTour != recovery)
                options.error = "--tour and --recovery-tour cannot be used together";
            options.tour = true;
            options.recoveryTour = recovery;
            // A recovery tour needs a stuck controller. The "or" keeps an explicit --stuck,
            // whichever of the two comes first.
            options.stuck = options.stuck || recovery;
            if (hasValue)
                folder = arguments[++i];
        }
        else if (argument == "--screen-check")
        {
            if (hasValue)
                options.screenCheckFolder = cwd.getChildFile(arguments[++i]);
            else
                options.error = "--screen-check takes the folder for its records";
        }
        else
            options.error = "unknown argument \"" + argument + "\"";
    }

    // Checked after the loop because "--screen-check" may come before the tour option it belongs
    // to.
    if (options.error.isEmpty() && options.screenCheckFolder != juce::File() && !options.tour)
        options.error = "--screen-check goes with --tour or --recovery-tour";

    // The upgrader refuses the list of any other catalogue, so a tour could not get its firmware
    // from there. This too waits for the end, as the two options may come in either order.
    if (options.error.isEmpty() && options.tour &&
        options.catalogue != FirmwareServer::CatalogueSignature::valid)
        options.error = "the tours take the signed catalogue only: leave out --catalogue";

    const auto defaultFolder = options.recoveryTour ? "recovery-tour" : "tour";
    // Set even without a tour or after an error. A relative folder is taken from the working
    // directory, an absolute one as it stands: "--tour out" started in /home gives /home/out, and
    // "--tour" alone gives /home/tour.
    options.tourFolder = cwd.getChildFile(folder.isNotEmpty() ? folder : juce::String(defaultFolder));
    return options;
}

juce::String SimulatorOptions::usage()
{
    // Printed to stdout for --help and below the message on stderr after an error. It ends with
    // its own line break.
    return "Usage: TrellanSimulator [--model 157|158|171] [--stuck] [--catalogue signed|unsigned|tampered]\n"
           "                        [--tour [folder] | --recovery-tour [folder]] [--screen-check folder]\n"
           "  The upgrader against an emulated controller and a firmware server of its own. A small\n"
           "  window beside the upgrader stands for the controller: it shows its state and can switch\n"
           "  it off and on, unplug it and plug it back.\n"
           "  --model          the emulated controller: 157 Trellan-M Olvex, 158 Trellan-X Olvex,\n"
           "                   171 Trellan-X Olvex 2.0 (default)\n"
           "  --stuck          the controller starts as after an interrupted upgrade: its firmware is\n"
           "                   erased and it comes up as \"Torvix firmware upgrade\" only\n"
           "  --catalogue      the firmware server's catalogue: signed with the simulation's key, which\n"
           "                   the upgrader checks it with (default); unsigned; or tampered, changed after\n"
           "                   it was signed. The upgrader refuses the last two: it says the list could\n"
           "                   not be verified and opens the file chooser\n"
           "  --tour           click through a whole upgrade by itself, saving a picture of every step\n"
           "                   into the folder (default: ./tour); the exit status tells whether the\n"
           "                   controller ended up holding the chosen firmware\n"
           "  --recovery-tour  the same for the way back of a stuck controller (implies --stuck);\n"
           "                   pictures go into the folder (default: ./recovery-tour)\n"
           "  --screen-check   with a tour: after each picture, write where its windows are on the\n"
           "                   screen and how they should look into the folder, and wait there for\n"
           "                   NN-name.done before going on: a script compares the screen with them\n"
           "  --help           this text\n";
}

juce::String SimulatorOptions::optionsLine()
{
    // The short form, shown when the simulator starts without a tour. It has no line break at its
    // end, since the caller adds one.
    return "Options: --model 157|158|171, --stuck, --catalogue signed|unsigned|tampered, --tour [folder], "
           "--recovery-tour [folder], --screen-check folder; --help explains them.";
}

} // namespace torvix
