/*
 * Joins the sample firmware, the loopback server, the virtual bus and the emulated controller into
 * one setup, and turns the controller's state into text. The members are built in the order the
 * class declares them, which matters: the server and the controller's settings both read the
 * firmware, and the controller is plugged into the bus. No installed version is remembered; it is
 * found on each call by comparing the flash with the sample images.
 */
#include "testkit/Simulation.h"

#include <algorithm>
#include <cstdlib>

namespace torvix
{

namespace
{
constexpr int restartDelayMs = 2000;
constexpr int replyLatencyMs = 3;
constexpr int eraseTimeMs = 1000;
constexpr std::uint8_t eraseCommand = 0x00;

// A proxy named in the environment would otherwise be asked for the loopback server, and fail.
void keepLoopbackAwayFromProxies()
{
    // Both spellings are set because some HTTP libraries read only one of them. Where names ignore
    // case, as on Windows, the second round finds the value just set and leaves it.
    for (const auto* variable : {"no_proxy", "NO_PROXY"})
    {
        // An unset variable gives a null pointer, which juce::String turns into an empty text.
        const juce::String current(std::getenv(variable));
        if (current.contains("127.0.0.1"))
            continue;
        const auto value = current.isEmpty() ? juce::String("127.0.0.1") : current + ",127.0.0.1";
#if JUCE_WINDOWS
        _putenv_s(variable, value.toRawUTF8());
#else
        setenv(variable, value.toRawUTF8(), 1);
#endif
    }
}
} // namespace

Simulation::Simulation(int productId, bool stuck, FirmwareServer::CatalogueSignature signature)
    : server(firmware, signature),
      controller(bus, productId, controllerSettingsFor(productId, firmware, stuck))
{
    keepLoopbackAwayFromProxies();
}

Simulation::~Simulation() = default;

EmulatedController::Settings Simulation::controllerSettingsFor(int productId, const SampleFirmware& firmware,
                                                               bool stuck)
{
    EmulatedController::Settings settings;
    settings.restartDelayMs = restartDelayMs;
    settings.replyLatencyMs = replyLatencyMs;
    settings.faults.lateReplyMs = eraseTimeMs;
    settings.faults.lateReplyCommand = eraseCommand;

    // The controller comes with the oldest version installed, as if it had never been upgraded.
    settings.initialFlashByte = 0xFF;
    settings.startInUpgradeMode = stuck;
    // A stuck controller gets no initial firmware, so the fill byte alone decides what its flash
    // holds.
    if (stuck)
        return settings;
    // entriesFor() lists the newest first, so the last entry is the oldest: for 171 that is 1.09
    // with 24583 bytes. An unknown product leaves the initial firmware empty.
    if (const auto available = firmware.entriesFor(productId); !available.empty())
    {
        const auto& oldest = available.back()->image;
        const auto* bytes = static_cast<const std::uint8_t*>(oldest.getData());
        settings.initialFirmware.assign(bytes, bytes + oldest.getSize());
    }
    return settings;
}

juce::String Simulation::installedVersion() const
{
    const auto flash = controller.getFlash();
    for (const auto* entry : firmware.entriesFor(controller.getProductId()))
    {
        const auto* image = static_cast<const std::uint8_t*>(entry->image.getData());
        const auto size = entry->image.getSize();
        // The size is checked first, as std::equal would otherwise read past the end of the flash.
        // The rest must be 0xFF, so an image followed by leftover bytes of a longer one does not
        // count as installed.
        if (size <= flash.size() && std::equal(image, image + size, flash.begin()) &&
            std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(size), flash.end(),
                        [](auto byte) { return byte == 0xFF; }))
            return "v" + entry->version;
    }
    return {};
}

juce::String Simulation::describeController() const
{
    using Mode = EmulatedController::Mode;
    const auto status = controller.getStatus();
    const auto device = controller.getDeviceName();
    const auto deviceLine =
        "MIDI device: " + (device.isNotEmpty() ? "\"" + device + "\"" : juce::String("none"));

    switch (status.mode)
    {
    case Mode::normal:
    {
        const auto version = installedVersion();
        return "Normal firmware " + (version.isNotEmpty() ? version : juce::String("(from a file)")) + "\n" +
               deviceLine;
    }
    case Mode::restarting:
        return "Restarting...\n" + deviceLine;
    case Mode::unplugged:
        return "Unplugged\n" + deviceLine;
    case Mode::upgrade:
        break;
    }

    if (!status.erased)
        return juce::String(status.firmwareComplete ? "Upgrade mode" : "Upgrade mode, firmware incomplete") +
               "\n" + deviceLine;
    if (status.blocksWritten == 0)
        return "Upgrade mode, erased\n" + deviceLine;

    // Rounded up, because a part block at the end still takes a whole one: if blocks had 256
    // bytes, 1000 bytes would give (1000 + 255) / 256 = 4.
    const auto blocks = static_cast<int>((server.getLastImageSize() + EmulatedController::blockSize - 1) /
                                         EmulatedController::blockSize);
    // A total below the count already written cannot belong to this upload, so it is left out.
    return "Upgrade mode, writing block " + juce::String(status.blocksWritten) +
           (blocks >= status.blocksWritten ? " of " + juce::String(blocks) : juce::String()) + "\n" +
           deviceLine;
}

} // namespace torvix
