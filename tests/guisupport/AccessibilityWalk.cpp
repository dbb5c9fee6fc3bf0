/*
 * Goes through a component tree, parent before children, and collects a text line for a visible
 * component whose accessibility handler lacks a role or a title. The entry function checks that
 * the root has a window, then hands one array to the recursive walk, which appends to it.
 */
#include "guisupport/AccessibilityWalk.h"

#include <typeinfo>

namespace torvix::test
{

namespace
{
juce::String whatItIs(juce::Component& component)
{
    juce::String text(typeid(component).name());
    if (auto* button = dynamic_cast<juce::Button*>(&component))
        text << " \"" << button->getButtonText() << "\"";
    else if (component.getName().isNotEmpty())
        text << " named \"" << component.getName() << "\"";
    return text;
}

void walk(juce::Component& component, juce::StringArray& unnamed)
{
    // Hiding a parent hides its whole branch: children under it are not looked at, whatever their
    // own flag.
    if (!component.isVisible())
        return;

    if (auto* handler = component.getAccessibilityHandler())
    {
        // The role is tested first, so a component lacking both gets one line, not two.
        const auto role = handler->getRole();
        if (role == juce::AccessibilityRole::unspecified)
            unnamed.add(whatItIs(component) + ": no role");
        else if (role != juce::AccessibilityRole::ignored && handler->getTitle().trim().isEmpty())
            unnamed.add(whatItIs(component) + ": no title");
    }

    for (auto* child : component.getChildren())
        walk(*child, unnamed);
}
} // namespace

juce::StringArray componentsWithoutTitleOrRole(juce::Component& root)
{
    if (root.getPeer() == nullptr)
        return {whatItIs(root) + ": not in a window on the desktop, so nothing of it can be read"};

    juce::StringArray unnamed;
    walk(root, unnamed);
    return unnamed;
}

} // namespace torvix::test
