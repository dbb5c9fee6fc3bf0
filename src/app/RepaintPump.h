#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix
{

/** Keeps the windows repainting where the system reports no vertical blank.

    JUCE's Windows windows hold back every repaint request until the display's next vertical blank,
    which they wait for through DXGI; Wine 8 answers that wait with a stub, so there no request is ever
    sent: a window keeps what it showed when it was first drawn, and a box shown later stays black. Until
    the first vertical blank reaches one of the windows, this sends the requests itself on a timer; from
    then on the system does, and it stops for good. On a system with vertical blanks (Windows itself,
    Linux, macOS) it stops within the first frames.

    Create it on the message thread before the first window. */
class RepaintPump : private juce::Timer, private juce::ComponentPeer::VBlankListener
{
public:
    RepaintPump();
    ~RepaintPump() override;

    /** Whether it still sends the windows' repaints itself: no vertical blank has reached them yet. */
    bool isPumping() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    void onVBlank() override;
    void detachFromPeers();

    bool vBlankSeen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RepaintPump)
};

} // namespace torvix
