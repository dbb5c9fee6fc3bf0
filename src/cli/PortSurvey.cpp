#include "cli/PortSurvey.h"

#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"

namespace torvix
{

PortSurvey::PortSurvey(MidiService& midiService)
{
    const auto note = [this](const juce::String& name, bool isInput)
    {
        for (auto& port : ports)
        {
            if (port.name == name)
            {
                (isInput ? port.input : port.output) = true;
                return;
            }
        }
        Port port;
        port.name = name;
        (isInput ? port.input : port.output) = true;
        const auto id = ProductHelpers::recogniseProduct(name);
        port.productId = id == ProductHelpers::noProduct ? 0 : id;
        port.upgradeMode = DeviceHelpers::isUpgradePortName(name);
        ports.push_back(port);
    };

    for (const auto& name : DeviceHelpers::getDeviceNames(midiService, false))
        note(name, true);
    for (const auto& name : DeviceHelpers::getDeviceNames(midiService, true))
        note(name, false);
}

std::vector<PortSurvey::Port> PortSurvey::usableControllers(bool upgradeMode) const
{
    std::vector<Port> found;
    for (const auto& port : ports)
        if (port.input && port.output && port.upgradeMode == upgradeMode &&
            (upgradeMode || port.productId != 0))
            found.push_back(port);
    return found;
}

const PortSurvey::Port* PortSurvey::find(const juce::String& name) const
{
    for (const auto& port : ports)
        if (port.name == name)
            return &port;

    // Linux cuts a port's name at 31 bytes, which can leave a space at its end that no list shows: the
    // name without it means the same port, unless that leaves two of them.
    const Port* trimmed = nullptr;
    for (const auto& port : ports)
    {
        if (port.name.trim() != name.trim())
            continue;
        if (trimmed != nullptr)
            return nullptr;
        trimmed = &port;
    }
    return trimmed;
}

} // namespace torvix
