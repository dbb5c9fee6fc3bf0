/*
 * Runs the catalogue tool on the arguments after the program name and exits with its status.
 */
#include "catalogue/CatalogueTool.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    return torvix::CatalogueTool::run({argv + 1, argv + argc}, std::cout, std::cerr);
}
