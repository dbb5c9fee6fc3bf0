#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace torvix::TourWidgets
{

/** The first visible button with this caption inside the component, or nullptr. */
juce::TextButton* findButton(juce::Component& root, const juce::String& caption);

/** The first visible combo box inside the box, or nullptr (also for no box). */
juce::ComboBox* findComboBox(juce::Component* box);

/** The first visible text editor inside the box, or nullptr (also for no box). */
juce::TextEditor* findTextEditor(juce::Component* box);

/** The first visible label inside the component whose text starts so, or nullptr. */
juce::Label* findLabelStartingWith(juce::Component& root, const juce::String& start);

/** The first visible progress bar inside the component, or nullptr. */
juce::ProgressBar* findProgressBar(juce::Component& root);

/** How many entries the box's list has; 0 without a list. */
int listedItems(juce::Component* box);

/** The index of the first entry naming the firmware-upgrade port, or -1. */
int indexOfUpgradePort(juce::Component* box);

/** The message of an alert box; empty for anything else. */
juce::String messageOf(juce::Component& box);

/** The text in double quotes, on one line. */
juce::String quoted(const juce::String& text);

} // namespace torvix::TourWidgets
