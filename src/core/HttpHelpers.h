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

/** A GET of an https URL (one without a scheme counts as https), or of a plain http one whose host is
    this machine (ServerUrlHelpers::isLoopbackHost), with the system's certificate store, following at
    most five redirects under the same rule, never from https to http; any other URL is refused at once
    as incomplete. The transfer runs on a thread of its own; the caller's thread calls waitOneSlice
    (which should return after a short while) until it has ended. When waitOneSlice returns false the
    transfer is abandoned at once and counts as incomplete. Abandoning and every limit hold in every
    phase, a host name still being resolved included. */
Response get(const juce::String& url, const Limits& limits, const std::function<bool()>& waitOneSlice);

} // namespace torvix::HttpHelpers
