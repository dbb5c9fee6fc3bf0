#include "catalogue/CatalogueChecker.h"

#include "core/CatalogueHelpers.h"
#include "core/FirmwareServerClient.h"
#include "core/FirmwareUploader.h"
#include "core/ProductModels.h"
#include "core/SignatureHelpers.h"
#include "core/TextHelpers.h"
#include "core/TrustedComment.h"
#include "core/VersionHelpers.h"

#include <ostream>

namespace torvix
{

namespace
{
/** Where the catalogue and its images come from: a folder, or the server through the upgrader's own
    client and limits. */
struct Source
{
    juce::String location;
    juce::String publicKey;
    juce::int64 oldestSignature = 0;
    bool isFolder = false;

    SignedCatalogueHelpers::Checked catalogue(int productId) const
    {
        if (!isFolder)
            return client().fetchCheckedCatalogue(productId);

        juce::MemoryBlock document, signature;
        const auto folder = juce::File(location);
        if (folder.getChildFile("firmware.xml").getSize() >
                static_cast<juce::int64>(CatalogueHelpers::maxDocumentBytes) ||
            !folder.getChildFile("firmware.xml").loadFileAsData(document))
        {
            SignedCatalogueHelpers::Checked unreadable;
            unreadable.problem = "has no readable firmware.xml within its bounds";
            return unreadable;
        }
        const auto signatureFile = folder.getChildFile("firmware.xml.minisig");
        const bool hasSignature =
            signatureFile.getSize() <= static_cast<juce::int64>(SignatureHelpers::maxSignatureFileBytes) &&
            signatureFile.loadFileAsData(signature);
        return SignedCatalogueHelpers::check(document, hasSignature ? &signature : nullptr,
                                             "no firmware.xml.minisig of at most 16 KiB beside it", publicKey,
                                             productId, oldestSignature);
    }

    bool image(const juce::ValueTree& entry, juce::MemoryBlock& bytes) const
    {
        if (!isFolder)
        {
            const auto server = client();
            return server.download(server.imageUrlFor(entry), bytes);
        }
        const auto folder = juce::File(location);
        const auto file = folder.getChildFile(juce::URL::removeEscapeChars(entry["fw"].toString()));
        return file.isAChildOf(folder) &&
               file.getSize() <= static_cast<juce::int64>(FirmwareUploader::largestImage) &&
               file.loadFileAsData(bytes);
    }

    juce::String document() const
    {
        return isFolder ? juce::File(location).getChildFile("firmware.xml").loadFileAsString()
                        : juce::String();
    }

private:
    FirmwareServerClient client() const
    {
        return FirmwareServerClient(location, {},
                                    HttpHelpers::blockingWait(FirmwareServerLimits{}.waitSliceMs), publicKey,
                                    oldestSignature);
    }
};

// The line of the document where the entry's image is named, when the document is at hand.
juce::String lineOf(const juce::String& document, const juce::ValueTree& entry)
{
    const auto at = document.indexOf("\"" + entry["fw"].toString() + "\"");
    if (at < 0)
        return {};
    return "line " + juce::String(juce::StringArray::fromLines(document.substring(0, at)).size()) + ": ";
}

// As trellan-upgrade versions says it: by which key, and when.
juce::String signedText(const SignedCatalogueHelpers::Checked& catalogue)
{
    if (catalogue.signedBy.isEmpty())
        return {};
    return ", signed by key " + catalogue.signedBy +
           (catalogue.signedAt.has_value() ? " on " + TrustedComment::asText(*catalogue.signedAt)
                                           : juce::String());
}

juce::String imageProblem(const Source& source, const juce::ValueTree& entry, int productId)
{
    juce::MemoryBlock bytes;
    if (!source.image(entry, bytes))
        return "the image cannot be had";
    if (bytes.getSize() < FirmwareUploader::smallestImage || bytes.getSize() > FirmwareUploader::largestImage)
        return "the image is " + juce::String(bytes.getSize()) + " bytes, not 512 to 63487";
    if (!FirmwareServerClient::matchesChecksum(entry, bytes))
        return "the image's sha256 is not the catalogue's";
    if (!FirmwareServerClient::imageNameFits(entry, productId))
        return "the image's file name does not fit the model's pattern";
    return {};
}
} // namespace

int CatalogueChecker::check(const juce::String& sourceText, const juce::String& publicKey,
                            juce::int64 oldestSignature, std::ostream& out)
{
    Source source{sourceText, publicKey, oldestSignature,
                  juce::File::isAbsolutePath(sourceText) && juce::File(sourceText).isDirectory()};
    const auto document = source.document();
    int problems = 0;
    for (const auto& model : ProductHelpers::productModels())
    {
        const auto catalogue = source.catalogue(model.id);
        out << model.displayName << " (product " << model.id << "): ";
        if (catalogue.entries.getNumChildren() == 0)
        {
            out << "nothing is offered"
                << (catalogue.problem.isNotEmpty() ? ": the catalogue " + catalogue.problem : juce::String())
                << "\n";
            problems += catalogue.problem.isNotEmpty() ? 1 : 0;
            continue;
        }
        const auto newest = VersionHelpers::newestIndex(catalogue.entries);
        juce::StringArray offered, found;
        for (int i = 0; i < catalogue.entries.getNumChildren(); ++i)
        {
            const auto entry = catalogue.entries.getChild(i);
            const auto label =
                TextHelpers::forDisplay(entry["name"].toString() + " v" + entry["version"].toString());
            offered.add(label + (i == newest ? " (newest)" : ""));
            if (const auto problem = imageProblem(source, entry, model.id); problem.isNotEmpty())
                found.add("  problem: " + lineOf(document, entry) + label + ": " + problem);
        }
        out << offered.joinIntoString(", ") << signedText(catalogue) << "\n";
        for (const auto& line : found)
            out << line << "\n";
        problems += found.size();
    }
    return problems;
}

} // namespace torvix
