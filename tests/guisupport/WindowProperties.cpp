/*
 * Asks the window system itself for a window's icon and reports its width and height, with one
 * version for Windows and one for X11 chosen at compile time. Both start from {0, 0} and return
 * that when a lookup fails, so a caller cannot tell a missing icon from a failed query.
 */
#include "guisupport/WindowProperties.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace torvix::test
{

#if JUCE_WINDOWS
std::pair<long, long> iconSizeOfWindow(std::uintptr_t window)
{
    std::pair<long, long> size{0, 0};
    const auto hwnd = reinterpret_cast<HWND>(window);
    const auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info))
        return size;

    BITMAP bitmap{};
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap) != 0)
        size = {bitmap.bmWidth, bitmap.bmHeight};
    // GetIconInfo hands over copies of the icon's bitmaps.
    if (info.hbmColor != nullptr)
        DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr)
        DeleteObject(info.hbmMask);
    return size;
}
#else
std::pair<long, long> iconSizeOfWindow(std::uintptr_t window)
{
    std::pair<long, long> size{0, 0};
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return size;

    Atom type{};
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Length 2 asks for just the first two 32-bit items, the size, and leaves the pixels that
    // follow on the server.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 2, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 2)
    {
        // Xlib hands over format 32 items as longs, even where a long has 64 bits; width comes
        // first, then height.
        const auto* values = reinterpret_cast<const long*>(data);
        size = {values[0], values[1]};
    }
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    return size;
}
#endif

} // namespace torvix::test
