#include "testkit/SampleFirmware.h"

#include <juce_cryptography/juce_cryptography.h>

namespace torvix
{

namespace
{
struct Release
{
    int productId;
    const char* name;
    const char* folder;
    const char* version;
    // 20 to 60 KB. Most end in a part block, which the upload fills up; the default model's newest image
    // is whole blocks, so its progress bar ends at exactly 100%.
    int size;
};

// Newest first within each product: the version dialog preselects the first entry.
constexpr Release releases[] = {
    {157, "Trellan-M Olvex", "trellan-m-olvex", "1.11", 38217},
    {157, "Trellan-M Olvex", "trellan-m-olvex", "1.10", 36871},
    {158, "Trellan-X Olvex", "trellan-x-olvex-v1", "1.11", 45503},
    {158, "Trellan-X Olvex", "trellan-x-olvex-v1", "1.10", 43009},
    {171, "Trellan-X Olvex 2.0", "trellan-x-olvex-v2", "1.11", 52736},
    {171, "Trellan-X Olvex 2.0", "trellan-x-olvex-v2", "1.10", 50177},
    {171, "Trellan-X Olvex 2.0", "trellan-x-olvex-v2", "1.09", 24583},
};

// The same bytes on every run and every machine: juce::Random is a plain linear congruential generator.
juce::MemoryBlock makeImage(const juce::String& path, int size)
{
    juce::Random random(path.hashCode64());
    juce::MemoryBlock image(static_cast<size_t>(size));
    auto* bytes = static_cast<juce::uint8*>(image.getData());
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<juce::uint8>(random.nextInt(256));
    return image;
}
} // namespace

SampleFirmware::SampleFirmware()
{
    for (const auto& release : releases)
    {
        Entry entry;
        entry.productId = release.productId;
        entry.name = release.name;
        entry.version = release.version;
        // The file's name fits the model's pattern, as the upgrader requires of a server's image; the
        // bytes keep the seed of the path the images had before, so their checksums stay as documented.
        entry.path = juce::String(release.folder) + "/" + release.folder + "-" + release.version + ".bin";
        entry.image = makeImage(juce::String(release.folder) + "/" + release.version + ".bin", release.size);
        entry.sha256 = juce::SHA256(entry.image).toHexString();
        entries.push_back(std::move(entry));
    }
}

SampleFirmware::~SampleFirmware() = default;

std::vector<const SampleFirmware::Entry*> SampleFirmware::entriesFor(int productId) const
{
    std::vector<const Entry*> found;
    for (const auto& entry : entries)
        if (entry.productId == productId)
            found.push_back(&entry);
    return found;
}

const SampleFirmware::Entry* SampleFirmware::findByPath(const juce::String& path) const
{
    for (const auto& entry : entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

const SampleFirmware::Entry* SampleFirmware::findByLabel(int productId, const juce::String& label) const
{
    for (const auto* entry : entriesFor(productId))
        if (entry->name + " v" + entry->version == label)
            return entry;
    return nullptr;
}

juce::String SampleFirmware::getCatalogueXml() const
{
    juce::XmlElement root("firmwares");
    for (const auto& entry : entries)
    {
        auto* element = root.createNewChildElement("firmware");
        element->setAttribute("pid", entry.productId);
        element->setAttribute("name", entry.name);
        element->setAttribute("version", entry.version);
        element->setAttribute("fw", entry.path);
        element->setAttribute("sha256", entry.sha256);
    }
    return root.toString();
}

} // namespace torvix
