#include "FuzzTargets.h"
#include "core/DeviceHelpers.h"

#include "core/BootloaderMessages.h"
#include "core/CatalogueHelpers.h"
#include "core/ProductModels.h"
#include "core/SignatureHelpers.h"

#include <string>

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
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // A port name as the system's MIDI layer makes it: 8-bit text taken one byte per character.
    const juce::String portName(bytes.c_str());
    (void)ProductHelpers::recogniseProduct(portName);
    (void)DeviceHelpers::isUpgradePortName(portName);

    // A file chooser's answer reaches the name check as bytes copied into a File unchecked.
    const auto fileName = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    const auto file = juce::File::createFileWithoutCheckingPath("/tmp/" + fileName);
    for (const int productId : {ProductHelpers::trellanM, ProductHelpers::noProduct})
        (void)ProductHelpers::firmwareFileMatches(file, productId);
}

void signature(const uint8_t* data, size_t size)
{
    // The key of the corpus's seeds, so that inputs near a valid signature reach every check.
    static const auto key =
        SignatureHelpers::parsePublicKey("RWSxN69+oYaWmNOa21Vf95rPoYEL0toPPxyCHLEl4UtkwRTnSZSZckVe");
    static const std::string document = "hello\n";
    if (key.has_value())
        (void)SignatureHelpers::verify(document.data(), document.size(), data, size, *key);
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
