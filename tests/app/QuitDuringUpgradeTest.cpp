// Escape, the close button, the system's quit request and SIGTERM, SIGHUP or SIGQUIT during an upgrade: the
// upload runs to its end with the whole image, the result box appears, and the program quits once it is
// closed. A stop (SIGTSTP) waits for the reset.

#include "core/BootloaderMessages.h"
#include "core/DeviceHelpers.h"
#include "guisupport/CountingQuitApp.h"
#include "guisupport/GuiHelpers.h"
#include "guisupport/ModalBoxes.h"
#include "guisupport/WizardTestAccess.h"
#include "support/TestHttpServer.h"
#include "testkit/EmulatedController.h"
#include "testkit/VirtualMidiBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace torvix
{
namespace
{
using Access = WizardTestAccess;
using test::ModalBox;
using test::ModalBoxAnswerer;

// Runs a real upgrade of an emulated controller and asks the program to end or stop at a chosen
// point of it. The fixture starts the app, brings the controller into upgrade mode and loads an
// image into the wizard; a test then arms RequestAt, clicks the upgrade button and pumps messages,
// so the request arrives inside the running upgrade. The result box samples the app's state before
// it is closed, and the flash is compared with the image afterwards. Three suites share the
// fixture: quit requests during the upgrade, the same requests while idle, and a stop signal.
enum class Request
{
    escape,
    closeButton,
    systemQuit,
    terminateSignal,
    hangUpSignal,
    quitSignal,
    stopSignal // Ctrl-Z in the terminal the program was started from
};

enum class Moment
{
    // Fires after connect, erase and half of the blocks have been accepted.
    midWrites,
    // Fires after connect and erase; SetUp() also holds the erase reply back, so that the upgrade
    // is still waiting for it.
    eraseWait,
    idle // ready to upgrade, nothing running
};

#if JUCE_WINDOWS
// Needed on Windows only, where SetUp() skips the rows that would raise a signal.
bool isSignal(Request request)
{
    return request == Request::terminateSignal || request == Request::hangUpSignal ||
           request == Request::quitSignal || request == Request::stopSignal;
}
#endif

// One request at one moment. The label becomes the end of the test's name, so within a suite it
// must be unique and made of letters, digits and underscores.
struct Row
{
    const char* label;
    Request request;
    Moment moment;
};

constexpr int imageBlocks = 16;

/** Fires the quit request once the controller has accepted enough packets. */
class RequestAt : private juce::Timer
{
public:
    // Polls the controller every 5 ms. Timer callbacks come on the message thread, so nothing
    // fires until messages are pumped, and the request is then made from inside the loop that the
    // upgrade runs in. The controller is held by reference and must outlive this object.
    RequestAt(EmulatedController& controllerToWatch, size_t packets, std::function<void()> requestToMake)
        : controller(controllerToWatch), threshold(packets), request(std::move(requestToMake))
    {
        startTimer(5);
    }

    // Stays false if the controller never accepts enough packets; the tests wait for it, so such a
    // run fails at the time limit instead of passing without a request.
    bool fired = false;

private:
    void timerCallback() override
    {
        if (controller.getAcceptedPackets().size() < threshold)
            return;
        // Stopped before the request is made: were the request to pump messages itself, a timer
        // still running could make it a second time.
        stopTimer();
        fired = true;
        request();
    }

    EmulatedController& controller;
    const size_t threshold;
    std::function<void()> request;
};

class QuitDuringUpgrade : public testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp() with app still null, and TearDown() runs all the same,
        // hence its null check.
        if (!test::displayAvailable())
            GTEST_SKIP() << "needs an X display";
#if JUCE_WINDOWS
        if (isSignal(GetParam().request))
            GTEST_SKIP() << "POSIX signals: Windows sends a window program none; its shutdown request "
                            "comes as the system's quit request, which is tested here";
#endif

        test::behaveAsStandaloneApplication();
        // Every wait a tenth as long; the erase reply still comes a hundred slices late.
        WizardSettings wizardSettings;
        wizardSettings.timings = wizardSettings.timings.scaledDown(10);
        app = std::make_unique<test::CountingQuitApp>(bus, wizardSettings);
        {
            // The answer is queued before initialise(), during which the box is expected. The
            // block ends this answerer before a test sets up its own.
            ModalBoxAnswerer answerer;
            answerer.expect("Trellan-M&X Olvex Upgrader About To Start").press("OK");
            app->initialise({});
        }
        window = app->getMainWindow();
        ASSERT_NE(window, nullptr);

        EmulatedController::Settings settings;
        settings.restartDelayMs = 100;
        // Each reply a little late, so that the blocks after the request take longer than a signal takes
        // to reach the message thread.
        settings.replyLatencyMs = 40;
        if (GetParam().moment == Moment::eraseWait)
        {
            // Counted in slices that are already scaled down: were a scaled slice 5 ms, the reply
            // would come 500 ms late.
            settings.faults.lateReplyCommand = BootloaderHelpers::eraseCommand;
            settings.faults.lateReplyMs = 100 * wizardSettings.timings.sliceMs;
        }
        controller = std::make_unique<EmulatedController>(bus, 171, settings);
        // Stays the last call here: a fatal assertion in the helper returns from the helper only,
        // but still keeps the test body from running.
        prepareUpgrade();
    }

    // The app is shut down and destroyed before the controller it talks to. After a skip there is
    // no app, no controller and no image file, and each step does nothing.
    void TearDown() override
    {
        if (app != nullptr)
            app->shutdown();
        app = nullptr;
        controller = nullptr;
        imageFile.deleteFile();
    }

    // The wizard as after Select Version: the upgrade ports open in its handler, the image loaded.
    void prepareUpgrade()
    {
        auto output = static_cast<MidiService&>(bus).openOutput(
            DeviceHelpers::indexOfName(bus.getAvailableOutputs(), controller->getDeviceName()));
        ASSERT_NE(output, nullptr);
        // Sent to the controller under its ordinary name; it then has to come back as the upgrade
        // device, whose ports are looked up only after that wait.
        output->sendMessageNow(makeUpgradeModeRequest(171));
        ASSERT_TRUE(controller->waitForDevice("Torvix firmware upgrade", 5000));

        auto& wizard = window->getWizard();
        Access::setProductIds(wizard, 171);
        auto& handler = Access::handler(wizard);
        const auto inputs = bus.getAvailableInputs();
        const auto inputIndex = DeviceHelpers::indexOfName(inputs, "Torvix firmware upgrade");
        // getReference() needs a valid index, so a missing port has to end the setup here.
        ASSERT_GE(inputIndex, 0);
        // The handler is the receiver of this input, so the controller's replies reach it once the
        // input is started.
        Access::midiInput(handler) = bus.openInput(inputs.getReference(inputIndex).identifier, &handler);
        Access::midiInput(handler)->start();
        Access::midiOutput(handler) = static_cast<MidiService&>(bus).openOutput(
            DeviceHelpers::indexOfName(bus.getAvailableOutputs(), "Torvix firmware upgrade"));
        ASSERT_NE(Access::midiOutput(handler), nullptr);

        // A whole number of blocks, 16, so that half of them is a whole number of packets too. The
        // bytes stay in the fixture for the comparison with the flash.
        image = test::makeImage(imageBlocks * BootloaderHelpers::blockSize);
        imageFile = juce::File::createTempFile(".bin");
        ASSERT_TRUE(imageFile.replaceWithData(image.getData(), image.getSize()));
        handler.openProgram(imageFile);
        wizard.updateProgress(3);
    }

    // Makes the request along the path a user or the system would take. std::raise() returns only
    // after a handler has run, but the program may act on the signal later, so callers have to
    // pump messages before they expect a quit.
    void makeRequest(Request request)
    {
        switch (request)
        {
        case Request::escape:
            test::sendKeyPress(window->getWizard(), juce::KeyPress(juce::KeyPress::escapeKey));
            break;
        case Request::closeButton:
            // Goes through the window's peer, where a click on the system's close button arrives,
            // and not straight to the window's own method.
            window->getPeer()->handleUserClosingWindow();
            break;
        case Request::systemQuit:
            app->systemRequestedQuit();
            break;
        case Request::terminateSignal:
#if !JUCE_WINDOWS
            std::raise(SIGTERM);
#endif
            break;
        // The guard is needed to compile: Windows' signal header has no SIGHUP, SIGQUIT or
        // SIGTSTP.
        case Request::hangUpSignal:
#if !JUCE_WINDOWS
            std::raise(SIGHUP);
#endif
            break;
        case Request::quitSignal:
#if !JUCE_WINDOWS
            std::raise(SIGQUIT);
#endif
            break;
        case Request::stopSignal:
#if !JUCE_WINDOWS
            std::raise(SIGTSTP);
#endif
            break;
        }
    }

    // Compares as many bytes as the image has; flash beyond them is ignored. The size is tested
    // first, so that memcmp() cannot read past a shorter flash.
    bool flashHoldsTheImage() const
    {
        const auto flash = controller->getFlash();
        return flash.size() >= image.getSize() && memcmp(flash.data(), image.getData(), image.getSize()) == 0;
    }

    // Declared first and so destroyed last, after the app and the controller that use it.
    VirtualMidiBus bus;
    std::unique_ptr<test::CountingQuitApp> app;
    // Belongs to the app and dangles once TearDown() has destroyed it.
    FirmwareUpgraderApp::MainWindow* window = nullptr;
    std::unique_ptr<EmulatedController> controller;
    juce::MemoryBlock image;
    juce::File imageFile;
};

