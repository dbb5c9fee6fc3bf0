// How long the upload takes and how much processor it uses, run as the wizard runs it (waiting in slices
// of the message loop), against an emulated controller that answers every packet at once, and the pieces that
// time is made of: the pacing sleeps, one wait slice of the message loop, sending a write packet, and how
// soon a reply is back.
//
// Run by hand (docs/benchmarks.md). The emulator and the virtual bus run on a thread of this process,
// so the process's processor time counts their work as well as the upgrader's.

#include "ReplyClock.h"
#include "UploadFloor.h"
#include "core/BootloaderMessages.h"
#include "core/DeviceHelpers.h"
#include "core/FirmwareUploader.h"
#include "core/PauseHelpers.h"
#include "testkit/EmulatedController.h"
#include "testkit/VirtualMidiBus.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace torvix::bench
{
namespace
{
constexpr int productId = 171;
constexpr const char* upgradeDeviceName = "Torvix firmware upgrade";

double secondsOf(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

/** User plus system time of the whole process, and of the calling thread alone. */
struct CpuTimes
{
    double process = 0.0;
    double thisThread = 0.0;

    static CpuTimes now()
    {
        rusage self{}, thread{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_THREAD, &thread);
        return {secondsOf(self.ru_utime) + secondsOf(self.ru_stime),
                secondsOf(thread.ru_utime) + secondsOf(thread.ru_stime)};
    }
};

/** An emulated controller on a virtual bus, restarted into upgrade mode, its upgrade device open here as
    the wizard's handler holds it after Activate: the input started, the replies recorded into four
    flags, the image in memory. */
class UploadRig : public juce::MidiInputCallback, private FirmwareUploader::Listener
{
public:
    UploadRig() = default;
    ~UploadRig() override { unplug(); }

    VirtualMidiBus& getBus() { return bus; }
    EmulatedController* getController() { return controller.get(); }
    MidiOutputPort& getOutput() { return *output; }
    BootloaderReplies replies() { return {connectAck, eraseAck, writeAck, resetAck}; }
    size_t getImageSize() const { return image.getSize(); }

    /** A new controller, restarted into upgrade mode, with its ports open here. */
    bool plugUpgradeController()
    {
        unplug();
        EmulatedController::Settings settings;
        settings.restartDelayMs = 0;
        settings.replyLatencyMs = 0;
        controller = std::make_unique<EmulatedController>(bus, productId, settings);

        {
            const auto index =
                DeviceHelpers::indexOfName(bus.getAvailableOutputs(), controller->getDeviceName());
            auto normalOutput = static_cast<MidiService&>(bus).openOutput(index);
            if (normalOutput == nullptr)
                return false;
            normalOutput->sendMessageNow(makeUpgradeModeRequest(productId));
        }
        if (!controller->waitForDevice(upgradeDeviceName, 5000))
            return false;

        const auto inputs = bus.getAvailableInputs();
        const auto inputIndex = DeviceHelpers::indexOfName(inputs, upgradeDeviceName);
        if (inputIndex < 0)
            return false;
        input = bus.openInput(inputs.getReference(inputIndex).identifier, this);
        output = static_cast<MidiService&>(bus).openOutput(
            DeviceHelpers::indexOfName(bus.getAvailableOutputs(), upgradeDeviceName));
        if (input == nullptr || output == nullptr)
            return false;
        input->start();

        replyClock.clear();
        clockInput = bus.openInput(inputs.getReference(inputIndex).identifier, &replyClock);
        if (clockInput == nullptr)
            return false;
        clockInput->start();
        return true;
    }

    const ReplyClock& getReplyClock() const { return replyClock; }

    /** Closes the ports and pulls the controller out. */
    void unplug()
    {
        if (input != nullptr)
            input->stop();
        input.reset();
        output.reset();
        clockInput.reset();
        controller.reset();
        bus.waitUntilIdle();
    }

    /** An image of this size, as the firmware step hands it over. */
    void loadImage(int size)
    {
        image.setSize(static_cast<size_t>(size));
        auto* bytes = static_cast<juce::uint8*>(image.getData());
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<juce::uint8>((i * 31 + i / 512) % 255);
    }

    /** The upload, waiting in 33 ms slices of the message loop as the wizard does. */
    juce::Result upload()
    {
        auto* messageManager = juce::MessageManager::getInstance();
        FirmwareUploader uploader(*output, replies(), productId, *this,
                                  [messageManager] { messageManager->runDispatchLoopUntil(33); });
        return uploader.upload(static_cast<const juce::uint8*>(image.getData()), image.getSize());
    }

    // Called on the bus's delivery thread.
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        replies().record(message);
    }

private:
    void uploadPhaseChanged(const juce::String&) override {}
    void uploadProgressed(double, double) override {}

    VirtualMidiBus bus;
    std::unique_ptr<EmulatedController> controller;
    std::unique_ptr<MidiInputPort> input;
    std::unique_ptr<MidiOutputPort> output;
    std::atomic<bool> connectAck{false}, eraseAck{false}, writeAck{false}, resetAck{false};
    juce::MemoryBlock image;
    ReplyClock replyClock;
    std::unique_ptr<MidiInputPort> clockInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UploadRig)
};

UploadRig* rig = nullptr;

struct UploadRun
{
    bool ok = false;
    juce::String error;
    double wall = 0.0;
    CpuTimes cpu;
    int slicesForFirstReplies = 0; ///< how many of the connect and erase replies cost a slice (0..2)
};

UploadRun runUpload()
{
    UploadRun run;
    if (!rig->plugUpgradeController())
    {
        run.error = "the emulated controller did not come up in upgrade mode";
        return run;
    }

    const auto cpuBefore = CpuTimes::now();
    const auto start = wallSeconds();
    const auto result = rig->upload();
    run.wall = wallSeconds() - start;
    const auto cpuAfter = CpuTimes::now();
    run.cpu = {cpuAfter.process - cpuBefore.process, cpuAfter.thisThread - cpuBefore.thisThread};

    // Outside the measurement: every packet must have been taken, or the figure means nothing.
    const auto expectedPackets = static_cast<size_t>(blocksFor(static_cast<int>(rig->getImageSize())) + 3);
    const auto* controller = rig->getController();
    const bool allTaken = controller != nullptr && controller->getRejectedPacketCount() == 0 &&
                          controller->getAcceptedPackets().size() == expectedPackets;
    run.ok = result.wasOk() && allTaken;
    run.slicesForFirstReplies = rig->getReplyClock().slicesForFirstReplies();
    run.error =
        result.failed() ? result.getErrorMessage() : juce::String("the controller did not take every packet");
    rig->unplug();
    return run;
}

//==================================================================================================
void uploadImage(benchmark::State& state)
{
    const auto size = static_cast<int>(state.range(0));
    rig->loadImage(size);

    // Once per size, before its first measured run: first-time allocations and page faults stay out.
    static std::map<int, bool> warmedUp;
    if (!warmedUp[size])
    {
        warmedUp[size] = true;
        const auto warmUp = runUpload();
        if (!warmUp.ok)
        {
            state.SkipWithError(warmUp.error.toRawUTF8());
            return;
        }
    }

    double wall = 0.0, cpu = 0.0, threadCpu = 0.0, firstReplySlices = 0.0;
    for (auto _ : state)
    {
        const auto run = runUpload();
        if (!run.ok)
        {
            state.SkipWithError(run.error.toRawUTF8());
            break;
        }
        state.SetIterationTime(run.wall);
        wall += run.wall;
        cpu += run.cpu.process;
        threadCpu += run.cpu.thisThread;
        firstReplySlices += run.slicesForFirstReplies;
    }

    const auto floor = floorSeconds(size);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["blocks"] = blocksFor(size);
    state.counters["floor_s"] = floor;
    state.counters["wall_s"] = iterations > 0 ? wall / iterations : 0.0;
    state.counters["wall_per_floor"] = iterations > 0 ? wall / iterations / floor : 0.0;
    state.counters["wall_per_floor_with_first_replies"] =
        iterations > 0 ? wall / iterations / floorWithFirstRepliesSeconds(size) : 0.0;
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0.0;
    state.counters["msg_thread_cpu_per_wall"] = wall > 0 ? threadCpu / wall : 0.0;
    if (iterations > 0)
    {
        // What is left once the slices spent on the connect and erase replies are taken out as well.
        const auto perRun = firstReplySlices / iterations;
        state.counters["first_reply_slices"] = perRun;
        state.counters["residue_ms"] = (wall / iterations - floor - perRun * sliceSeconds) * 1e3;
        // The floor with the slices this upload's replies did cost: what the upload itself adds.
        state.counters["wall_per_floor_with_spent_slices"] =
            wall / iterations / (floor + perRun * sliceSeconds);
    }
}

/** A plain sleep of the pacing's length, which the pacing used before its pauses were waited out on
    the clock, and the pause the 17-byte packets are paced with now. Its processor time per wall second
    is what merely waking up once a millisecond (and, for the pause, its short wait on the clock) costs
    on this machine. */
template <void (*pause)(int)> void pacing(benchmark::State& state)
{
    const auto ms = static_cast<int>(state.range(0));
    const auto cpuBefore = CpuTimes::now();
    double wall = 0.0;
    std::vector<double> lengths;
    for (auto _ : state)
    {
        const auto start = wallSeconds();
        pause(ms);
        const auto elapsed = wallSeconds() - start;
        state.SetIterationTime(elapsed);
        wall += elapsed;
        lengths.push_back(elapsed);
    }
    const auto cpuAfter = CpuTimes::now();
    state.counters["cpu_per_wall"] = wall > 0 ? (cpuAfter.thisThread - cpuBefore.thisThread) / wall : 0.0;
    // The time is the mean, which a single pause cut into by another thread moves; these are not.
    std::sort(lengths.begin(), lengths.end());
    if (!lengths.empty())
    {
        state.counters["median_over_us"] = (lengths[lengths.size() / 2] - ms * 1e-3) * 1e6;
        state.counters["shortest_us"] = lengths.front() * 1e6;
    }
}

void plainSleep(int ms)
{
    juce::Thread::sleep(ms);
}

void pacingPause(int ms)
{
    PauseHelpers::pauseFor(std::chrono::milliseconds(ms));
}

/** One wait slice: the message loop run for 33 ms with nothing to do. */
void waitSlice(benchmark::State& state)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto cpuBefore = CpuTimes::now();
    double wall = 0.0;
    for (auto _ : state)
    {
        const auto start = wallSeconds();
        messageManager->runDispatchLoopUntil(33);
        const auto elapsed = wallSeconds() - start;
        state.SetIterationTime(elapsed);
        wall += elapsed;
    }
    const auto cpuAfter = CpuTimes::now();
    state.counters["cpu_per_wall"] = wall > 0 ? (cpuAfter.process - cpuBefore.process) / wall : 0.0;
}

