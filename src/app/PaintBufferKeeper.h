#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix
{

/** Keeps the windows where they are under window managers that publish no frame sizes (twm).

    JUCE's Linux windows drop their drawing buffer after three seconds without painting; the next paint
    makes a new one and sends the window's position to the window manager again, as the position of its
    content. A window manager that tells no frame sizes takes it for its frame's position and moves the
    window down by its title bar: after every step or box that left the window unpainted for a while.
    Painting one pixel of each window every second keeps the buffers. Elsewhere it does nothing.

    Create it on the message thread. */
class PaintBufferKeeper : private juce::Timer
{
public:
    PaintBufferKeeper();
    ~PaintBufferKeeper() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PaintBufferKeeper)
};

} // namespace torvix
