#include "core/InstalledFirmware.h"

#include "core/ProductModels.h"
#include "core/TextHelpers.h"

namespace torvix::InstalledFirmware
{

// Names from the server and the file system are shown through the display filter, as everywhere else.
juce::String fromCatalogue(const juce::String& name, const juce::String& version)
{
    return TextHelpers::forDisplay(name) + " v" + TextHelpers::forDisplay(version);
}

juce::String fromFile(const juce::File& file)
{
    return "the file \"" + TextHelpers::forDisplay(file.getFileName()) + "\"";
}

juce::String sentence(const juce::String& firmware, int productId)
{
    const auto* model = ProductHelpers::findModel(productId);
    return "Installed " + firmware + " into " +
           (model != nullptr ? "the " + juce::String(model->displayName) : juce::String("the controller")) +
           ".";
}

} // namespace torvix::InstalledFirmware
