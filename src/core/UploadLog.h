#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace torvix
{

/** What one upload did, kept for the details a user hands to support: the phase it reached, each packet
    the controller answered and how long its reply took, and the one it did not answer.

    The uploader notes each packet once it has left and each reply once it has seen it; as it looks for a
    reply between its wait slices, a time is true to within one slice.
*/
class UploadLog
{
public:
    enum class Phase
    {
        notStarted,  // no upload was run, or it could not begin (no port open)
        sizeRefused, // the image's size was refused before anything was sent
        connecting,
        erasing,
        installing,
        resetting,
        finished
    };

    enum class Packet
    {
        connect,
        erase,
        write,
        reset
    };

    struct Reply
    {
        Packet packet = Packet::connect;
        int block = -1;          // the write's block number, counted from 0; -1 for the other packets
        double milliseconds = 0; // from the packet's leaving to its reply, or to the end of the wait
    };

    /** The phase's text as the upload tells it: "Connecting...", ...; an empty string for the phases
        without one. */
    static juce::String phaseText(Phase phase);

    /** Starts over for an image of this many bytes. */
    void begin(size_t imageBytes);
    void enter(Phase phase);

    /** The packet has left; its reply is timed from now. */
    void sent(Packet packet, int block = -1);

    /** The packet sent last was answered, or its wait ran out. */
    void answered();
    void unanswered();

    Phase getPhase() const { return phase; }

    /** Blocks in the image: 512 bytes each, the last one filled up. */
    int getBlockCount() const { return blocks; }

    /** Every packet answered, in the order sent. */
    const std::vector<Reply>& getReplies() const { return replies; }

    /** The packet whose wait ran out, with how long it was waited for. */
    const std::optional<Reply>& getUnanswered() const { return missing; }

private:
    Phase phase = Phase::notStarted;
    int blocks = 0;
    Reply pending;
    double sentAtMs = 0;
    std::vector<Reply> replies;
    std::optional<Reply> missing;
};

} // namespace torvix
