#pragma once

#include "core/FirmwareServerLimits.h"
#include "core/HttpHelpers.h"
#include "core/ReleaseNotes.h"
#include "core/SignedCatalogueHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <functional>
#include <vector>

namespace torvix
{

class HttpSession;

/** The maker's firmware server: its catalogue firmware.xml, filtered for one product, and the download
    of one image. Every request runs on a thread of its own while the caller's thread waits, and each is
    bounded by the limits, whatever the server does. */
class FirmwareServerClient
{
public:
    /** wait is the caller's side of every request (see HttpHelpers::Wait). With a public key (minisign's,
        as its base64 line or whole file) the catalogue counts only with a valid signature by that key
        beside it, made for firmware.xml and, when oldestSignature is above 0, no earlier than that
        (seconds since 1970; see SignedCatalogueHelpers::check). */
    FirmwareServerClient(juce::String baseUrl, FirmwareServerLimits limits, HttpHelpers::Wait wait,
                         juce::String publicKey = {}, juce::int64 oldestSignature = 0);

    /** A fetched catalogue and what became of it. */
    using Catalogue = SignedCatalogueHelpers::Checked;

    /** The catalogue for the product, its signature checked when there is a key. In a signed catalogue an
        entry without a sha256 is dropped, so that the signature covers every image. Its requests share
        one connection where the server keeps it open. */
    Catalogue fetchCheckedCatalogue(int productId) const;

    /** The product's entries in the server's order; the empty "firmwares" tree when there are none, the
        product is not one of ours, or the server is down, answers with an error, sends a document
        that is broken or too large, or takes longer than the catalogue's limit for both requests.
        problem, when given, tells a server that could not be reached or answered with an error ("could
        not be reached: ...", "answered with HTTP status 404") from one that offers nothing, for which
        it stays empty. */
    juce::ValueTree fetchCatalogue(int productId, juce::String* problem = nullptr) const;

    /** The address of an entry's image: its fw attribute below the base URL. */
    juce::URL imageUrlFor(const juce::ValueTree& entry) const;

    /** Fetches the image into memory and writes it to the target once it has arrived whole, so a failed
        transfer leaves no file. A transfer that stalls, or takes longer than the image's total limit
        however steadily bytes arrive, fails. */
    bool download(const juce::URL& imageUrl, const juce::File& target) const;

    /** The image itself; false when the transfer failed, was refused or is larger than the largest
        image. */
    bool download(const juce::URL& imageUrl, juce::MemoryBlock& image) const;

    /** The address of an entry's release notes: its notes attribute below the base URL, as fw is for
        its image. */
    juce::URL notesUrlFor(const juce::ValueTree& entry) const;

    /** The release notes of every entry of a catalogue, in its order, fetched one after another on one
        connection and checked (ReleaseNotes::fromBytes). All of them together take no longer than the
        notes' time limit, and each request is given up when nothing arrives for as long as the probe of
        the catalogue may wait: notes that could not be had are unreadable, and hold nothing else up. */
    std::vector<ReleaseNotes::Notes> fetchReleaseNotes(const juce::ValueTree& catalogue) const;

    /** The release notes of one entry, within the same limits. */
    ReleaseNotes::Notes fetchReleaseNotesOf(const juce::ValueTree& entry) const;

    /** Whether the image has the entry's sha256, when it names one (64 hexadecimal digits, either
        case); an entry without one takes any image. */
    static bool matchesChecksum(const juce::ValueTree& entry, const juce::MemoryBlock& image);

    /** The file name the entry's fw attribute decodes to (its last path segment). */
    static juce::String imageNameOf(const juce::ValueTree& entry);

    /** Whether that file name fits the product's pattern, as a local file's name must: a server that
        names another model's image for this product is not believed. */
    static bool imageNameFits(const juce::ValueTree& entry, int productId);

private:
    ReleaseNotes::Notes fetchNotes(HttpSession& session, const juce::ValueTree& entry,
                                   std::chrono::steady_clock::time_point deadline) const;

    const juce::String baseUrl;
    const FirmwareServerLimits limits;
    const HttpHelpers::Wait wait;
    const juce::String publicKey;
    const juce::int64 oldestSignature;
};

} // namespace torvix
