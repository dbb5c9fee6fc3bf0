/*
 * Carries MIDI messages between emulated devices and opened ports on one bus thread, in the order
 * they were posted. A device's send() and an output port's sendMessageNow() only queue a delivery;
 * run() takes it off the queue and calls the open inputs or the device's receiver. Devices and
 * ports refer to the shared state weakly, so they may outlive the bus and then simply deliver
 * nothing. The public class starts the thread when built, shuts it down when destroyed and looks
 * up ports under the state's mutex.
 */
#include "testkit/VirtualMidiBus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace torvix
{

/*  Locking: `mutex` guards the queue and the lists and is never held while user code runs. Each open
    input has a lock of its own, held while its callback runs, so that stop() can wait for a callback in
    progress; each device likewise holds a lock while its receiver runs. These locks are recursive
    because a callback or a receiver may stop, close or unplug its own port or device.
*/
struct VirtualMidiBus::Impl : std::enable_shared_from_this<VirtualMidiBus::Impl>
{
    using Clock = std::chrono::steady_clock;

    class BusDevice;
    struct InputState;
    class InputPort;
    class OutputPort;

    Impl() = default;
    // shutDown() has to come first: destroying a std::thread that is still joinable ends the
    // program.
    ~Impl() { jassert(!thread.joinable()); }

    void start();
    void shutDown();
    void run();
    void post(int delayMs, std::function<void()> function);
    bool hasDueWork() const;
    void waitUntilIdle();
    bool isBusThread() const;

    void plug(const std::shared_ptr<BusDevice>& device);
    void remove(BusDevice& device);
    void removeInput(const std::shared_ptr<InputState>& input);
    void deliverToHost(BusDevice& device, const juce::MidiMessage& message);

    // Work is ordered by due time, then by arrival, so that work due at the same time keeps its order.
    using Key = std::pair<Clock::time_point, std::uint64_t>;

    mutable std::mutex mutex;
    std::condition_variable workAdded;
    std::condition_variable workDone;
    std::map<Key, std::function<void()>> queue;
    std::uint64_t nextSequence = 0;
    // True while work runs outside the lock. By then the work has left the queue, so an empty
    // queue alone does not mean idle.
    bool running = false;
    bool stopping = false;
    std::thread thread;
    // Kept separately because detach() resets the id that the thread object itself reports.
    std::thread::id busThreadId;

    std::vector<std::shared_ptr<BusDevice>> devices;
    std::vector<std::shared_ptr<InputState>> inputs;
    // Counts up and is not reused, so the identifier of an unplugged device does not come to mean
    // a later one.
    int nextDeviceNumber = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Impl)
};

//==================================================================================================
class VirtualMidiBus::Impl::BusDevice : public VirtualMidiBus::Device,
                                        public std::enable_shared_from_this<BusDevice>
{
public:
    // Number 3 gives "virtual-3-in" and "virtual-3-out", which keeps two devices of the same name
    // apart.
    BusDevice(std::weak_ptr<Impl> owner, const juce::String& deviceName, int number, bool input, bool output,
              Receiver initialReceiver)
        : bus(std::move(owner)), name(deviceName), inputIdentifier("virtual-" + juce::String(number) + "-in"),
          outputIdentifier("virtual-" + juce::String(number) + "-out"), hasInput(input), hasOutput(output),
          receiver(std::move(initialReceiver))
    {
    }

    juce::String getName() const override { return name; }
    bool isPluggedIn() const override { return pluggedIn.load(); }

    void send(const juce::MidiMessage& message) override
    {
        // Input and output are named from the host's side: what a device sends arrives at a host's
        // input, so a device without one has nowhere to send.
        if (!hasInput || !isPluggedIn())
            return;
        // The shared pointer keeps the device alive until delivery. The bus state is captured raw,
        // as a shared pointer in its own queue would make it own itself; it stays valid because
        // run() holds a reference.
        if (auto owner = bus.lock())
            owner->post(0, [device = shared_from_this(), raw = owner.get(), message]
                        { raw->deliverToHost(*device, message); });
    }

    // Waits for a receiver running on another thread, so the old one is no longer in use on
    // return.
    void setReceiver(Receiver newReceiver) override
    {
        const std::scoped_lock lock(receiverLock);
        receiver = std::move(newReceiver);
    }

    void unplug() override
    {
        // Only the first caller goes on. The flag is cleared before anything else, so deliveries
        // still queued find the device unplugged.
        if (!pluggedIn.exchange(false))
            return;
        if (auto owner = bus.lock())
            owner->remove(*this);
        // A receiver running on the bus thread finishes before unplug() returns.
        const std::scoped_lock lock(receiverLock);
    }

    // Runs on the bus thread. The check is made under the lock because the message may have been
    // queued before an unplug, in which case it is dropped.
    void receive(const juce::MidiMessage& message)
    {
        const std::scoped_lock lock(receiverLock);
        if (!isPluggedIn() || !receiver)
            return;
        // A copy, because the receiver may replace itself while it runs.
        auto current = receiver;
        current(message);
    }

    // Read only when a port is opened; ports already open carry on.
    void setHeldByAnotherProgram(bool held) override { heldElsewhere = held; }

    bool opens() const { return !heldElsewhere.load(); }

    // Sets the flag without touching the lists or waiting. plug() calls this with the mutex held,
    // where unplug() would try to lock it a second time.
    void markUnplugged() { pluggedIn = false; }

    const std::weak_ptr<Impl> bus;
    const juce::String name, inputIdentifier, outputIdentifier;
    const bool hasInput, hasOutput;

private:
    std::atomic<bool> pluggedIn{true};
    std::atomic<bool> heldElsewhere{false};
    std::recursive_mutex receiverLock;
    Receiver receiver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BusDevice)
};

