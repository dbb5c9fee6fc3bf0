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
    const char* notes; // nullptr: the version has no release notes
};

// What a maker writes: a heading, a blank line, a list; some of it beyond ASCII.
constexpr const char* notesX2v111 = "Trellan-X Olvex V2 firmware 1.11\n"
                                    "\n"
                                    "- Pads answer a program change within one millisecond.\n"
                                    "- The display dims after ten minutes without use.\n"
                                    "- Velocity curves \xc2\xabsoft\xc2\xbb and \xc2\xabhard\xc2\xbb "
                                    "are kept when the controller is switched off.\n";
constexpr const char* notesX2v110 = "Trellan-X Olvex V2 firmware 1.10\n"
                                    "\n"
                                    "- Fixes a stuck note when a pad is released during a bank change.\n";
constexpr const char* notesX1v111 = "Trellan-X Olvex firmware 1.11\n"
                                    "\n"
                                    "- The encoders send relative values if asked to.\n";
constexpr const char* notesMv111 = "Trellan-M Olvex firmware 1.11\n"
                                   "\n"
                                   "- The faders no longer jump when first touched.\n";

// Newest first within each product: the version dialog preselects the first entry.
constexpr Release releases[] = {
    {157, "Trellan-M Olvex", "trellan-m-olvex", "1.11", 38217, notesMv111},
    {157, "Trellan-M Olvex", "trellan-m-olvex", "1.10", 36871, nullptr},
    {158, "Trellan-X Olvex", "trellan-x-olvex-v1", "1.11", 45503, notesX1v111},
    {158, "Trellan-X Olvex", "trellan-x-olvex-v1", "1.10", 43009, nullptr},
    {171, "Trellan-X Olvex 2.0", "trellan-x-olvex-v2", "1.11", 52736, notesX2v111},
    {171, "Trellan-X Olvex 2.0", "trellan-x-olvex-v2", "1.10", 50177, notesX2v110},
    {171, "Trellan-X Olvex 2.0", "trellan-x-olvex-v2", "1.09", 24583, nullptr},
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
        if (release.notes != nullptr)
        {
            entry.notes = juce::String::fromUTF8(release.notes);
            entry.notesPath = entry.path.replace(".bin", ".txt");
        }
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

const SampleFirmware::Entry* SampleFirmware::findByNotesPath(const juce::String& path) const
{
    for (const auto& entry : entries)
        if (entry.notesPath.isNotEmpty() && entry.notesPath == path)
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
        if (entry.notesPath.isNotEmpty())
        {
            element->setAttribute("notes", entry.notesPath);
            element->setAttribute("notes-sha256", juce::SHA256(entry.notes.toUTF8()).toHexString());
        }
    }
    return root.toString();
}

} // namespace torvix
