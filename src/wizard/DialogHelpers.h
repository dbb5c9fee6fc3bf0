#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace torvix::DialogHelpers
{

/** Runs a small modal dialog around content that the caller keeps: centred on the wizard, Escape as
    the close button, native title bar, fixed size. Returns the dialog's modal result. */
int runModal(const juce::String& title, juce::Component& content, juce::Component& centreAround);

/** Lays out the wizard's choice dialogs: the list across the middle, the confirming button directly
    left of the cancelling one in the lower right corner. */
void layOutChoice(juce::Component& content, juce::ComboBox& list, juce::Button& confirm,
                  juce::Button& cancel);

/** One button of a product box: its caption and the product id a click on it picks. */
struct ProductButton
{
    juce::String caption;
    int productId;
};

/** Asks for a product in an alert box with a button for each, then a Cancel button when withCancel is set.
    Returns the product of the button clicked; nothing for Cancel, Escape and the window's close button. */
std::optional<int> askForProduct(const juce::String& title, const juce::String& message,
                                 const std::vector<ProductButton>& products, bool withCancel);

} // namespace torvix::DialogHelpers
