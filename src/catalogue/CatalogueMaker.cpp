#include "catalogue/CatalogueMaker.h"

#include "core/FirmwareUploader.h"
#include "core/ProductModels.h"

#include <juce_cryptography/juce_cryptography.h>

namespace torvix
{

namespace
{
constexpr const char* separators = " _-";

// The first model whose pattern the name fits, as a port's name is recognised; 0 for none.
int modelOf(const juce::File& image)
{
    for (const auto& model : ProductHelpers::productModels())
        if (ProductHelpers::firmwareFileMatches(image, model.id))
            return model.id;
    return 0;
}

juce::String whyRefused(const juce::File& image, int productId, const juce::String& version, size_t size)
{
    if (productId == 0)
        return "its name fits no model's pattern";
    if (version.isEmpty())
        return "its name does not end in a version, like \"... 1.11.bin\"";
    if (size < FirmwareUploader::smallestImage || size > FirmwareUploader::largestImage)
        return juce::String(size) + " bytes: a controller takes " +
               juce::String(FirmwareUploader::smallestImage) + " to " +
               juce::String(FirmwareUploader::largestImage);
    return image.getFileName().containsAnyOf("/\\\"<>&") ? "its name holds a character a path may not" : "";
}
} // namespace

juce::String CatalogueMaker::versionInName(const juce::String& nameWithoutExtension)
{
    const auto name = nameWithoutExtension.trimEnd();
    const auto start = name.lastIndexOfAnyOf(separators) + 1;
    const auto version = name.substring(start);
    return version.isNotEmpty() && juce::CharacterFunctions::isDigit(version[0]) &&
                   version.containsOnly("0123456789.")
               ? version
               : juce::String();
}

CatalogueMaker::Made CatalogueMaker::make(const juce::File& folder)
{
    Made made;
    auto images = folder.findChildFiles(juce::File::findFiles, false, "*.bin");
    images.sort();

    juce::XmlElement catalogue("firmwares");
    for (const auto& image : images)
    {
        juce::MemoryBlock bytes;
        const auto productId = modelOf(image);
        const auto version = versionInName(image.getFileNameWithoutExtension());
        const bool read = image.loadFileAsData(bytes);
        const auto problem =
            read ? whyRefused(image, productId, version, bytes.getSize()) : "it cannot be read";
        if (problem.isNotEmpty())
        {
            made.refused.add(image.getFileName() + ": " + problem);
            continue;
        }

        auto* entry = catalogue.createNewChildElement("fw");
        entry->setAttribute("pid", productId);
        // The version dialog shows the entry's name: the model's, as the window's title names it.
        entry->setAttribute("name", ProductHelpers::displayNameFor(productId));
        entry->setAttribute("version", version);
        entry->setAttribute("fw", juce::URL::addEscapeChars(image.getFileName(), false));
        entry->setAttribute("sha256", juce::SHA256(bytes).toHexString());
        ++made.entries;
    }

    if (made.refused.isEmpty())
        made.document = catalogue.toString();
    return made;
}

} // namespace torvix
