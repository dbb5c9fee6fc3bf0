#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace torvix
{

/** The list of a choice dialog. The arrow keys move through its items; Return takes the dialog's
    default action (onReturn: Connect, Load), as the system's own dialogs do; Space and Alt+Down open it.

    A screen reader hears its title (what is chosen, such as "MIDI device"), then the chosen item as its
    value: JUCE's own list says only the chosen item. */
class ChoiceList : public juce::ComboBox
{
public:
    /** title: what the list chooses; description: what to do with it. */
    ChoiceList(const juce::String& title, const juce::String& description);
    ~ChoiceList() override;

    /** What Return does. */
    std::function<void()> onReturn;

    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChoiceList)
};

} // namespace torvix
