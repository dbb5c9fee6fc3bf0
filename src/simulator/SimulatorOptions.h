#pragma once

#include "testkit/FirmwareServer.h"

namespace torvix
{

/** The simulator's command line:

        TrellanSimulator [--model 157|158|171] [--stuck] [--catalogue signed|unsigned|tampered]
                         [--tour [folder] | --recovery-tour [folder]] [--screen-check folder]

    --model picks the emulated controller (171 when not given); --stuck starts it as after an interrupted
    upgrade; --catalogue makes the firmware server serve its catalogue without a signature or changed after
    signing (signed when not given), so that the upgrader refuses it; --tour runs the guided tour, which
    saves its pictures into the folder (./tour when none is given) and ends the program with its outcome;
    --recovery-tour does the same for the way back of a stuck controller (./recovery-tour by default) and
    implies --stuck. Either tour takes the signed catalogue only. --screen-check, with a tour, lets a
    script compare each picture with what the screen shows (see ScreenCheck): the records go into the
    folder, and each step waits for the script's answer there. "--option=value" is "--option value".
*/
struct SimulatorOptions
{
    int productId = 171;
    bool stuck = false;
    FirmwareServer::CatalogueSignature catalogue = FirmwareServer::CatalogueSignature::valid;
    bool tour = false;
    bool recoveryTour = false; ///< with tour: the recovery tour
    juce::File tourFolder;
    juce::File screenCheckFolder; ///< with a tour: where the screen check's records go; none: no check
    bool helpRequested = false;
    juce::String error; ///< empty when the command line was understood

    /** Relative folders are taken from the working directory. */
    static SimulatorOptions parse(const juce::StringArray& arguments);

    static juce::String usage();

    /** One line naming every option, for the start-up text. */
    static juce::String optionsLine();
};

} // namespace torvix
