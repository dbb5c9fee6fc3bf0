#pragma once

#include <cstdint>
#include <utility>

namespace torvix::test
{

/** The width and height of the window's icon, {0, 0} for none: the one the X server holds for it
    (_NET_WM_ICON), or on Windows its large icon. The window is a peer's native handle. Kept apart from
    JUCE's headers, whose names Xlib's macros would clash with. */
std::pair<long, long> iconSizeOfWindow(std::uintptr_t window);

} // namespace torvix::test
