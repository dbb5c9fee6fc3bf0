#include "app/PaintBufferKeeper.h"
#include "app/RepaintPump.h"
#include "guisupport/GuiHelpers.h"
#include "wizard/WizardLookAndFeel.h"

#include <gtest/gtest.h>

// What reaches the screen of the windows' painting: where the system gives no vertical blanks (Wine),
// JUCE's Windows windows would paint only when the system itself asks them to, and its shadows are extra
// windows that such a system shows black; under a window manager that publishes no frame sizes (twm, as
// in these tests), a Linux window left unpainted for three seconds moved down by its title bar when it
// painted again.
namespace torvix
{
namespace
{
class PaintCounter : public juce::Component
{
public:
    PaintCounter()
    {
        setOpaque(true);
        setSize(240, 120);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::lightgrey);
        ++paints;
    }

    int paints = 0;
};

class WindowPainting : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!test::displayAvailable())
            GTEST_SKIP() << "no display";
        test::behaveAsStandaloneApplication();
    }
};

TEST_F(WindowPainting, EveryRepaintRequestIsPaintedAndThePumpStopsWhereVerticalBlanksCome)
{
    RepaintPump pump;
    PaintCounter window;
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    ASSERT_TRUE(test::pumpUntil([&] { return window.paints > 0; })) << "never painted at all";

    // The first paint the system asks for itself; the later ones only the window asks for.
    for (int round = 0; round < 3; ++round)
    {
        const auto before = window.paints;
        window.repaint();
        EXPECT_TRUE(test::pumpUntil([&] { return window.paints > before; })) << "repaint " << round;
    }
#if JUCE_LINUX
    EXPECT_TRUE(test::pumpUntil([&] { return !pump.isPumping(); }))
        << "the window's vertical blanks should have stopped the pump";
#endif
}

TEST_F(WindowPainting, AWindowLeftUnpaintedForAWhileStaysWhereItIs)
{
    RepaintPump pump; // as in the program: without it, under Wine, the window would not paint again
    PaintBufferKeeper keeper;
    juce::DocumentWindow window("Stays where it is", juce::Colours::lightgrey,
                                juce::DocumentWindow::closeButton, false);
    window.setUsingNativeTitleBar(true);
    PaintCounter content;
    window.setContentNonOwned(&content, true);
    window.setTopLeftPosition(200, 150);
    window.addToDesktop();
    window.setVisible(true);

    // The window manager frames the window first, which may place it once.
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    juce::Point<int> settled;
    ASSERT_TRUE(test::pumpUntil(
        [&]
        {
            const auto now = content.getScreenPosition();
            const auto same = content.paints > 0 && now == settled;
            settled = now;
            test::pumpFor(200);
            return same;
        }));

    // JUCE drops an unpainted window's buffer after three seconds; painting again is when it moved.
    for (int round = 0; round < 2; ++round)
    {
        test::pumpFor(3500);
        const auto before = content.paints;
        content.repaint();
        ASSERT_TRUE(test::pumpUntil([&] { return content.paints > before; }));
        test::pumpFor(500); // for the window manager's answer to a move, were there one
        EXPECT_EQ(content.getScreenPosition().toString(), settled.toString()) << "round " << round;
    }
}

TEST_F(WindowPainting, ABoxShowsAsOneWindowWithoutShadowWindows)
{
    WizardLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    const auto windowsBefore = juce::ComponentPeer::getNumPeers();
    {
        juce::AlertWindow box("A box", "With a message", juce::MessageBoxIconType::InfoIcon);
        box.addButton("OK", 0);
        box.setVisible(true);
        test::pumpFor(300); // a shadow's windows follow the box's once it shows
        EXPECT_EQ(juce::ComponentPeer::getNumPeers(), windowsBefore + 1);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

} // namespace
} // namespace torvix
