/*
 * Builds an emulated controller on a MIDI bus beside a firmware server, and hands the wizard that
 * server's base URL. Constructing controller already reads firmware through controllerSettingsFor,
 * so firmware must be initialised before it. The loopback exemption goes into the process
 * environment and stays there after the object is gone.
 */
#include "simulator/Simulation.h"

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
    for (const auto* variable : {"no_proxy", "NO_PROXY"})
    {
        const juce::String current(std::getenv(variable));
        if (!current.contains("127.0.0.1"))
            setenv(variable, (current.isEmpty() ? "127.0.0.1" : current + ",127.0.0.1").toRawUTF8(), 1);
    }
}
} // namespace

Simulation::Simulation(int productId) : controller(bus, productId, controllerSettingsFor(productId, firmware))
{
    keepLoopbackAwayFromProxies();
}

Simulation::~Simulation() = default;

bool Simulation::isSupportedModel(int productId)
{
    return productId == 157 || productId == 158 || productId == 171;
}

EmulatedController::Settings Simulation::controllerSettingsFor(int productId, const SampleFirmware& firmware)
{
    EmulatedController::Settings settings;
    settings.restartDelayMs = restartDelayMs;
    settings.replyLatencyMs = replyLatencyMs;
    settings.faults.lateReplyMs = eraseTimeMs;
    settings.faults.lateReplyCommand = eraseCommand;

    // The controller comes with the oldest version installed, as if it had never been upgraded.
    settings.initialFlashByte = 0xFF;
    // Calling back() on an empty list is undefined, so a product without entries keeps the default
    // initialFirmware.
    if (const auto available = firmware.entriesFor(productId); !available.empty())
    {
        const auto& oldest = available.back()->image;
        const auto* bytes = static_cast<const std::uint8_t*>(oldest.getData());
        settings.initialFirmware.assign(bytes, bytes + oldest.getSize());
    }
    return settings;
}

WizardSettings Simulation::getWizardSettings() const
{
    WizardSettings settings;
    settings.firmwareServerBaseUrl = server.getBaseUrl();
    return settings;
}

} // namespace torvix
