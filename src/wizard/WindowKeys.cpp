#include "wizard/WindowKeys.h"

namespace torvix
{

namespace
{
// Held in the box's properties, so that it goes with the box.
class FocusRequest : public juce::ReferenceCountedObject, private juce::Timer
{
public:
    explicit FocusRequest(juce::Component& boxToFocus) : box(&boxToFocus) { startTimer(intervalMs); }
    ~FocusRequest() override { stopTimer(); }

private:
    static constexpr int intervalMs = 50;
    static constexpr int triesWhileShown = 60; // three seconds

    void timerCallback() override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (box == nullptr || triesLeft == 0)
        {
            stopTimer();
            return;
        }
        if (!box->isShowing() || !box->isCurrentlyModal(false))
            return;

        if (!box->hasKeyboardFocus(true))
            box->grabKeyboardFocus();
        --triesLeft;
        // Once it has had the focus, where the focus goes is the user's business.
        if (box->hasKeyboardFocus(true))
            stopTimer();
    }

    juce::Component::SafePointer<juce::Component> box;
    int triesLeft = triesWhileShown;
};
} // namespace

WindowKeys& WindowKeys::instance()
{
    // Made on first use and gone only after main returns, when no window is left to list it.
    static WindowKeys keys;
    return keys;
}

void WindowKeys::attachTo(juce::Component& component)
{
    component.addKeyListener(&instance());
}

void WindowKeys::attachToBox(juce::Component& box)
{
    attachTo(box);
    box.getProperties().set("torvixFocusRequest", new FocusRequest(box));
}

bool WindowKeys::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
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
