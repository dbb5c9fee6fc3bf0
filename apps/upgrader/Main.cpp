/*
 * JUCE's macro supplies the entry point that creates and runs the application class.
 */
#include "app/FirmwareUpgraderApp.h"

START_JUCE_APPLICATION(FirmwareUpgraderApp)
