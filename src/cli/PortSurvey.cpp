#include "cli/PortSurvey.h"

#include "core/DeviceHelpers.h"
#include "core/ProductModels.h"

namespace torvix
{

PortSurvey::PortSurvey(MidiService& midiService)
{
    for (const auto& device : midiService.getAvailableInputs())
        note(device, true);
    for (const auto& device : midiService.getAvailableOutputs())
        note(device, false);
}

// An output joins the first port of its name that has no output yet: the n-th input and the n-th output
// of one name are one device, as the system lists a device's two halves in the same order.
void PortSurvey::note(const juce::MidiDeviceInfo& device, bool isInput)
{
    if (device.name.containsOnly(" \t\n\v\f\r"))
        return;

    for (auto& port : ports)
    {
        auto& present = isInput ? port.input : port.output;
        if (port.name == device.name && !present)
        {
            present = true;
            (isInput ? port.inputIdentifier : port.outputIdentifier) = device.identifier;
            return;
        }
    }

    Port port;
    port.name = device.name;
    (isInput ? port.input : port.output) = true;
    (isInput ? port.inputIdentifier : port.outputIdentifier) = device.identifier;
    const auto id = ProductHelpers::recogniseProduct(device.name);
    port.productId = id == ProductHelpers::noProduct ? 0 : id;
    port.upgradeMode = DeviceHelpers::isUpgradePortName(device.name);
    ports.push_back(port);
}

std::vector<PortSurvey::Port> PortSurvey::usableControllers(bool upgradeMode) const
{
    std::vector<Port> found;
    // An upgrade port may have product id 0, since its name need not tell the model.
    for (const auto& port : ports)
        if (port.input && port.output && port.upgradeMode == upgradeMode &&
            (upgradeMode || port.productId != 0))
            found.push_back(port);
    return found;
}

std::vector<PortSurvey::Port> PortSurvey::named(const juce::String& name) const
{
    std::vector<Port> found;
    for (const auto& port : ports)
        if (port.name == name)
            found.push_back(port);
    if (!found.empty())
        return found;

    // Linux cuts a port's name at 31 bytes, which can leave a space at its end that no list shows: the
    // name without it means the same port.
    for (const auto& port : ports)
        if (port.name.trim() == name.trim())
            found.push_back(port);
    return found;
}

juce::StringArray PortSurvey::sharedNames(const std::vector<Port>& ports)
{
    juce::StringArray seen, shared;
    for (const auto& port : ports)
    {
        if (seen.contains(port.name))
            shared.addIfNotAlreadyThere(port.name);
        seen.add(port.name);
    }
    return shared;
}

} // namespace torvix