//==================================================================================================
struct VirtualMidiBus::Impl::InputState
{
    // Shared by the port and the bus's list, so a delivery that has already picked this input
    // still has a valid object after the port is closed.
    InputState(std::shared_ptr<BusDevice> source, juce::MidiInputCallback* target)
        : device(std::move(source)), callback(target)
    {
    }

    void deliver(const juce::MidiMessage& message)
    {
        const std::scoped_lock guard(lock);
        // Messages that arrive before start() are lost, not saved up. The source passed on is
        // null, as no juce::MidiInput stands behind this port.
        if (started && callback != nullptr && device->isPluggedIn())
            callback->handleIncomingMidiMessage(nullptr, message);
    }

    void setStarted(bool shouldRun)
    {
        const std::scoped_lock guard(lock);
        started = shouldRun;
    }

    // Once this returns, the callback object may be destroyed, unless the call came from within
    // the callback itself.
    void detach()
    {
        const std::scoped_lock guard(lock);
        started = false;
        callback = nullptr;
    }

    /** Returns once no callback of this input is running, unless it is the caller's own. */
    void waitForCallback() { const std::scoped_lock guard(lock); }

    const std::shared_ptr<BusDevice> device;

private:
    std::recursive_mutex lock;
    juce::MidiInputCallback* callback;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InputState)
};

//==================================================================================================
class VirtualMidiBus::Impl::InputPort : public MidiInputPort
{
public:
    InputPort(std::weak_ptr<Impl> owner, std::shared_ptr<InputState> inputState)
        : bus(std::move(owner)), state(std::move(inputState))
    {
    }

    ~InputPort() override
    {
        // Taken off the list first, so that no new delivery picks this input; detach() then
        // silences one that already has.
        if (auto owner = bus.lock())
            owner->removeInput(state);
        state->detach();
    }

    juce::String getName() const override { return state->device->name; }
    juce::String getIdentifier() const override { return state->device->inputIdentifier; }
    void start() override { state->setStarted(true); }
    void stop() override { state->setStarted(false); }

private:
    const std::weak_ptr<Impl> bus;
    const std::shared_ptr<InputState> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InputPort)
};

//==================================================================================================
class VirtualMidiBus::Impl::OutputPort : public MidiOutputPort
{
public:
    OutputPort(std::weak_ptr<Impl> owner, std::shared_ptr<BusDevice> target)
        : bus(std::move(owner)), device(std::move(target))
    {
    }

    juce::String getName() const override { return device->name; }
    juce::String getIdentifier() const override { return device->outputIdentifier; }

    // Returns before the device has seen the message: the receiver runs later on the bus thread,
    // even if this is called from that thread.
    void sendMessageNow(const juce::MidiMessage& message) override
    {
        if (!device->isPluggedIn())
            return;
        if (auto owner = bus.lock())
            owner->post(0, [target = device, message] { target->receive(message); });
    }

private:
    const std::weak_ptr<Impl> bus;
    const std::shared_ptr<BusDevice> device;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutputPort)
};

