#include "app/PaintBufferKeeper.h"

namespace torvix
{

namespace
{
// Well inside the three seconds after which JUCE drops a window's buffer.
constexpr int tickMs = 1000;
} // namespace

PaintBufferKeeper::PaintBufferKeeper()
{
    JUCE_ASSERT_MESSAGE_THREAD
#if JUCE_LINUX || JUCE_BSD
    startTimer(tickMs);
#endif
}

PaintBufferKeeper::~PaintBufferKeeper()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
}

void PaintBufferKeeper::timerCallback()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i); peer != nullptr && peer->getComponent().isShowing())
            peer->getComponent().repaint(0, 0, 1, 1);
}

} // namespace torvix
