#pragma once

#include <juce_core/juce_core.h>

namespace torvix
{

/** The simulator's command line:

        TrellanSimulator [--model 157|158|171] [--tour [folder]]

    --model picks the emulated controller (171 when not given); --tour runs the guided tour, which saves
    its pictures into the folder (./tour when none is given) and ends the program with its outcome.
*/
struct SimulatorOptions
{
    int productId = 171;
    bool tour = false;
    juce::File tourFolder;
    bool helpRequested = false;
    juce::String error; ///< empty when the command line was understood

    /** Relative folders are taken from the working directory. */
    static SimulatorOptions parse(const juce::StringArray& arguments);

    static juce::String usage();
};

} // namespace torvix
