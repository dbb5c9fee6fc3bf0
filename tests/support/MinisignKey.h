#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace torvix::test
{

/** A key pair made by Debian's minisign tool in a folder of its own, signing as the maker signs. */
class MinisignKey
{
public:
    /** Debian's minisign runs on the build machine; under Wine a test has no such tool to sign with. */
    static constexpr bool toolRunsHere()
    {
#if JUCE_WINDOWS
        return false;
#else
        return true;
#endif
    }
    static constexpr const char* noToolHere =
        "the signatures are made by Debian's minisign, which Wine does not run";

    MinisignKey();
    ~MinisignKey();

    bool isValid() const
    {
        return valid;
    }

    /** The public key's base64 line, as the build setting and --public-key take it. */
    juce::String publicKeyLine() const;

    /** The signature file minisign makes for the document (prehashed; legacy on request); empty when the
        tool failed. */
    std::string sign(const juce::String& document, bool legacy = false) const;

private:
    juce::File folder;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MinisignKey)
};

} // namespace torvix::test
