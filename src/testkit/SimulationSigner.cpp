/*
 * Derives an Ed25519 key pair and a key id from a name, and writes public keys and signatures in
 * minisign's text form. The constructor fills the three key fields once; the other methods only
 * read them, until the destructor wipes the secret key. Key and signature lines get a ten-byte
 * prefix from keyed() before they go through base64(), while the trusted comment's signature is
 * encoded without one.
 */
#include "testkit/SimulationSigner.h"

#include <sodium.h>

#include <vector>

namespace torvix
{

namespace
{
template <typename Bytes> std::string base64(const Bytes& bytes)
{
    // The encoded length counts the terminating zero: 42 bytes need 57 characters here, of which
    // 56 are text.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

// minisign's binary lines: the algorithm's two letters, the key id, then the key or the signature.
template <typename Bytes>
std::vector<unsigned char> keyed(char first, char second, const std::array<unsigned char, 8>& keyId,
                                 const Bytes& rest)
{
    std::vector<unsigned char> line{static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
    line.insert(line.end(), keyId.begin(), keyId.end());
    line.insert(line.end(), rest.begin(), rest.end());
    return line;
}
// The trusted comment minisign -S writes for firmware.xml signed now.
std::string toolsTrustedComment(bool legacy)
{
    return "timestamp:" + std::to_string(juce::Time::currentTimeMillis() / 1000) + "\tfile:firmware.xml" +
           (legacy ? "" : "\thashed");
}
} // namespace

SimulationSigner::SimulationSigner(const juce::String& keyName)
{
    // sodium_init() returns 1 if the library was already set up, so any result that is not
    // negative will do.
    [[maybe_unused]] const auto ready = sodium_init();
    jassert(ready >= 0);

    // The seed and the key id, both from the name.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> derived{};
    // The prefix is hashed along with the name; changing a letter of it would change every key.
    const auto name = ("torvix simulation key: " + keyName).toStdString();
    crypto_generichash(derived.data(), derived.size(), reinterpret_cast<const unsigned char*>(name.data()),
                       name.size(), nullptr, 0);
    crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), derived.data());
    // Of the 64 derived bytes, 0 to 31 are the seed and 32 to 39 the key id; the rest are not
    // used.
    std::copy(derived.begin() + crypto_sign_SEEDBYTES, derived.begin() + crypto_sign_SEEDBYTES + 8,
              keyId.begin());
}

SimulationSigner::~SimulationSigner()
{
    // Unlike a plain fill before the object goes away, this call is not optimised out.
    sodium_memzero(secretKey.data(), secretKey.size());
}

juce::String SimulationSigner::publicKeyLine() const
{
    // The key's letters are "Ed" whichever kind of signature it checks; only the signature line
    // tells the two kinds apart. The line is 2 + 8 + 32 = 42 bytes, so 56 characters without
    // padding.
    return base64(keyed('E', 'd', keyId, publicKey));
}

juce::String SimulationSigner::publicKeyFile() const
{
    // minisign names the key by its id read as a little-endian number.
    juce::uint64 number = 0;
    // Starts at the last byte, the most significant one. The test comes before the decrement, so
    // the unsigned index ends after 0 without wrapping in the body.
    for (size_t i = keyId.size(); i-- > 0;)
        number = (number << 8) | keyId[i];
    return "untrusted comment: minisign public key " +
           juce::String::toHexString(static_cast<juce::int64>(number)).toUpperCase() + "\n" +
           publicKeyLine() + "\n";
}

std::string SimulationSigner::sign(const void* data, size_t size, bool legacy,
                                   const std::string& trustedComment) const
{
    const auto* message = static_cast<const unsigned char*>(data);
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    if (!legacy)
    {
        // Pointer and size change together, so the one signing call below serves both kinds.
        crypto_generichash(hash.data(), hash.size(), message, size, nullptr, 0);
        message = hash.data();
        size = hash.size();
    }
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message, size, secretKey.data());

    const auto signatureLine = keyed('E', legacy ? 'd' : 'D', keyId, signature);

    // The trusted comment is signed together with the signature it follows.
    const auto comment = trustedComment.empty() ? toolsTrustedComment(legacy) : trustedComment;
    // The bare 64 signature bytes come first, without letters or key id, then the comment without
    // its line break.
    std::vector<unsigned char> signedComment(signature.begin(), signature.end());
    signedComment.insert(signedComment.end(), comment.begin(), comment.end());
    std::array<unsigned char, crypto_sign_BYTES> commentSignature{};
    crypto_sign_detached(commentSignature.data(), nullptr, signedComment.data(), signedComment.size(),
                         secretKey.data());

    // The first line is covered by neither signature. The trusted comment is written as given and
    // has to be a single line to keep the file at four.
    return "untrusted comment: signature from the simulation's key\n" + base64(signatureLine) +
           "\ntrusted comment: " + comment + "\n" + base64(commentSignature) + "\n";
}

std::string SimulationSigner::sign(const juce::String& document, bool legacy,
                                   const std::string& trustedComment) const
{
    // The byte count leaves out the terminating zero, so the zero is not signed.
    return sign(document.toRawUTF8(), document.getNumBytesAsUTF8(), legacy, trustedComment);
}

} // namespace torvix
