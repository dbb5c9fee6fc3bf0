#include "FuzzTargets.h"

#include "programming/BootloaderMessages.h"
#include "sources/CatalogueHelpers.h"
#include "sources/ProductModels.h"
#include "wizard/UpgradeHelpers.h"

namespace torvix::FuzzTargets
{

void catalogue(const uint8_t* data, size_t size)
{
    for (const int productId : {ProductHelpers::trellanM, ProductHelpers::trellanXV2})
    {
        const auto tree = CatalogueHelpers::parseFirmwareCatalogue(data, size, productId);
        // What the version dialog reads of each entry.
        for (const auto& entry : tree)
            (void)(entry["name"].toString() + " v" + entry["version"].toString() + entry["fw"].toString());
    }
}

void names(const uint8_t* data, size_t size)
{
    // A name from the system (a file chooser's answer, a device list) reaches JUCE as bytes copied
    // into a String unchecked.
    const auto name = juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    (void)ProductHelpers::recogniseProduct(name);
    (void)UpgradeHelpers::isUpgradePortName(name);

    const juce::File file("/tmp/" + name);
    for (const int productId : {ProductHelpers::trellanM, ProductHelpers::noProduct})
        (void)ProductHelpers::firmwareFileMatches(file, productId);
}

void replies(const uint8_t* data, size_t size)
{
    // The bytes as a stream from the device, cut into messages the way a MIDI input does, running status
    // included.
    juce::uint8 runningStatus = 0;
    for (size_t offset = 0; offset < size;)
    {
        int used = 0;
        const juce::MidiMessage message(data + offset, static_cast<int>(size - offset), used, runningStatus,
                                        0.0, false);
        if (used <= 0)
            break;

        offset += static_cast<size_t>(used);
        const auto status = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;
        if (status >= 0x80 && status < 0xF0)
            runningStatus = static_cast<juce::uint8>(status);

        (void)BootloaderHelpers::replyCodeOf(message);
    }
}

} // namespace torvix::FuzzTargets
