#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace torvix::DialogHelpers
{

/** Runs a small modal dialog around content that the caller keeps: centred on the wizard, Escape as
    the close button, native title bar, fixed size. The keyboard focus starts on the content's first
    control in its layout (a list), and Space presses the focused button. Returns the dialog's modal
    result. */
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

/** Asks for a product in an alert box centred on the given component, with a button for each, then a
    Cancel button when withCancel is set. Returns the product of the button clicked; nothing for Cancel,
    Escape and the window's close button. The keyboard focus starts on the suggested product's button when
    there is one, so that Return or Space takes it; otherwise on no button at all: Return and Space then pick
    nothing until the user moves (Tab) to one. */
std::optional<int> askForProduct(juce::Component& centreAround, const juce::String& title,
                                 const juce::String& message, const std::vector<ProductButton>& products,
                                 bool withCancel, std::optional<int> suggested = std::nullopt);

/** Asks a question whose safe answer is No, in a box centred on the given component, with the buttons
    "Yes" and "No": the keyboard focus starts on No, so Return says No, as do Escape and the window's close
    button. */
bool confirmWithNoAsDefault(juce::Component& centreAround, const juce::String& title,
                            const juce::String& message);

/** Tells of a failure in a box with "OK" and "Copy details". OK closes it (as do Return, Escape and the
    window's close button); "Copy details" (or Ctrl+C, Cmd+C on a Mac) puts the details for support on
    the system clipboard and leaves the box open, the button then saying "Copied". */
void showFailure(juce::Component& centreAround, juce::MessageBoxIconType icon, const juce::String& title,
                 const juce::String& message, const juce::String& details);

} // namespace torvix::DialogHelpers
