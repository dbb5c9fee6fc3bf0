#include "wizard/FirmwareUpgradeComponent.h"

#include "programming/MidiInputHandler.h"

namespace torvix
{

void FirmwareUpgradeComponent::doStep4()
{
    ensureMidiInputHandler();
}

} // namespace torvix
