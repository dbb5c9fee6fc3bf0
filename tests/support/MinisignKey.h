#pragma once

#include "support/ProgramRun.h"
#include "testkit/SimulationSigner.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace torvix::test
{

/** A key pair that signs as the maker signs: made by Debian's minisign tool in a folder of its own, or by
    the simulation's signer (libsodium) where that tool does not run. */
class MinisignKey
{
public:
    enum class Maker
    {
        debianTool,
        simulationSigner
    };

    /** Debian's minisign runs on the build machine; under Wine a test has no such tool to sign with. */
    static constexpr bool toolRunsHere()
    {
#if JUCE_WINDOWS
        return false;
#else
        return true;
#endif
    }
    static constexpr bool runsHere(Maker maker)
    {
        return maker == Maker::simulationSigner || toolRunsHere();
    }
    static constexpr const char* noToolHere =
        "the signatures are made by Debian's minisign, which Wine does not run";
    static const char* nameOf(Maker maker)
    {
        return maker == Maker::debianTool ? "DebianMinisign" : "SimulationSigner";
    }

    explicit MinisignKey(Maker maker = Maker::debianTool);
    ~MinisignKey();

    bool isValid() const
    {
        return valid;
    }

    /** The public key's base64 line, as the build setting and --public-key take it. */
    juce::String publicKeyLine() const;

    /** The public key file, its comment naming the key id. */
    juce::String publicKeyFile() const;

    /** The signature file for the document's UTF-8 bytes, signed as firmware.xml (prehashed; legacy on
        request), with the tool's own trusted comment, signed now, or the one given; empty when the tool
        failed. */
    std::string sign(const juce::String& document, bool legacy = false,
                     const std::string& trustedComment = {}) const;

    /** Debian's minisign -V -Q of the document with this signature file and key: its exit status, and on
        success the trusted comment as it prints it. */
    ProgramRun verifyWithTool(const juce::String& document, const std::string& signature) const;

private:
    juce::File folder;
    std::unique_ptr<SimulationSigner> signer; // the simulation's; none when the tool signs
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MinisignKey)
};

} // namespace torvix::test
