#include "core/UploadPowerGuard.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace torvix
{

#if JUCE_WINDOWS
UploadPowerGuard::UploadPowerGuard(void* nativeWindow) : window(nativeWindow)
{
    awake = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    if (window != nullptr)
        blocking = ShutdownBlockReasonCreate(static_cast<HWND>(window), shutdownReason) != FALSE;
}

UploadPowerGuard::~UploadPowerGuard()
{
    if (blocking)
        ShutdownBlockReasonDestroy(static_cast<HWND>(window));
    if (awake)
        SetThreadExecutionState(ES_CONTINUOUS);
}
#else
// Elsewhere the quit requests the program hears are held during the upload already, and a desktop
// session's own inhibitors are not worth a dependency for an upload of under a minute.
UploadPowerGuard::UploadPowerGuard(void* nativeWindow) : window(nativeWindow) {}

UploadPowerGuard::~UploadPowerGuard() = default;
#endif

} // namespace torvix