TEST_P(QuitDuringUpgrade, TheUploadEndsWholeAndTheProgramQuitsAfterTheResultBox)
{
    const auto& row = GetParam();
    // Connect and erase come first; the writes are half done after half of the blocks.
    const size_t packets = row.moment == Moment::midWrites ? 2 + imageBlocks / 2 : 2;
    // With 16 blocks the threshold is 2 + 16 / 2 = 10 packets mid-writes, which leaves 8 blocks to
    // write after the request; for the erase wait it is 2.
    RequestAt request(*controller, packets, [this, &row] { makeRequest(row.request); });

    // -1 tells a box that never showed from one that showed with no quit requested, which is 0.
    int quitRequestsWhileTheBoxShowed = -1;
    juce::String titleWhileTheBoxShowed;
    ModalBoxAnswerer answerer(60000);
    answerer.expect("Firmware Upgrade Success")
        .run(
            [&](const ModalBox&)
            {
                quitRequestsWhileTheBoxShowed = app->quitRequests;
                titleWhileTheBoxShowed = window->getName();
            })
        .press("OK");

    auto& wizard = window->getWizard();
    // triggerClick() only posts the click, so no upgrade is running yet when it returns. The wait
    // below therefore asks for the fired request as well: "not running" alone would be true at
    // once.
    Access::stepButton(wizard, 4).triggerClick();
    // The whole upgrade runs inside the click, in the loop run here.
    ASSERT_TRUE(test::pumpUntil([&] { return request.fired && !wizard.isUpgradeRunning(); }, 60000));
    ASSERT_TRUE(answerer.waitUntilAllAnswered());

    EXPECT_EQ(quitRequestsWhileTheBoxShowed, 0);
    EXPECT_TRUE(titleWhileTheBoxShowed.endsWith(" - closes when the upgrade has finished"))
        << titleWhileTheBoxShowed;
    EXPECT_TRUE(flashHoldsTheImage());
    EXPECT_TRUE(controller->hasCompletedReset());
    EXPECT_EQ(Access::currentStep(wizard), -1);
    // The held request is passed on exactly once, after the box is closed.
    EXPECT_EQ(app->quitRequests, 1);

    // Back at the start, a request quits at once again.
    app->systemRequestedQuit();
    EXPECT_EQ(app->quitRequests, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, QuitDuringUpgrade,
    testing::Values(Row{"EscapeMidWrites", Request::escape, Moment::midWrites},
                    Row{"CloseButtonMidWrites", Request::closeButton, Moment::midWrites},
                    Row{"SystemQuitMidWrites", Request::systemQuit, Moment::midWrites},
                    Row{"SigtermMidWrites", Request::terminateSignal, Moment::midWrites},
                    Row{"SighupMidWrites", Request::hangUpSignal, Moment::midWrites},
                    Row{"SigquitMidWrites", Request::quitSignal, Moment::midWrites},
                    Row{"EscapeDuringTheEraseWait", Request::escape, Moment::eraseWait},
                    Row{"CloseButtonDuringTheEraseWait", Request::closeButton, Moment::eraseWait},
                    Row{"SystemQuitDuringTheEraseWait", Request::systemQuit, Moment::eraseWait}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.label); });

