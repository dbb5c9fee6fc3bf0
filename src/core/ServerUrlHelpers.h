#pragma once

#include <juce_core/juce_core.h>

namespace torvix::ServerUrlHelpers
{

/** What may be done with a firmware server's base URL. */
struct Verdict
{
    enum class Kind
    {
        secure,        // https
        plainLoopback, // plain http to this machine: usable, but the caller warns
        refused
    };

    Kind kind = Kind::refused;
    juce::String reason; // one line: why it was refused, or the warning for plain http
};

/** Accepts https://host[:port]/path/ ending in "/", and plain http only to a loopback host; refuses
    everything else (no or another scheme, no trailing "/", a user name or password, an empty or
    malformed host or port, spaces, control or non-ASCII characters, a query or a fragment). */
Verdict checkBaseUrl(const juce::String& url);

/** Whether a URL's host names this machine: "localhost", 127.0.0.0/8 written as four decimal numbers,
    or "[::1]". */
bool isLoopbackHost(const juce::String& host);

} // namespace torvix::ServerUrlHelpers
