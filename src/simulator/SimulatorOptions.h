#pragma once

#include <juce_core/juce_core.h>

namespace torvix
{

/** The simulator's command line:

        TrellanSimulator [--model 157|158|171] [--stuck] [--tour [folder] | --recovery-tour [folder]]

    --model picks the emulated controller (171 when not given); --stuck starts it as after an interrupted
    upgrade; --tour runs the guided tour, which saves its pictures into the folder (./tour when none is
    given) and ends the program with its outcome; --recovery-tour does the same for the way back of a
    stuck controller (./recovery-tour by default) and implies --stuck.
*/
struct SimulatorOptions
{
    int productId = 171;
    bool stuck = false;
    bool tour = false;
    bool recoveryTour = false; ///< with tour: the recovery tour
    juce::File tourFolder;
    bool helpRequested = false;
    juce::String error; ///< empty when the command line was understood

    /** Relative folders are taken from the working directory. */
    static SimulatorOptions parse(const juce::StringArray& arguments);

    static juce::String usage();

    /** One line naming every option, for the start-up text. */
    static juce::String optionsLine();
};

} // namespace torvix
