/*
 * Supplies the blocking wait, runs a single GET through a session that lasts for that call, and
 * reads a URL's path with curl's parser.
 */
#include "core/HttpHelpers.h"

#include "core/HttpSession.h"

#include <curl/curl.h>

#include <memory>

namespace torvix::HttpHelpers
{

Wait blockingWait(int sliceMs, std::function<bool()> keepWaiting)
{
    return [sliceMs, keepWaiting = std::move(keepWaiting)](const juce::WaitableEvent& ended)
    {
        ended.wait(sliceMs);
        return keepWaiting == nullptr || keepWaiting();
    };
}

Response get(const juce::String& url, const Limits& limits, const Wait& wait)
{
    return HttpSession().get(url, limits, wait);
}

juce::String requestedPath(const juce::String& url)
{
    // The same reading of the URL as the request's own.
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
    char* path = nullptr;
    // Setting the URL already resolves dot segments, and flags of 0 leave escapes undecoded:
    // "/a/../b%20c" gives "/b%20c".
    if (parts == nullptr ||
        curl_url_set(parts.get(), CURLUPART_URL, url.toRawUTF8(), CURLU_DEFAULT_SCHEME) != CURLUE_OK ||
        curl_url_get(parts.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK)
        return {};
    // curl allocated the path, so the text is copied before curl_free releases it.
    const auto text = juce::String::fromUTF8(path);
    curl_free(path);
    return text;
}

} // namespace torvix::HttpHelpers
