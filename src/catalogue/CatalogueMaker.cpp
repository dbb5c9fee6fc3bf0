/*
 * Turns a folder of firmware images into the text of a catalogue and leaves writing it to the
 * caller. make() takes the *.bin files in sorted order and sends each through checks that go from
 * cheap to costly: the name's bytes, the name's fit, the image's contents, then the notes beside
 * it. The helpers answer with a reason for refusal, and an empty string means accepted. One
 * refusal withholds the whole document, yet the loop goes on, so a single run reports each image
 * that was refused.
 */
#include "catalogue/CatalogueMaker.h"

#include "catalogue/FolderFiles.h"
#include "core/FirmwareUploader.h"
#include "core/ProductModels.h"
#include "core/ReleaseNotes.h"
#include "core/TextHelpers.h"
#include "core/Utf8Helpers.h"

#include <juce_cryptography/juce_cryptography.h>

#include <string>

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

// A character an XML 1.0 document can carry, as itself or as a character reference: "&#1;" is no XML.
bool isXmlCharacter(juce::juce_wchar c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) ||
           (c >= 0x10000 && c <= 0x10ffff);
}

// The first reason found is the one given. The product id and version come from the caller, which
// needs both again for the entry; 0 and an empty string mean that none was found.
juce::String whyNameRefused(const juce::File& image, int productId, const juce::String& version)
{
    const auto name = image.getFileName();
    if (productId == 0)
        return "its name fits no model's pattern";
    if (version.isEmpty())
        return "its name does not end in a version, like \"... 1.11.bin\"";
    // getAndAdvance() both reads a code point and moves on, so the loop header has no step. The
    // code is padded to four digits: a character 1 is reported as U+0001.
    for (auto p = name.getCharPointer(); !p.isEmpty();)
        if (const auto c = p.getAndAdvance(); !isXmlCharacter(c))
            return "its name holds U+" +
                   juce::String::toHexString(static_cast<int>(c)).toUpperCase().paddedLeft('0', 4) +
                   ", which an XML document cannot hold";
    return name.containsAnyOf("/\\\"<>&") ? "its name holds a character a path may not" : "";
}

juce::String whyRefused(const juce::File& image, const FolderFiles::Contents& contents)
{
    if (contents.problem.isNotEmpty())
        return "it " + contents.problem;
    // FolderFiles::read() empties the bytes of a file over the bound, so for such a file the size
    // in the message has to come from the file itself.
    const auto size =
        contents.tooLarge ? image.getSize() : static_cast<juce::int64>(contents.bytes.getSize());
    if (contents.tooLarge || size < static_cast<juce::int64>(FirmwareUploader::smallestImage))
        return juce::String(size) + " bytes: a controller takes " +
               juce::String(FirmwareUploader::smallestImage) + " to " +
               juce::String(FirmwareUploader::largestImage);
    return {};
}

// The notes beside an image, "<its name>.txt", when there is such a file: what the upgrader would refuse
// to show is refused here, so that the maker hears of it.
juce::String whyNotesRefused(const juce::File& notesFile, const FolderFiles::Contents& notes)
{
    // Notes are optional: no file means no refusal, and the caller then hands over default
    // Contents that are not looked at.
    if (!notesFile.exists())
        return {};
    const auto name = "\"" + notesFile.getFileName() + "\" ";
    if (notes.problem.isNotEmpty())
        return name + notes.problem;
    if (notes.tooLarge)
        return name + "are over " + juce::String(static_cast<juce::int64>(ReleaseNotes::maxBytes)) + " bytes";
    const auto problem = ReleaseNotes::textProblem(notes.bytes);
    return problem.isNotEmpty() ? name + problem : juce::String();
}
} // namespace

