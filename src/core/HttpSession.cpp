#include "core/HttpSession.h"

#include "core/ServerUrlHelpers.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace torvix
{

namespace
{
using HttpHelpers::Limits;
using HttpHelpers::Response;
using Clock = std::chrono::steady_clock;
using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using MultiHandle = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;

// State shared with curl's callbacks, all of which run on the transfer's thread.
struct Transfer
{
    CURL* curl;
    const Limits& limits;
    const std::atomic<bool>& abandoned;
    Response response;
    bool stoppedAtBody = false;
    curl_off_t bytesSeen = 0;
    Clock::time_point lastProgress = Clock::now();
    // The total limit is kept here, on the clock the caller's wait is measured on: curl's own timer
    // runs on another clock and could end a transfer a fraction of a millisecond early.
    Clock::time_point deadline = limits.totalTimeoutMs > 0
                                     ? lastProgress + std::chrono::milliseconds(limits.totalTimeoutMs)
                                     : Clock::time_point::max();
};

// Plain http is for a server on this machine only: any other address, the first one or one that a
// redirect leads to, is fetched over https or not at all. A URL without a scheme counts as https.
bool mayFetch(const char* url)
{
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
    if (parts == nullptr || curl_url_set(parts.get(), CURLUPART_URL, url, CURLU_DEFAULT_SCHEME) != CURLUE_OK)
        return false;

    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parts.get(), CURLUPART_HOST, &host, 0);
    const auto schemeText = juce::String::fromUTF8(scheme), hostText = juce::String::fromUTF8(host);
    curl_free(scheme);
    curl_free(host);

    return schemeText == "https" || (schemeText == "http" && ServerUrlHelpers::isLoopbackHost(hostText));
}

size_t onBody(char* data, size_t, size_t numBytes, void* userData)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    if (transfer.limits.stopAtBody)
    {
        transfer.stoppedAtBody = true;
        return 0; // ends the transfer
    }

    if (numBytes > transfer.limits.maxBodyBytes - transfer.response.body.getSize())
        return 0; // nothing past the limit is kept

    transfer.response.body.append(data, numBytes);
    return numBytes;
}

// curl calls this about once a second even while nothing arrives, so a stall is noticed in time.
int onProgress(void* userData, curl_off_t, curl_off_t bytesDownloaded, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    if (transfer.abandoned)
        return 1;

    const auto now = Clock::now();
    if (bytesDownloaded != transfer.bytesSeen)
    {
        transfer.bytesSeen = bytesDownloaded;
        transfer.lastProgress = now;
        return 0;
    }

    const auto stall = transfer.limits.stallTimeoutMs;
    return stall > 0 && now - transfer.lastProgress >= std::chrono::milliseconds(stall) ? 1 : 0;
}

// Headers count as progress too: a server that keeps sending them is not stalled.
size_t onHeader(char*, size_t, size_t numBytes, void* userData)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    transfer.lastProgress = Clock::now();
    return numBytes;
}

// Runs once connected, before each request is sent: the first one and each after a redirect.
int onRequest(void* userData, char*, char*, int, int)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    char* url = nullptr;
    curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &url);
    return url != nullptr && mayFetch(url) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void setLimits(CURL* curl, const Limits& limits)
{
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
    if (limits.maxBodyBytes < static_cast<size_t>(std::numeric_limits<curl_off_t>::max()))
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
}

void setCallbacks(CURL* curl, Transfer& transfer)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onRequest);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
}

void setOptions(CURL* curl, const juce::String& url, Transfer& transfer)
{
    // A redirect may not leave the scheme it came from: an https catalogue (or one without a scheme,
    // which is fetched over https) never continues in the clear.
    const auto* schemes = url.startsWithIgnoreCase("http:") ? "http,https" : "https";

    curl_easy_setopt(curl, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt(curl, CURLOPT_DEFAULT_PROTOCOL, "https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Ending a transfer while a host name is still being resolved leaves the resolver's thread to finish
    // on its own instead of waiting for it: a stalling resolver would otherwise hold every limit up.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    setCallbacks(curl, transfer);
    setLimits(curl, transfer.limits);
}

bool wholeBodyArrived(CURL* curl, const Transfer& transfer, CURLcode result)
{
    if (transfer.limits.stopAtBody)
        return result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.stoppedAtBody);

    curl_off_t announced = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const auto received = static_cast<curl_off_t>(transfer.response.body.getSize());
    return result == CURLE_OK && (announced < 0 || announced == received);
}

// How long the next wait may last: a second at most, and never past the transfer's deadline (rounded
// up, so that the wait ends at or after it rather than a little before).
int nextWaitMs(const Transfer& transfer)
{
    if (transfer.deadline == Clock::time_point::max())
        return 1000;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer.deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1000));
}

// Drives the transfer until it ends, is abandoned or reaches its deadline: curl_multi_wakeup ends a
// wait at once, whatever phase the transfer is in; otherwise curl's own timers, the deadline and a
// second at most end each wait.
CURLcode run(CURLM* multi, const Transfer& transfer, const std::atomic<bool>& abandoned)
{
    auto result = CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(multi, transfer.curl) != CURLM_OK)
        return CURLE_FAILED_INIT;

    while (!abandoned)
    {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running == 0)
        {
            int queued = 0;
            if (const auto* message = curl_multi_info_read(multi, &queued);
                message != nullptr && message->msg == CURLMSG_DONE)
                result = message->data.result;
            break;
        }
        if (Clock::now() >= transfer.deadline)
        {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, nextWaitMs(transfer), nullptr);
    }

    curl_multi_remove_handle(multi, transfer.curl);
    return result;
}

Response perform(const juce::String& url, const Limits& limits, CURLM* multi,
                 const std::atomic<bool>& abandoned)
{
    const EasyHandle curl(curl_easy_init(), curl_easy_cleanup);
    Transfer transfer{curl.get(), limits, abandoned, {}};
    if (curl == nullptr)
        return transfer.response;

    setOptions(curl.get(), url, transfer);
    const auto result = run(multi, transfer, abandoned);

    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    transfer.response.complete = wholeBodyArrived(curl.get(), transfer, result);
    if (!transfer.response.complete)
    {
        transfer.response.body.reset();
        transfer.response.error = result == CURLE_OK ? "the body was cut short" : curl_easy_strerror(result);
    }

    return std::move(transfer.response);
}
} // namespace

// libcurl keeps the connections a transfer leaves open in its multi handle, where the next transfer
// added to the same handle finds them.
struct HttpSession::Connections
{
    Connections()
    {
        initialiseCurlOnce();
        multi.reset(curl_multi_init());
    }

    MultiHandle multi{nullptr, curl_multi_cleanup};
};

HttpSession::HttpSession() : connections(std::make_unique<Connections>()) {}

HttpSession::~HttpSession() = default;

Response HttpSession::get(const juce::String& url, const Limits& limits, const HttpHelpers::Wait& wait)
{
    auto* multi = connections->multi.get();
    if (multi == nullptr || url.isEmpty() || !mayFetch(url.toRawUTF8()))
    {
        Response refused;
        refused.error = "not an https address, nor plain http to this machine";
        return refused;
    }

    Response response;
    std::atomic<bool> abandoned{false};
    const juce::WaitableEvent ended(true); // stays signalled, however often the caller looks
    std::thread worker(
        [&]
        {
            response = perform(url, limits, multi, abandoned);
            ended.signal();
        });

    while (!ended.wait(0))
    {
        if (!wait(ended))
        {
            abandoned = true;
            curl_multi_wakeup(multi);
            break;
        }
    }

    worker.join();
    return response;
}

} // namespace torvix
