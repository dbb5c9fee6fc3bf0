/*
 * Gives tests one place through which they reach the private members of the wizard, its MIDI
 * handler and its two selection dialogs, so that the tests themselves need no access to those
 * classes. Widgets and other objects come back as references, so a test can click or change the
 * real one; numbers and flags come back as copies, taken at the moment of the call. Some functions
 * run the wizard's own private methods instead of reading a member. The struct holds no state, and
 * each reference is good only as long as the object it was taken from.
 */
#pragma once

#include "wizard/DeviceSelectComponent.h"
#include "wizard/FirmwareSelectComponent.h"
#include "wizard/FirmwareUpgradeComponent.h"
#include "wizard/MidiInputHandler.h"
#include "wizard/UpgradeHelpers.h"

namespace torvix
{

/** Lets tests read and drive the wizard's private state, the way the steps themselves do. */
struct WizardTestAccess
{
    using Handler = FirmwareUpgradeComponent::MidiInputHandler;

    // The index is passed on unchecked here and in the three functions below. It must be a valid
    // position counted from 0; a negative one would turn into a huge size_t.
    static auto& stepButton(FirmwareUpgradeComponent& w, int i)
    {
        return w.stepButtons[static_cast<size_t>(i)];
    }
    static auto& stepLabel(FirmwareUpgradeComponent& w, int i)
    {
        return w.stepLabels[static_cast<size_t>(i)];
    }
    static auto& stepHeading(FirmwareUpgradeComponent& w, int i)
    {
        return w.stepHeadingLabels[static_cast<size_t>(i)];
    }
    static auto& stepText(FirmwareUpgradeComponent& w, int i)
    {
        return w.stepTextLabels[static_cast<size_t>(i)];
    }
    static auto& midiSetupButton(FirmwareUpgradeComponent& w) { return w.midiSetupButton; }
    static auto& leaveUpgradeModeButton(FirmwareUpgradeComponent& w) { return w.leaveUpgradeModeButton; }
    static auto& noteHeading(FirmwareUpgradeComponent& w) { return w.noteHeadingLabel; }
    static auto& noteText(FirmwareUpgradeComponent& w) { return w.noteTextLabel; }
    static auto& progressLabel(FirmwareUpgradeComponent& w) { return w.progressLabel; }
    static auto& progressBar(FirmwareUpgradeComponent& w) { return w.progressBar; }
    static auto& tooltipWindow(FirmwareUpgradeComponent& w) { return w.tooltipWindow; }
    // A copy, so a test that waits for progress has to call this again to see a later value.
    static double progress(const FirmwareUpgradeComponent& w) { return w.progress; }
    static int currentStep(const FirmwareUpgradeComponent& w) { return w.currentStep; }
    static int productId(const FirmwareUpgradeComponent& w) { return w.productId; }
    static int deviceProductId(const FirmwareUpgradeComponent& w) { return w.deviceProductId; }
    static int manualProductId(const FirmwareUpgradeComponent& w) { return w.manualProductId; }
    // Changes this one id only; the wizard's other product ids keep their values.
    static void setManualProductId(FirmwareUpgradeComponent& w, int id) { w.manualProductId = id; }
    static int recoveryProductId(const FirmwareUpgradeComponent& w) { return w.recoveryProductId; }
    // Gives productId and deviceProductId the same value in one call, leaving manualProductId and
    // recoveryProductId alone. After setProductIds(w, 157) both productId(w) and
    // deviceProductId(w) return 157.
    static void setProductIds(FirmwareUpgradeComponent& w, int id) { w.productId = w.deviceProductId = id; }
    static auto& deviceName(FirmwareUpgradeComponent& w) { return w.deviceName; }
    static auto& bootloaderDeviceName(FirmwareUpgradeComponent& w) { return w.bootloaderDeviceName; }
    static auto& firmwareFile(FirmwareUpgradeComponent& w) { return w.firmwareFile; }
    static auto& firmwareCatalogue(FirmwareUpgradeComponent& w) { return w.firmwareCatalogue; }
    static bool serverMode(const FirmwareUpgradeComponent& w) { return w.serverMode; }
    static void fetchFirmwareCatalogue(FirmwareUpgradeComponent& w) { w.fetchFirmwareCatalogue(); }
    // Runs the wizard's own download and passes its result through; the image goes in by
    // reference, so the test can look at the same block the wizard worked on.
    static bool downloadFirmware(FirmwareUpgradeComponent& w, const juce::URL& url, juce::MemoryBlock& image)
    {
        return w.downloadFirmware(url, image);
    }

    // The second argument of the wizard's method is fixed here to the controller's port line, so
    // tests using this cover the choice with that line only.
    static bool chooseDevice(FirmwareUpgradeComponent& w, juce::String& name)
    {
        return w.chooseDevice(name, UpgradeHelpers::controllerPortLine);
    }

    /** The handler, created as the steps create it when there is none yet. */
    static Handler& handler(FirmwareUpgradeComponent& w)
    {
        // Has to come before the dereference, because the pointer may still be null until the
        // wizard has been asked for a handler.
        w.ensureMidiInputHandler();
        return *w.midiInputHandler;
    }
    // Null when the wizard holds no handler. Unlike handler(), this creates none, so it suits a
    // test that checks whether one exists at all.
    static Handler* existingHandler(FirmwareUpgradeComponent& w) { return w.midiInputHandler.get(); }

    static auto& midiInput(Handler& h) { return h.midiInput; }
    static auto& midiOutput(Handler& h) { return h.midiOutput; }
    static juce::uint64 programSize(const Handler& h) { return h.programSize; }
    // The handler keeps ownership: do not free the pointer, and do not keep it past the handler or
    // a change of its program data.
    static const char* programData(const Handler& h) { return h.programData.get(); }
    // The handler's own copy of the id, separate from the wizard's deviceProductId, so the two can
    // be compared.
    static int handlerProductId(const Handler& h) { return h.deviceProductId; }
    static bool connectAck(const Handler& h) { return h.connectAck; }
    static bool eraseAck(const Handler& h) { return h.eraseAck; }
    static bool writeAck(const Handler& h) { return h.writeAck; }
    static bool resetAck(const Handler& h) { return h.resetAck; }

    static auto& deviceBox(DeviceSelectComponent& d) { return d.deviceBox; }
    static auto& connectButton(DeviceSelectComponent& d) { return d.connectButton; }
    static auto& cancelButton(DeviceSelectComponent& d) { return d.cancelButton; }

    static auto& versionBox(FirmwareSelectComponent& f) { return f.versionBox; }
    static auto& loadButton(FirmwareSelectComponent& f) { return f.loadButton; }
    static auto& cancelButton(FirmwareSelectComponent& f) { return f.cancelButton; }
    static auto& catalogue(FirmwareSelectComponent& f) { return f.catalogue; }
    static auto& notesView(FirmwareSelectComponent& f) { return f.notesView; }
};

} // namespace torvix
