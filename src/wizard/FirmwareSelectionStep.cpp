// The fourth step, Select Version or Load File: a version from the firmware server, or a local file
// whose name fits the connected product, handed to the MIDI input handler.

#include "wizard/FirmwareUpgradeComponent.h"

#include "core/FirmwareServerClient.h"
#include "core/FirmwareUploader.h"
#include "core/InstalledFirmware.h"
#include "core/ProductModels.h"
#include "core/TextHelpers.h"
#include "wizard/DialogHelpers.h"
#include "wizard/FirmwareFileChooser.h"
#include "wizard/FirmwareSelectComponent.h"
#include "wizard/MidiInputHandler.h"

namespace torvix
{

namespace
{
constexpr auto warning = juce::MessageBoxIconType::WarningIcon;

bool hasAnImageSize(size_t bytes)
{
    return bytes >= FirmwareUploader::smallestImage && bytes <= FirmwareUploader::largestImage;
}

juce::String wrongSizeText(const juce::File& file)
{
    const auto limits = juce::String(FirmwareUploader::smallestImage) + " to " +
                        juce::String(FirmwareUploader::largestImage) + " bytes";
    return "Wrong file size, or cannot find this file!\n\n" +
           (file.existsAsFile() ? "A firmware file has " + limits + "; this one has " +
                                      juce::String(file.getSize()) + " bytes."
                                : "A firmware file has " + limits + "; this one cannot be read.");
}
} // namespace

void FirmwareUpgradeComponent::doStep4()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A click on this step's button while a download is waited for would otherwise start a second run
    // inside the first.
    static bool recursionCheck = false;
    if (recursionCheck)
        return;

    updateProgress(2);

    ensureMidiInputHandler();

    const juce::ScopedValueSetter<bool> running(recursionCheck, true);

    const auto handedOver = [this]
    {
        noteLoadedImageForSupport();
        updateProgress(3);
        announceStepDone(3, "the firmware is ready to install");
    };

    if (serverMode)
        fetchFirmwareCatalogue();

    if (serverMode && firmwareCatalogue.isValid() && firmwareCatalogue.getNumChildren() > 0)
    {
        FirmwareSelectComponent selector(firmwareCatalogue, fetchReleaseNotes());

        if (DialogHelpers::runModal("Firmware Version", selector, *this) != 1)
            return;

        // A download stays in memory: the bytes checked against the entry's checksum are the very bytes
        // handed over, with no file between that could change meanwhile. The name of a temporary file is
        // never written; the file chooser starts elsewhere after it.
        firmwareFile = juce::TemporaryFile().getFile();

        const auto entry = selector.getChosenEntry();
        noteServerImageForSupport(entry);
        // The file name the server gives must fit the model, as a local file's must.
        if (!FirmwareServerClient::imageNameFits(entry, productId))
        {
            showFailure(juce::MessageBoxIconType::WarningIcon, "Firmware Version",
                        "Not the matching firmware !\n\nThe firmware server offers \"" +
                            TextHelpers::forDisplay(FirmwareServerClient::imageNameOf(entry)) +
                            "\" for the " + ProductHelpers::displayNameFor(productId) +
                            ", whose firmware files are named like \"" +
                            ProductHelpers::namePatternFor(productId) + "\". Nothing was downloaded.");
            return;
        }

        juce::MemoryBlock image;
        // An entry that names a checksum is only taken with an image that has it.
        if (downloadFirmware(firmwareServer().imageUrlFor(entry), image) &&
            FirmwareServerClient::matchesChecksum(entry, image) && hasAnImageSize(image.getSize()))
        {
            midiInputHandler->openProgram(image, InstalledFirmware::fromCatalogue(
                                                     entry["name"].toString(), entry["version"].toString()));
            handedOver();
        }
        else
            showFailure(juce::MessageBoxIconType::WarningIcon, "Firmware Donwload",
                        "Could not download firmware file");

        return;
    }

    const auto chosen = FirmwareFileChooser::choose(firmwareFile, settings.nativeFileChooser, *this);
    if (!chosen)
        return;

    firmwareFile = *chosen;
    noteFileImageForSupport(firmwareFile);

    // The product recognised at the latest Connect: the handler's copy may still name an earlier model.
    if (!ProductHelpers::firmwareFileMatches(firmwareFile, productId))
        showFailure(juce::MessageBoxIconType::WarningIcon, "Load File", "Not the matching firmware !");
    else if (!hasAnImageSize(static_cast<size_t>(juce::jmax<juce::int64>(0, firmwareFile.getSize()))))
        // Refused here, before the Upgrade step: a file the controller cannot take never touches it.
        showFailure(juce::MessageBoxIconType::WarningIcon, "Load File", wrongSizeText(firmwareFile));
    else
    {
        midiInputHandler->openProgram(firmwareFile);
        handedOver();
    }
}

} // namespace torvix
