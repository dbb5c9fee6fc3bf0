#include "catalogue/CatalogueChecker.h"

#include "catalogue/FolderFiles.h"
#include "core/CatalogueHelpers.h"
#include "core/FirmwareServerClient.h"
#include "core/FirmwareUploader.h"
#include "core/ProductModels.h"
#include "core/ReleaseNotes.h"
#include "core/SignatureHelpers.h"
#include "core/TextHelpers.h"
#include "core/TrustedComment.h"
#include "core/Utf8Helpers.h"
#include "core/VersionHelpers.h"

#include <ostream>
#include <string>

namespace torvix
{

namespace
{
// A folder stands for a server at this base: the upgrader's own URL for each entry is formed below it,
// and the path it asks for is mapped back into the folder as a static web server would. The base lies
// below the root, so that a path which climbs out of it shows.
const juce::String folderBase = "https://catalogue.invalid/folder/";
const juce::String folderPath = "/folder/";

// The path's percent escapes decoded, as a web server decodes a request's path: a "+" stays a "+".
// Empty when the bytes are no UTF-8 text or hold a zero byte.
juce::String decodedPath(const juce::String& path)
{
    const std::string raw = path.toRawUTF8();
    std::string bytes;
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const auto hexAt = [&raw](size_t at)
        {
            return at < raw.size()
                       ? juce::CharacterFunctions::getHexDigitValue(static_cast<unsigned char>(raw[at]))
                       : -1;
        };
        const auto high = hexAt(i + 1), low = hexAt(i + 2);
        if (raw[i] == '%' && high >= 0 && low >= 0)
        {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        }
        else
            bytes += raw[i];
    }
    if (bytes.find('\0') != std::string::npos || !Utf8Helpers::isValid(bytes.data(), bytes.size()))
        return {};
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

juce::String sizeProblem(juce::int64 size)
{
    return "the image is " + juce::String(size) + " bytes, not " +
           juce::String(FirmwareUploader::smallestImage) + " to " +
           juce::String(FirmwareUploader::largestImage);
}

/** Where the catalogue and its images come from: a folder, or the server through the upgrader's own
    client and limits. */
class Source
{
public:
    Source(const juce::String& locationToUse, const juce::String& publicKeyToUse,
           juce::int64 oldestSignatureToUse)
        : location(locationToUse), publicKey(publicKeyToUse), oldestSignature(oldestSignatureToUse),
          isFolder(juce::File::isAbsolutePath(location) && juce::File(location).isDirectory())
    {
        if (!isFolder)
            return;
        const auto folder = juce::File(location);
        document = FolderFiles::read(folder.getChildFile("firmware.xml"), CatalogueHelpers::maxDocumentBytes);
        signature = FolderFiles::read(folder.getChildFile("firmware.xml.minisig"),
                                      SignatureHelpers::maxSignatureFileBytes);
    }

    SignedCatalogueHelpers::Checked catalogue(int productId) const
    {
        if (!isFolder)
            return client(location).fetchCheckedCatalogue(productId);

        if (document.problem.isNotEmpty() || document.tooLarge)
        {
            SignedCatalogueHelpers::Checked none;
            none.problem =
                "has no readable firmware.xml: it " +
                (document.tooLarge ? "is over " + juce::String(CatalogueHelpers::maxDocumentBytes) + " bytes"
                                   : document.problem);
            return none;
        }
        const bool hasSignature = signature.problem.isEmpty() && !signature.tooLarge;
        return SignedCatalogueHelpers::check(document.bytes, hasSignature ? &signature.bytes : nullptr,
                                             "no firmware.xml.minisig of at most 16 KiB beside it", publicKey,
                                             productId, oldestSignature);
    }

