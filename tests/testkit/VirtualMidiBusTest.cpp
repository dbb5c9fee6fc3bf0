/*
 * Exercises the virtual bus from both ends: devices plugged in by the test send to host inputs,
 * and host outputs send to the devices' receivers. Both directions and the timed functions pass
 * through one queue, worked off on the bus's own thread, so the tests usually act, call
 * waitUntilIdle() and only then look at the results. Recorders note what arrived, in what order
 * and on which thread. Other tests race stop(), unplug() and destruction against running traffic,
 * and the last ones let handles, ports and work outlive the bus.
 */
#include "testkit/VirtualMidiBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace torvix;
using namespace std::chrono_literals;

namespace
{
// Numbered messages, so that order can be checked after a trip across the bus.
juce::MidiMessage tagged(int tag)
{
    // Sixteen channels of 128 notes give 2048 distinct tags. Tag 1000 becomes channel 8 (1000 /
    // 128 is 7, plus 1) and note 104, which tagOf() turns back into 7 * 128 + 104 = 1000. Tag 2048
    // wraps to channel 1, note 0 and would read back as 0, so callers stay below it.
    return juce::MidiMessage::noteOn(1 + (tag / 128) % 16, tag % 128, (juce::uint8)100);
}

// The inverse of tagged() for tags 0 to 2047.
int tagOf(const juce::MidiMessage& message)
{
    return (message.getChannel() - 1) * 128 + message.getNoteNumber();
}

juce::String messageEntry(int tag)
{
    return "message " + juce::String(tag);
}

/** Logs what reaches a host input, and on which thread, next to marks set by timed functions. */
class Recorder : public juce::MidiInputCallback
{
public:
    // Keeps only a reference and uses it only inside the callback, so a recorder may outlive its
    // bus as long as no message reaches it afterwards.
    explicit Recorder(const VirtualMidiBus& busToWatch) : bus(busToWatch) {}

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        // One lock covers all four lists, so a reader never finds a message logged without its
        // thread and source.
        const std::scoped_lock lock(mutex);
        log.add(messageEntry(tagOf(message)));
        threads.push_back(std::this_thread::get_id());
        onBusThread.push_back(bus.isBusThread());
        sources.push_back(source);
    }

    // Adds to the log alone. Once marks are mixed in, a position in the log no longer matches the
    // same position in the other lists.
    void mark(const juce::String& entry)
    {
        const std::scoped_lock lock(mutex);
        log.add(entry);
    }

    // Hands out a copy, as the other getters do, so the test can examine it while the bus thread
    // goes on appending.
    juce::StringArray getLog() const
    {
        const std::scoped_lock lock(mutex);
        return log;
    }

    std::vector<std::thread::id> getThreads() const
    {
        const std::scoped_lock lock(mutex);
        return threads;
    }

    std::vector<bool> getOnBusThread() const
    {
        const std::scoped_lock lock(mutex);
        return onBusThread;
    }

    std::vector<juce::MidiInput*> getSources() const
    {
        const std::scoped_lock lock(mutex);
        return sources;
    }

private:
    const VirtualMidiBus& bus;
    mutable std::mutex mutex;
    juce::StringArray log;
    std::vector<std::thread::id> threads;
    std::vector<bool> onBusThread;
    std::vector<juce::MidiInput*> sources;
};

/** Counts callbacks and notices any that runs while the host believes its input is stopped. */
class StopWatcher : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override
    {
        // Set before anything else and cleared last, so the flag covers the whole callback. The
        // count rises in between: a test thread waiting for traffic can wake and call stop() while
        // this callback is still running, which is the case to be tested.
        inside = true;
        if (hostStopped)
            ++late;
        ++count;
        std::this_thread::yield(); // widens the window in which stop() meets a running callback
        inside = false;
    }

    /** Waits until at least one more message has arrived, so that every cycle races real traffic. */
    void waitForTraffic(int countBefore) const
    {
        // Gives up silently after ten seconds, so that a bus that delivers nothing does not hang
        // the test. The callers check the count afterwards and fail there.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (count == countBefore && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    std::atomic<bool> inside{false};
    // Starts as true, so a callback that comes before the first start() counts as late as well.
    std::atomic<bool> hostStopped{true};
    std::atomic<int> count{0};
    std::atomic<int> late{0};
};

