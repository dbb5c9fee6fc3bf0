/*
 * Asks the X server directly for a window's icon size, over a connection of its own.
 */
#include "guisupport/WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace torvix::test
{

std::pair<long, long> iconSizeOfWindow(unsigned long window)
{
    std::pair<long, long> size{0, 0};
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return size;

    Atom type{};
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 2 fetches just the width and height, not the pixels.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 2, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 2)
    {
        // Xlib returns 32-bit items as longs, even where long has 64 bits.
        const auto* values = reinterpret_cast<const long*>(data);
        size = {values[0], values[1]};
    }
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    return size;
}

} // namespace torvix::test
