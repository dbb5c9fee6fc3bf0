#include "core/SignedCatalogueHelpers.h"

#include "core/CatalogueHelpers.h"
#include "core/SignatureHelpers.h"

namespace torvix::SignedCatalogueHelpers
{

namespace
{
bool namesAChecksum(const juce::ValueTree& entry)
{
    const auto sha256 = entry["sha256"].toString();
    return sha256.length() == 64 && sha256.containsOnly("0123456789abcdefABCDEF");
}

bool signatureHolds(const juce::MemoryBlock& document, const juce::MemoryBlock* signature,
                    const juce::String& whyNoSignature, const juce::String& publicKey, Checked& checked)
{
    checked.unverified = true;
    const auto key = SignatureHelpers::parsePublicKey(publicKey);
    if (!key.has_value())
        checked.problem = "could not be verified: the key it is checked with is not a minisign public key";
    else if (signature == nullptr)
        checked.problem =
            "could not be verified: its signature could not be fetched (" + whyNoSignature + ")";
    else if (const auto verdict = SignatureHelpers::verify(document.getData(), document.getSize(),
                                                           signature->getData(), signature->getSize(), *key);
             !verdict.valid)
        checked.problem = "could not be verified: " + verdict.problem;
    else
    {
        checked.unverified = false;
        checked.signedBy = key->keyIdText();
    }
    return !checked.unverified;
}
} // namespace

Checked check(const juce::MemoryBlock& document, const juce::MemoryBlock* signature,
              const juce::String& whyNoSignature, const juce::String& publicKey, int productId)
{
    Checked checked;
    if (publicKey.isNotEmpty() && !signatureHolds(document, signature, whyNoSignature, publicKey, checked))
        return checked;

    checked.entries = CatalogueHelpers::parseFirmwareCatalogue(document.getData(), document.getSize(),
                                                               productId, &checked.documentProblem);
    // The signature covers an image only through its checksum.
    if (checked.signedBy.isNotEmpty())
        for (int i = checked.entries.getNumChildren(); --i >= 0;)
            if (!namesAChecksum(checked.entries.getChild(i)))
                checked.entries.removeChild(i, nullptr);
    return checked;
}

} // namespace torvix::SignedCatalogueHelpers
