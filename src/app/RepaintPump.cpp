#include "app/RepaintPump.h"

namespace torvix
{

namespace
{
// About a display's frame: a window shows a change as soon as it would with vertical blanks.
constexpr int tickMs = 16;
} // namespace

RepaintPump::RepaintPump()
{
    JUCE_ASSERT_MESSAGE_THREAD
    startTimer(tickMs);
}

RepaintPump::~RepaintPump()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    detachFromPeers();
}

void RepaintPump::timerCallback()
{
    if (vBlankSeen)
    {
        stopTimer();
        detachFromPeers();
        return;
    }

    // A window made since the last tick is watched for vertical blanks from now on (adding is idempotent),
    // and whatever it was asked to repaint is painted now.
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        if (auto* peer = juce::ComponentPeer::getPeer(i))
        {
            peer->addVBlankListener(this);
            peer->performAnyPendingRepaintsNow();
        }
    }
}

void RepaintPump::onVBlank()
{
    // On the message thread. Detached on the next tick rather than here, inside the peer's listener call.
    vBlankSeen = true;
}

void RepaintPump::detachFromPeers()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            peer->removeVBlankListener(this);
}

} // namespace torvix
