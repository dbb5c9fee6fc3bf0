#include "core/HttpHelpers.h"

#include "core/HttpSession.h"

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

} // namespace torvix::HttpHelpers
