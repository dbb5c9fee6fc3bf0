#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix
{

/** Space presses the focused button, as Return does. JUCE's buttons take Space only as a registered
    shortcut, so this listens on a window (or the wizard) and presses the button inside it that has the
    keyboard focus. Whatever else has the focus gets nothing from it: a list keeps its own keys, and the
    focus holder of a box that must not choose by itself chooses nothing.

    One listener, which holds no state, serves every component for as long as the program runs. */
class FocusedButtonKeys : public juce::KeyListener
{
public:
    /** Adds the listener to the component: keys that reach it and that nothing below used come here. */
    static void attachTo(juce::Component& component);

    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

private:
    FocusedButtonKeys() = default;
    static FocusedButtonKeys& instance();

    JUCE_DECLARE_NON_COPYABLE(FocusedButtonKeys)
};

} // namespace torvix