// Outside the upgrade every request quits at once, as before.
using QuitWhileIdle = QuitDuringUpgrade;

// The suite's name is an alias of the fixture, so the app, the controller and the loaded image are
// set up as for an upgrade, but no step button is clicked.
TEST_P(QuitWhileIdle, EachRequestQuitsAtOnce)
{
    makeRequest(GetParam().request);
    // A signal is picked up by a timer on the message thread.
    EXPECT_TRUE(test::pumpUntil([this] { return app->quitRequests == 1; }, 5000));
    EXPECT_FALSE(window->getWizard().isUpgradeRunning());
    // No packet accepted means that the request did not start an upgrade on its way out.
    EXPECT_TRUE(controller->getAcceptedPackets().empty());
}

INSTANTIATE_TEST_SUITE_P(Requests, QuitWhileIdle,
                         testing::Values(Row{"Escape", Request::escape, Moment::idle},
                                         Row{"CloseButton", Request::closeButton, Moment::idle},
                                         Row{"SystemQuit", Request::systemQuit, Moment::idle},
                                         Row{"Sigterm", Request::terminateSignal, Moment::idle},
                                         Row{"Sighup", Request::hangUpSignal, Moment::idle},
                                         Row{"Sigquit", Request::quitSignal, Moment::idle}),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.label); });

