/*
 * Keeps the record of one run of an emulated controller. While the controller runs, the two
 * IfChanged methods can be called over and over: each compares what it would write with what it
 * remembers from last time and replaces a small file by a rename. At the end take copies the
 * controller's final state, and write turns that copy, together with the device names noted along
 * the way, into JSON, so take has to come before write. Packet times are stored as the controller
 * gives them and become relative to startMs in write, while device times are relative from the
 * start.
 */
#include "vmkit/ControllerReport.h"

#include <juce_cryptography/juce_cryptography.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace torvix
{

namespace
{
using Mode = EmulatedController::Mode;
using Rejection = EmulatedController::Rejection;

// The words end up in the status line, in the key that decides on a new flash digest and in the
// JSON, so changing one changes what readers of those files see. There is no default case, which
// lets a compiler warn when a new mode has no word here.
const char* nameOf(Mode mode)
{
    switch (mode)
    {
    case Mode::normal:
        return "normal";
    case Mode::restarting:
        return "restarting";
    case Mode::upgrade:
        return "upgrade";
    case Mode::unplugged:
        return "unplugged";
    }
    return "?";
}

const char* nameOf(Rejection rejection)
{
    switch (rejection)
    {
    case Rejection::brokenFrame:
        return "brokenFrame";
    case Rejection::badChecksum:
        return "badChecksum";
    case Rejection::unknownEraseParameter:
        return "unknownEraseParameter";
    case Rejection::writeBeforeErase:
        return "writeBeforeErase";
    case Rejection::blockOutOfOrder:
        return "blockOutOfOrder";
    case Rejection::blockOutsideFlash:
        return "blockOutsideFlash";
    }
    return "?";
}

// Takes its list by value because it sorts it: the caller's order stays as it was.
nlohmann::ordered_json spread(std::vector<double> values)
{
    auto json = nlohmann::ordered_json::object();
    json["count"] = values.size();
    // An empty list has no front or back to read, so the object then holds a count of 0 and
    // nothing else.
    if (values.empty())
        return json;
    std::sort(values.begin(), values.end());
    json["min"] = values.front();
    // An odd count has one middle value: 1, 3, 5 gives index 1, so 3. An even count takes the mean
    // of the two in the middle: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    json["median"] = values.size() % 2 == 1 ? values[values.size() / 2]
                                            : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    json["max"] = values.back();
    return json;
}

bool writeText(const juce::String& path, const std::string& text)
{
    // A failed open leaves the stream in its failed state, so the single test after the flush
    // covers opening, writing and flushing.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// Whoever reads the file sees the old line or the new one, never half of it.
void replaceText(const juce::String& path, const juce::String& text)
{
    // The temporary file lies beside the target so that the rename stays within one folder. When
    // writing it fails there is no rename, and the old file stays as it was.
    const auto part = path + ".part";
    if (writeText(part, text.toStdString()))
        std::rename(part.toRawUTF8(), path.toRawUTF8());
}
} // namespace

ControllerReport::ControllerReport() : startMs(juce::Time::getMillisecondCounterHiRes()) {}

void ControllerReport::noteDevice(const juce::String& name)
{
    // The time is read under the lock, so the entries stand in the order of their times even when
    // two threads report at once.
    const std::scoped_lock hold(lock);
    devices.emplace_back(juce::Time::getMillisecondCounterHiRes() - startMs, name);
}

void ControllerReport::take(const EmulatedController& controller)
{
    mode = controller.getMode();
    deviceName = controller.getDeviceName();
    resetCompleted = controller.hasCompletedReset();
    receivedMessages = controller.getReceivedMessageCount();
    ignoredMessages = controller.getIgnoredMessageCount();
    packets = controller.getAcceptedPackets();
    rejections = controller.getRejections();
    const auto flash = controller.getFlash();
    flashSha256 = juce::SHA256(flash.data(), flash.size()).toHexString();
}

void ControllerReport::writeStatusIfChanged(const EmulatedController& controller, const juce::String& path)
{
    const auto status = controller.getStatus();
    const auto line = juce::String(nameOf(status.mode)) + " " + juce::String(status.blocksWritten) + " " +
                      controller.getDeviceName() + "\n";
    // lastStatus starts out empty and a line ends in a newline, so the first call gets past this
    // test and writes.
    if (line == lastStatus)
        return;
    lastStatus = line;
    replaceText(path, line);
}

void ControllerReport::writeFlashDigestIfChanged(const EmulatedController& controller,
                                                 const juce::String& path)
{
    // Hashing the flash under software emulation takes a while: not after every block.
    const auto status = controller.getStatus();
    // Mode and erase flag form the key: going from "upgrade" to "upgrade erased" hashes the flash
    // again, while blocks written after that do not until the mode or the flag changes.
    const auto moment = juce::String(nameOf(status.mode)) + (status.erased ? " erased" : "");
    if (moment == lastFlashMoment)
        return;
    lastFlashMoment = moment;
    const auto flash = controller.getFlash();
    const auto digest = juce::SHA256(flash.data(), flash.size()).toHexString() + "\n";
    // A new moment need not mean new content: with the same digest the file is left alone.
    if (digest == lastFlashDigest)
        return;
    lastFlashDigest = digest;
    replaceText(path, digest);
}

bool ControllerReport::writeFlash(const EmulatedController& controller, const juce::String& path) const
{
    const auto flash = controller.getFlash();
    return writeText(path, std::string(flash.begin(), flash.end()));
}

bool ControllerReport::write(const juce::String& path) const
{
    auto json = nlohmann::ordered_json::object();
    json["mode"] = nameOf(mode);
    json["device"] = deviceName.toStdString();
    json["resetCompleted"] = resetCompleted;
    json["messagesReceived"] = receivedMessages;
    json["ignoredMessages"] = ignoredMessages;
    json["flashSha256"] = flashSha256.toStdString();

    auto rejected = nlohmann::ordered_json::array();
    for (const auto rejection : rejections)
        rejected.push_back(nameOf(rejection));
    json["rejections"] = rejected;

    // The controller's idle time between one write packet's last message and the next one's first.
    std::vector<double> gaps;
    auto accepted = nlohmann::ordered_json::array();
    const EmulatedController::AcceptedPacket* previousWrite = nullptr;
    for (const auto& packet : packets)
    {
        accepted.push_back({{"command", packet.command},
                            {"parameter", packet.parameter},
                            {"size", packet.size},
                            {"firstMs", packet.firstMessageMs - startMs},
                            {"lastMs", packet.lastMessageMs - startMs}});
        if (packet.command != 0x01)
            continue;
        // The first write has nothing before it, so n writes give n - 1 gaps. Writes lasting from
        // 100 to 130 and from 145 to 170 give a gap of 15. Packets with other commands are skipped
        // without resetting previousWrite, so a gap spans them.
        if (previousWrite != nullptr)
            gaps.push_back(packet.firstMessageMs - previousWrite->lastMessageMs);
        previousWrite = &packet;
    }
    json["packets"] = accepted;
    json["writeGapsMs"] = spread(gaps);

    auto names = nlohmann::ordered_json::array();
    for (const auto& [atMs, name] : devices)
        names.push_back({{"atMs", atMs}, {"name", name.toStdString()}});
    json["devices"] = names;
    return writeText(path, json.dump(1) + "\n");
}

} // namespace torvix
