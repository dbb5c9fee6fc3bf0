#pragma once

#include <juce_core/juce_core.h>

namespace torvix::UpgradeHelpers
{

/** The caption of a step's action button; "Invalid Step" outside 0..4. */
juce::String buttonNameForStep(int step, bool serverMode);

/** What "Audio MIDI Setup" tells on a Mac, about the utility of that name; also shown where there are no
    steps of our own. */
inline constexpr const char* macMidiSetupText =
    "After \"Audio MIDI Setup\" opened.\n\n1. Check \"Show MIDI Window\" \non \"Window\" pull-down menu, "
    "\nat the top task-bar.\n\n2. Turn off your device, drag \nthe sroll-bar to find out your device, "
    "\nand select it.\n\n3. Click \"Remove Device\".\n\nThen turn on your device. \nThe displaying name "
    "of your device \nwill be refreshed!";

/** What "Audio MIDI Setup" tells on Linux: where to see the MIDI ports, and how to have them found again. */
inline constexpr const char* linuxMidiSetupText =
    "To see the MIDI ports of your device,\nopen a terminal and type:\n\naconnect -l\n\n"
    "or look in the MIDI utility,\nif one opened.\n\n"
    "If your device is missing\nor shows the wrong name:\n\n"
    "1. Unplug your device.\n\n2. Wait a few seconds.\n\n"
    "3. Plug it back in directly\nto the computer, not through a hub.\n\n"
    "Then click \"Connect\" again.";

/** What "Audio MIDI Setup" tells on Windows: where to see the device, and how to have it found again. A
    MIDI port there is held by one program at a time, so the other music programs are closed first. */
inline constexpr const char* windowsMidiSetupText =
    "To see your device, open Device Manager\n(right-click the Start button) and look under\n"
    "\"Sound, video and game controllers\",\nor open Settings > Bluetooth & devices.\n\n"
    "If your device is missing\nor shows the wrong name:\n\n"
    "1. Close every other music program:\nonly one program at a time\ncan use a MIDI port.\n\n"
    "2. Unplug your device.\n\n3. Wait a few seconds.\n\n"
    "4. Plug it back in directly\nto the computer, not through a hub.\n\n"
    "Then click \"Connect\" again.";

/** The line of the device dialog at Connect: the two device dialogs share their title. */
inline constexpr const char* controllerPortLine =
    "Step 1: pick your controller's MIDI port, named after its model (such as \"Trellan-X Olvex V2\"), or "
    "\"Torvix firmware upgrade\" if that is all there is.";

/** The line of the device dialog at Activate. */
inline constexpr const char* upgradePortLine =
    "Step 3: pick \"Torvix firmware upgrade\": your controller, now in firmware upgrade mode.";

/** What Connect says when its tries have found no MIDI device at all. */
inline constexpr const char* noMidiDeviceText = "No MIDI device was found.\n\n"
                                                "Please check that your device is:\n"
                                                "- plugged straight into the computer, not through a hub,\n"
                                                "- switched on.\n\n"
                                                "Then wait a few seconds and click \"Connect\" again.\n"
                                                "If it is still not found, click \"Audio MIDI Setup\".";

/** Said after "This device is not able to be upgraded by this software.": the name seen, and how to
    choose the model by hand (test mode, on this key) when the port is a controller under another name. */
juce::String unrecognisedPortText(const juce::String& portName, int testModeKey);

/** The "Audio MIDI Setup" text for this operating system: Linux steps on Linux, Windows steps on Windows,
    else the Mac text. */
const char* midiSetupText(juce::SystemStats::OperatingSystemType os);

} // namespace torvix::UpgradeHelpers
