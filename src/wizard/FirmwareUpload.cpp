// The Upgrade step: writes the image held by the MIDI input handler into a controller in firmware
// upgrade mode (connect, erase, one write packet per 512-byte block, reset) and reports the outcome.

#include "wizard/MidiInputHandler.h"

#include "core/BootloaderMessages.h"

namespace torvix
{

namespace
{
constexpr int sliceMs = 33;
constexpr int replySlices = 180;
constexpr int extraBlockSlices = 30;

void showAlert(juce::MessageBoxIconType type, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox(type, title, message, {}, nullptr);
}
} // namespace

void FirmwareUpgradeComponent::doUpgrade()
{
    JUCE_ASSERT_MESSAGE_THREAD
    upgradeRunning = true;
    updateProgress(3);
    stepButtons[0].setEnabled(false);
    stepButtons[1].setEnabled(false);

    ensureMidiInputHandler();

    for (auto& button : stepButtons)
        button.setEnabled(false);

    const auto result = midiInputHandler->upgradeFirmware();
    midiInputHandler->stop();

    juce::Thread::sleep(800);
    progressLabel.setText("Firmware Upgrade", juce::dontSendNotification);

    if (result.failed())
    {
        showAlert(juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());
    }
    else
    {
        showAlert(juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade Success",
                  "Your firmware has been upgraded!");
        juce::Thread::sleep(600);
        updateProgress(4);
    }

    juce::Thread::sleep(300);
    for (auto& button : stepButtons)
        button.setEnabled(true);
    updateProgress(-1);

    juce::Thread::sleep(600);
    deviceName = {};
    bootloaderDeviceName = {};
    progressLabel.setText("Firmware Upgrade", juce::dontSendNotification);

    upgradeRunning = false;
    if (onUpgradeFinished != nullptr)
        onUpgradeFinished();
}

juce::Result FirmwareUpgradeComponent::MidiInputHandler::upgradeFirmware()
{
    if (midiInput == nullptr)
        return juce::Result::fail("No MIDI Input device is open");
    if (midiOutput == nullptr)
        return juce::Result::fail("No MIDI Output device is open");

    clearAcks();

    if (programSize > largestImage || programSize < smallestImage)
        return juce::Result::fail("Wrong file size, or cannot find this file!");

    auto* messageManager = juce::MessageManager::getInstance();
    const auto runSlice = [messageManager] { messageManager->runDispatchLoopUntil(sliceMs); };
    const auto failWith = [this](const char* message)
    {
        clearAcks();
        return juce::Result::fail(message);
    };
    const auto total = static_cast<double>(programSize) + 3.0;
    const auto setProgress = [this, total](double units) { owner.progress = 0.8 + 0.2 * units / total; };
    const auto setPhase = [this](const char* text)
    { owner.progressLabel.setText(text, juce::dontSendNotification); };

    setProgress(0);
    setPhase("Connecting...");

    const auto connect = BootloaderHelpers::makeConnectPacket();
    sendBootloaderPacket(*midiOutput, connect.data(), static_cast<int>(connect.size()), 1);
    for (int slice = 0; slice < replySlices && !connectAck; ++slice)
        runSlice();
    if (!connectAck)
        return failWith("Could not connect to hardware");

    setProgress(1);
    setPhase("Erasing...");

    // One count of waited slices runs from the erase through every block: a slow erase leaves the first
    // block less time before its extra slices begin.
    int waitCount = 0;
    const auto erase = BootloaderHelpers::makeErasePacket(deviceProductId);
    sendBootloaderPacket(*midiOutput, erase.data(), static_cast<int>(erase.size()), 1);
    for (;;)
    {
        if (eraseAck)
            break;
        runSlice();
        if (++waitCount == replySlices)
        {
            waitCount = 0;
            break;
        }
    }
    if (!eraseAck)
        return failWith("Could not erase existing firmware");

    setProgress(2);
    setPhase("Installing...");

    const auto* image = reinterpret_cast<const juce::uint8*>(programData.get());
    juce::uint32 offset = 0;
    juce::uint8 blockNumber = 0;

    while (offset < programSize)
    {
        // The last block of an image that is not a whole number of blocks is filled up with 0xFF, the value
        // of erased flash, so nothing is read past the image.
        std::array<juce::uint8, BootloaderHelpers::blockSize> block;
        block.fill(0xFF);
        const auto count = juce::jmin(static_cast<juce::uint64>(block.size()), programSize - offset);
        memcpy(block.data(), image + offset, static_cast<size_t>(count));

        const auto packet = BootloaderHelpers::makeWritePacket(blockNumber, block.data());
        ++blockNumber;
        offset += BootloaderHelpers::blockSize;

        writeAck = false;
        sendBootloaderPacket(*midiOutput, packet.data(), static_cast<int>(packet.size()), 0);

        bool acknowledged = false;
        for (;;)
        {
            runSlice();
            if (waitCount >= replySlices - 1)
            {
                waitCount = 0;
                break;
            }
            ++waitCount;
            if (writeAck)
            {
                acknowledged = true;
                break;
            }
        }

        while (!acknowledged)
        {
            if (writeAck)
            {
                acknowledged = true;
                break;
            }
            runSlice();
            if (++waitCount == extraBlockSlices)
                return failWith("Could not write new firmware");
        }

        setProgress(offset);
    }

    setPhase("Resetting...");
    resetAck = false;
    const auto reset = BootloaderHelpers::makeResetPacket();
    sendBootloaderPacket(*midiOutput, reset.data(), static_cast<int>(reset.size()), 2);
    for (int slice = 0; slice < replySlices; ++slice)
    {
        runSlice();
        if (resetAck)
            break;
    }
    if (!resetAck)
        return failWith("Could not reset the device");

    clearAcks();
    return juce::Result::ok();
}

} // namespace torvix
