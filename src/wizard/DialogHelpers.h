#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix::DialogHelpers
{

/** Runs a small modal dialog around content that the caller keeps: centred on the wizard, Escape as
    the close button, native title bar, fixed size. Returns the dialog's modal result. */
int runModal(const juce::String& title, juce::Component& content, juce::Component& centreAround);

/** Lays out the wizard's choice dialogs: the list across the middle, the confirming button directly
    left of the cancelling one in the lower right corner. */
void layOutChoice(juce::Component& content, juce::ComboBox& list, juce::Button& confirm,
                  juce::Button& cancel);

} // namespace torvix::DialogHelpers
