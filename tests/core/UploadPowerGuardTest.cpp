#include "core/UploadPowerGuard.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
#include <windows.h>

#include <string>
#endif

namespace torvix
{
namespace
{

#if JUCE_WINDOWS
TEST(UploadPowerGuard, KeepsTheSystemAwakeWhileItLives)
{
    {
        const UploadPowerGuard guard;
        EXPECT_TRUE(guard.keepsTheSystemAwake());
        EXPECT_FALSE(guard.explainsTheHeldShutdown()) << "without a window there is nothing to explain";
        // Setting a state hands back the one before it: the guard's.
        EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED),
                  static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    }
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS))
        << "the guard did not let the system sleep again";
}

TEST(UploadPowerGuard, GivesWindowsTheReasonForHoldingAShutdownUp)
{
    const auto window = CreateWindowExW(0, L"STATIC", L"upload", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    bool explained = false;
    {
        const UploadPowerGuard guard(window);
        EXPECT_TRUE(guard.keepsTheSystemAwake());
        explained = guard.explainsTheHeldShutdown();
        WCHAR reason[256] = {};
        DWORD length = 256;
        if (explained)
        {
            ASSERT_TRUE(ShutdownBlockReasonQuery(window, reason, &length));
            EXPECT_EQ(std::wstring(reason), std::wstring(UploadPowerGuard::shutdownReason));
        }
    }
    DWORD length = 0;
    const bool reasonLeft = ShutdownBlockReasonQuery(window, nullptr, &length) != FALSE;
    DestroyWindow(window);
    if (!explained)
        GTEST_SKIP() << "this system has no shutdown reasons to give (Wine's ShutdownBlockReasonCreate fails "
                        "as a stub): the guard went on keeping the system awake without one";
    EXPECT_FALSE(reasonLeft) << "the reason outlived the upload";
}
#else
TEST(UploadPowerGuard, KeepsTheSystemAwakeWhileItLives)
{
    GTEST_SKIP() << "Windows only: elsewhere the guard does nothing, the program's own quit holding covers "
                    "the upload";
}
#endif

} // namespace
} // namespace torvix
