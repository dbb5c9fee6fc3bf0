#include "simulator/SimulatorOptions.h"

namespace torvix
{

SimulatorOptions SimulatorOptions::parse(const juce::StringArray& arguments)
{
    SimulatorOptions options;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.tourFolder = cwd.getChildFile("tour");

    for (int i = 0; i < arguments.size() && options.error.isEmpty(); ++i)
    {
        const auto& argument = arguments[i];
        const auto hasValue = i + 1 < arguments.size() && !arguments[i + 1].startsWith("--");

        if (argument == "--help" || argument == "-h")
        {
            options.helpRequested = true;
        }
        else if (argument == "--model")
        {
            const auto value = hasValue ? arguments[++i].trim() : juce::String();
            if (value == "157" || value == "158" || value == "171")
                options.productId = value.getIntValue();
            else
                options.error = "--model takes 157, 158 or 171" +
                                (value.isEmpty() ? juce::String() : ", not \"" + value + "\"");
        }
        else if (argument == "--tour")
        {
            options.tour = true;
            if (hasValue)
                options.tourFolder = cwd.getChildFile(arguments[++i]);
        }
        else
        {
            options.error = "unknown argument \"" + argument + "\"";
        }
    }

    return options;
}

juce::String SimulatorOptions::usage()
{
    return "Usage: TrellanSimulator [--model 157|158|171] [--tour [folder]]\n"
           "  The upgrader against an emulated controller and a firmware server of its own.\n"
           "  --model   the emulated controller: 157 Trellan-M Olvex, 158 Trellan-X Olvex V1,\n"
           "            171 Trellan-X Olvex V2 (default)\n"
           "  --tour    click through a whole upgrade by itself, saving a picture of every step\n"
           "            into the folder (default: ./tour); the exit status tells whether the\n"
           "            controller ended up holding the chosen firmware\n";
}

} // namespace torvix