//==================================================================================================
void VirtualMidiBus::Impl::start()
{
    // run() begins by taking this mutex, so no work can start before busThreadId is set.
    const std::scoped_lock lock(mutex);
    // The thread keeps the state alive, in case the bus is destroyed by work running on that thread.
    thread = std::thread([self = shared_from_this()] { self->run(); });
    busThreadId = thread.get_id();
}

void VirtualMidiBus::Impl::shutDown()
{
    // Declared outside the locked block so that their contents are destroyed after the mutex is
    // released; the destructor of something captured by dropped work may call back into the bus.
    std::map<Key, std::function<void()>> dropped;
    std::vector<std::shared_ptr<BusDevice>> unplugged;
    std::vector<std::shared_ptr<InputState>> closed;
    {
        const std::scoped_lock lock(mutex);
        stopping = true;
        dropped.swap(queue);
        unplugged.swap(devices);
        closed.swap(inputs);
    }
    workAdded.notify_all();
    // Wakes callers of waitUntilIdle(), who stop waiting once the bus is stopping.
    workDone.notify_all();

    for (auto& device : unplugged)
        device->markUnplugged();

    // A thread cannot join itself. Detached, it finishes its current work, sees the stop flag and
    // lets go of the state. The mutex must be free here, as isBusThread() locks it.
    if (isBusThread())
        thread.detach();
    else
        thread.join();
}

void VirtualMidiBus::Impl::run()
{
    std::unique_lock lock(mutex);
    while (!stopping)
    {
        if (queue.empty())
        {
            workAdded.wait(lock);
            continue;
        }

        const auto next = queue.begin();
        if (next->first.first > Clock::now())
        {
            // Ends early if work is added or the bus stops; the loop then looks at the front of
            // the queue again, which may have changed.
            workAdded.wait_until(lock, next->first.first);
            continue;
        }

        // Taken out before the lock is released, since the work may post more or shut the bus down
        // and so change the queue.
        auto work = std::move(next->second);
        queue.erase(next);
        running = true;
        lock.unlock();

        work();
        work = nullptr; // what it holds is released outside the lock too

        lock.lock();
        running = false;
        workDone.notify_all();
    }
}

void VirtualMidiBus::Impl::post(int delayMs, std::function<void()> function)
{
    const std::scoped_lock lock(mutex);
    // Work posted after shutdown began is dropped without a word to the caller.
    if (stopping)
        return;
    // A negative delay counts as 0. Two entries with the same due time t get keys such as (t, 4)
    // and (t, 5) and run in that order.
    const auto due = Clock::now() + std::chrono::milliseconds(std::max(0, delayMs));
    queue.emplace(Key{due, nextSequence++}, std::move(function));
    // Notified under the lock: the work may destroy the bus, and with it this object, as soon as the
    // lock is released.
    workAdded.notify_one();
}

bool VirtualMidiBus::Impl::hasDueWork() const
{
    // The caller must hold the mutex. Work due later does not count, so nobody waits out a delay
    // of 2000 ms here.
    return !queue.empty() && queue.begin()->first.first <= Clock::now();
}

void VirtualMidiBus::Impl::waitUntilIdle()
{
    // The bus thread would wait for itself.
    if (isBusThread())
    {
        jassertfalse;
        return;
    }

    std::unique_lock lock(mutex);
    // Describes one moment only: another thread may post again as soon as this returns.
    workDone.wait(lock, [this] { return stopping || (!running && !hasDueWork()); });
}

bool VirtualMidiBus::Impl::isBusThread() const
{
    const std::scoped_lock lock(mutex);
    return std::this_thread::get_id() == busThreadId;
}

void VirtualMidiBus::Impl::plug(const std::shared_ptr<BusDevice>& device)
{
    const std::scoped_lock lock(mutex);
    // The caller still gets its device, but one that is already unplugged and sends nothing.
    if (stopping)
        device->markUnplugged();
    else
        devices.push_back(device);
}

void VirtualMidiBus::Impl::remove(BusDevice& device)
{
    // Collected under the mutex but waited for without it: a callback in progress may need the
    // mutex to post or to close a port, and both threads would then wait for each other.
    std::vector<std::shared_ptr<InputState>> ports;
    {
        const std::scoped_lock lock(mutex);
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&device](const auto& plugged) { return plugged.get() == &device; }),
                      devices.end());
        for (const auto& input : inputs)
            if (input->device.get() == &device)
                ports.push_back(input);
    }

    // Callbacks already running finish before unplug() returns; later ones see the device unplugged.
    for (const auto& port : ports)
        port->waitForCallback();
}

