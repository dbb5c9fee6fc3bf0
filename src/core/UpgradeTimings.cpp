/*
 * Makes a copy of the waits with the durations shortened and the counts left alone.
 */
#include "core/UpgradeTimings.h"

#include <algorithm>

namespace torvix
{

UpgradeTimings UpgradeTimings::scaledDown(int factor) const
{
    // The division drops the remainder: 33 ms by 10 is 3 ms, and 300 ms by 1000 is raised to 1 ms.
    // A factor below 1 counts as 1.
    const auto shorter = [factor](int ms) { return std::max(1, ms / std::max(1, factor)); };

    // A duration not listed below keeps its full length.
    auto scaled = *this;
    scaled.sliceMs = shorter(sliceMs);
    scaled.connectRetryMs = shorter(connectRetryMs);
    scaled.upgradeRequestHoldMs = shorter(upgradeRequestHoldMs);
    scaled.activatePauseMs = shorter(activatePauseMs);
    scaled.afterUploadMs = shorter(afterUploadMs);
    scaled.afterSuccessMs = shorter(afterSuccessMs);
    scaled.beforeButtonsMs = shorter(beforeButtonsMs);
    scaled.beforeRestartMs = shorter(beforeRestartMs);
    scaled.upgradePortPollMs = shorter(upgradePortPollMs);
    scaled.upgradeModeWaitMs = shorter(upgradeModeWaitMs);
    scaled.normalModeWaitMs = shorter(normalModeWaitMs);
    return scaled;
}

} // namespace torvix
