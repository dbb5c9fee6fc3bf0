#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <limits>

namespace torvix::HttpHelpers
{

/** What a single GET may take from the server before it is given up. A zero time means no limit. */
struct Limits
{
    int connectTimeoutMs = 0;
    int totalTimeoutMs = 0;
    int stallTimeoutMs = 0; // fails when no byte has arrived for this long, before the status line or later
    size_t maxBodyBytes = std::numeric_limits<size_t>::max(); // announced or delivered
    bool stopAtBody = false; // ends as soon as the status and headers are in; the body is not read
};

struct Response
{
    /** The transfer ended within the limits: the whole body and its whole announced length arrived
        (with stopAtBody: the headers arrived). */
    bool complete = false;
    int status = 0;
    juce::MemoryBlock body;
    juce::String error; // why the transfer did not end well, in libcurl's words; empty when it did

    bool succeeded() const { return complete && status >= 200 && status <= 299; }
};

/** The caller's side of the wait for a transfer, called on the caller's thread again and again until
    the transfer has ended. Each call returns as soon as `ended` is signalled (the transfer's thread
    signals it the moment the transfer ends), or after a short while of the caller's choosing: true to
    wait on, false to abandon the transfer at once. */
using Wait = std::function<bool(const juce::WaitableEvent& ended)>;

/** A wait that blocks the caller's thread on the event for at most sliceMs at a time, then asks
    keepWaiting (when given) whether to wait on. */
Wait blockingWait(int sliceMs, std::function<bool()> keepWaiting = {});

/** A GET of an https URL (one without a scheme counts as https), or of a plain http one whose host is
    this machine (ServerUrlHelpers::isLoopbackHost), with the system's certificate store, following at
    most five redirects under the same rule, never from https to http; any other URL is refused at once
    as incomplete. The transfer runs on a thread of its own while the caller's thread waits (see Wait);
    an abandoned transfer counts as incomplete. Abandoning and every limit hold in every phase, a host
    name still being resolved included. Its connection is closed afterwards; HttpSession keeps it for
    the next request. */
Response get(const juce::String& url, const Limits& limits, const Wait& wait);

/** The path a GET of this URL asks its server for, as get sends it: dot segments resolved, percent
    escapes and plus signs kept as written, no query. Empty when get would refuse the URL as malformed
    (a space or a control character in it, for one). */
juce::String requestedPath(const juce::String& url);

} // namespace torvix::HttpHelpers