#if !JUCE_WINDOWS
// Global because a signal handler is given no context of its own, and atomic because it is changed
// in the handler and read outside it.
std::atomic<int> stops{0};

extern "C" void countStop(int)
{
    ++stops;
}

/** Counts SIGTSTP in place of stopping the process, which would stop the test, until it goes. */
struct CountedStops
{
    // Clears the count before the handler is installed, so that a stop cannot be lost between the
    // two, and keeps the earlier handling for the destructor.
    CountedStops()
    {
        stops = 0;
        struct sigaction count
        {
        };
        count.sa_handler = countStop;
        sigemptyset(&count.sa_mask);
        sigaction(SIGTSTP, &count, &before);
    }
    ~CountedStops() { sigaction(SIGTSTP, &before, nullptr); }

    struct sigaction before
    {
    };
};
#endif

// The stop comes once the controller has been reset, before the result box; it quits nothing.
using StopDuringUpgrade = QuitDuringUpgrade;

TEST_P(StopDuringUpgrade, WaitsForTheReset)
{
#if !JUCE_WINDOWS
    // Declared before the answerer and the request, so it goes last: no request can fire after the
    // real handling of SIGTSTP is back.
    const CountedStops counted;
    int stopsMidWrites = -1;
    RequestAt request(*controller, 2 + imageBlocks / 2,
                      [&]
                      {
                          makeRequest(GetParam().request);
                          // Read straight after the signal is raised. An unblocked signal would
                          // already have been counted when raise() returned, so 0 means held back,
                          // not merely late.
                          stopsMidWrites = stops;
                      });
    int stopsAtTheResult = -1;
    ModalBoxAnswerer answerer(60000);
    answerer.expect("Firmware Upgrade Success")
        .run([&](const ModalBox&) { stopsAtTheResult = stops; })
        .press("OK");

    auto& wizard = window->getWizard();
    Access::stepButton(wizard, 4).triggerClick();
    ASSERT_TRUE(test::pumpUntil([&] { return request.fired && !wizard.isUpgradeRunning(); }, 60000));
    ASSERT_TRUE(answerer.waitUntilAllAnswered());

    EXPECT_EQ(stopsMidWrites, 0);
    // One stop by the time the box shows, and none mid-writes: it was kept and delivered in
    // between, not dropped.
    EXPECT_EQ(stopsAtTheResult, 1);
    EXPECT_TRUE(flashHoldsTheImage());
    EXPECT_TRUE(controller->hasCompletedReset());
    EXPECT_EQ(app->quitRequests, 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Requests, StopDuringUpgrade,
                         testing::Values(Row{"SigtstpMidWrites", Request::stopSignal, Moment::midWrites}),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.label); });

} // namespace
} // namespace torvix
