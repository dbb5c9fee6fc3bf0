/*
 * JUCE's macro supplies the program's entry point, which creates and runs the application class.
 */
#include "simulator/SimulatorApplication.h"

START_JUCE_APPLICATION(torvix::SimulatorApplication)
