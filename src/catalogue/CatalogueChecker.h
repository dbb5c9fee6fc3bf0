#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace torvix
{

/** Applies to a published catalogue, in a folder or on a server, the rules the upgrader applies: the
    document's bounds, the signature when there is a key, each image's size and sha256 and its name
    against its model's pattern, the release notes an entry names (their size, UTF-8 and sha256), the
    file the signature names and its signing time. Prints what a user
    of each model would be offered, then each problem with the line of the document it comes from. */
class CatalogueChecker
{
public:
    /** source: a folder holding firmware.xml, or the server's base URL; oldestSignature: the oldest
        signing time the upgrader takes (seconds since 1970; 0: any). Returns the number of problems. */
    static int check(const juce::String& source, const juce::String& publicKey, juce::int64 oldestSignature,
                     std::ostream& out);
};

} // namespace torvix