    // The entry's image as the upgrader would have it; the reason when it cannot be had.
    juce::String image(const juce::ValueTree& entry, juce::MemoryBlock& bytes) const
    {
        if (!isFolder)
        {
            const auto server = client(location);
            const auto url = server.imageUrlFor(entry);
            return server.download(url, bytes) ? juce::String()
                                               : "the image cannot be downloaded from " + url.toString(true);
        }

        const auto file = fileFor(entry, "fw", &FirmwareServerClient::imageUrlFor);
        if (file.problem.isNotEmpty())
            return file.problem;
        const auto contents = FolderFiles::read(file.file, FirmwareUploader::largestImage);
        if (contents.problem.isNotEmpty())
            return file.whichIs(contents.problem);
        if (contents.tooLarge)
            return sizeProblem(file.file.getSize());
        bytes = contents.bytes;
        return {};
    }

    // The entry's release notes as the upgrader would have them: why they would not be shown, or empty.
    juce::String notesProblem(const juce::ValueTree& entry) const
    {
        if (!isFolder)
        {
            const auto notes = client(location).fetchReleaseNotesOf(entry);
            return notes.state == ReleaseNotes::Notes::State::unreadable
                       ? "the release notes " + notes.problem
                       : juce::String();
        }

        const auto file = fileFor(entry, ReleaseNotes::pathAttribute, &FirmwareServerClient::notesUrlFor);
        if (file.problem.isNotEmpty())
            return file.problem;
        const auto contents = FolderFiles::read(file.file, ReleaseNotes::maxBytes);
        if (contents.problem.isNotEmpty())
            return file.whichIs(contents.problem);
        if (contents.tooLarge)
            return "the release notes are over " +
                   juce::String(static_cast<juce::int64>(ReleaseNotes::maxBytes)) + " bytes";
        const auto notes = ReleaseNotes::fromBytes(entry, contents.bytes);
        return notes.state == ReleaseNotes::Notes::State::read ? juce::String()
                                                               : "the release notes " + notes.problem;
    }

    // The document as text, for the line numbers of its problems; empty when it is not at hand.
    juce::String documentText() const
    {
        const auto* data = static_cast<const char*>(document.bytes.getData());
        return Utf8Helpers::isValid(data, document.bytes.getSize())
                   ? juce::String::fromUTF8(data, static_cast<int>(document.bytes.getSize()))
                   : juce::String();
    }

private:
    // The file of the folder a web server would answer the upgrader's request for an entry's file with.
    struct FolderFile
    {
        juce::File file;
        juce::String problem; // why there is none
        juce::String name;    // the path the request decodes to
        juce::String asked;   // "its fw "..." asks the server for the file "...""

        juce::String whichIs(const juce::String& what) const
        {
            return asked + ", which " + what +
                   (name.containsChar('+') ? " (a \"+\" is no space: a space is written %20)" : "");
        }
    };

    FolderFile fileFor(const juce::ValueTree& entry, const char* attribute,
                       juce::URL (FirmwareServerClient::*urlFor)(const juce::ValueTree&) const) const
    {
        FolderFile found;
        const auto named = "its " + juce::String(attribute) + " \"" + entry[attribute].toString() + "\"";
        const auto path = HttpHelpers::requestedPath((client(folderBase).*urlFor)(entry).toString(true));
        if (path.isEmpty())
        {
            found.problem = named + " is no URL the upgrader can request (a space is written %20)";
            return found;
        }
        const auto folder = juce::File(location);
        found.name = decodedPath(path.fromFirstOccurrenceOf(folderPath, false, false));
        found.file = folder.getChildFile(found.name);
        if (!path.startsWith(folderPath) || found.name.isEmpty() || !found.file.isAChildOf(folder))
            found.problem = named + " names no file within the folder";
        found.asked = named + " asks the server for the file \"" + found.name + "\"";
        return found;
    }

    FirmwareServerClient client(const juce::String& baseUrl) const
    {
        return {baseUrl,
                {},
                HttpHelpers::blockingWait(FirmwareServerLimits{}.waitSliceMs),
                publicKey,
                oldestSignature};
    }

