/*
 * Parses minisign public keys and judges whether a signature file vouches for a block of bytes.
 * Control runs from the raw file through SignatureFile, which splits it into lines and decodes
 * their base64, to the algorithm letters, the key id and two libsodium checks: one over the
 * message, one over that signature joined with the trusted comment. The first step that fails ends
 * the check with its own problem text, so a valid verdict means that all of them passed.
 * parsePublicKey and verify each make sure that libsodium is initialised before they use it.
 */
#include "core/SignatureHelpers.h"

#include "core/SignatureFile.h"
#include "core/Utf8Helpers.h"

#include <sodium.h>

#include <string>
#include <vector>

namespace torvix::SignatureHelpers
{

namespace
{
constexpr const char* untrustedPrefix = "untrusted comment: ";

// sodium_init returns 1 when the library was initialised before, so 0 and 1 both count as ready.
// The static local runs it once, even when threads arrive together, and a failure is remembered
// for later calls.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict base64: the standard alphabet with its padding, nothing before or after it, and exactly the
// number of bytes expected.
template <size_t size> bool decodeExactly(const std::string& text, std::array<juce::uint8, size>& bytes)
{
    size_t decoded = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder stops at the first character outside the alphabet and can
    // still return 0. The comparisons of count and end are what reject short input and trailing
    // text.
    return sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded, &end,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           decoded == size && end == text.data() + text.size();
}

Verdict refused(const char* problem)
{
    return {false, problem, {}};
}

// The caller must have refused unknown algorithms already: whatever is not "Ed" is treated as
// prehashed here.
bool signatureHolds(const std::array<juce::uint8, 2>& algorithm, const std::array<juce::uint8, 64>& signature,
                    const void* message, size_t messageBytes, const PublicKey& publicKey)
{
    const auto* bytes = static_cast<const unsigned char*>(message);
    if (algorithm[0] == 'E' && algorithm[1] == 'd') // legacy: the message itself
        return crypto_sign_verify_detached(signature.data(), bytes, messageBytes, publicKey.key.data()) == 0;

    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{}; // prehashed: its BLAKE2b-512
    crypto_generichash(hash.data(), hash.size(), bytes, messageBytes, nullptr, 0);
    return crypto_sign_verify_detached(signature.data(), hash.data(), hash.size(), publicKey.key.data()) == 0;
}
} // namespace

juce::String PublicKey::keyIdText() const
{
    // The id bytes 01 02 03 04 05 06 07 08 are walked from last to first, giving 0807060504030201,
    // and are returned as 807060504030201.
    juce::String text;
    for (auto byte = keyId.rbegin(); byte != keyId.rend();
         ++byte) // minisign shows it as a little-endian number
        text << juce::String::toHexString(*byte).paddedLeft('0', 2).toUpperCase();
    // Without leading zeros, as the tool prints it.
    const auto digits = text.trimCharactersAtStart("0");
    // An id of eight zero bytes has lost all its digits by now.
    return digits.isEmpty() ? juce::String("0") : digits;
}

std::optional<PublicKey> parsePublicKey(const juce::String& text)
{
    auto lines = juce::StringArray::fromLines(text.trim());
    lines.removeEmptyStrings();
    // A single line is taken as the bare key; with two, the first must be the untrusted comment.
    // Blank lines were removed above and do not count.
    if (lines.isEmpty() || lines.size() > 2 || (lines.size() == 2 && !lines[0].startsWith(untrustedPrefix)))
        return std::nullopt;

    // 42 bytes: the letters "Ed", 8 bytes of key id and 32 bytes of key.
    std::array<juce::uint8, 42> bytes{};
    if (!sodiumReady() || !decodeExactly(lines[lines.size() - 1].trim().toStdString(), bytes) ||
        bytes[0] != 'E' || bytes[1] != 'd')
        return std::nullopt;

    PublicKey key;
    std::copy(bytes.begin() + 2, bytes.begin() + 10, key.keyId.begin());
    std::copy(bytes.begin() + 10, bytes.end(), key.key.begin());
    return key;
}

Verdict verify(const void* message, size_t messageBytes, const void* signatureFile, size_t signatureBytes,
               const PublicKey& publicKey)
{
    if (!sodiumReady())
        return refused("the signature cannot be checked");

    const auto read = SignatureFile::read(signatureFile, signatureBytes);
    if (read.problem != nullptr)
        return {false, juce::String("the signature file is not laid out as one: ") + read.problem, {}};
    const auto& lines = read.lines;

    // 74 bytes: 2 letters of algorithm, 8 bytes of key id and 64 bytes of signature.
    std::array<juce::uint8, 74> signatureLine{};
    std::array<juce::uint8, 64> commentSignature{};
    if (!SignatureFile::decodeBase64(lines.signature, signatureLine.data(), signatureLine.size()) ||
        !SignatureFile::decodeBase64(lines.commentSignature, commentSignature.data(),
                                     commentSignature.size()))
        return refused("the signature file is not valid base64 of the right length");

    const std::array<juce::uint8, 2> algorithm{signatureLine[0], signatureLine[1]};
    if (algorithm[0] != 'E' || (algorithm[1] != 'd' && algorithm[1] != 'D'))
        return refused("the signature uses an unknown algorithm");
    // Compared before the signature, so that a file signed with a different key gets this message
    // and not the one for a mismatch. The id only names a key; the proof is the signature check
    // below.
    if (!std::equal(publicKey.keyId.begin(), publicKey.keyId.end(), signatureLine.begin() + 2))
        return refused("the signature was made with another key");

    std::array<juce::uint8, 64> signature{};
    std::copy(signatureLine.begin() + 10, signatureLine.end(), signature.begin());
    if (!signatureHolds(algorithm, signature, message, messageBytes, publicKey))
        return refused("the signature does not match the file");

    // The trusted comment is signed together with the signature it follows.
    const auto& comment = lines.trustedComment;
    // The comment's raw bytes are used, before any conversion to a juce::String, because a single
    // differing byte makes the check fail.
    std::vector<unsigned char> signedComment(signature.begin(), signature.end());
    signedComment.insert(signedComment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(commentSignature.data(), signedComment.data(), signedComment.size(),
                                    publicKey.key.data()) != 0)
        return refused("the signature's trusted comment was changed");

    // A signed comment that is not UTF-8 leaves the verdict valid but comes back as an empty text.
    const auto text = Utf8Helpers::isValid(comment.data(), comment.size())
                          ? juce::String::fromUTF8(comment.data(), static_cast<int>(comment.size()))
                          : juce::String();
    return {true, {}, text};
}

} // namespace torvix::SignatureHelpers
