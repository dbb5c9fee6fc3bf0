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

    bool succeeded() const { return complete && status >= 200 && status <= 299; }
};

/** A GET of an http or https URL, with the system's certificate store, following at most five
    redirects, never from https to http. The transfer runs on a thread of its own; the caller's thread
    calls waitOneSlice (which should return after a short while) until it has ended. When waitOneSlice
    returns false the transfer is abandoned at once and counts as incomplete. */
Response get(const juce::String& url, const Limits& limits, const std::function<bool()>& waitOneSlice);

} // namespace torvix::HttpHelpers