    juce::String location, publicKey;
    juce::int64 oldestSignature = 0;
    bool isFolder = false;
    FolderFiles::Contents document, signature;
};

// The line of the document where the entry's image is named, when the document is at hand.
juce::String lineOf(const juce::String& document, const juce::ValueTree& entry)
{
    // The quotes keep a name from matching the tail of a longer one. The first match counts, so
    // two entries naming the same image report the same line.
    const auto at = document.indexOf("\"" + entry["fw"].toString() + "\"");
    if (at < 0)
        return {};
    return "line " + juce::String(juce::StringArray::fromLines(document.substring(0, at)).size()) + ": ";
}

juce::String imageProblem(const Source& source, const juce::ValueTree& entry, int productId)
{
    juce::MemoryBlock bytes;
    if (const auto problem = source.image(entry, bytes); problem.isNotEmpty())
        return problem;
    if (bytes.getSize() < FirmwareUploader::smallestImage || bytes.getSize() > FirmwareUploader::largestImage)
        return sizeProblem(static_cast<juce::int64>(bytes.getSize()));
    if (!FirmwareServerClient::matchesChecksum(entry, bytes))
        return "the image's sha256 is not the catalogue's";
    if (!FirmwareServerClient::imageNameFits(entry, productId))
        return "the image's file name does not fit the model's pattern";
    return ReleaseNotes::isNamedBy(entry) ? source.notesProblem(entry) : juce::String();
}

juce::String signedText(const SignedCatalogueHelpers::Checked& catalogue)
{
    if (catalogue.signedBy.isEmpty())
        return {};
    return ", signed by key " + catalogue.signedBy +
           (catalogue.signedAt.has_value() ? " on " + TrustedComment::asText(*catalogue.signedAt)
                                           : juce::String());
}

// What the catalogue offers a user of the model, on its first line, then one line for each problem.
// Returns the number of problems.
int checkModel(const Source& source, const ProductHelpers::ProductModel& model, const juce::String& document,
               juce::StringArray& lines)
{
    const auto catalogue = source.catalogue(model.id);
    const auto heading = juce::String(model.displayName) + " (product " + juce::String(model.id) + "): ";
    const auto whyNone = catalogue.problem.isNotEmpty() ? catalogue.problem : catalogue.documentProblem;
    if (catalogue.entries.getNumChildren() == 0)
    {
        lines.add(heading + "nothing is offered" +
                  (whyNone.isNotEmpty() ? ": the catalogue " + whyNone : ""));
        return whyNone.isNotEmpty() ? 1 : 0;
    }

    const auto newest = VersionHelpers::newestIndex(catalogue.entries);
    juce::StringArray offered, found;
    for (int i = 0; i < catalogue.entries.getNumChildren(); ++i)
    {
        const auto entry = catalogue.entries.getChild(i);
        const auto label = entry["name"].toString() + " v" + entry["version"].toString();
        offered.add(label + (i == newest ? " (newest)" : ""));
        if (const auto problem = imageProblem(source, entry, model.id); problem.isNotEmpty())
            found.add("  problem: " + lineOf(document, entry) + label + ": " + problem);
    }
    lines.add(heading + offered.joinIntoString(", ") + signedText(catalogue));
    lines.addArray(found);
    return found.size();
}
} // namespace

int CatalogueChecker::check(const juce::String& sourceText, const juce::String& publicKey,
                            juce::int64 oldestSignature, std::ostream& out)
{
    const Source source(sourceText, publicKey, oldestSignature);
    const auto document = source.documentText();
    int problems = 0;
    for (const auto& model : ProductHelpers::productModels())
    {
        juce::StringArray lines;
        problems += checkModel(source, model, document, lines);
        // Names, paths and reasons come from the catalogue and the server: each line goes through the filter.
        for (const auto& line : lines)
            out << TextHelpers::forDisplay(line) << std::endl;
    }
    return problems;
}

} // namespace torvix
