#include "core/ProductModels.h"

#include "core/Utf8Helpers.h"

#include <cstring>

namespace torvix::ProductHelpers
{

const std::array<ProductModel, 3>& productModels()
{
    // The first generation shares one upgrade-mode request; every model erases with 0x70.
    static const std::array<ProductModel, 3> models{{
        {trellanM, "Trellan-M Olvex", "*trellan?m?olvex*", 117, 0x7E, 0x70},
        {trellanXV1, "Trellan-X Olvex", "*trellan?x*olvex?v1*", 117, 0x7E, 0x70},
        {trellanXV2, "Trellan-X Olvex 2.0", "*trellan?x*olvex?v2*", 171, 0x7F, 0x70},
    }};
    return models;
}

const ProductModel* findModel(int productId)
{
    for (const auto& model : productModels())
        if (model.id == productId)
            return &model;
    return nullptr;
}

juce::String displayNameFor(int productId)
{
    const auto* model = findModel(productId);
    return model != nullptr ? model->displayName : "Unknown";
}

juce::String namePatternFor(int productId)
{
    const auto* model = findModel(productId);
    return model != nullptr ? model->namePattern : juce::String();
}

int recogniseProduct(const juce::String& portName)
{
    const auto name = portName.toLowerCase().trim();

    // Every pattern is tried from the newest model back and the last match wins, so an ambiguous name
    // resolves to the older model.
    const auto& models = productModels();
    int result = noProduct;
    for (auto model = models.rbegin(); model != models.rend(); ++model)
        if (name.matchesWildcard(model->namePattern, true))
            result = model->id;

    return result;
}

bool firmwareFileMatches(const juce::File& file, int productId)
{
    // A path from the file chooser arrives as the system's raw bytes, and JUCE's string functions write
    // past their buffers on some malformed UTF-8: the bytes are checked before any of them runs.
    const auto* path = file.getFullPathName().toRawUTF8();
    if (!Utf8Helpers::isValid(path, std::strlen(path)))
        return false;

    const auto pattern = namePatternFor(productId);
    if (pattern.isEmpty())
        return true;

    return file.getFileNameWithoutExtension().toLowerCase().trim().matchesWildcard(pattern, true);
}

} // namespace torvix::ProductHelpers
