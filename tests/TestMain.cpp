#include "guisupport/GuiHelpers.h"
#include "support/PrivateRuntimeFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#endif

namespace
{
#if JUCE_LINUX
// JUCE looks some window-manager atoms up without creating them, and a window of a process that is
// not an application dies with BadAtom when they are missing. A window manager normally creates them;
// creating them here keeps the GUI tests independent of whether one is running.
void createWindowManagerAtoms()
{
    // Kept open for the life of the process: atoms live as long as the server does not reset, which
    // it would when its last client left.
    static auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;

    const char* names[] = {"WM_PROTOCOLS",
                           "WM_TAKE_FOCUS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_PING",
                           "WM_CHANGE_STATE",
                           "WM_STATE",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WORKAREA",
                           "_MOTIF_WM_HINTS",
                           "_NET_WM_ALLOWED_ACTIONS",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_COMBO",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_ACTION_CLOSE",
                           "_NET_WM_ACTION_MOVE",
                           "_NET_WM_ACTION_MINIMIZE",
                           "_NET_WM_ACTION_FULLSCREEN",
                           "_NET_WM_ACTION_RESIZE",
                           "_NET_WM_STATE_ABOVE"};
    for (const auto* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
}
#else
// Windows has no atoms to create: the system itself manages the windows.
void createWindowManagerAtoms() {}
#endif
} // namespace

// JUCE's message manager lives on the thread that runs the tests, as it does in the application.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const torvix::test::PrivateRuntimeFolder runtimeFolder;
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    torvix::test::behaveAsStandaloneApplication();
    return RUN_ALL_TESTS();
}
