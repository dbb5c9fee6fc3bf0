/*
 * Drives a JUCE window from a test that runs on the message thread: it spins the message loop,
 * moves the keyboard focus, delivers keys and finds buttons. The waits all end in pumpUntil, which
 * runs the loop in slices of 10 ms, so timers, paints and posted clicks are handled while a helper
 * waits. Any component may therefore change or be deleted during such a call.
 */
#include "guisupport/GuiHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace torvix::test
{

void behaveAsStandaloneApplication()
{
    // The factory is never called: it only has to exist.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
}

bool displayAvailable()
{
#if JUCE_WINDOWS
    return true;
#else
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
#endif
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);

    while (!condition())
    {
        // Asked once more at the end, so a condition that came true during the last slice still
        // counts as met.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        // After a quit request the loop returns at once: sleep so that waiting does not spin.
        if (!juce::MessageManager::getInstance()->runDispatchLoopUntil(10))
            juce::Thread::sleep(10);
    }

    return true;
}

void pumpFor(int milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

bool giveKeyboardFocus(juce::Component& component, int timeoutMs)
{
    // The loop may delete the component while this waits. The pointer then turns null and the
    // condition stays false until the time is up.
    juce::Component::SafePointer<juce::Component> target(&component);

    return pumpUntil(
        [target]
        {
            if (target == nullptr)
                return false;

            // The first tries fail until the window manager has mapped the window.
            if (!target->hasKeyboardFocus(false))
                target->grabKeyboardFocus();

            return target->hasKeyboardFocus(false);
        },
        timeoutMs);
}

bool sendKeyPress(juce::Component& componentInWindow, const juce::KeyPress& key)
{
    // With a peer its answer is final; the walk up the parents below is only for a component
    // without one.
    if (auto* peer = componentInWindow.getPeer())
        return peer->handleKeyPress(key);

    for (auto* target = &componentInWindow; target != nullptr; target = target->getParentComponent())
        if (target->keyPressed(key))
            return true;

    return false;
}

bool pressKeyWithFocusOn(juce::Component& component, const juce::KeyPress& key)
{
    if (!giveKeyboardFocus(component))
    {
        ADD_FAILURE() << "could not give the keyboard focus to \"" << component.getName() << "\"";
        return false;
    }

    // Sent at once, before the loop runs again: a focus change from elsewhere cannot come in between.
    return sendKeyPress(component, key);
}

juce::Array<juce::TextButton*> findTextButtons(juce::Component& root)
{
    juce::Array<juce::TextButton*> found;

    // A std::function, because the lambda has to call itself by name.
    std::function<void(juce::Component&)> collect = [&](juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
                found.add(button);

            collect(*child);
        }
    };
    collect(root);

    // Positions are taken relative to the root, so buttons with different parents can be compared.
    auto position = [&root](juce::Component* c)
    { return root.getLocalArea(c, c->getLocalBounds()).getPosition(); };
    std::stable_sort(found.begin(), found.end(),
                     [&](juce::Component* a, juce::Component* b)
                     {
                         const auto pa = position(a), pb = position(b);
                         // Buttons at (100, 10), (5, 40) and (20, 10) come out as (20, 10), (100,
                         // 10), (5, 40). One pixel of difference in y already makes another row.
                         return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
                     });
    return found;
}

juce::TextButton* findTextButton(juce::Component& root, const juce::String& caption)
{
    // Only the button's own visible flag is tested, so one inside a hidden parent can still be
    // found.
    for (auto* button : findTextButtons(root))
        if (button->getButtonText() == caption && button->isVisible())
            return button;

    return nullptr;
}

} // namespace torvix::test
