#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace torvix::SignedCatalogueHelpers
{

/** A catalogue document read for one product, and what became of it. */
struct Checked
{
    juce::ValueTree entries{"firmwares"}; // the product's entries in the document's order
    juce::String problem;    // why there are none: "could not be reached: ...", "could not be verified: ..."
    bool unverified = false; // a key was given and the signature did not hold: nothing of it counts
    juce::String signedBy;   // the key id of the valid signature, when a key was given
    std::optional<juce::int64> signedAt; // when it was signed (seconds since 1970, UTC), when it says
    juce::String documentProblem; // why the document itself was refused ("is not well-formed XML (...)")
};

/** The name the signature's trusted comment must give: a signature of any other file by the same key is
    not one of the catalogue. */
inline constexpr const char* signedFileName = "firmware.xml";

/** The rules a catalogue meets before anything of it is offered, wherever it came from: with a public key
    (minisign's, its base64 line or whole file), a valid signature by that key over the exact bytes whose
    trusted comment names firmware.xml and, when oldestSignature is above 0, a signing time no earlier
    than that (seconds since 1970): an older catalogue by the same key is not taken back; and a sha256 on
    every entry kept (an entry without one is dropped, so that the signature covers each image); then the
    document's own bounds (CatalogueHelpers). signature is nullptr when none could be had, for the reason
    given. */
Checked check(const juce::MemoryBlock& document, const juce::MemoryBlock* signature,
              const juce::String& whyNoSignature, const juce::String& publicKey, int productId,
              juce::int64 oldestSignature = 0);

} // namespace torvix::SignedCatalogueHelpers