juce::StringArray namesOf(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add(device.name);
    return names;
}

juce::StringArray identifiersOf(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray identifiers;
    for (const auto& device : devices)
        identifiers.add(device.identifier);
    return identifiers;
}

/** A sender thread of its own that keeps a device talking until destroyed. */
class ContinuousSender
{
public:
    // The thread holds its own share of the device handle, so the handle stays valid while it
    // sends, whatever the test does with its copy.
    explicit ContinuousSender(std::shared_ptr<VirtualMidiBus::Device> device)
        : thread(
              [this, device]
              {
                  for (int tag = 0; keepSending; ++tag)
                  {
                      // The remainder keeps the endless counter within the tags that tagged() can
                      // tell apart.
                      device->send(tagged(tag % 2048));
                      std::this_thread::sleep_for(20us);
                  }
              })
    {
    }

    ~ContinuousSender()
    {
        // The loop ends only through this flag, so clearing it must come before the join, which
        // would otherwise wait forever.
        keepSending = false;
        thread.join();
    }

private:
    // Declared before the thread, because members are initialised in this order and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> keepSending{true};
    std::thread thread;
};

class VirtualMidiBusTest : public testing::Test
{
protected:
    // Returns the first port with that name, or an empty identifier if there is none. Tests with
    // two devices of the same name therefore pick them by position in the list instead.
    juce::String inputIdOf(const juce::String& name)
    {
        for (const auto& input : bus.getAvailableInputs())
            if (input.name == name)
                return input.identifier;
        return {};
    }

    juce::String outputIdOf(const juce::String& name)
    {
        for (const auto& output : bus.getAvailableOutputs())
            if (output.name == name)
                return output.identifier;
        return {};
    }

    /** Starts and stops the host input many times while the device keeps sending; after each stop()
        no callback may be running or follow. */
    void checkStopHoldsWhileSending(MidiInputPort& port, StopWatcher& watcher)
    {
        for (int cycle = 0; cycle < 200; ++cycle)
        {
            // Lowered before start() and raised only after stop() has returned, so a callback that
            // is still running while stop() waits is not counted as late.
            watcher.hostStopped = false;
            const int before = watcher.count;
            port.start();
            watcher.waitForTraffic(before);
            port.stop();

            // A failed ASSERT leaves only this helper, not the test that called it, so the
            // caller's own cleanup after the call still runs.
            ASSERT_FALSE(watcher.inside) << "cycle " << cycle;
            watcher.hostStopped = true;
            const int afterStop = watcher.count;
            // Leaves the sender time for further messages; one that still got through would raise
            // the count read just before.
            std::this_thread::sleep_for(1ms);
            ASSERT_EQ(watcher.count, afterStop) << "cycle " << cycle;
        }
        EXPECT_EQ(watcher.late, 0);
        // Shows that messages did arrive. With no traffic the checks in the loop would pass
        // without testing anything.
        EXPECT_GT(watcher.count, 0);
    }

    VirtualMidiBus bus;
    // The same bus seen through the interface, so devices plugged into one show up in the other.
    MidiService& service = bus;
};
} // namespace

//==================================================================================================
TEST_F(VirtualMidiBusTest, ListsPluggedDevicesInPlugOrderWithDistinctIdentifiers)
{
    auto first = bus.plugIn("Trellan 157", true, true);
    auto twinA = bus.plugIn("Twin", true, false);
    auto twinB = bus.plugIn("Twin", true, true);
    auto sink = bus.plugIn("Sink", false, true);

    const auto inputs = bus.getAvailableInputs();
    const auto outputs = bus.getAvailableOutputs();
    EXPECT_EQ(namesOf(inputs), juce::StringArray({"Trellan 157", "Twin", "Twin"}));
    EXPECT_EQ(namesOf(outputs), juce::StringArray({"Trellan 157", "Twin", "Sink"}));
    EXPECT_EQ(service.getInputNames(), namesOf(inputs));
    EXPECT_EQ(service.getOutputNames(), namesOf(outputs));

    // Input and output identifiers go into one list, three of each, so the two sides of one device
    // must differ as well as the twins.
    auto allIdentifiers = identifiersOf(inputs);
    allIdentifiers.addArray(identifiersOf(outputs));
    for (const auto& identifier : allIdentifiers)
        EXPECT_TRUE(identifier.isNotEmpty());
    auto distinct = allIdentifiers;
    distinct.removeDuplicates(false);
    EXPECT_EQ(distinct.size(), allIdentifiers.size()) << allIdentifiers.joinIntoString(" ").toStdString();

    // Unplugging one twin leaves the other listed under its own identifier.
    const auto remainingTwin = inputs[2].identifier;
    twinA->unplug();
    EXPECT_FALSE(twinA->isPluggedIn());
    EXPECT_TRUE(twinB->isPluggedIn());
    EXPECT_EQ(identifiersOf(bus.getAvailableInputs()),
              juce::StringArray(inputs[0].identifier, remainingTwin));
    // Still three, because the twin that left had only an input.
    EXPECT_EQ(bus.getAvailableOutputs().size(), 3);
    EXPECT_EQ(twinB->getName(), "Twin");
}

