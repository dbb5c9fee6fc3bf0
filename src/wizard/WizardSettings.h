#pragma once

#include "BuildSettings.h"
#include "core/FirmwareServerLimits.h"
#include "core/UpgradeTimings.h"
#include "core/WriterLock.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace torvix
{

/** What the wizard takes from the build: the firmware server, the key of its catalogue and its limits, the
   web-site address quoted in the Load File instruction, the test-mode key, the waits of an upgrade, the
   kind of file chooser and the one writer's lock. Tests hand it other values, and listen to what the
   wizard announces. */
struct WizardSettings
{
    juce::String firmwareServerBaseUrl{BuildSettings::firmwareServerBaseUrl};
    juce::String firmwarePublicKey{BuildSettings::firmwarePublicKey}; // empty: the catalogue is not signed
    // The catalogue's oldest signing time taken (seconds since 1970); 0: any.
    juce::int64 oldestCatalogueSignature = BuildSettings::oldestCatalogueSignature;
    juce::String webSiteAddress{BuildSettings::webSiteAddress};
    int testModeKey = static_cast<int>(
        juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(BuildSettings::testModeKey)));
    FirmwareServerLimits serverLimits;
    UpgradeTimings timings;
    // Load File's chooser: the system's own where it has one; the wizard's own, which a test can drive,
    // when false or where the system has none.
    bool nativeFileChooser = true;
    // The lock taken before the controller is sent anything, and the name it shows other programs.
    juce::String writerLockName{WriterLock::controllersName};
    juce::String programName{"Trellan-M&X Olvex Upgrader"};
    // Told each text the wizard announces to a screen reader, after it went there; on the message thread.
    std::function<void(const juce::String&)> onAnnouncement;
};

} // namespace torvix
