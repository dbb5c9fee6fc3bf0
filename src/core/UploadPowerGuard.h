#pragma once

#include <juce_core/juce_core.h>

namespace torvix
{

/** While it lives, an upload is under way: the computer is kept from sleeping, and with a window given,
    Windows shows why the program holds a shutdown or log-off up. A controller whose upload breaks off may
    start only in firmware upgrade mode from then on.

    On Windows: SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), reset to ES_CONTINUOUS at
    the end, and ShutdownBlockReasonCreate / ShutdownBlockReasonDestroy on the window. Holding the
    shutdown up itself is the application's answer to the system's quit request. Elsewhere it does
    nothing. Create and destroy it on one thread: the execution state belongs to the thread.
*/
class UploadPowerGuard
{
public:
    /** The reason Windows shows beside the program while a shutdown or log-off waits for it. */
    static constexpr const wchar_t* shutdownReason =
        L"Writing new firmware into the controller. Switching off now could leave it unable to start.";

    /** nativeWindow: the program's top-level window (an HWND on Windows), or nullptr without one. */
    explicit UploadPowerGuard(void* nativeWindow = nullptr);
    ~UploadPowerGuard();

    /** Whether the system was told to stay awake. */
    bool keepsTheSystemAwake() const noexcept { return awake; }

    /** Whether Windows took the reason for holding a shutdown up. */
    bool explainsTheHeldShutdown() const noexcept { return blocking; }

private:
    void* window = nullptr;
    bool awake = false;
    bool blocking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UploadPowerGuard)
};

} // namespace torvix
