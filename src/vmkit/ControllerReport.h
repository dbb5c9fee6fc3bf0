#pragma once

#include "testkit/EmulatedController.h"

#include <mutex>

namespace torvix
{

/** What torvix-usb-controller saw, as the cases through the real stack check it: the names it was
    enumerated under and when, and at its end the flash, the packets with their times and the
    rejections. Times are milliseconds since the report was made. */
class ControllerReport
{
public:
    ControllerReport();

    /** A device came up under this name, or (empty) went away; from any thread. */
    void noteDevice(const juce::String& name);

    /** Takes the controller's final state. */
    void take(const EmulatedController& controller);

    /** One line, "<mode> <blocks written> <device name>", written anew (by a rename) when it changed. */
    void writeStatusIfChanged(const EmulatedController& controller, const juce::String& path);

    /** The flash's SHA-256 (64 hexadecimal digits and a newline), written anew (by a rename) when the
        controller's mode or its erase changed: the flash is read only then, so this names the flash of
        an upload once the controller has restarted after it or was unplugged during it. */
    void writeFlashDigestIfChanged(const EmulatedController& controller, const juce::String& path);

    bool writeFlash(const EmulatedController& controller, const juce::String& path) const;

    /** The report as JSON. */
    bool write(const juce::String& path) const;

private:
    const double startMs;
    std::mutex lock;
    std::vector<std::pair<double, juce::String>> devices;
    juce::String lastStatus;
    juce::String lastFlashMoment;
    juce::String lastFlashDigest;

    EmulatedController::Mode mode = EmulatedController::Mode::normal;
    juce::String deviceName;
    bool resetCompleted = false;
    int receivedMessages = 0;
    int ignoredMessages = 0;
    std::vector<EmulatedController::AcceptedPacket> packets;
    std::vector<EmulatedController::Rejection> rejections;
    juce::String flashSha256;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControllerReport)
};

} // namespace torvix
