// The upload through trellan-upgrade: its `recover` command, run as the program runs it (33 ms sleeps
// between looks at the replies), against an emulated controller stuck in upgrade mode that answers every
// packet at once. The image is a file named for the model. The time runs from the upload's first line
// on standard error ("Connecting...") to the command's return, once the port is closed.

#include "ReplyClock.h"
#include "UploadFloor.h"
#include "cli/CommandLineUpgrader.h"
#include "testkit/EmulatedController.h"
#include "testkit/VirtualMidiBus.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace torvix::bench
{
namespace
{

/** Keeps what is written and notes when the upload's first phase appears in it. */
class StampedText : public std::streambuf
{
public:
    double connectingAt = -1.0;

    const std::string& getText() const { return text; }

protected:
    int overflow(int c) override
    {
        const char ch = static_cast<char>(c);
        xsputn(&ch, 1);
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        text.append(s, static_cast<size_t>(n));
        if (connectingAt < 0 && text.find("Connecting...") != std::string::npos)
            connectingAt = wallSeconds();
        return n;
    }

private:
    std::string text;
};

struct CommandLineUpload
{
    bool ok = false;
    std::string error;
    double wall = 0.0;
    int firstReplySlices = 0;
};

CommandLineUpload recoverWithFile(VirtualMidiBus& bus, const juce::File& image, int blocks)
{
    EmulatedController::Settings settings;
    settings.startInUpgradeMode = true;
    settings.restartDelayMs = 0;
    settings.replyLatencyMs = 0;
    EmulatedController controller(bus, 171, settings);

    CommandLineUpload run;
    ReplyClock clock;
    const auto inputs = bus.getAvailableInputs();
    std::unique_ptr<MidiInputPort> clockInput;
    for (const auto& input : inputs)
        if (input.name == controller.getDeviceName())
            clockInput = bus.openInput(input.identifier, &clock);
    if (clockInput == nullptr)
        return {false, "the emulated controller did not come up in upgrade mode"};
    clockInput->start();

    StampedText errText;
    std::ostream err(&errText);
    std::ostringstream out;
    std::istringstream in;
    const std::atomic<bool> interrupted{false};
    CliContext context(bus, out, err, in, interrupted);
    // The command checks the server's address before anything else, though an upload from a file never
    // reaches it.
    context.defaultServerBaseUrl = "https://firmware.invalid/";

    const auto code = CommandLineUpgrader(context).run(
        {"recover", "--model", "171", "--file", image.getFullPathName().toStdString(), "--yes"});
    run.wall = wallSeconds() - errText.connectingAt;
    run.firstReplySlices = clock.slicesForFirstReplies();
    clockInput->stop();

    run.ok = code == 0 && controller.getRejectedPacketCount() == 0 &&
             controller.getAcceptedPackets().size() == static_cast<size_t>(blocks + 3);
    if (!run.ok)
        run.error = "the command ended with " + std::to_string(code) + ": " + out.str() + errText.getText();
    return run;
}

void commandLineUpload(benchmark::State& state)
{
    const auto size = static_cast<int>(state.range(0));
    const auto folder = juce::File::createTempFile("cli-bench");
    folder.createDirectory();
    const auto image = folder.getChildFile("trellan-x-olvex-v2-bench.bin");
    juce::MemoryBlock bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        static_cast<juce::uint8*>(bytes.getData())[i] = static_cast<juce::uint8>((i * 31 + i / 512) % 255);
    image.replaceWithData(bytes.getData(), bytes.getSize());

    VirtualMidiBus bus;
    double wall = 0.0, firstReplySlices = 0.0;
    recoverWithFile(bus, image, blocksFor(size)); // warm-up: first-time allocations stay out
    for (auto _ : state)
    {
        const auto run = recoverWithFile(bus, image, blocksFor(size));
        if (!run.ok)
        {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.wall);
        wall += run.wall;
        firstReplySlices += run.firstReplySlices;
    }
    folder.deleteRecursively();

    const auto iterations = static_cast<double>(state.iterations());
    if (iterations <= 0)
        return;
    const auto perRun = wall / iterations;
    state.counters["floor_s"] = floorSeconds(size);
    state.counters["wall_per_floor"] = perRun / floorSeconds(size);
    state.counters["wall_per_floor_with_first_replies"] = perRun / floorWithFirstRepliesSeconds(size);
    state.counters["first_reply_slices"] = firstReplySlices / iterations;
    state.counters["wall_per_floor_with_spent_slices"] =
        perRun / (floorSeconds(size) + firstReplySlices / iterations * sliceSeconds);
}

const bool registered = []
{
    registerUploadSizes("CommandLineUpload", commandLineUpload);
    return true;
}();

} // namespace
} // namespace torvix::bench
