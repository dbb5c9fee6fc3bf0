#pragma once

#include "BuildSettings.h"
#include "core/FirmwareServerLimits.h"
#include "core/UpgradeTimings.h"

#include <juce_core/juce_core.h>

namespace torvix
{

/** What the wizard takes from the build: the firmware server, the key of its catalogue and its limits, the
   web-site address quoted in the Load File instruction, the test-mode key and the waits of an upgrade. Tests
   hand it other values. */
struct WizardSettings
{
    juce::String firmwareServerBaseUrl{BuildSettings::firmwareServerBaseUrl};
    juce::String firmwarePublicKey{BuildSettings::firmwarePublicKey}; // empty: the catalogue is not signed
    juce::String webSiteAddress{BuildSettings::webSiteAddress};
    int testModeKey = static_cast<int>(
        juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(BuildSettings::testModeKey)));
    FirmwareServerLimits serverLimits;
    UpgradeTimings timings;
};

} // namespace torvix
