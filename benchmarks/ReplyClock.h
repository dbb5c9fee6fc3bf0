#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>
#include <vector>

namespace torvix::bench
{

/** When each reply reached the host, seen from a second input on the controller's upgrade device (the bus
    delivers to every open input of a device). It tells whether the upload waited a slice for the connect
    and erase replies: the packet after them goes out only once the upload has seen them. */
class ReplyClock : public juce::MidiInputCallback
{
public:
    ReplyClock();

    // Called on the bus's delivery thread.
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override;

    void clear();

    /** Time of the first reply with this code, or a negative value. */
    double firstReply(int code) const;

    /** Whether the upload waited a slice for the connect and for the erase reply (0 to 2). Without the
        wait, the erase reply follows the connect reply by the 17 paced messages of the erase packet
        (about 19 ms), and the first write reply follows the erase reply by well under a millisecond; a
        slice adds 33 ms. */
    int slicesForFirstReplies() const;

private:
    struct Reply
    {
        int code;
        double at;
    };

    mutable std::mutex mutex;
    std::vector<Reply> replies;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ReplyClock)
};

} // namespace torvix::bench
