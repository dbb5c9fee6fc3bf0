#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace torvix::test
{

/** Makes JUCE treat the test process as the standalone application it stands in for. Only then does
    JUCE install its X error handlers; without them Xlib ends the process on the first harmless error,
    such as a BadWindow for a box the window manager has already seen go. Call it before the first
    window of the process is made (test main, or a fixture's constructor); calling it again is harmless. */
void behaveAsStandaloneApplication();

/** Whether windows can be shown: always on Windows, on Linux only with an X display named in DISPLAY. */
bool displayAvailable();

/** Runs the message loop until the condition holds or the time is up; returns the condition's last value.
    The condition is checked before the first slice, so an already true condition costs nothing. */
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

/** Runs the message loop for this long. */
void pumpFor(int milliseconds);

/** Gives the component the keyboard focus, waiting for its window to be mapped and focused by the
    window manager. Returns false when the focus could not be had in time. */
bool giveKeyboardFocus(juce::Component& component, int timeoutMs = 5000);

/** Delivers a key press the way the window system does, through the peer of the component's window:
    to the focused component (the window itself when nothing has the focus; the modal box in front when
    the focused one is blocked by it), then up its parents until one consumes it. A component that is in
    no window on the desktop gets the key itself, then its parents. Returns true when the key was consumed. */
bool sendKeyPress(juce::Component& componentInWindow, const juce::KeyPress& key);

/** Focuses the component, then sends it the key. Fails the test when the focus cannot be had. */
bool pressKeyWithFocusOn(juce::Component& component, const juce::KeyPress& key);

/** The first visible TextButton with this caption among the component's descendants, or nullptr. */
juce::TextButton* findTextButton(juce::Component& root, const juce::String& caption);

/** The TextButtons among the component's descendants, in reading order (top to bottom, left to right). */
juce::Array<juce::TextButton*> findTextButtons(juce::Component& root);

} // namespace torvix::test
