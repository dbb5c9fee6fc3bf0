// The details for support behind the wizard's failure boxes: what this run saw, set out by the engine's
// SupportReport in the same words as the command line's --report.

#include "wizard/FirmwareUpgradeComponent.h"

#include "core/FirmwareServerClient.h"
#include "wizard/DialogHelpers.h"
#include "wizard/MidiInputHandler.h"
#include "wizard/UpgradeHelpers.h"

namespace torvix
{

void FirmwareUpgradeComponent::showFailure(juce::MessageBoxIconType icon, const juce::String& title,
                                           const juce::String& message, const juce::String& stepUnderWay)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Every step fails before it records itself as done: the one under way follows the last one done.
    const auto step = currentStep + 1;
    supportReport.setStep(stepUnderWay.isNotEmpty() ? stepUnderWay
                                                    : UpgradeHelpers::buttonNameForStep(step, serverMode));
    supportReport.setModel(productId, modelSource());
    // Only the Upgrade step has an upload to tell of; one from an earlier attempt is not this failure's.
    const bool uploaded = step == 4 && midiInputHandler != nullptr;
    supportReport.setUpload(uploaded ? midiInputHandler->getLastUploadLog() : UploadLog{});
    supportReport.setOutcome(title.isEmpty() ? message : title + ": " + message);
    supportReport.notePorts(midiService);

    // Built as a box of its own, not through the look that tells a screen reader of JUCE's boxes.
    if (lookAndFeel.onBoxOpened != nullptr)
        lookAndFeel.onBoxOpened(title, message);
    DialogHelpers::showFailure(*this, icon, title, message, supportReport.toText());
}

SupportReport::ModelSource FirmwareUpgradeComponent::modelSource() const
{
    using Source = SupportReport::ModelSource;
    if (productId == ProductHelpers::noProduct)
        return Source::unknown;
    if (deviceName.isNotEmpty() && ProductHelpers::recogniseProduct(deviceName) == productId)
        return Source::portName;
    if (recoveryProductId == productId)
        return Source::wayBackBox;
    if (bTest && manualProductId == productId)
        return Source::testMode;
    return Source::unknown;
}

void FirmwareUpgradeComponent::noteServerImageForSupport(const juce::ValueTree& entry)
{
    supportReport.setImage({entry["name"].toString() + " v" + entry["version"].toString(),
                            firmwareServer().imageUrlFor(entry).toString(false),
                            catalogueSignature,
                            {},
                            {}});
}

void FirmwareUpgradeComponent::noteFileImageForSupport(const juce::File& file)
{
    supportReport.setImage(
        {file.getFileName(), file.getFullPathName(), SupportReport::noSignatureOfAFile, {}, {}});
}

// The bytes handed over are the ones the Upgrade step writes.
void FirmwareUpgradeComponent::noteLoadedImageForSupport()
{
    const auto& handler = *midiInputHandler;
    supportReport.setImageBytes(handler.programData.get(), static_cast<size_t>(handler.programSize));
}

} // namespace torvix