juce::String CatalogueMaker::versionInName(const juce::String& nameWithoutExtension)
{
    const auto name = nameWithoutExtension.trimEnd();
    // Without a separator the search gives -1, so start becomes 0 and the whole name is tried:
    // "1.11" gives "1.11". With "Trellan-X Olvex V2 1.11" the last separator is the space before
    // "1.11".
    const auto start = name.lastIndexOfAnyOf(separators) + 1;
    const auto version = name.substring(start);
    // The emptiness test comes first because a name ending in a separator leaves nothing to look
    // at. The first character must be a digit, so "V2" gives no version, nor does ".5".
    return version.isNotEmpty() && juce::CharacterFunctions::isDigit(version[0]) &&
                   version.containsOnly("0123456789.")
               ? version
               : juce::String();
}

CatalogueMaker::Made CatalogueMaker::make(const juce::File& folder)
{
    Made made;
    auto images = folder.findChildFiles(juce::File::findFiles, false, "*.bin");
    // Sorting keeps the order of entries and refusals independent of the order in which the file
    // system lists the files.
    images.sort();

    juce::XmlElement catalogue("firmwares");
    for (const auto& image : images)
    {
        // A name that is no UTF-8 text is refused before any string function runs on it.
        const std::string path = image.getFullPathName().toRawUTF8();
        if (!Utf8Helpers::isValid(path.data(), path.size()))
        {
            // If the path had no separator, find_last_of() would give npos, and adding 1 wraps to
            // 0, which takes the whole path.
            const auto name = path.substr(path.find_last_of("/\\") + 1);
            made.refused.add(juce::String(TextHelpers::linesForDisplay(name)) +
                             ": its name is not UTF-8 text");
            continue;
        }
        const auto productId = modelOf(image);
        const auto version = versionInName(image.getFileNameWithoutExtension());
        auto problem = whyNameRefused(image, productId, version);
        // Nothing is read of a file whose name alone refuses it.
        const auto contents = problem.isEmpty() ? FolderFiles::read(image, FirmwareUploader::largestImage)
                                                : FolderFiles::Contents{};
        // A name already refused left contents at its defaults; judging those would replace the
        // real reason with one about 0 bytes.
        if (problem.isEmpty())
            problem = whyRefused(image, contents);
        if (problem.isNotEmpty())
        {
            made.refused.add(image.getFileName() + ": " + problem);
            continue;
        }

        // Just the last extension is replaced, so "Olvex 1.11.bin" looks for "Olvex 1.11.txt" and
        // the dot in the version does no harm.
        const auto notesFile = image.withFileExtension("txt");
        FolderFiles::Contents notes;
        if (notesFile.exists())
            notes = FolderFiles::read(notesFile, ReleaseNotes::maxBytes);
        if (const auto notesProblem = whyNotesRefused(notesFile, notes); notesProblem.isNotEmpty())
        {
            made.refused.add(image.getFileName() + ": its release notes " + notesProblem);
            continue;
        }

        // Created after the last check, so a refused image leaves no partial entry behind. The
        // parent element owns the new child.
        auto* entry = catalogue.createNewChildElement("fw");
        entry->setAttribute("pid", productId);
        // The version dialog shows the entry's name: the model's, as the window's title names it.
        entry->setAttribute("name", ProductHelpers::displayNameFor(productId));
        entry->setAttribute("version", version);
        // The name is escaped as part of a URL's path, not as a parameter: a space becomes %20.
        entry->setAttribute("fw", juce::URL::addEscapeChars(image.getFileName(), false));
        // The hash is taken over the same bytes whose size was checked above, not over a second
        // reading of the file.
        entry->setAttribute("sha256", juce::SHA256(contents.bytes).toHexString());
        if (notesFile.exists())
        {
            entry->setAttribute(ReleaseNotes::pathAttribute,
                                juce::URL::addEscapeChars(notesFile.getFileName(), false));
            entry->setAttribute(ReleaseNotes::checksumAttribute, juce::SHA256(notes.bytes).toHexString());
            ++made.notes;
        }
        ++made.entries;
    }

    // A folder without images refuses nothing either and yields a document with an empty root
    // element, so callers must look at entries as well as refused.
    if (made.refused.isEmpty())
        made.document = catalogue.toString();
    return made;
}

} // namespace torvix