TEST_F(VirtualMidiBusTest, OpensOnlyPluggedPortsOfTheRightSide)
{
    Recorder recorder(bus);
    auto inputOnly = bus.plugIn("In only", true, false);
    auto outputOnly = bus.plugIn("Out only", false, true);
    auto gone = bus.plugIn("Gone", true, true);
    // Both identifiers are read while the device is plugged in. After unplug() the lookup would
    // return an empty text, and the checks below would try that a second time instead of a port
    // that has gone.
    const auto goneIn = inputIdOf("Gone");
    const auto goneOut = outputIdOf("Gone");
    gone->unplug();

    EXPECT_NE(bus.openInput(inputIdOf("In only"), &recorder), nullptr);
    EXPECT_NE(bus.openOutput(outputIdOf("Out only")), nullptr);

    // Covers an empty identifier, an unknown one, a port of the other side and a port whose device
    // has left. The list for outputs below mirrors it.
    const juce::String unopenableInputs[] = {"", "no-such-port", outputIdOf("Out only"), goneIn};
    for (const auto& identifier : unopenableInputs)
        EXPECT_EQ(bus.openInput(identifier, &recorder), nullptr) << identifier;
    // The identifier is valid here, so it is the missing callback alone that gets the port
    // refused.
    EXPECT_EQ(bus.openInput(inputIdOf("In only"), nullptr), nullptr);

    const juce::String unopenableOutputs[] = {"", "no-such-port", inputIdOf("In only"), goneOut};
    for (const auto& identifier : unopenableOutputs)
        EXPECT_EQ(bus.openOutput(identifier), nullptr) << identifier;
}

TEST_F(VirtualMidiBusTest, PortsHeldByAnotherProgramStayListedButDoNotOpen)
{
    Recorder recorder(bus);
    auto device = bus.plugIn("Held", true, true);
    auto openBefore = bus.openOutput(outputIdOf("Held"));
    ASSERT_NE(openBefore, nullptr);

    device->setHeldByAnotherProgram(true);
    EXPECT_EQ(namesOf(bus.getAvailableInputs()), juce::StringArray("Held"));
    EXPECT_EQ(namesOf(bus.getAvailableOutputs()), juce::StringArray("Held"));
    EXPECT_EQ(bus.openInput(inputIdOf("Held"), &recorder), nullptr);
    EXPECT_EQ(bus.openOutput(outputIdOf("Held")), nullptr);

    // A port opened before stays usable; once the other program lets go, the ports open again.
    std::atomic<int> received{0};
    device->setReceiver([&received](const juce::MidiMessage&) { ++received; });
    openBefore->sendMessageNow(tagged(1));
    bus.waitUntilIdle();
    EXPECT_EQ(received, 1);
    device->setHeldByAnotherProgram(false);
    EXPECT_NE(bus.openInput(inputIdOf("Held"), &recorder), nullptr);
    EXPECT_NE(bus.openOutput(outputIdOf("Held")), nullptr);
}

TEST_F(VirtualMidiBusTest, OpensOutputsByPositionInTheList)
{
    auto first = bus.plugIn("First", false, true);
    auto second = bus.plugIn("Second", false, true);

    // With two outputs the valid positions are 0 and 1, so -1 and 2 below probe just past either
    // end.
    auto port = service.openOutput(1);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->getName(), "Second");
    EXPECT_EQ(port->getIdentifier(), outputIdOf("Second"));
    EXPECT_EQ(service.openOutput(-1), nullptr);
    EXPECT_EQ(service.openOutput(2), nullptr);
}