void VirtualMidiBus::Impl::removeInput(const std::shared_ptr<InputState>& input)
{
    const std::scoped_lock lock(mutex);
    // After shutdown the list is empty and this finds nothing to remove.
    inputs.erase(std::remove(inputs.begin(), inputs.end(), input), inputs.end());
}

void VirtualMidiBus::Impl::deliverToHost(BusDevice& device, const juce::MidiMessage& message)
{
    if (!device.isPluggedIn())
        return;

    // The callbacks run from this copy with the mutex free, so they can open and close ports. An
    // input opened meanwhile gets the next message, not this one; one closed meanwhile ignores the
    // call.
    std::vector<std::shared_ptr<InputState>> targets;
    {
        const std::scoped_lock lock(mutex);
        for (const auto& input : inputs)
            if (input->device.get() == &device)
                targets.push_back(input);
    }

    for (const auto& target : targets)
        target->deliver(message);
}

//==================================================================================================
VirtualMidiBus::VirtualMidiBus() : impl(std::make_shared<Impl>())
{
    // Not done in the state's own constructor, because shared_from_this() works only once a shared
    // pointer owns the object.
    impl->start();
}

VirtualMidiBus::~VirtualMidiBus()
{
    impl->shutDown();
}

std::shared_ptr<VirtualMidiBus::Device> VirtualMidiBus::plugIn(const juce::String& name, bool hasInput,
                                                               bool hasOutput, Receiver receiver)
{
    // The number is taken in a block of its own, as plug() locks the same mutex again and it is
    // not recursive.
    int number = 0;
    {
        const std::scoped_lock lock(impl->mutex);
        number = impl->nextDeviceNumber++;
    }
    auto device =
        std::make_shared<Impl::BusDevice>(impl, name, number, hasInput, hasOutput, std::move(receiver));
    impl->plug(device);
    return device;
}

void VirtualMidiBus::callAfter(int delayMs, std::function<void()> function)
{
    // An empty function is ignored; calling it would throw on the bus thread.
    if (function)
        impl->post(delayMs, std::move(function));
}

void VirtualMidiBus::waitUntilIdle()
{
    impl->waitUntilIdle();
}

bool VirtualMidiBus::isBusThread() const
{
    return impl->isBusThread();
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiBus::getAvailableInputs()
{
    juce::Array<juce::MidiDeviceInfo> list;
    // The list is a snapshot in the order of plugging in; a device may be gone by the time its
    // identifier is opened.
    const std::scoped_lock lock(impl->mutex);
    for (const auto& device : impl->devices)
        if (device->hasInput)
            list.add({device->name, device->inputIdentifier});
    return list;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiBus::getAvailableOutputs()
{
    juce::Array<juce::MidiDeviceInfo> list;
    const std::scoped_lock lock(impl->mutex);
    for (const auto& device : impl->devices)
        if (device->hasOutput)
            list.add({device->name, device->outputIdentifier});
    return list;
}

std::unique_ptr<MidiInputPort> VirtualMidiBus::openInput(const juce::String& identifier,
                                                         juce::MidiInputCallback* callback)
{
    if (callback == nullptr || identifier.isEmpty())
        return nullptr;

    // Held from the search until the input is listed, so the device cannot be removed from the bus
    // in between.
    const std::scoped_lock lock(impl->mutex);
    for (const auto& device : impl->devices)
    {
        if (device->hasInput && device->inputIdentifier == identifier)
        {
            // A device held by another program gives the same null result as an unknown
            // identifier.
            if (!device->opens())
                return nullptr;
            auto state = std::make_shared<Impl::InputState>(device, callback);
            // Listed at once but not started, so nothing reaches the callback before start().
            impl->inputs.push_back(state);
            return std::make_unique<Impl::InputPort>(impl, std::move(state));
        }
    }
    return nullptr;
}

std::unique_ptr<MidiOutputPort> VirtualMidiBus::openOutput(const juce::String& identifier)
{
    if (identifier.isEmpty())
        return nullptr;

    const std::scoped_lock lock(impl->mutex);
    // Outputs are not listed like inputs: the port keeps the device itself and posts straight to
    // it.
    for (const auto& device : impl->devices)
        if (device->hasOutput && device->outputIdentifier == identifier)
            return device->opens() ? std::make_unique<Impl::OutputPort>(impl, device) : nullptr;
    return nullptr;
}

} // namespace torvix
