#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace torvix
{

/** What a Trellan controller's normal firmware does with the MIDI it receives, as far as an upgrade
    cares: it recognises the upgrade-mode request for its own product and ignores everything else. */
class NormalModeController
{
public:
    /** productId: 157, 158 or 171. */
    explicit NormalModeController(int productId);

    /** The name of the ordinary device of a model, as the controller announces itself. */
    static juce::String defaultNameFor(int productId);

    /** Whether the message asks this controller to restart in its firmware upgrade mode. */
    bool isUpgradeRequest(const juce::MidiMessage& message) const;

private:
    const int productId;
};

} // namespace torvix