//==================================================================================================
TEST_F(VirtualMidiBusTest, DeviceMessagesReachStartedInputsInOrderOnTheBusThread)
{
    auto device = bus.plugIn("Controller", true, true);
    Recorder started(bus), neverStarted(bus);
    auto port = bus.openInput(inputIdOf("Controller"), &started);
    auto idlePort = bus.openInput(inputIdOf("Controller"), &neverStarted);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(idlePort, nullptr);
    EXPECT_EQ(port->getName(), "Controller");
    EXPECT_EQ(port->getIdentifier(), inputIdOf("Controller"));

    // An input opens stopped.
    device->send(tagged(9999 % 2048));
    // An empty log means something only once the bus has dealt with the message; checked earlier,
    // it could be empty merely because delivery was still to come.
    bus.waitUntilIdle();
    EXPECT_TRUE(started.getLog().isEmpty());

    port->start();
    constexpr int count = 300;
    juce::StringArray expected;
    for (int tag = 0; tag < count; ++tag)
        expected.add(messageEntry(tag));

    std::thread::id senderThread;
    std::thread sender(
        [&]
        {
            senderThread = std::this_thread::get_id();
            for (int tag = 0; tag < count; ++tag)
                device->send(tagged(tag));
        });
    // Joined before waiting for the bus, so that all 300 messages are queued by then. It also
    // makes senderThread readable here without a lock.
    sender.join();
    bus.waitUntilIdle();

    EXPECT_EQ(started.getLog(), expected);
    EXPECT_TRUE(neverStarted.getLog().isEmpty());
    for (const auto thread : started.getThreads())
    {
        EXPECT_NE(thread, senderThread);
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    for (const bool onBus : started.getOnBusThread())
        EXPECT_TRUE(onBus);
    // The bus has no juce::MidiInput to name as the source, so a callback must not dereference
    // that argument.
    for (const auto* source : started.getSources())
        EXPECT_EQ(source, nullptr);
    EXPECT_FALSE(bus.isBusThread());
}

TEST_F(VirtualMidiBusTest, EveryStartedInputOfTheDeviceAndNoOtherReceives)
{
    // Both devices carry the same name, so only the identifier can keep their traffic apart. The
    // ports are opened by list position for that reason.
    auto device = bus.plugIn("Shared", true, false);
    auto other = bus.plugIn("Shared", true, false);
    Recorder first(bus), second(bus), otherRecorder(bus);
    auto portA = bus.openInput(bus.getAvailableInputs()[0].identifier, &first);
    auto portB = bus.openInput(bus.getAvailableInputs()[0].identifier, &second);
    auto portOther = bus.openInput(bus.getAvailableInputs()[1].identifier, &otherRecorder);
    portA->start();
    portB->start();
    portOther->start();

    device->send(tagged(5));
    bus.waitUntilIdle();

    EXPECT_EQ(first.getLog(), juce::StringArray({messageEntry(5)}));
    EXPECT_EQ(second.getLog(), juce::StringArray({messageEntry(5)}));
    EXPECT_TRUE(otherRecorder.getLog().isEmpty());
}

TEST_F(VirtualMidiBusTest, HostMessagesReachTheReceiverOnTheBusThreadAndRepliesComeBack)
{
    // Declared ahead of plugIn() because the receiver captures it by reference and sends through
    // it. It is assigned before the output is opened, so no message can reach the receiver
    // earlier.
    std::shared_ptr<VirtualMidiBus::Device> device;
    std::vector<int> received;
    std::vector<bool> receivedOnBus;
    // Only the bus thread touches these until waitUntilIdle() returns.
    device = bus.plugIn("Echo", true, true,
                        [&](const juce::MidiMessage& message)
                        {
                            received.push_back(tagOf(message));
                            receivedOnBus.push_back(bus.isBusThread());
                            device->send(tagged(tagOf(message) + 1000)); // a send from the bus thread itself
                        });

    Recorder recorder(bus);
    auto input = bus.openInput(inputIdOf("Echo"), &recorder);
    auto output = bus.openOutput(outputIdOf("Echo"));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->getName(), "Echo");
    input->start();

    juce::StringArray expectedReplies;
    std::vector<int> expectedReceived;
    for (int tag = 0; tag < 50; ++tag)
    {
        output->sendMessageNow(tagged(tag));
        expectedReceived.push_back(tag);
        // The replies run from 1000 to 1049, below the 2048 at which tags wrap, and cannot be
        // mistaken for the originals.
        expectedReplies.add(messageEntry(tag + 1000));
    }
    bus.waitUntilIdle(); // also waits for the replies the receiver queued while it ran

    EXPECT_EQ(received, expectedReceived);
    EXPECT_EQ(receivedOnBus, std::vector<bool>(50, true));
    EXPECT_EQ(recorder.getLog(), expectedReplies);
}

