#pragma once

#include "core/SignedCatalogueHelpers.h"
#include "core/UploadLog.h"
#include "midi/MidiService.h"

#include <optional>
#include <vector>

namespace torvix
{

/** The details of one attempt that a user hands to support, as plain text to paste into a mail: the
    program and the platform, the MIDI ports seen, the model and how it was known, the image, the step
    reached, the upload's replies and the outcome. Both front ends fill one, so the window and the
    command line tell the same things in the same words.

    Nothing personal goes in: every text from outside (ports, paths, addresses, messages) is taken with the
    home folder replaced by "~" and the user's names by "<user>".
*/
class SupportReport
{
public:
    /** How the model was known. */
    enum class ModelSource
    {
        unknown,
        portName,    // recognised from the port's name
        modelOption, // named by the user with --model
        wayBackBox,  // chosen in the way-back box
        testMode     // chosen in test mode
    };

    struct Image
    {
        juce::String name;           // the catalogue's entry and version, or the file's name
        juce::String source;         // the firmware server's address, or the file's path
        juce::String signature;      // what vouches for the image (see signatureOf)
        std::optional<size_t> bytes; // known once the image is at hand
        juce::String sha256;
    };

    /** What counts as personal on this computer. */
    struct Privacy
    {
        juce::String homeFolder;
        juce::StringArray names; // the user's logon and full names, and the computer's name

        static Privacy ofThisComputer();

        /** The text with the home folder, where a path starts with it, as "~", and each name, as a whole
            word in any letter case, as "<user>". */
        juce::String apply(const juce::String& text) const;
    };

    /** frontEnd names what fills it: "the window", or the command line's own name. */
    explicit SupportReport(juce::String frontEnd, Privacy privacy = Privacy::ofThisComputer());

    /** Adds the ports there are now to those seen, and marks those gone since the last look. */
    void notePorts(MidiService& midiService);

    void setModel(int productId, ModelSource source);
    void setImage(const Image& image);

    /** The image's size and sha256, from its bytes. */
    void setImageBytes(const void* data, size_t size);

    void setStep(const juce::String& step);
    void setUpload(const UploadLog& log);
    void setOutcome(const juce::String& outcome);
    void setExitCode(int code);

    /** What the catalogue's signature says about the images it lists. */
    static juce::String signatureOf(const SignedCatalogueHelpers::Checked& catalogue);

    /** What a local file has in place of a signature. */
    static constexpr const char* noSignatureOfAFile = "none: a local file";

    juce::String toText() const;

private:
    struct SeenPort
    {
        bool input = true;
        juce::String name;
        juce::String identifier;
        bool present = true;
    };

    juce::String modelText() const;
    juce::StringArray imageLines() const;
    juce::String phaseText() const;
    juce::String lastAcknowledgedText() const;
    juce::StringArray replyTimeLines() const;
    juce::StringArray portLines() const;
    juce::String describePacket(const UploadLog::Reply& reply) const;

    const juce::String frontEnd;
    const Privacy privacy;
    std::vector<SeenPort> ports;
    int productId = 0;
    ModelSource modelSource = ModelSource::unknown;
    std::optional<Image> image;
    juce::String step;
    UploadLog upload;
    juce::String outcome;
    std::optional<int> exitCode;
};

} // namespace torvix
