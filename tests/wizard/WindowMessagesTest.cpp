// What the window shows besides its texts: where its boxes appear, whether the bar's percentage can be
// read, and which port each device dialog asks for.

#include "guisupport/GuiHelpers.h"
#include "guisupport/UpgradeFixture.h"

#include <cmath>

namespace torvix
{
namespace
{
using test::ModalBox;
using test::ModalBoxAnswerer;

class WindowMessages : public test::UpgradeFixture
{
};

// Relative luminance and contrast ratio of two sRGB colours, as accessibility guidelines reckon them.
double luminance(juce::Colour colour)
{
    const auto linear = [](juce::uint8 component)
    {
        const auto value = component / 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.getRed()) + 0.7152 * linear(colour.getGreen()) +
           0.0722 * linear(colour.getBlue());
}

double contrast(juce::Colour a, juce::Colour b)
{
    const auto la = luminance(a), lb = luminance(b);
    return (juce::jmax(la, lb) + 0.05) / (juce::jmin(la, lb) + 0.05);
}

// Every box is centred on the upgrader's window, even while another program's window has the focus:
// without a component to centre on, JUCE centres a box on whichever window is active.
TEST_F(WindowMessages, BoxesAreCentredOnTheUpgradersWindowNotOnTheFocusedOne)
{
    // The system's own file chooser (Windows has one) is no box of the test's to answer.
    auto settings = quickSettings();
    settings.nativeFileChooser = false;
    makeWizard(2000, settings);
    window.setTopLeftPosition(100, 80);
    juce::DocumentWindow other("Another program", juce::Colours::white, juce::DocumentWindow::closeButton);
    other.setBounds(860, 700, 300, 200);
    other.setVisible(true);

    struct Row
    {
        const char* title;
        std::function<void()> show;
    };
    const Row rows[] = {
        {"No MIDI Device Found", [this] { clickStep(0); }},
        {"Please select the product you want to upgrade.",
         [this] { wizard->keyPressed(juce::KeyPress(WizardSettings{}.testModeKey)); }},
        {"Choose The Firmware File", [this] { wizard->doStep4(); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.title);
        ASSERT_TRUE(test::giveKeyboardFocus(other));
        juce::Point<int> boxCentre;
        ModalBoxAnswerer answerer;
        answerer.expect(row.title)
            .run([&boxCentre](const ModalBox& box)
                 { boxCentre = box.component->getScreenBounds().getCentre(); })
            .pressEscape();
        row.show();
        ASSERT_TRUE(answerer.waitUntilAllAnswered());

        // The window manager's frame may shift a box by its title bar, and a box may grow once placed.
        const auto wizardCentre = wizard->getScreenBounds().getCentre();
        EXPECT_LT(boxCentre.getDistanceFrom(wizardCentre), 60)
            << "box at " << boxCentre.toString() << ", wizard at " << wizardCentre.toString();
    }
    EXPECT_FALSE(bTest);
}

// The bar's percentage in black on its light filled part and in white on its dark empty part: JUCE's own
// grey for both could hardly be read on the dark part.
TEST_F(WindowMessages, TheBarsPercentageStandsOutOnEitherPartOfTheBar)
{
    auto& bar = Access::progressBar(*wizard);
    const auto w = bar.getWidth(), h = bar.getHeight();
    ASSERT_GT(w, 100);
    const auto paint = [&bar, w, h](double progress, const juce::String& text)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        bar.getLookAndFeel().drawProgressBar(g, bar, w, h, progress, text);
        return image;
    };

    for (const double progress : {0.2, 0.5, 0.9})
    {
        SCOPED_TRACE(progress);
        const auto withText = paint(progress, juce::String(juce::roundToInt(progress * 100)) + "%");
        const auto bare = paint(progress, {});
        const auto filled = juce::roundToInt(w * progress);

        // The glyphs' inner pixels carry the text's own colour: the best contrast on each part is the text's.
        double best[2] = {0.0, 0.0};
        int textPixels[2] = {0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::abs(x - filled) > 2 && withText.getPixelAt(x, y) != bare.getPixelAt(x, y))
                {
                    const auto part = x < filled ? 0 : 1;
                    ++textPixels[part];
                    best[part] =
                        juce::jmax(best[part], contrast(withText.getPixelAt(x, y), bare.getPixelAt(x, y)));
                }
        ASSERT_GT(textPixels[0] + textPixels[1], 20);
        for (const int part : {0, 1})
            if (textPixels[part] > 0)
            {
                EXPECT_GE(best[part], 4.5) << (part == 0 ? "on the filled part" : "on the empty part");
            }
    }
}

// The device dialog comes twice, under one title: a line in it says which port to pick each time.
TEST_F(WindowMessages, EachDeviceDialogSaysWhichPortToPick)
{
    plugController(171);
    juce::StringArray connectLines, activateLines;
    const auto linesOf = [](juce::StringArray& lines)
    {
        return [&lines](const ModalBox& box)
        {
            for (auto* child : box.content->getChildren())
                if (auto* label = dynamic_cast<juce::Label*>(child))
                    lines.add(label->getText());
        };
    };
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, "Trellan-X Olvex V2", linesOf(connectLines));
        clickStep(0);
        ASSERT_TRUE(answerer.waitUntilAllAnswered());
    }
    clickStep(1);
    ASSERT_TRUE(controller->waitForDevice(upgradeDeviceName, 5000));
    {
        ModalBoxAnswerer answerer;
        chooseDevice(answerer, upgradeDeviceName, linesOf(activateLines));
        clickStep(2);
        ASSERT_TRUE(answerer.waitUntilAllAnswered());
    }
    EXPECT_EQ(Access::bootloaderDeviceName(*wizard), upgradeDeviceName);

    EXPECT_EQ(connectLines,
              juce::StringArray(
                  "Step 1: pick your controller's MIDI port, named after its model (such as "
                  "\"Trellan-X Olvex V2\"), or \"Torvix firmware upgrade\" if that is all there is."));
    EXPECT_EQ(activateLines,
              juce::StringArray("Step 3: pick \"Torvix firmware upgrade\": your controller, now in firmware "
                                "upgrade mode."));
}

} // namespace
} // namespace torvix