TEST_F(VirtualMidiBusTest, ReceiverMayUnplugItsDeviceAndPlugInAnother)
{
    // As a controller does when asked to restart in another mode.
    std::shared_ptr<VirtualMidiBus::Device> device, reborn;
    device = bus.plugIn("Before", true, true,
                        [&](const juce::MidiMessage&)
                        {
                            device->unplug();
                            reborn = bus.plugIn("After", true, true);
                            // Replaces the very function that is running, so the bus must cope
                            // with that in the middle of a call. It comes last, and nothing
                            // captured is used after it.
                            device->setReceiver({});
                        });

    auto output = bus.openOutput(outputIdOf("Before"));
    output->sendMessageNow(tagged(1));
    output->sendMessageNow(tagged(2)); // queued behind the first, dropped once the device is gone
    bus.waitUntilIdle();

    EXPECT_FALSE(device->isPluggedIn());
    // Only the receiver sets this, so it also shows that the first message arrived before its
    // device was gone.
    ASSERT_NE(reborn, nullptr);
    EXPECT_EQ(bus.getInputNames(), juce::StringArray({"After"}));
    EXPECT_EQ(bus.getOutputNames(), juce::StringArray({"After"}));
}

TEST_F(VirtualMidiBusTest, SetReceiverReplacesTheReceiver)
{
    std::atomic<int> oldCalls{0}, newCalls{0};
    auto device = bus.plugIn("Device", false, true, [&](const juce::MidiMessage&) { ++oldCalls; });
    auto output = bus.openOutput(outputIdOf("Device"));

    output->sendMessageNow(tagged(1));
    // Without this wait the first message could still be queued when the receiver is replaced, and
    // the two counts would depend on timing.
    bus.waitUntilIdle();
    device->setReceiver([&](const juce::MidiMessage&) { ++newCalls; });
    output->sendMessageNow(tagged(2));
    bus.waitUntilIdle();

    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(newCalls, 1);
}

//==================================================================================================
TEST_F(VirtualMidiBusTest, TimedFunctionsRunByDueTimeThenInOrderOfCalling)
{
    Recorder log(bus);
    juce::WaitableEvent done;
    std::atomic<bool> allOnBus{true};
    auto note = [&](const juce::String& entry)
    {
        allOnBus = allOnBus && bus.isBusThread();
        log.mark(entry);
    };

    // Posted with the longest delay first, so running the functions in the order of the calls
    // would give the wrong log. Being the last one due, it also signals the end.
    bus.callAfter(400,
                  [&]
                  {
                      note("400");
                      done.signal();
                  });
    bus.callAfter(200, [&] { note("200 first"); });
    bus.callAfter(200, [&] { note("200 second"); });
    bus.callAfter(0, [&] { note("0"); });

    // Waits for the event and not with waitUntilIdle(), which does not wait for work that is due
    // later.
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(log.getLog(), juce::StringArray({"0", "200 first", "200 second", "400"}));
    EXPECT_TRUE(allOnBus);
}

TEST_F(VirtualMidiBusTest, TrafficAndTimedFunctionsShareOneQueue)
{
    auto device = bus.plugIn("Device", true, false);
    Recorder recorder(bus);
    auto port = bus.openInput(inputIdOf("Device"), &recorder);
    port->start();

    juce::StringArray expected;
    for (int round = 0; round < 100; ++round)
    {
        const auto mark = "mark " + juce::String(round);
        // The mark is captured by value, because the local text is gone by the time the function
        // runs. Called before the send in each round, it must also come out before that round's
        // message.
        bus.callAfter(0, [&recorder, mark] { recorder.mark(mark); });
        device->send(tagged(round));
        expected.add(mark);
        expected.add(messageEntry(round));
    }
    bus.waitUntilIdle();

    EXPECT_EQ(recorder.getLog(), expected);
}