/** Sending one write packet (530 Note On messages, no pauses) to a controller in upgrade mode; the time
    is what the message thread spends in sending. reply_after_send_us: from the last message until the bus
    has delivered everything, the acknowledgement included, which the upload only looks at after its next
    slice. cpu_per_packet_us: the whole process, bus thread and emulator included. */
void sendWritePacket(benchmark::State& state)
{
    if (!rig->plugUpgradeController())
    {
        state.SkipWithError("the emulated controller did not come up in upgrade mode");
        return;
    }
    auto& output = rig->getOutput();
    const auto erase = BootloaderHelpers::makeErasePacket(productId);
    sendBootloaderPacket(output, erase.data(), static_cast<int>(erase.size()), 0);
    rig->getBus().waitUntilIdle();

    std::array<juce::uint8, BootloaderHelpers::blockSize> data;
    data.fill(0x5A);
    juce::uint8 blockNumber = 0;
    std::vector<double> replyDelays;
    const auto cpuBefore = CpuTimes::now();
    double wall = 0.0;

    for (auto _ : state)
    {
        // The emulator takes 128 blocks of flash; start over with an erase before it runs out.
        if (blockNumber == 120)
        {
            sendBootloaderPacket(output, erase.data(), static_cast<int>(erase.size()), 0);
            rig->getBus().waitUntilIdle();
            blockNumber = 0;
        }
        const auto packet = BootloaderHelpers::makeWritePacket(blockNumber++, data.data());
        rig->replies().clear();

        const auto start = wallSeconds();
        sendBootloaderPacket(output, packet.data(), static_cast<int>(packet.size()), 0);
        const auto sent = wallSeconds();
        rig->getBus().waitUntilIdle();
        const auto idle = wallSeconds();

        state.SetIterationTime(sent - start);
        wall += idle - start;
        if (rig->replies().write)
            replyDelays.push_back((idle - sent) * 1e6);
    }

    const auto cpuAfter = CpuTimes::now();
    std::sort(replyDelays.begin(), replyDelays.end());
    state.counters["acknowledged"] = static_cast<double>(replyDelays.size());
    state.counters["reply_after_send_us"] = replyDelays.empty() ? 0.0 : replyDelays[replyDelays.size() / 2];
    state.counters["cpu_per_packet_us"] =
        state.iterations() > 0
            ? (cpuAfter.process - cpuBefore.process) / static_cast<double>(state.iterations()) * 1e6
            : 0.0;
    state.counters["cpu_per_wall"] = wall > 0 ? (cpuAfter.process - cpuBefore.process) / wall : 0.0;
    rig->unplug();
}

