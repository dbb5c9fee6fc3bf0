/*
 * Locates controls in JUCE component trees and reads texts from boxes, so that a caller can work
 * with windows it did not build. The find functions share one recursive search and differ in the
 * type and the condition they hand to it. The list functions build on findComboBox. Nothing is
 * cached: a call searches the tree as it stands at that moment.
 */
#include "simulator/TourWidgets.h"
#include "core/DeviceHelpers.h"

namespace torvix::TourWidgets
{

namespace
{
// Searches depth first: a child is tested before its own descendants, and these before its next
// sibling. The root itself is not tested, so passing in a button does not find that button.
template <typename Type> Type* findChild(juce::Component& root, const std::function<bool(Type&)>& wanted)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*>(child);
            typed != nullptr && child->isVisible() && wanted(*typed))
            return typed;
        if (auto* found = findChild<Type>(*child, wanted))
            return found;
    }
    return nullptr;
}
} // namespace

juce::TextButton* findButton(juce::Component& root, const juce::String& caption)
{
    return findChild<juce::TextButton>(root, [&caption](juce::TextButton& button)
                                       { return button.getButtonText() == caption; });
}

juce::ComboBox* findComboBox(juce::Component* box)
{
    if (box == nullptr)
        return nullptr;
    return findChild<juce::ComboBox>(*box, [](juce::ComboBox&) { return true; });
}

juce::TextEditor* findTextEditor(juce::Component* box)
{
    if (box == nullptr)
        return nullptr;
    return findChild<juce::TextEditor>(*box, [](juce::TextEditor&) { return true; });
}

juce::Label* findLabelStartingWith(juce::Component& root, const juce::String& start)
{
    return findChild<juce::Label>(root,
                                  [&start](juce::Label& label) { return label.getText().startsWith(start); });
}

juce::ProgressBar* findProgressBar(juce::Component& root)
{
    return findChild<juce::ProgressBar>(root, [](juce::ProgressBar&) { return true; });
}

int listedItems(juce::Component* box)
{
    auto* list = findComboBox(box);
    return list != nullptr ? list->getNumItems() : 0;
}

int indexOfUpgradePort(juce::Component* box)
{
    // A missing box or list counts as 0 entries, so the loop body runs only where findComboBox has
    // a list to return.
    for (int i = 0; i < listedItems(box); ++i)
        if (findComboBox(box)->getItemText(i).contains(DeviceHelpers::upgradePortPhrase))
            return i;
    return -1;
}

// An alert window keeps no getter for its message; its accessible description is title + ". " + message.
juce::String messageOf(juce::Component& box)
{
    auto* alert = dynamic_cast<juce::AlertWindow*>(&box);
    if (alert == nullptr)
        return {};
    const auto description = alert->getDescription();
    // With the title "Error" and the message "No port", the description "Error. No port" loses the
    // prefix "Error. " and leaves "No port".
    const auto prefix = alert->getName() + ". ";
    return description.startsWith(prefix) ? description.substring(prefix.length()) : description;
}

juce::String quoted(const juce::String& text)
{
    return "\"" + text.replace("\n", " ").trim() + "\"";
}

} // namespace torvix::TourWidgets