TEST_F(VirtualMidiBusTest, IdleDoesNotWaitForLaterWorkButWaitsForRunningWork)
{
    std::atomic<bool> laterRan{false}, slowDone{false};
    juce::WaitableEvent slowStarted;
    bus.callAfter(60000, [&] { laterRan = true; }); // the bus's destructor drops it unrun
    bus.callAfter(0,
                  [&]
                  {
                      slowStarted.signal();
                      std::this_thread::sleep_for(100ms);
                      slowDone = true;
                  });

    // Nothing due is queued any more, but something is still running.
    ASSERT_TRUE(slowStarted.wait(10000));
    bus.waitUntilIdle();

    EXPECT_TRUE(slowDone);
    EXPECT_FALSE(laterRan);
}

//==================================================================================================
TEST_F(VirtualMidiBusTest, NoCallbackRunsOrFollowsOnceStopReturnsWhileAThreadSends)
{
    auto device = bus.plugIn("Chatty", true, false);
    // Declared before the port and the sender, so it is destroyed after them: at the end the
    // sending thread is joined first, then the port closes, and only then does the callback object
    // go.
    StopWatcher watcher;
    auto port = bus.openInput(inputIdOf("Chatty"), &watcher);
    ContinuousSender sender(device);

    checkStopHoldsWhileSending(*port, watcher);
}

TEST_F(VirtualMidiBusTest, NoCallbackRunsOrFollowsOnceStopReturnsWhileTheBusSends)
{
    auto device = bus.plugIn("Chatty", true, false);
    StopWatcher watcher;
    auto port = bus.openInput(inputIdOf("Chatty"), &watcher);

    std::atomic<bool> keepSending{true};
    // Each run sends one message and queues itself again without delay, so the traffic comes from
    // the bus thread itself and not from a separate sender. The function refers to itself and to
    // the flag by reference, so neither may go while a run is queued.
    std::function<void()> pump = [&]
    {
        if (!keepSending)
            return;
        device->send(tagged(1));
        bus.callAfter(0, pump);
    };
    bus.callAfter(0, pump);

    checkStopHoldsWhileSending(*port, watcher);

    // Must come before the wait: as long as the flag is set, each run queues another and the bus
    // need not become idle. Once idle, no run is left that could touch the locals about to be
    // destroyed.
    keepSending = false;
    bus.waitUntilIdle();
}

TEST_F(VirtualMidiBusTest, DestroyingAnInputWhileTheDeviceSendsDetachesItsCallback)
{
    auto device = bus.plugIn("Chatty", true, false);
    ContinuousSender sender(device);

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // A new watcher for each cycle, so its count starts at 0 and it can be deleted at the end
        // of the cycle, while the sender keeps going.
        auto watcher = std::make_unique<StopWatcher>();
        watcher->hostStopped = false;
        auto port = bus.openInput(inputIdOf("Chatty"), watcher.get());
        ASSERT_NE(port, nullptr);
        port->start();
        watcher->waitForTraffic(0);

        // No stop() beforehand: closing the port has to give the same promise by itself, with no
        // callback running or following afterwards.
        port.reset();
        ASSERT_FALSE(watcher->inside) << "cycle " << cycle;
        watcher->hostStopped = true;
        const int afterClose = watcher->count;
        std::this_thread::sleep_for(1ms);
        ASSERT_EQ(watcher->count, afterClose) << "cycle " << cycle;
        ASSERT_GT(afterClose, 0);
        // A late callback would now touch a deleted object, which the sanitizers report.
    }
}

