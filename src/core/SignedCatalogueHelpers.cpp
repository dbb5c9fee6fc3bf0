/*
 * Decides which entries of a downloaded catalogue may be offered. With a public key, the signature
 * is checked over the raw document bytes first, then the file name and age its trusted comment
 * gives; the XML is parsed only after that has succeeded. Entries without a usable checksum are
 * then dropped. With an empty key the document goes straight to the parser and every entry it
 * yields is kept. The outcome is gathered in one Checked, whose unverified and signedBy fields
 * tell the cases apart.
 */
#include "core/SignedCatalogueHelpers.h"

#include "core/CatalogueHelpers.h"
#include "core/SignatureHelpers.h"
#include "core/TextHelpers.h"
#include "core/TrustedComment.h"

namespace torvix::SignedCatalogueHelpers
{

namespace
{
// Only the form is checked: 64 hexadecimal digits in either case. Whether an image has that
// checksum is not decided here. A missing attribute gives an empty string and so fails on its
// length.
bool namesAChecksum(const juce::ValueTree& entry)
{
    const auto sha256 = entry["sha256"].toString();
    return sha256.length() == 64 && sha256.containsOnly("0123456789abcdefABCDEF");
}

// What the signature says of itself: which file it was made for and when. Only the maker can write it,
// so it is taken at its word; the maker's signatures of other files and of earlier catalogues are not
// this catalogue's.
juce::String commentProblem(const TrustedComment& comment, juce::int64 oldestSignature)
{
    const auto& files = comment.getFiles();
    if (files.isEmpty())
        return "its signature does not name the file it was made for (no \"file:" +
               juce::String(signedFileName) + "\" in its trusted comment)";
    if (files.size() > 1)
        return "its signature names more than one file";
    if (files[0] != signedFileName)
        return "its signature was made for another file, \"" + TextHelpers::forDisplay(files[0]) +
               "\", not " + signedFileName;
    // Without an age limit the signing time is not needed, so a comment without a timestamp
    // passes.
    if (oldestSignature <= 0)
        return {};

    const auto signedAt = comment.getSigningTime();
    if (!signedAt.has_value())
        return "its signature does not say when it was made (no \"timestamp:\" in its trusted comment)";
    // A catalogue signed at exactly oldestSignature is accepted; one signed a second earlier is
    // refused.
    if (*signedAt < oldestSignature)
        return "it was signed on " + TrustedComment::asText(*signedAt) +
               ", earlier than the list this version of the upgrader came with, signed on " +
               TrustedComment::asText(oldestSignature) +
               ": an outdated list may offer firmware that has since been withdrawn";
    return {};
}

bool signatureHolds(const juce::MemoryBlock& document, const juce::MemoryBlock* signature,
                    const juce::String& whyNoSignature, const juce::String& publicKey,
                    juce::int64 oldestSignature, Checked& checked)
{
    // Set before the first check and cleared only after the last, so that each early return leaves
    // the result marked as unverified.
    checked.unverified = true;
    const auto key = SignatureHelpers::parsePublicKey(publicKey);
    if (!key.has_value())
    {
        checked.problem = "could not be verified: the key it is checked with is not a minisign public key";
        return false;
    }
    if (signature == nullptr)
    {
        checked.problem =
            "could not be verified: its signature could not be fetched (" + whyNoSignature + ")";
        return false;
    }
    const auto verdict = SignatureHelpers::verify(document.getData(), document.getSize(),
                                                  signature->getData(), signature->getSize(), *key);
    const TrustedComment comment(verdict.trustedComment);
    // The comment is judged only once the signature has held. An invalid verdict must carry a
    // non-empty problem, since an empty one is read as success below; each refusal in
    // SignatureHelpers::verify has a text.
    const auto problem = verdict.valid ? commentProblem(comment, oldestSignature) : verdict.problem;
    if (problem.isNotEmpty())
    {
        checked.problem = "could not be verified: " + problem;
        return false;
    }
    checked.unverified = false;
    checked.signedBy = key->keyIdText();
    // May stay empty: a missing time is refused only when an oldest signing time was given.
    checked.signedAt = comment.getSigningTime();
    return true;
}
} // namespace

Checked check(const juce::MemoryBlock& document, const juce::MemoryBlock* signature,
              const juce::String& whyNoSignature, const juce::String& publicKey, int productId,
              juce::int64 oldestSignature)
{
    // On a failed signature this is returned with its entries still empty, so that nothing of the
    // document reaches the caller.
    Checked checked;
    if (publicKey.isNotEmpty() &&
        !signatureHolds(document, signature, whyNoSignature, publicKey, oldestSignature, checked))
        return checked;

    // A refused document is reported through documentProblem; problem is left for failures of the
    // signature.
    checked.entries = CatalogueHelpers::parseFirmwareCatalogue(document.getData(), document.getSize(),
                                                               productId, &checked.documentProblem);
    // The signature covers an image only through its checksum.
    if (checked.signedBy.isNotEmpty())
        for (int i = checked.entries.getNumChildren(); --i >= 0;)
            if (!namesAChecksum(checked.entries.getChild(i)))
                checked.entries.removeChild(i, nullptr);
    // The loop above runs from the last entry to the first, because removing a child shifts the
    // indices of those after it.
    return checked;
}

} // namespace torvix::SignedCatalogueHelpers
