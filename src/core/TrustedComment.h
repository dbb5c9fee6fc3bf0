#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace torvix
{

/** What a minisign signature's trusted comment says: minisign's own ("timestamp:1767225600\tfile:
    firmware.xml\thashed") or one the signer wrote with -t, its fields apart by tabs or spaces. Only the
    fields that matter here are read: the file it names and the time of signing. */
class TrustedComment
{
public:
    explicit TrustedComment(const juce::String& comment);

    /** The values of its "file:" fields, in order. */
    const juce::StringArray& getFiles() const { return files; }

    /** Seconds since 1970 (UTC): its one "timestamp:" field, when that is a decimal number no later than
        the last second of the year 9999; nothing when there is none, several, or another value. */
    std::optional<juce::int64> getSigningTime() const { return signingTime; }

    /** The latest signing time there can be. */
    static constexpr juce::int64 latestTime = 253402300799; // 9999-12-31 23:59:59 UTC

    /** A time as "2026-01-01 00:00:00 UTC". */
    static juce::String asText(juce::int64 secondsSince1970);

    /** A time in ISO 8601, "2026-01-01T00:00:00Z". */
    static juce::String asIso8601(juce::int64 secondsSince1970);

private:
    juce::StringArray files;
    std::optional<juce::int64> signingTime;

    JUCE_LEAK_DETECTOR(TrustedComment)
};

} // namespace torvix