//==================================================================================================
TEST_F(VirtualMidiBusTest, UnpluggedDeviceDeliversNothingAndSendingToItIsHarmless)
{
    std::atomic<int> received{0};
    auto device = bus.plugIn("Controller", true, true, [&](const juce::MidiMessage&) { ++received; });
    Recorder recorder(bus);
    const auto inputId = inputIdOf("Controller");
    auto input = bus.openInput(inputId, &recorder);
    auto output = bus.openOutput(outputIdOf("Controller"));
    input->start();

    device->send(tagged(1));
    output->sendMessageNow(tagged(1));
    bus.waitUntilIdle();
    // Sets the baseline of one message each way, which the checks at the end expect unchanged.
    ASSERT_EQ(recorder.getLog().size(), 1);
    ASSERT_EQ(received, 1);

    // Traffic already queued when the device goes is dropped.
    juce::WaitableEvent release;
    // Holds up the bus thread so that both messages below are certain to be still queued when the
    // device goes. The signal comes only after unplug(), so unplug() must return even though this
    // function is still running.
    bus.callAfter(0, [&] { release.wait(); });
    device->send(tagged(2));
    output->sendMessageNow(tagged(2));
    device->unplug();
    release.signal();
    bus.waitUntilIdle();

    // From here on each call meets a device that has gone, including a second unplug() and a
    // restart of its input. None may fail or deliver anything.
    device->send(tagged(3));
    output->sendMessageNow(tagged(3));
    device->unplug();
    input->stop();
    input->start();
    bus.waitUntilIdle();

    EXPECT_EQ(recorder.getLog().size(), 1);
    EXPECT_EQ(received, 1);
    EXPECT_FALSE(device->isPluggedIn());
    EXPECT_TRUE(bus.getAvailableInputs().isEmpty());
    EXPECT_TRUE(bus.getAvailableOutputs().isEmpty());
    EXPECT_EQ(bus.openInput(inputId, &recorder), nullptr);
    EXPECT_EQ(input->getName(), "Controller"); // a closed-off port still answers questions
}

TEST_F(VirtualMidiBusTest, UnplugWaitsForACallbackInProgress)
{
    struct SlowCallback : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override
        {
            // Signalled before the pause, so the test calls unplug() while this callback has about
            // 100 ms still to run. The flag is set only at its end, so it tells whether unplug()
            // waited.
            entered.signal();
            std::this_thread::sleep_for(100ms);
            finished = true;
        }
        juce::WaitableEvent entered;
        std::atomic<bool> finished{false};
    } slow;

    auto device = bus.plugIn("Device", true, false);
    auto port = bus.openInput(inputIdOf("Device"), &slow);
    port->start();
    device->send(tagged(1));
    ASSERT_TRUE(slow.entered.wait(10000));

    device->unplug();
    EXPECT_TRUE(slow.finished);
}

TEST(VirtualMidiBusLifetime, HandlesAndPortsOutliveTheBusHarmlessly)
{
    auto bus = std::make_unique<VirtualMidiBus>();
    std::atomic<int> received{0};
    auto device = bus->plugIn("Device", true, true, [&](const juce::MidiMessage&) { ++received; });
    Recorder recorder(*bus);
    auto input = bus->openInput(bus->getAvailableInputs()[0].identifier, &recorder);
    auto output = bus->openOutput(bus->getAvailableOutputs()[0].identifier);
    input->start();
    // Leaves work queued that is not due for a minute, which the bus's destructor must neither run
    // nor wait for.
    bus->callAfter(60000, [] {});

    // The handles and ports stay with the test, so from here on they must work without the bus.
    // Its end counts as unplugging the device.
    bus.reset();

    EXPECT_FALSE(device->isPluggedIn());
    device->send(tagged(1));
    device->setReceiver({});
    device->unplug();
    output->sendMessageNow(tagged(1));
    input->stop();
    input->start();
    EXPECT_EQ(output->getName(), "Device");
    input.reset();
    output.reset();
    EXPECT_TRUE(recorder.getLog().isEmpty());
    EXPECT_EQ(received, 0);
}

TEST(VirtualMidiBusLifetime, BusMayBeDestroyedByWorkOnItsOwnThread)
{
    auto bus = std::make_unique<VirtualMidiBus>();
    auto device = bus->plugIn("Device", true, false);
    juce::WaitableEvent destroyed;
    bus->callAfter(0,
                   [&]
                   {
                       // Runs on the bus's own thread, which cannot join itself, so the destructor
                       // must manage without that. The function goes on to the signal after the
                       // bus is gone, so it and its captures have to stay alive until it returns.
                       bus.reset();
                       destroyed.signal();
                   });

    // The test keeps off the bus pointer while the other thread resets it, and goes on only after
    // the signal.
    ASSERT_TRUE(destroyed.wait(10000));
    EXPECT_FALSE(device->isPluggedIn());
    device->send(tagged(1));
}
