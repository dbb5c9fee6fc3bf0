#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix
{

/** What the upgrader's windows and boxes do for the keyboard beyond JUCE.

    Space presses the focused button, as Return does. JUCE's buttons take Space only as a registered
    shortcut, so this listens on a window (or the wizard) and presses the button inside it that has the
    keyboard focus. Whatever else has the focus gets nothing from it: a list keeps its own keys, and the
    focus holder of a box that must not choose by itself chooses nothing.

    A box takes the keyboard focus once the window system shows it. JUCE asks for the focus as the box
    opens, often before the window manager has put it on the screen, and then never again: the box then
    stayed without focus, and only Escape, which goes to the box in front, did anything. */
class WindowKeys : public juce::KeyListener
{
public:
    /** Space presses the focused button inside the component, when nothing below it used the key. */
    static void attachTo(juce::Component& component);

    /** The same for a modal box, which also asks for the focus until it has had it once, for a few
        seconds after it opened. */
    static void attachToBox(juce::Component& box);

    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

private:
    WindowKeys() = default;
    static WindowKeys& instance();

    JUCE_DECLARE_NON_COPYABLE(WindowKeys)
};

} // namespace torvix
