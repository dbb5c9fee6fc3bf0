/*
 * Gets a firmware image from a local file or from the firmware server and checks it, or fetches
 * just the catalogue and its release notes. obtain() is the way to an image: it picks fromFile()
 * or fromServer(), which hold the file name against the model and fill the Image, then checks the
 * size and adds the SHA-256. All three return an empty string for success and otherwise the
 * message for the user, in which case the Image may be partly filled and its bytes must not be
 * written to a controller. Server requests go through a client built by makeClient() from the
 * context's limits.
 */
#include "cli/FirmwareSource.h"

#include "core/FirmwareServerClient.h"
#include "core/FirmwareUploader.h"
#include "core/ProductModels.h"
#include "core/SupportReport.h"
#include "core/TextHelpers.h"
#include "core/VersionHelpers.h"

#include <juce_cryptography/juce_cryptography.h>

#include <filesystem>

namespace torvix
{

namespace
{
constexpr const char* wrongSize = "Wrong file size, or cannot find this file!";

// The system's words, then the limits and what this image has.
juce::String wrongSizeText(const juce::String& what)
{
    return juce::String(wrongSize) + " A firmware file has " + juce::String(FirmwareUploader::smallestImage) +
           " to " + juce::String(FirmwareUploader::largestImage) + " bytes; " + what;
}

juce::String bytes(juce::int64 count)
{
    return juce::String(count) + (count == 1 ? " byte" : " bytes");
}

// The system's words, then which model's firmware the name looks like, and the names this model's have.
juce::String notMatchingText(const juce::String& fileName, int productId)
{
    // The product is recognised from the name without its extension.
    // createFileWithoutCheckingPath() is used because a bare file name is no absolute path, which
    // the usual juce::File constructor asserts on in debug builds.
    const auto fits = ProductHelpers::recogniseProduct(
        juce::File::createFileWithoutCheckingPath(fileName).getFileNameWithoutExtension());
    const auto model = ProductHelpers::displayNameFor(productId);
    const auto wanted = "the " + model + "'s firmware files are named like \"" +
                        ProductHelpers::namePatternFor(productId) + "\". Take a " + model + " firmware file";
    const auto shown =
        "Not the matching firmware ! \"" + TextHelpers::forDisplay(fileName) + "\" is named like ";
    if (fits == ProductHelpers::noProduct)
        return shown + "no model's firmware; " + wanted;
    return shown + "the " + ProductHelpers::displayNameFor(fits) + "'s firmware, and " + wanted +
           ", or connect the controller that file is for";
}
} // namespace

FirmwareSource::FirmwareSource(const CliContext& contextToUse, juce::String serverBaseUrlToUse,
                               juce::String publicKeyToUse)
    : context(contextToUse), serverBaseUrl(std::move(serverBaseUrlToUse)),
      publicKey(std::move(publicKeyToUse))
{
}

FirmwareServerClient FirmwareSource::makeClient() const
{
    // A signal abandons the request within a slice.
    const auto& interrupted = context.interrupted;
    // The callback returns true for as long as the wait may go on, and reads the flag anew each
    // time. It holds a reference to the context's flag, so the client must not outlive the
    // context.
    return {serverBaseUrl, context.serverLimits,
            HttpHelpers::blockingWait(context.serverLimits.waitSliceMs,
                                      [&interrupted] { return !interrupted.load(); }),
            publicKey, context.oldestCatalogueSignature};
}

FirmwareServerClient::Catalogue FirmwareSource::fetchCatalogue(int productId) const
{
    return makeClient().fetchCheckedCatalogue(productId);
}

std::vector<ReleaseNotes::Notes> FirmwareSource::fetchReleaseNotes(const juce::ValueTree& catalogue) const
{
    return makeClient().fetchReleaseNotes(catalogue);
}

juce::String FirmwareSource::nothingOffered(int productId,
                                            const FirmwareServerClient::Catalogue& catalogue) const
{
    const auto server = "The firmware server at \"" + TextHelpers::forDisplay(serverBaseUrl) + "\"";
    const auto& problem = catalogue.problem;
    // Only the part of the problem after its first ": " goes into the brackets, as the sentence
    // here replaces what stands before it: "a: b: c" would leave "b: c".
    if (catalogue.unverified)
        return server +
               ": the list of firmware from the server could not be verified, so nothing from it "
               "will be installed (" +
               problem.fromFirstOccurrenceOf(": ", false, false) + ")";
    // A problem's text is worded to read on after the server's name, hence no colon. Without one,
    // the list is simply empty for this model.
    return problem.isNotEmpty()
               ? server + " " + problem
               : server + " offers nothing for the " + ProductHelpers::displayNameFor(productId);
}

juce::String FirmwareSource::obtain(const Choice& choice, int productId, Image& image) const
{
    // A file wins: when one is given, the version and latest are not looked at.
    const auto message = choice.file.isNotEmpty() ? fromFile(choice.file, productId, image)
                                                  : fromServer(choice, productId, image);
    if (message.isNotEmpty())
        return message;

    // Both limits are themselves allowed sizes. For a file the message takes fileSize and not the
    // size of the bytes, because fromFile() stops reading one byte past the largest image: a file
    // three times too big has only that much in memory, yet its full length is what the user
    // should see.
    if (image.bytes.getSize() < FirmwareUploader::smallestImage ||
        image.bytes.getSize() > FirmwareUploader::largestImage)
        return wrongSizeText(
            (choice.file.isNotEmpty() ? "this one has " : "the one from the firmware server has ") +
            bytes(choice.file.isNotEmpty() ? image.fileSize
                                           : static_cast<juce::int64>(image.bytes.getSize())));

    // Computed once the size has passed, over the very bytes that are handed on.
    image.sha256 = juce::SHA256(image.bytes).toHexString();
    return {};
}

juce::String FirmwareSource::fromServer(const Choice& choice, int productId, Image& image) const
{
    const auto fetched = fetchCatalogue(productId);
    const auto& catalogue = fetched.entries;
    if (catalogue.getNumChildren() == 0)
        return nothingOffered(productId, fetched);

    // The newest by its number, wherever the server lists it.
    auto entry = choice.latest ? catalogue.getChild(VersionHelpers::newestIndex(catalogue))
                               : catalogue.getChildWithProperty("version", choice.version);
    // A version is matched as exact text, so "1.2" does not find "1.2.0"; should two entries have
    // the same one, the first is taken. No match gives an invalid tree, and the message then lists
    // what could have been asked for.
    if (!entry.isValid())
    {
        juce::StringArray versions;
        for (const auto& each : catalogue)
            versions.add(TextHelpers::forDisplay(each["version"].toString()));
        return "Version \"" + TextHelpers::forDisplay(choice.version) +
               "\" is not on the firmware server; it offers " + versions.joinIntoString(", ");
    }

    // The file name the server gives must fit the model, as a local file's must.
    if (!FirmwareServerClient::imageNameFits(entry, productId))
    {
        // The name is recognised again only to tell the user whose firmware it looks like; when it
        // fits no model, that remark is left out.
        const auto name = FirmwareServerClient::imageNameOf(entry);
        const auto fits = ProductHelpers::recogniseProduct(
            juce::File::createFileWithoutCheckingPath(name).getFileNameWithoutExtension());
        return "Not the matching firmware ! The firmware server offers \"" + TextHelpers::forDisplay(name) +
               "\" for the " + ProductHelpers::displayNameFor(productId) +
               ", whose firmware files are named like \"" + ProductHelpers::namePatternFor(productId) + "\"" +
               (fits != ProductHelpers::noProduct
                    ? " (that name is a " + ProductHelpers::displayNameFor(fits) + "'s)"
                    : juce::String()) +
               "; nothing was downloaded";
    }

    // Known before the download, so that the details of a failed one can name the image.
    const auto client = makeClient();
    image.origin = "server";
    image.version = entry["version"].toString();
    image.name = entry["name"].toString();
    // toString(false) leaves out the URL's GET parameters, so the address kept for the record can
    // be shorter than the one downloaded from below.
    image.address = client.imageUrlFor(entry).toString(false);
    image.signature = SupportReport::signatureOf(fetched);

    if (!client.download(client.imageUrlFor(entry), image.bytes))
        return "Could not download firmware file";
    // A download that succeeded may still hold other bytes than the catalogue describes. They stay
    // in image.bytes on this path, so the returned message is what keeps them from being used.
    if (!FirmwareServerClient::matchesChecksum(entry, image.bytes))
        return "Could not download firmware file: its sha256 is not the catalogue's";
    return {};
}

juce::String FirmwareSource::fromFile(const juce::String& path, int productId, Image& image) const
{
    // A relative path is taken from the folder the program was started in; getChildFile() returns
    // an absolute path as it is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    const auto shownPath = "\"" + TextHelpers::forDisplay(path) + "\"";
    std::error_code error;
    // The path goes through u8path() because the string is UTF-8, which a plain narrow path on
    // Windows would not be read as. The overload with an error_code does not throw, and it follows
    // symbolic links, so a link to a regular file is accepted.
    const auto status =
        std::filesystem::status(std::filesystem::u8path(file.getFullPathName().toStdString()), error);
    if (!std::filesystem::exists(status))
        return "The file " + shownPath + " does not exist";
    // Opening a pipe or a device would wait for a writer, for ever and deaf to Ctrl-C.
    if (!std::filesystem::is_regular_file(status))
        return shownPath + " is not a regular file: give a firmware image file (.bin)";
    // The name is checked before the file is opened, so another model's image is refused without
    // being read.
    if (!ProductHelpers::firmwareFileMatches(file, productId))
        return notMatchingText(file.getFileName(), productId);

    // One byte more than the largest image tells a file that is too big without reading all of it.
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return wrongSizeText("this one cannot be read");
    // The full length is noted here because the read below may stop short of it, and obtain()
    // needs it for its message. readIntoMemoryBlock() appends to the block, so image.bytes has to
    // be empty on entry.
    image.fileSize = stream.getTotalLength();
    stream.readIntoMemoryBlock(image.bytes, static_cast<ssize_t>(FirmwareUploader::largestImage + 1));

    image.origin = "file";
    // The full path is kept, so the record still tells which file it was when a relative path was
    // given.
    image.name = file.getFullPathName();
    return {};
}

} // namespace torvix
