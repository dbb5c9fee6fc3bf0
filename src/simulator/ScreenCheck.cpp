/*
 * Writes, for a script outside the program, the files that let it compare a tour picture with the
 * screen, and tells when the script has answered. Each offer first drops an old answer, then saves
 * one image per window, and the text record after them. From then on answered() looks for the
 * answer file of the picture offered last.
 */
#include "simulator/ScreenCheck.h"

#include "simulator/TourPictures.h"

namespace torvix
{

namespace
{
float screenScaleOf(const juce::Component& window)
{
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getScreenBounds());
    // A window that matches no display counts as unscaled.
    const auto displayScale = display != nullptr ? static_cast<float>(display->scale) : 1.0f;
    return displayScale * juce::Desktop::getInstance().getGlobalScaleFactor();
}
} // namespace

ScreenCheck::ScreenCheck(const juce::File& checkFolder) : folder(checkFolder) {}

bool ScreenCheck::offer(const juce::String& pictureName, const std::vector<Window>& windows,
                        juce::String& problem)
{
    JUCE_ASSERT_MESSAGE_THREAD
    offered = pictureName;
    // An answer left over under this name would make answered() return true before the script has
    // looked.
    folder.getChildFile(pictureName + ".done").deleteFile();

    juce::StringArray lines;
    for (const auto& [role, window] : windows)
    {
        const auto scale = screenScaleOf(*window);
        // At scale 2, content at 100,50 lands at 200,100 on the screen.
        const auto onScreen = (window->getScreenBounds().toFloat() * scale).toNearestInt();
        const auto drawn = window->createComponentSnapshot(window->getLocalBounds(), true, scale);
        const auto file = folder.getChildFile(pictureName + "-" + role + ".png");
        if (!TourPictureHelpers::savePng(drawn, file))
        {
            problem = "cannot write " + file.getFullPathName();
            return false;
        }
        // The size comes from the image, so the record agrees with the PNG even where rounding
        // plays a part.
        lines.add(role + " " + juce::String(onScreen.getX()) + " " + juce::String(onScreen.getY()) + " " +
                  juce::String(drawn.getWidth()) + " " + juce::String(drawn.getHeight()));
    }

    // Written last and whole: the script reads a record only once it is there.
    const auto record = folder.getChildFile(pictureName + ".txt");
    const auto partial = folder.getChildFile(pictureName + ".part");
    // Plain UTF-8 without a byte order mark, with "\n" line ends on every platform.
    if (!partial.replaceWithText(lines.joinIntoString("\n") + "\n", false, false, "\n") ||
        !partial.moveFileTo(record))
    {
        problem = "cannot write " + record.getFullPathName();
        return false;
    }
    return true;
}

bool ScreenCheck::answered() const
{
    // Before the first offer there is nothing to wait for.
    return offered.isEmpty() || folder.getChildFile(offered + ".done").existsAsFile();
}

} // namespace torvix
