#pragma once

#include <utility>

namespace torvix::test
{

/** The width and height of the icon the X server holds for the window (_NET_WM_ICON), {0, 0} for none.
    Kept apart from JUCE's headers, whose names Xlib's macros would clash with. */
std::pair<long, long> iconSizeOfWindow(unsigned long window);

} // namespace torvix::test
