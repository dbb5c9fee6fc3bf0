#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace torvix
{

/** Lets a script outside the program compare each tour picture with what the screen really shows.

    The tour's pictures are drawn from the components themselves, whatever the window system made of
    them; a window the system never shows, or shows black, still gives a good picture. For each picture
    the tour offers, this writes into its folder

        NN-name.txt           one line per window, from the bottom one up: its role, then x y width
                              height of its content on the screen, in the screen's pixels
        NN-name-<role>.png    that content as the component draws it, at the screen's scale

    and the tour holds that state until the script has written NN-name.done (its verdict is the script's
    to report). */
class ScreenCheck
{
public:
    using Window = std::pair<juce::String, juce::Component*>; ///< role ("window", "box", ...) and window

    explicit ScreenCheck(const juce::File& folder);

    /** Writes the record of one picture, its windows from the bottom one up; false, with the reason in
        `problem`, when it cannot. */
    bool offer(const juce::String& pictureName, const std::vector<Window>& windows, juce::String& problem);

    /** Whether the script has answered for the picture offered last. */
    bool answered() const;

    const juce::File& getFolder() const noexcept { return folder; }

private:
    const juce::File folder;
    juce::String offered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScreenCheck)
};

} // namespace torvix
