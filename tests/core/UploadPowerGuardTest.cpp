/*
 * Checks that a guard object changes the Windows power state only while it exists, and that one
 * given a window also registers the reason for holding up a shutdown and takes it back at its end.
 * Each test puts the guard in an inner block and asks Windows once inside it and once after it. On
 * other systems a single skipped test takes their place.
 */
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
    // This call also returns the state before it. ES_CONTINUOUS alone means that the guard's end
    // cleared the request to stay awake.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS))
        << "the guard did not let the system sleep again";
}

TEST(UploadPowerGuard, GivesWindowsTheReasonForHoldingAShutdownUp)
{
    // The reason is tied to a window, so a plain one is made. It is never shown, and it must
    // outlive the guard to be asked again afterwards.
    const auto window = CreateWindowExW(0, L"STATIC", L"upload", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        GTEST_SKIP() << "no window opens here (Wine without a display): the reason for the held shutdown is "
                        "checked where there is a desktop";

    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    // Declared outside the block because the results are judged only after the guard has gone and
    // the window is destroyed.
    WCHAR reason[256] = {};
    DWORD length = 256;
    bool explained = false, readBack = false;
    {
        const UploadPowerGuard guard(window);
        EXPECT_TRUE(guard.keepsTheSystemAwake());
        explained = guard.explainsTheHeldShutdown();
        // Wine has no ShutdownBlockReasonQuery: calling it ends the process.
        readBack = !wine && ShutdownBlockReasonQuery(window, reason, &length) != FALSE;
    }
    DWORD lengthAfter = 0;
    // With no buffer the call only tells whether a reason is still there. It has to come before
    // the window is destroyed.
    const bool reasonLeft = !wine && ShutdownBlockReasonQuery(window, nullptr, &lengthAfter) != FALSE;
    DestroyWindow(window);
    if (wine)
        GTEST_SKIP() << "Wine cannot read a shutdown reason back (its ShutdownBlockReasonCreate "
                     << (explained ? "took" : "refused") << " it); the guard kept the system awake";

    EXPECT_TRUE(explained);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(std::wstring(reason), std::wstring(UploadPowerGuard::shutdownReason));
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
