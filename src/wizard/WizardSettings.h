#pragma once

#include "BuildSettings.h"
#include "core/FirmwareServerLimits.h"
#include "core/UpgradeTimings.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace torvix
{

/** What the wizard takes from the build: the firmware server, the key of its catalogue and its limits, the
   web-site address quoted in the Load File instruction, the test-mode key, the waits of an upgrade and the
   kind of file chooser. Tests hand it other values, and listen to what the wizard announces. */
struct WizardSettings
{
    juce::String firmwareServerBaseUrl{BuildSettings::firmwareServerBaseUrl};
    juce::String firmwarePublicKey{BuildSettings::firmwarePublicKey}; // empty: the catalogue is not signed
    juce::String webSiteAddress{BuildSettings::webSiteAddress};
    int testModeKey = static_cast<int>(
        juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(BuildSettings::testModeKey)));
    FirmwareServerLimits serverLimits;
    UpgradeTimings timings;
    // Load File's chooser: the system's own where it has one; JUCE's, which a test can drive, when false.
    bool nativeFileChooser = true;
    // Told each text the wizard announces to a screen reader, after it went there; on the message thread.
    std::function<void(const juce::String&)> onAnnouncement;
};

} // namespace torvix
