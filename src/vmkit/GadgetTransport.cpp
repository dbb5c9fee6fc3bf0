/*
 * Plays the device's end of a USB MIDI cable through the gadget's raw MIDI device file. plugIn
 * binds the gadget under a name, opens that file and hands it to a CableDevice, which from then on
 * owns the descriptor. Bytes from the host are read on the device's own thread, parsed and passed
 * to the receiver; messages to the host are written by whichever thread calls send. unplug undoes
 * the steps in order: it stops sending, stops reading, closes the file, unbinds the gadget and
 * tells the observer.
 */
#include "vmkit/GadgetTransport.h"

#include "testkit/MidiByteParser.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace torvix
{

namespace
{
constexpr int openTimeoutMs = 10000;
// Also bounds how long the reader takes to notice that it should stop when the cable is silent.
constexpr int readPollMs = 50;
constexpr int writeRetryMs = 1;
// Counts for a whole message, not for each write: a host that has stopped reading holds the sender
// up for about two seconds, then the rest of the message is dropped.
constexpr int writeGiveUpMs = 2000;

// The raw MIDI device comes up a moment after the bind, when the gadget's function is bound.
int openWhenReady(const juce::String& path)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + openTimeoutMs;
    for (;;)
    {
        // Non-blocking, because send relies on a full buffer giving EAGAIN: a write that blocked
        // would never get back to its deadline. Any failure to open is tried again until the time
        // is up, and the caller then gets the negative result.
        const auto fd = ::open(path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || juce::Time::getMillisecondCounterHiRes() > deadline)
            return fd;
        juce::Thread::sleep(10);
    }
}
} // namespace

// One plugging in of the gadget. It keeps a reference to its transport and uses it when unplugged,
// so it must not outlive it.
class GadgetTransport::CableDevice : public ControllerTransport::Device
{
public:
    CableDevice(GadgetTransport& owner, const juce::String& deviceName, int cable, Receiver toCall)
        : transport(owner), name(deviceName), fd(cable), receiver(std::move(toCall)),
          reader([this] { read(); })
    {
    }

    // Covers a device that is dropped while still plugged in; after an earlier unplug the call
    // returns at once.
    ~CableDevice() override { unplug(); }

    juce::String getName() const override { return name; }

    // On the controller's thread.
    void send(const juce::MidiMessage& message) override
    {
        // Held for the whole message, so that messages from two threads do not mix their bytes and
        // unplug cannot close the descriptor in the middle of a write.
        const std::scoped_lock hold(writeLock);
        if (!open)
            return;
        const auto* data = message.getRawData();
        auto left = static_cast<size_t>(message.getRawDataSize());
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + writeGiveUpMs;
        while (left > 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            const auto written = ::write(fd, data, left);
            if (written > 0)
            {
                // A write may take just a part: of 300 bytes with 256 taken, the next turn starts
                // at byte 256 with 44 left.
                data += written;
                left -= static_cast<size_t>(written);
            }
            else if (written < 0 && errno != EAGAIN && errno != EINTR)
                return; // the cable is gone
            else
                juce::Thread::sleep(writeRetryMs); // the host has not taken the last bytes yet
        }
    }

    void unplug() override
    {
        {
            const std::scoped_lock hold(writeLock);
            if (!open)
                return;
            // Cleared under the lock and before the close: a later send returns early instead of
            // writing to a descriptor number that may by then belong to another file.
            open = false;
        }
        stopReading = true;
        if (reader.joinable() && reader.get_id() != std::this_thread::get_id())
            reader.join();
        ::close(fd);
        transport.gadget.unbind();
        if (transport.observer)
            transport.observer({});
    }

private:
    void read()
    {
        // One parser for the life of the cable, since a read can end in the middle of a message.
        MidiByteParser parser;
        std::uint8_t buffer[512];
        pollfd wanted{fd, POLLIN, 0};
        while (!stopReading)
        {
            wanted.revents = 0;
            // Zero is a timeout and a negative result an interrupted or failed wait; both lead
            // back to the test of stopReading.
            if (::poll(&wanted, 1, readPollMs) <= 0)
                continue;
            const auto got = ::read(fd, buffer, sizeof(buffer));
            if (got <= 0)
            {
                if (got < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                return; // ENODEV: unbound under us
            }
            for (const auto& message : parser.feed(buffer, static_cast<size_t>(got)))
                receiver(message);
        }
    }

    GadgetTransport& transport;
    const juce::String name;
    const int fd;
    const Receiver receiver;
    std::mutex writeLock;
    bool open = true;
    std::atomic<bool> stopReading{false};
    std::thread reader; // last: starts once everything above is set
};

GadgetTransport::GadgetTransport(UsbMidiGadget& gadgetToUse, Observer toTell)
    : gadget(gadgetToUse), observer(std::move(toTell))
{
}

GadgetTransport::~GadgetTransport() = default;

std::shared_ptr<ControllerTransport::Device> GadgetTransport::plugIn(const juce::String& name,
                                                                     Receiver receiver)
{
    auto fail = [this](const juce::String& why) -> std::shared_ptr<Device>
    {
        std::fprintf(stderr, "%s\n", why.toRawUTF8());
        const std::scoped_lock hold(errorLock);
        error = why;
        return nullptr;
    };
    if (!gadget.bind(name))
        return fail(gadget.getError());
    const auto fd = openWhenReady(gadget.getRawMidiPath());
    if (fd < 0)
    {
        // The bind succeeded, so it has to be taken back before giving up, or the gadget would
        // stay enumerated with nobody behind it.
        gadget.unbind();
        return fail("the gadget's raw MIDI device " + gadget.getRawMidiPath() + " did not open");
    }
    // The reader starts in the constructor, so the receiver can be called before plugIn has
    // returned.
    auto device = std::make_shared<CableDevice>(*this, name, fd, std::move(receiver));
    if (observer)
        observer(name);
    return device;
}

void GadgetTransport::callAfter(int delayMs, std::function<void()> work)
{
    queue.post(delayMs, std::move(work));
}

juce::String GadgetTransport::getError() const
{
    const std::scoped_lock hold(errorLock);
    return error;
}

} // namespace torvix
