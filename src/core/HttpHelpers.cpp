#include "core/HttpHelpers.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace torvix::HttpHelpers
{

namespace
{
using Clock = std::chrono::steady_clock;

// State shared with curl's callbacks, all of which run on the transfer's thread.
struct Transfer
{
    const Limits& limits;
    const std::atomic<bool>& abandoned;
    Response response;
    bool stoppedAtBody = false;
    curl_off_t bytesSeen = 0;
    Clock::time_point lastProgress = Clock::now();
};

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

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void setLimits(CURL* curl, const Limits& limits)
{
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeoutMs));
    if (limits.maxBodyBytes < static_cast<size_t>(std::numeric_limits<curl_off_t>::max()))
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
}

void setOptions(CURL* curl, const char* url, Transfer& transfer)
{
    // A redirect may not leave the scheme it came from: an https catalogue never continues in the clear.
    const auto* schemes = juce::String(url).startsWithIgnoreCase("https:") ? "https" : "http,https";

    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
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

Response perform(const juce::String& url, const Limits& limits, const std::atomic<bool>& abandoned)
{
    initialiseCurlOnce();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    Transfer transfer{limits, abandoned, {}};
    if (curl == nullptr || url.isEmpty())
        return transfer.response;

    setOptions(curl.get(), url.toRawUTF8(), transfer);
    const auto result = curl_easy_perform(curl.get());

    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    transfer.response.complete = wholeBodyArrived(curl.get(), transfer, result);
    if (!transfer.response.complete)
        transfer.response.body.reset();

    return std::move(transfer.response);
}
} // namespace

Response get(const juce::String& url, const Limits& limits, const std::function<bool()>& waitOneSlice)
{
    Response response;
    std::atomic<bool> ended{false}, abandoned{false};
    std::thread worker(
        [&]
        {
            response = perform(url, limits, abandoned);
            ended = true;
        });

    while (!ended && !abandoned)
        abandoned = !waitOneSlice();

    worker.join();
    return response;
}

} // namespace torvix::HttpHelpers