/** The connect and erase packets sent as the upload sends them (1 ms before each message): is the reply
    already in its flag when the sending returns? If not, the upload waits one 33 ms slice for
    it. reply_us: from the return of the sending to the reply reaching the host. */
void firstReplies(benchmark::State& state)
{
    struct Tally
    {
        double inTime = 0.0;
        std::vector<double> delays;
    };
    Tally connectTally, eraseTally;
    double runs = 0.0;

    const auto sendAndLook =
        [](const std::array<juce::uint8, 17>& packet, juce::uint8 code, std::atomic<bool>& flag, Tally& tally)
    {
        sendBootloaderPacket(rig->getOutput(), packet.data(), static_cast<int>(packet.size()), 1);
        const auto sent = wallSeconds();
        if (flag)
            tally.inTime += 1.0;
        rig->getBus().waitUntilIdle();
        const auto reply = rig->getReplyClock().firstReply(code);
        if (reply >= 0)
            tally.delays.push_back((reply - sent) * 1e6);
        return sent;
    };

    for (auto _ : state)
    {
        if (!rig->plugUpgradeController())
        {
            state.SkipWithError("the emulated controller did not come up in upgrade mode");
            return;
        }
        rig->replies().clear();

        const auto start = wallSeconds();
        sendAndLook(BootloaderHelpers::makeConnectPacket(), BootloaderHelpers::connectCommand,
                    rig->replies().connect, connectTally);
        const auto sent = sendAndLook(BootloaderHelpers::makeErasePacket(productId),
                                      BootloaderHelpers::eraseCommand, rig->replies().erase, eraseTally);
        state.SetIterationTime(sent - start);
        runs += 1.0;
        rig->unplug();
    }

    const auto median = [](std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["connect_in_time"] = runs > 0 ? connectTally.inTime / runs : 0.0;
    state.counters["erase_in_time"] = runs > 0 ? eraseTally.inTime / runs : 0.0;
    state.counters["connect_reply_us"] = median(connectTally.delays);
    state.counters["erase_reply_us"] = median(eraseTally.delays);
}

//==================================================================================================
void registerBenchmarks()
{
    // Full uploads: one upload per repetition, each with a new controller in upgrade mode.
    registerUploadSizes("Upload", uploadImage);

    for (const auto& [name, pause] :
         {std::pair{"PacingSleep", &pacing<plainSleep>}, std::pair{"PacingPause", &pacing<pacingPause>}})
        withMinMax(benchmark::RegisterBenchmark(name, pause)
                       ->ArgName("ms")
                       ->Arg(1)
                       ->Arg(2)
                       ->UseManualTime()
                       ->Unit(benchmark::kMicrosecond)
                       ->Iterations(200)
                       ->Repetitions(5)
                       ->ReportAggregatesOnly(true));

    withMinMax(benchmark::RegisterBenchmark("WaitSlice", waitSlice)
                   ->UseManualTime()
                   ->Unit(benchmark::kMillisecond)
                   ->Iterations(30)
                   ->Repetitions(5)
                   ->ReportAggregatesOnly(true));

    withMinMax(benchmark::RegisterBenchmark("SendWritePacket", sendWritePacket)
                   ->UseManualTime()
                   ->Unit(benchmark::kMicrosecond)
                   ->Iterations(500)
                   ->Repetitions(5)
                   ->ReportAggregatesOnly(true));

    withMinMax(benchmark::RegisterBenchmark("FirstReplies", firstReplies)
                   ->UseManualTime()
                   ->Unit(benchmark::kMillisecond)
                   ->Iterations(20)
                   ->Repetitions(3)
                   ->ReportAggregatesOnly(true));
}
} // namespace
} // namespace torvix::bench

int main(int argc, char** argv)
{
    // The upload runs the message loop, so this thread must be JUCE's message thread. No window is opened:
    // nothing here needs a display.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    torvix::bench::registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    int status = 0;
    {
        torvix::bench::UploadRig uploadRig;
        torvix::bench::rig = &uploadRig;
        status = benchmark::RunSpecifiedBenchmarks() > 0 ? 0 : 1;
        torvix::bench::rig = nullptr;
    }
    benchmark::Shutdown();
    return status;
}
