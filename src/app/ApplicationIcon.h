#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix::AppHelpers
{

/** The application's icon (the one the desktop entry names), drawn at this size. */
juce::Image makeApplicationIcon(int size);

} // namespace torvix::AppHelpers
