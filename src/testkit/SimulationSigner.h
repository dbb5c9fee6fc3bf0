#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>

namespace torvix
{

/** Signs as the maker does with minisign, with an Ed25519 key made for the simulation: the simulators'
    firmware server signs its catalogue with it, and tests sign with it where Debian's minisign does not
    run.

    The key pair comes from a name, so the same name gives the same key on every run and every system, and
    another name another key. Only the .minisig file is written: minisign's secret-key file is never
    needed, as nothing else signs with these keys.
*/
class SimulationSigner
{
public:
    explicit SimulationSigner(const juce::String& keyName = "simulation");
    ~SimulationSigner();

    /** The public key's base64 line ("RW..."), as the build setting and --public-key take it. */
    juce::String publicKeyLine() const;

    /** The public key file, as minisign -G writes it: a comment naming the key id, then the line. */
    juce::String publicKeyFile() const;

    /** minisign's signature file for the exact bytes: prehashed ("ED", over their BLAKE2b-512) or, on
        request, legacy ("Ed", over the bytes themselves), and the trusted comment signed together with
        that signature. Without a trusted comment it writes minisign's own for firmware.xml, signed now. */
    std::string sign(const void* data, size_t size, bool legacy = false,
                     const std::string& trustedComment = {}) const;

    /** The same for a text, signed as its UTF-8 bytes. */
    std::string sign(const juce::String& document, bool legacy = false,
                     const std::string& trustedComment = {}) const;

private:
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> publicKey{};
    std::array<unsigned char, 64> secretKey{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SimulationSigner)
};

} // namespace torvix
