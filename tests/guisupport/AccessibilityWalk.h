#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix::test
{

/** Walks the visible components from root down, root included, as a screen reader finds them, and lists
    each one it could not name: one line per component, saying what it is and whether its role or its
    title is missing. Components with the ignored role are passed over, their children not. The root must
    be in a window on the desktop: JUCE gives no accessibility elsewhere, and a root that is not fails. */
juce::StringArray componentsWithoutTitleOrRole(juce::Component& root);

} // namespace torvix::test
