#include "wizard/FocusedButtonKeys.h"

namespace torvix
{

FocusedButtonKeys& FocusedButtonKeys::instance()
{
    // Made on first use and gone only after main returns, when no window is left to list it.
    static FocusedButtonKeys keys;
    return keys;
}

void FocusedButtonKeys::attachTo(juce::Component& component)
{
    component.addKeyListener(&instance());
}

bool FocusedButtonKeys::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (key != juce::KeyPress(juce::KeyPress::spaceKey) || originatingComponent == nullptr)
        return false;

    auto* button = dynamic_cast<juce::Button*>(juce::Component::getCurrentlyFocusedComponent());
    if (button == nullptr || !button->isEnabled() || !button->isShowing() ||
        !(button == originatingComponent || originatingComponent->isParentOf(button)))
        return false;

    // As Return does: the click arrives as a message, once this key has been handled.
    button->triggerClick();
    return true;
}

} // namespace torvix
