/*
 * Collects what happened during a run and renders it as a plain-text report for support. The
 * setters and notePorts may be called as the run proceeds; toText then lays out whatever is known,
 * with a fallback wording for what was never set. Port names, image descriptions and the outcome
 * pass through Privacy::apply when they are stored, so the object keeps them only in their cleaned
 * form. Most of that external text also goes through the display filter when it is rendered.
 * Upload details come from an UploadLog, from which the phase, the last acknowledged packet and
 * the reply times are derived.
 */
#include "core/SupportReport.h"

#include "BuildSettings.h"
#include "core/ProductModels.h"
#include "core/TextHelpers.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>

namespace torvix
{

namespace
{
constexpr int labelWidth = 19; // "Last acknowledged: "

// The colon counts towards the width: "Program:" has 8 characters and gets 11 spaces. A label that
// is too long is not cut but pushes its value out of the column.
juce::String line(const juce::String& label, const juce::String& value)
{
    return (label + ":").paddedRight(' ', labelWidth) + value;
}

// Further lines of one entry line up under its value.
void addLines(juce::StringArray& text, const juce::String& label, const juce::StringArray& values)
{
    // An empty list adds nothing, not even the label, which is why the functions that build these
    // lists fall back to a line such as "none".
    for (int i = 0; i < values.size(); ++i)
        text.add(i == 0 ? line(label, values[i]) : juce::String::repeatedString(" ", labelWidth) + values[i]);
}

// Rounded to whole milliseconds, so 0.4 is shown as "0 ms".
juce::String milliseconds(double ms)
{
    return juce::String(juce::roundToInt(ms)) + " ms";
}

bool isWordCharacter(juce::juce_wchar character)
{
    return juce::CharacterFunctions::isLetterOrDigit(character);
}

// Each whole-word occurrence of the word, in any letter case.
juce::String replaceWord(const juce::String& text, const juce::String& word, const juce::String& with)
{
    // The search runs over the unchanged text, and from marks the end of what has been copied.
    // "ann" is replaced in "Ann's synth", where an apostrophe follows, but not in "Joanna", where
    // letters stand on both sides.
    juce::String result;
    int from = 0;
    for (int at = text.indexOfIgnoreCase(word); at >= 0; at = text.indexOfIgnoreCase(at + 1, word))
    {
        const auto end = at + word.length();
        // The first test skips a match that overlaps one already replaced: for "a-a" in "a-a-a",
        // the match at 0 moves from to 3, and the one at 2 is passed over.
        if (at < from || (at > 0 && isWordCharacter(text[at - 1])) ||
            (end < text.length() && isWordCharacter(text[end])))
            continue;
        result << text.substring(from, at) << with;
        from = end;
    }
    return result + text.substring(from);
}

bool isPathCharacter(juce::juce_wchar character)
{
    // Characters that can continue a path. One of them next to a match means that the match may be
    // a piece of some other path.
    return isWordCharacter(character) || juce::String("/\\.-_~").containsChar(character);
}

// The home folder wherever a path starts with it: the folder itself, or anything in it.
juce::String replaceFolder(const juce::String& text, const juce::String& folder, const juce::String& with)
{
    // With the folder "/home/ann", "/home/ann/x.bin" becomes "~/x.bin". "/home/anna/x.bin" stays
    // because a letter follows the match, and "/backup/home/ann" because one precedes it.
    juce::String result;
    int from = 0;
    for (int at = text.indexOfIgnoreCase(folder); at >= 0; at = text.indexOfIgnoreCase(at + 1, folder))
    {
        // A separator is a path character too, but directly after the folder it introduces
        // something inside it, so it is let through.
        const auto end = at + folder.length();
        if (at < from || (at > 0 && isPathCharacter(text[at - 1])) ||
            (end < text.length() && isPathCharacter(text[end]) && text[end] != '/' && text[end] != '\\'))
            continue;
        result << text.substring(from, at) << with;
        from = end;
    }
    return result + text.substring(from);
}
} // namespace

// Gathers the strings that could identify the user: home folder, login name, full name, its single
// words and the computer's name. Words of one or two letters are left out, as they would also
// match ordinary words of the report. The order does not matter, since apply sorts the names.
SupportReport::Privacy SupportReport::Privacy::ofThisComputer()
{
    Privacy privacy;
    privacy.homeFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName();
    const auto fullName = juce::SystemStats::getFullUserName();
    privacy.names.add(juce::SystemStats::getLogonName());
    privacy.names.add(fullName);
    // A device is often named after its owner's first name alone.
    for (const auto& word : juce::StringArray::fromTokens(fullName, " ", {}))
        if (word.length() >= 3)
            privacy.names.add(word);
    privacy.names.add(juce::SystemStats::getComputerName());
    return privacy;
}

juce::String SupportReport::Privacy::apply(const juce::String& text) const
{
    auto result = text;
    // A home folder of "/" (a service's) would turn every path into "~".
    const auto folder = homeFolder.trimCharactersAtEnd("/\\");
    // The folder goes before the names: a home folder usually contains the login name, and once
    // that was replaced the folder would no longer be found.
    if (folder.isNotEmpty())
        result = replaceFolder(result, folder, "~");

    // The longest first: a full name is gone before its first name is looked for. A stand-in no name can
    // match holds each place until the end, so that a user called "user" does not take "<user>" apart.
    juce::StringArray byLength;
    // Duplicates are dropped without regard to case, as replaceWord ignores it too. Names the
    // system could not supply are empty and are removed below.
    for (const auto& name : names)
        byLength.addIfNotAlreadyThere(name.trim(), true);
    byLength.removeEmptyStrings();
    std::sort(byLength.begin(), byLength.end(),
              [](const juce::String& a, const juce::String& b) { return a.length() > b.length(); });
    const juce::String standIn = juce::String::charToString(0xE000); // of Unicode's private use
    for (const auto& name : byLength)
        result = replaceWord(result, name, standIn);
    return result.replace(standIn, "<user>");
}

// The privacy rules are fixed at construction because text is cleaned on its way in; changing them
// later would not reach what is already stored.
SupportReport::SupportReport(juce::String frontEndToUse, Privacy privacyToUse)
    : frontEnd(std::move(frontEndToUse)), privacy(std::move(privacyToUse))
{
}

// May be called repeatedly. Every known port is first marked as gone, then those found now are
// marked present again or added, so a port that was unplugged stays in the report as no longer
// there.
void SupportReport::notePorts(MidiService& midiService)
{
    for (auto& port : ports)
        port.present = false;

    const auto note = [this](bool input, const juce::MidiDeviceInfo& device)
    {
        // Cleaned before the comparison, because the stored ports hold cleaned text; a raw name
        // would never match an entry in which something was replaced, and the port would be added
        // again on each call.
        const auto name = privacy.apply(device.name);
        const auto identifier = privacy.apply(device.identifier);
        for (auto& port : ports)
            if (port.input == input && port.name == name && port.identifier == identifier)
            {
                port.present = true;
                return;
            }
        // Entries keep the order in which they were first seen. Two devices with the same
        // direction, name and identifier share one entry.
        ports.push_back({input, name, identifier, true});
    };
    for (const auto& device : midiService.getAvailableInputs())
        note(true, device);
    for (const auto& device : midiService.getAvailableOutputs())
        note(false, device);
}

void SupportReport::setModel(int productIdToUse, ModelSource source)
{
    productId = productIdToUse;
    modelSource = source;
}

void SupportReport::setImage(const Image& imageToUse)
{
    // Replaces the whole image, size and checksum included, so values set earlier by setImageBytes
    // are overwritten by those passed in here.
    image = Image{privacy.apply(imageToUse.name), privacy.apply(imageToUse.source),
                  privacy.apply(imageToUse.signature), imageToUse.bytes, imageToUse.sha256};
}

void SupportReport::setImageBytes(const void* data, size_t size)
{
    // Bytes may arrive without a description; the image then appears as "(no name)". An existing
    // description is kept, and only its size and checksum are replaced.
    if (!image)
        image = Image{};
    image->bytes = size;
    image->sha256 = juce::SHA256(data, size).toHexString();
}

void SupportReport::setStep(const juce::String& stepReached)
{
    step = stepReached;
}

void SupportReport::setUpload(const UploadLog& log)
{
    upload = log;
}

void SupportReport::setOutcome(const juce::String& outcomeToUse)
{
    outcome = privacy.apply(outcomeToUse);
}

void SupportReport::setExitCode(int code)
{
    exitCode = code;
}

juce::String SupportReport::signatureOf(const SignedCatalogueHelpers::Checked& catalogue)
{
    // The order follows SignedCatalogueHelpers::check: signedBy is filled only when every
    // signature check held, and unverified stays set when one failed. With neither, no key was
    // given.
    if (catalogue.signedBy.isNotEmpty())
        return "the catalogue's signature is valid (key " + catalogue.signedBy + ")";
    if (catalogue.unverified)
        return "the catalogue's signature does not hold: " + catalogue.problem;
    return "not checked: this build has no key for the catalogue";
}

juce::String SupportReport::toText() const
{
    juce::StringArray text;
    text.add("Trellan-M&X Olvex Upgrader: details for support");
    text.add(line("Program", frontEnd + " " + BuildSettings::applicationVersion + " (" +
                                 juce::SystemStats::getJUCEVersion() + ")"));
    text.add(line("Platform", juce::SystemStats::getOperatingSystemName() +
                                  (juce::SystemStats::isOperatingSystem64Bit() ? ", 64-bit" : ", 32-bit")));

    // Split into lines first, so that a long outcome is aligned under its label; blank lines are
    // dropped. An outcome that was never set reads as "done".
    juce::StringArray outcomeLines;
    for (const auto& each : juce::StringArray::fromLines(outcome.isEmpty() ? "done" : outcome))
        if (each.trim().isNotEmpty())
            outcomeLines.add(TextHelpers::forDisplay(each.trim()));
    addLines(text, "Outcome", outcomeLines);
    // Left out entirely when no code was set, so that a missing code is not mistaken for 0.
    if (exitCode)
        text.add(line("Exit code", juce::String(*exitCode)));

    text.add(line("Step", step.isEmpty() ? juce::String("none yet") : step));
    text.add(line("Upload phase", phaseText()));
    text.add(line("Last acknowledged", lastAcknowledgedText()));
    addLines(text, "Reply times", replyTimeLines());
    text.add(line("Model", modelText()));
    addLines(text, "Image", imageLines());
    addLines(text, "Ports seen", portLines());
    return text.joinIntoString("\n") + "\n";
}

juce::String SupportReport::modelText() const
{
    if (productId == 0 || productId == ProductHelpers::noProduct)
        return "not known";
    // Called on the spot to give the end of the sentence. An unknown source leaves the switch and
    // gets the wording after it.
    const auto how = [this]
    {
        switch (modelSource)
        {
        case ModelSource::portName:
            return "recognised from the port's name";
        case ModelSource::modelOption:
            return "named by the user with --model";
        case ModelSource::wayBackBox:
            return "chosen in the way-back box (\"Incomplete Firmware\")";
        case ModelSource::testMode:
            return "chosen in test mode";
        case ModelSource::unknown:
            break;
        }
        return "not told how";
    }();
    return ProductHelpers::displayNameFor(productId) + " (product " + juce::String(productId) + "), " + how;
}

juce::StringArray SupportReport::imageLines() const
{
    if (!image)
        return {"none chosen"};
    juce::StringArray lines;
    lines.add(TextHelpers::forDisplay(image->name.isEmpty() ? juce::String("(no name)") : image->name));
    // The size is optional, and sha256 is printed only along with it: an image that was named but
    // not read has neither line.
    if (image->bytes)
        lines.add(juce::String(static_cast<juce::int64>(*image->bytes)) + " bytes, sha256 " + image->sha256);
    if (image->source.isNotEmpty())
        lines.add("from " + TextHelpers::forDisplay(image->source));
    if (image->signature.isNotEmpty())
        lines.add("signature: " + TextHelpers::forDisplay(image->signature));
    return lines;
}

juce::String SupportReport::phaseText() const
{
    using Phase = UploadLog::Phase;
    const auto phase = upload.getPhase();
    // These three phases have complete wordings of their own; the others take the log's text, with
    // the unanswered packet added if there is one.
    if (phase == Phase::notStarted)
        return "not started";
    if (phase == Phase::sizeRefused)
        return "refused before anything was sent: the image's size";
    if (phase == Phase::finished)
        return "finished";

    auto text = UploadLog::phaseText(phase);
    if (const auto& missing = upload.getUnanswered())
        text << " (no reply to the " << describePacket(*missing) << " within "
             << milliseconds(missing->milliseconds) << ")";
    return text;
}

juce::String SupportReport::describePacket(const UploadLog::Reply& reply) const
{
    switch (reply.packet)
    {
    case UploadLog::Packet::connect:
        return "connect";
    case UploadLog::Packet::erase:
        return "erase";
    case UploadLog::Packet::write:
        // Blocks are counted from 0 in the log and from 1 in the report: block 0 of 120 reads
        // "write of block 1 of 120".
        return "write of block " + juce::String(reply.block + 1) + " of " +
               juce::String(upload.getBlockCount());
    case UploadLog::Packet::reset:
        return "reset";
    }
    return {};
}

juce::String SupportReport::lastAcknowledgedText() const
{
    const auto& replies = upload.getReplies();
    // Takes the log's last reply as the latest, so it relies on replies being stored in the order
    // they came.
    return replies.empty() ? juce::String("none") : "the " + describePacket(replies.back());
}

juce::StringArray SupportReport::replyTimeLines() const
{
    // Writes can be numerous and are summed up in one line, while the other packets are listed one
    // by one in the log's order.
    juce::StringArray others;
    std::vector<double> writes;
    for (const auto& reply : upload.getReplies())
        if (reply.packet == UploadLog::Packet::write)
            writes.push_back(reply.milliseconds);
        else
            others.add(describePacket(reply) + " " + milliseconds(reply.milliseconds));

    juce::StringArray lines;
    if (!others.isEmpty())
        lines.add(others.joinIntoString(", "));
    // front and back need at least one element, so an upload that never got a write answered must
    // skip this.
    if (!writes.empty())
    {
        std::sort(writes.begin(), writes.end());
        // The median is the element at half the count, without averaging: of 10, 12, 15 and 40 ms
        // it is index 2, 15 ms, the upper of the two middle values.
        lines.add(juce::String(static_cast<int>(writes.size())) + " blocks: fastest " +
                  milliseconds(writes.front()) + ", median " + milliseconds(writes[writes.size() / 2]) +
                  ", slowest " + milliseconds(writes.back()));
    }
    if (lines.isEmpty())
        lines.add("none");
    return lines;
}

juce::StringArray SupportReport::portLines() const
{
    juce::StringArray lines;
    // The extra space after "input" keeps the quoted names of both directions in one column.
    for (const auto& port : ports)
        lines.add(juce::String(port.input ? "input  " : "output ") + "\"" +
                  TextHelpers::forDisplay(port.name) + "\", identifier \"" +
                  TextHelpers::forDisplay(port.identifier) + "\"" +
                  (port.present ? "" : ", no longer there"));
    if (lines.isEmpty())
        lines.add("none");
    return lines;
}

} // namespace torvix
