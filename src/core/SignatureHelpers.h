#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace torvix::SignatureHelpers
{

/** A minisign public key (Ed25519): the key id the signatures name and the key itself. */
struct PublicKey
{
    std::array<juce::uint8, 8> keyId{};
    std::array<juce::uint8, 32> key{};

    /** The key id as minisign prints it: the little-endian number in upper-case hexadecimal digits. */
    juce::String keyIdText() const;
};

/** The key from its base64 line ("RWQ...") or a whole minisign.pub file; nothing when the text is no key. */
std::optional<PublicKey> parsePublicKey(const juce::String& text);

/** The most of a signature file that is fetched or read: minisign itself reads at most its first 9,406
    bytes (its four lines at their longest), and what follows them it ignores. */
inline constexpr size_t maxSignatureFileBytes = 16 * 1024;

struct Verdict
{
    bool valid = false;
    juce::String problem;        // why not, in a few words, when not valid
    juce::String trustedComment; // the signed comment, when valid
};

/** Checks a minisign signature file against the exact bytes it is meant to sign, reading it exactly as
    minisign 0.11 does (SignatureFile): its lines and their lengths, its base64, the key id, the signature
    (prehashed "ED" or legacy "Ed") and the signature of its trusted comment. What the trusted comment
    says is the caller's to judge. */
Verdict verify(const void* message, size_t messageBytes, const void* signatureFile, size_t signatureBytes,
               const PublicKey& publicKey);

} // namespace torvix::SignatureHelpers
