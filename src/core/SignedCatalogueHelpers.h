#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace torvix::SignedCatalogueHelpers
{

/** A catalogue document read for one product, and what became of it. */
struct Checked
{
    juce::ValueTree entries{"firmwares"}; // the product's entries in the document's order
    juce::String problem;    // why there are none: "could not be reached: ...", "could not be verified: ..."
    bool unverified = false; // a key was given and the signature did not hold: nothing of it counts
    juce::String signedBy;   // the key id of the valid signature, when a key was given
    juce::String documentProblem; // why the document itself was refused ("is not well-formed XML (...)")
};

/** The rules a catalogue meets before anything of it is offered, wherever it came from: with a public key
    (minisign's, its base64 line or whole file), a valid signature by that key over the exact bytes, and a
    sha256 on every entry kept (an entry without one is dropped, so that the signature covers each image);
    then the document's own bounds (CatalogueHelpers). signature is nullptr when none could be had, for
    the reason given. */
Checked check(const juce::MemoryBlock& document, const juce::MemoryBlock* signature,
              const juce::String& whyNoSignature, const juce::String& publicKey, int productId);

} // namespace torvix::SignedCatalogueHelpers
