#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix::TourPictureHelpers
{

/** A window or box as the user sees it. A window with a native title bar gets a drawn title bar with
    its name, since the component itself does not paint the system's. */
juce::Image pictureOf(juce::Component& topLevel);

/** The window's picture, dimmed, with the box's picture centred over it, as a modal box appears. The
    canvas grows when the box is larger than the window. */
juce::Image boxOverWindow(const juce::Image& window, const juce::Image& box);

/** A box alone on a plain background, for boxes shown before any window. */
juce::Image boxAlone(const juce::Image& box);

/** Two window pictures side by side on a plain background, top-aligned, as they stand on the screen. */
juce::Image besideEachOther(const juce::Image& left, const juce::Image& right);

/** How the progress bar looks once it shows this value, 0 to 1: a bar of its size and colours that has
    never moved. */
juce::Image pictureOfBarAt(const juce::ProgressBar& bar, double value);

/** Whether two images have the same size and the same pixels. */
bool samePixels(const juce::Image& a, const juce::Image& b);

/** Writes the image as PNG, replacing the file; returns false when it cannot be written. */
bool savePng(const juce::Image& image, const juce::File& file);

} // namespace torvix::TourPictureHelpers
