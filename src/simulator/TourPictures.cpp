/*
 * Renders components into images, composes those images into scenes, compares them and writes them
 * as PNG. pictureOf and pictureOfBarAt take snapshots of components; the composing functions work
 * on finished images only, so their results can be combined further. Nothing is kept between
 * calls. Painting order matters throughout: canvas first, then the window, then its dimming, then
 * the box with its shadow.
 */
#include "simulator/TourPictures.h"

#include <cstring>

namespace torvix::TourPictureHelpers
{

namespace
{
constexpr int titleBarHeight = 28;
// Leaves room for the shadow of a box: radius 14 plus the downward offset of 4 makes 18, which
// stays within 24.
constexpr int margin = 24;
const juce::Colour titleBarColour{0xff3a3d41};
const juce::Colour canvasColour{0xffeeeeee};

bool usesNativeTitleBar(juce::Component& topLevel)
{
    auto* window = dynamic_cast<juce::DocumentWindow*>(&topLevel);
    return window != nullptr && window->isUsingNativeTitleBar();
}

void drawBoxWithShadow(juce::Graphics& g, const juce::Image& box, juce::Point<int> topLeft)
{
    const juce::Rectangle<int> area(topLeft.x, topLeft.y, box.getWidth(), box.getHeight());
    // The shadow goes first so that the box covers its inner part.
    juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 14, {0, 4}).drawForRectangle(g, area);
    g.setOpacity(1.0f); // images are drawn with the current colour's opacity
    g.drawImageAt(box, topLeft.x, topLeft.y);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRect(area, 1);
}
} // namespace

juce::Image pictureOf(juce::Component& topLevel)
{
    const auto body = topLevel.createComponentSnapshot(topLevel.getLocalBounds(), true, 1.0f);
    // A title bar that the window paints itself is already in the snapshot.
    if (!usesNativeTitleBar(topLevel))
        return body;

    juce::Image picture(juce::Image::ARGB, body.getWidth(), body.getHeight() + titleBarHeight, true);
    juce::Graphics g(picture);
    g.setColour(titleBarColour);
    g.fillRect(0, 0, picture.getWidth(), titleBarHeight);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(15.0f, juce::Font::bold));
    g.drawFittedText(topLevel.getName(), 10, 0, picture.getWidth() - 20, titleBarHeight,
                     juce::Justification::centred, 1);
    // The white set for the title is opaque, so the body is drawn at full strength.
    g.drawImageAt(body, 0, titleBarHeight);
    return picture;
}

juce::Image boxOverWindow(const juce::Image& window, const juce::Image& box)
{
    // A 500 x 400 window with a 480 x 200 box gives a canvas of max(500, 528) by max(400, 248), so
    // 528 x 400, and the window starts at x = 14.
    const auto width = juce::jmax(window.getWidth(), box.getWidth() + 2 * margin);
    const auto height = juce::jmax(window.getHeight(), box.getHeight() + 2 * margin);

    juce::Image picture(juce::Image::ARGB, width, height, true);
    juce::Graphics g(picture);
    g.fillAll(canvasColour);

    const auto windowX = (width - window.getWidth()) / 2;
    const auto windowY = (height - window.getHeight()) / 2;
    g.drawImageAt(window, windowX, windowY);
    // Dims only the window's area, and before the box is drawn, so that the box keeps its full
    // brightness.
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.fillRect(windowX, windowY, window.getWidth(), window.getHeight());

    drawBoxWithShadow(g, box, {(width - box.getWidth()) / 2, (height - box.getHeight()) / 2});
    return picture;
}

juce::Image boxAlone(const juce::Image& box)
{
    juce::Image picture(juce::Image::ARGB, box.getWidth() + 2 * margin, box.getHeight() + 2 * margin, true);
    juce::Graphics g(picture);
    g.fillAll(canvasColour);
    drawBoxWithShadow(g, box, {margin, margin});
    return picture;
}

juce::Image besideEachOther(const juce::Image& left, const juce::Image& right)
{
    const auto gap = margin / 2;
    juce::Image picture(juce::Image::ARGB, left.getWidth() + gap + right.getWidth(),
                        juce::jmax(left.getHeight(), right.getHeight()), true);
    juce::Graphics g(picture);
    g.fillAll(canvasColour);
    g.setOpacity(1.0f);
    g.drawImageAt(left, 0, 0);
    g.drawImageAt(right, left.getWidth() + gap, 0);
    return picture;
}

juce::Image pictureOfBarAt(const juce::ProgressBar& bar, double value)
{
    // A new bar starts out showing its value; a shown bar moves towards a new one over a while.
    double progress = value;
    // The bar keeps a reference to progress, so the variable has to be declared first and outlive
    // it.
    juce::ProgressBar still(progress);
    still.setPercentageDisplay(true);
    for (const auto id : {juce::ProgressBar::backgroundColourId, juce::ProgressBar::foregroundColourId})
        still.setColour(id, bar.findColour(id));
    // The new bar has no parent to inherit a look from, so it borrows the shown bar's; the loan is
    // ended below, before the bar is destroyed.
    still.setLookAndFeel(&bar.getLookAndFeel());
    still.setSize(bar.getWidth(), bar.getHeight());
    auto picture = still.createComponentSnapshot(still.getLocalBounds(), false, 1.0f);
    still.setLookAndFeel(nullptr);
    return picture;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // Equal size and format are needed before raw bytes can be compared, so the same scene in RGB
    // and ARGB counts as different. Two invalid images are not equal either.
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData first(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second(b, juce::Image::BitmapData::readOnly);
    // Covers the pixels only, since a line in memory can be longer than its pixels and the padding
    // has no defined content.
    const auto rowBytes = static_cast<size_t>(a.getWidth() * first.pixelStride);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(first.getLinePointer(y), second.getLinePointer(y), rowBytes) != 0)
            return false;
    return true;
}

bool savePng(const juce::Image& image, const juce::File& file)
{
    // FileOutputStream continues at the end of an existing file, so an old picture has to be
    // deleted or the new one would be appended to it.
    if (!image.isValid() || (file.exists() && !file.deleteFile()))
        return false;

    juce::FileOutputStream stream(file);
    if (stream.failedToOpen())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream(image, stream) && stream.getStatus().wasOk();
}

} // namespace torvix::TourPictureHelpers
