/*
 * JUCE's macro supplies the entry point that creates and runs the application.
 */
#include "vmtour/WindowTourApplication.h"

START_JUCE_APPLICATION(torvix::WindowTourApplication)
