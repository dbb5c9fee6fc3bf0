// The emulated controller on a transport of the test's own, as torvix-usb-controller puts it behind a
// USB gadget: what it plugs in and sends, and the bytes it takes, with no virtual bus in between.

#include "testkit/EmulatedController.h"
#include "testkit/MidiByteParser.h"
#include "testkit/TimedWorkQueue.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using Bytes = std::vector<std::uint8_t>;
using Mode = EmulatedController::Mode;

/** A cable: what the controller sends is kept as bytes; what the test writes reaches the receiver of
    the device plugged in now, parsed back from bytes. */
class CableTransport : public ControllerTransport
{
public:
    class Plug : public Device
    {
    public:
        Plug(CableTransport& owner, const juce::String& deviceName, Receiver toCall)
            : cable(owner), name(deviceName), receiver(std::move(toCall))
        {
        }

        juce::String getName() const override { return name; }

        void send(const juce::MidiMessage& message) override
        {
            {
                const std::scoped_lock hold(cable.lock);
                if (plugged)
                    cable.sent.insert(cable.sent.end(), message.getRawData(),
                                      message.getRawData() + message.getRawDataSize());
            }
            cable.sentMore.notify_all();
        }

        void unplug() override
        {
            const std::scoped_lock hold(cable.lock);
            plugged = false;
            cable.events.push_back("unplug " + name);
        }

        CableTransport& cable;
        const juce::String name;
        const Receiver receiver;
        bool plugged = true;
    };

    std::shared_ptr<Device> plugIn(const juce::String& name, Receiver receiver) override
    {
        auto plug = std::make_shared<Plug>(*this, name, std::move(receiver));
        const std::scoped_lock hold(lock);
        current = plug;
        events.push_back("plug " + name);
        return plug;
    }

    void callAfter(int delayMs, std::function<void()> work) override { queue.post(delayMs, std::move(work)); }

    /** Bytes from the host, as a raw MIDI device delivers them: in pieces, parsed on this thread. */
    void write(const Bytes& bytes)
    {
        std::shared_ptr<Plug> target;
        {
            const std::scoped_lock hold(lock);
            target = current;
        }
        for (const auto& message : parser.feed(bytes.data(), bytes.size()))
            target->receiver(message);
    }

    /** What the controller sent, once it is at least this many bytes or the time is up. */
    Bytes waitForSent(size_t count, int timeoutMs)
    {
        std::unique_lock hold(lock);
        sentMore.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return sent.size() >= count; });
        return sent;
    }

    std::vector<juce::String> getEvents()
    {
        const std::scoped_lock hold(lock);
        return events;
    }

private:
    std::mutex lock;
    std::condition_variable sentMore;
    std::shared_ptr<Plug> current;
    Bytes sent;
    std::vector<juce::String> events;
    MidiByteParser parser;
    TimedWorkQueue queue;
};

Bytes connectPacketAsNotes()
{
    const Bytes packet = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                          0x55, 0x1D, 0x03, 0x00, 0x49, 0x7F, 0x00, 0x3A};
    Bytes notes;
    for (size_t i = 0; i < packet.size(); ++i)
    {
        // Running status after the first Note On, as a cable may carry them.
        if (i == 0)
            notes.push_back(0x9F);
        notes.push_back(static_cast<std::uint8_t>(packet[i] >> 4));
        notes.push_back(static_cast<std::uint8_t>(packet[i] & 0x0F));
    }
    return notes;
}

TEST(ControllerTransport, TheControllerRestartsAndAnswersOverATransportOfItsOwn)
{
    CableTransport cable;
    EmulatedController::Settings settings;
    settings.restartDelayMs = 10;
    EmulatedController controller(cable, 171, settings);
    ASSERT_TRUE(controller.waitForMode(Mode::normal, 5000));

    cable.write({0xF0, 0x1D, 0x03, 0x01, 0x2B, 0x00, 0x7F, 0x7F, 0xF7});
    ASSERT_TRUE(controller.waitForMode(Mode::upgrade, 5000));
    EXPECT_EQ(cable.getEvents(),
              (std::vector<juce::String>{"plug Trellan-X Olvex V2", "unplug Trellan-X Olvex V2",
                                         "plug Torvix firmware upgrade"}));

    cable.write(connectPacketAsNotes());
    EXPECT_EQ(cable.waitForSent(3, 5000), (Bytes{0x9F, 0x7F, 0x00}));
    EXPECT_EQ(controller.getAcceptedPackets().size(), 1u);
    EXPECT_EQ(controller.getRejectedPacketCount(), 0);
    EXPECT_EQ(controller.getIgnoredMessageCount(), 0);
    EXPECT_EQ(controller.getReceivedMessageCount(), 18); // the request and the packet's 17 notes
}

} // namespace
} // namespace torvix
