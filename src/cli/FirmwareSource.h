#pragma once

#include "cli/CliContext.h"
#include "core/FirmwareServerClient.h"

#include <juce_data_structures/juce_data_structures.h>

namespace torvix
{

/** Where the command-line upgrader takes its image from: the newest or a named version of the firmware
    server's catalogue, or a local file. Every check the wizard makes of an image is made here, before
    the controller is touched. */
class FirmwareSource
{
public:
    struct Choice
    {
        bool latest = false;
        juce::String version; // a version attribute of the catalogue
        juce::String file;    // a local path
    };

    struct Image
    {
        juce::MemoryBlock bytes;
        juce::String origin;      // "server" or "file"
        juce::String version;     // from the catalogue; empty for a file
        juce::String name;        // the entry's name, or the file's path
        juce::String sha256;      // of the bytes, 64 lower-case hexadecimal digits
        juce::String address;     // of a server's image: its URL
        juce::String signature;   // of a server's image: what its catalogue's signature says
        juce::int64 fileSize = 0; // a file's whole size, which may be more than was read of it
    };

    /** publicKey: the minisign key the catalogue must be signed with; empty when it is not signed. */
    FirmwareSource(const CliContext& context, juce::String serverBaseUrl, juce::String publicKey);

    /** The product's catalogue, its signature checked when there is a key. */
    FirmwareServerClient::Catalogue fetchCatalogue(int productId) const;

    /** The release notes of each entry of the catalogue, in its order (see
        FirmwareServerClient::fetchReleaseNotes). */
    std::vector<ReleaseNotes::Notes> fetchReleaseNotes(const juce::ValueTree& catalogue) const;

    /** Fetches or reads the chosen image for the product into image; the message of the check that
        failed, or an empty string. */
    juce::String obtain(const Choice& choice, int productId, Image& image) const;

    /** What to say when the catalogue had nothing for the product: why it could not be verified, the
        problem fetchCatalogue gave, or that the server offers nothing. */
    juce::String nothingOffered(int productId, const FirmwareServerClient::Catalogue& catalogue) const;

private:
    FirmwareServerClient makeClient() const;
    juce::String fromServer(const Choice& choice, int productId, Image& image) const;
    juce::String fromFile(const juce::String& path, int productId, Image& image) const;

    const CliContext& context;
    const juce::String serverBaseUrl;
    const juce::String publicKey;
};

} // namespace torvix
