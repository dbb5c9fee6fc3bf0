/*
 * Answers modal boxes while the code that opened them is still blocked in its own modal loop. A 20
 * ms timer looks at the topmost modal component, records a box it has not met before and hands it
 * to answer(), which takes the front script off the queue, compares, runs the action and then
 * closes the box. Actions and key presses run nested message loops, so timerCallback can be
 * entered again before answer() has returned. Queue and lists must be up to date before such a
 * loop starts.
 */
#include "guisupport/ModalBoxes.h"

#include "guisupport/GuiHelpers.h"

#include <gtest/gtest.h>

namespace torvix::test
{

namespace
{
const char* iconName(juce::MessageBoxIconType icon)
{
    switch (icon)
    {
    case juce::MessageBoxIconType::NoIcon:
        return "no icon";
    case juce::MessageBoxIconType::QuestionIcon:
        return "question icon";
    case juce::MessageBoxIconType::WarningIcon:
        return "warning icon";
    case juce::MessageBoxIconType::InfoIcon:
        return "info icon";
    }
    return "?";
}

juce::String quoted(const juce::String& text)
{
    // Line breaks are shown as \n, so that a message of several lines still fits the one-line
    // description.
    return "\"" + text.replace("\n", "\\n") + "\"";
}
} // namespace

juce::String ModalBox::describe() const
{
    juce::String text;
    switch (kind)
    {
    case Kind::alert:
        text << "alert box " << quoted(title) << ", message " << quoted(message) << ", " << iconName(icon);
        break;
    case Kind::dialog:
        text << "dialog window " << quoted(title);
        break;
    case Kind::other:
        text << "modal component " << quoted(title);
        break;
    }
    text << ", buttons [" << buttons.joinIntoString(", ") << "]";
    return text;
}

//==============================================================================
ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::withMessage(const juce::String& text)
{
    message = text;
    return *this;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::withIcon(juce::MessageBoxIconType type)
{
    icon = type;
    return *this;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::withButtons(const juce::StringArray& captions)
{
    buttons = captions;
    return *this;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::run(std::function<void(const ModalBox&)> function)
{
    action = std::move(function);
    return *this;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::press(const juce::String& caption)
{
    buttonToPress = caption;
    return *this;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::pressEscape()
{
    escape = true;
    return *this;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::closeWindow()
{
    close = true;
    return *this;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::pressKeys(std::vector<juce::KeyPress> keysToPress)
{
    keys = std::move(keysToPress);
    return *this;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::Answer::closeWith(int value)
{
    returnValue = value;
    return *this;
}

//==============================================================================
ModalBoxAnswerer::ModalBoxAnswerer(int deadline) : deadlineMs(deadline)
{
    startTimer(20);
}

ModalBoxAnswerer::~ModalBoxAnswerer()
{
    // Stopped first, so no box can be answered while the leftover scripts are reported.
    stopTimer();

    for (const auto& unused : answers)
        ADD_FAILURE() << "no modal box came for the answer expecting "
                      << (unused.title ? quoted(*unused.title) : juce::String("any box"));
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::expect(const juce::String& title)
{
    // Adding to the end of a deque leaves references to its other elements valid, so an Answer can
    // still be filled in after later ones were added, as long as it is not yet used.
    auto& added = answers.emplace_back();
    added.title = title;
    return added;
}

ModalBoxAnswerer::Answer& ModalBoxAnswerer::expectAny()
{
    return answers.emplace_back();
}

bool ModalBoxAnswerer::waitUntilAllAnswered(int timeoutMs)
{
    // Both parts are needed: a script leaves the queue before its box is closed, so an empty queue
    // alone does not mean that the last box is gone.
    return pumpUntil([this]
                     { return answers.empty() && juce::Component::getCurrentlyModalComponent() == nullptr; },
                     timeoutMs);
}

ModalBox ModalBoxAnswerer::describeBox(juce::Component& box)
{
    ModalBox seen;
    seen.component = &box;
    seen.title = box.getName();

    // Hidden buttons are listed too, although press() finds only visible ones.
    for (auto* button : findTextButtons(box))
        seen.buttons.add(button->getButtonText());

    if (auto* alert = dynamic_cast<juce::AlertWindow*>(&box))
    {
        seen.kind = ModalBox::Kind::alert;
        seen.icon = alert->getAlertType();

        // An alert window has no getter for its message; its accessible description is title + ". " +
        // message.
        const auto description = alert->getDescription();
        // With the title "Error" and the description "Error. No device" the prefix is 7 characters
        // long and "No device" is left. A description that does not start this way is kept whole.
        const auto prefix = seen.title + ". ";
        seen.message = description.startsWith(prefix) ? description.substring(prefix.length()) : description;
    }
    else if (auto* dialog = dynamic_cast<juce::DialogWindow*>(&box))
    {
        seen.kind = ModalBox::Kind::dialog;
        seen.content = dialog->getContentComponent();
    }

    return seen;
}

void ModalBoxAnswerer::timerCallback()
{
    auto* top = juce::Component::getCurrentlyModalComponent();
    if (top == nullptr)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    // A box already known is only checked against its deadline. This keeps one that is on top
    // again, after a box above it closed, from taking a second answer. Entries of deleted boxes
    // hold null, so a new box at the same address counts as new.
    for (auto& tracked : trackedBoxes)
    {
        if (tracked.component.getComponent() != top)
            continue;

        // The flag limits this to one failure for the box, even if it is still on top at later
        // ticks.
        if (!tracked.gaveUp && now >= tracked.deadline)
        {
            tracked.gaveUp = true;
            ADD_FAILURE() << "modal box still open after " << deadlineMs
                          << " ms, closing it: " << describeBox(*top).describe();
            top->exitModalState(0);
        }
        return;
    }

    // Entered before the box is answered: the action may run a nested loop in which this timer
    // fires again, and an untracked box would then be answered twice.
    trackedBoxes.push_back({top, now + static_cast<juce::uint32>(deadlineMs), false});
    // A local copy is passed on, because a further box seen in a nested loop can make the vector
    // move its elements.
    const auto seenBox = describeBox(*top);
    seenBoxes.push_back(seenBox);
    answer(*top, seenBox);
}

void ModalBoxAnswerer::pressKeys(juce::Component::SafePointer<juce::Component> box,
                                 const std::vector<juce::KeyPress>& keys)
{
    // The focus counts when it is on the box itself or on anything inside it.
    const auto focusIsIn = [box]
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return box != nullptr && focused != nullptr && (focused == box || box->isParentOf(focused));
    };
    // As a click into a box that came up without the focus would: the window manager does not always
    // hand a new window the focus. The box then gives it to its own first control.
    if (!pumpUntil(
            [&]
            {
                if (box != nullptr && !focusIsIn())
                    box->grabKeyboardFocus();
                // A box that has gone ends the wait as well; the loop below then reports it at the
                // first key.
                return box == nullptr || focusIsIn();
            }))
        ADD_FAILURE() << "the box never took the keyboard focus";

    for (const auto& key : keys)
    {
        // Checked before each key, so only the last one may close the box. With Tab, Return,
        // Escape and a Return that closes it, Escape is reported as a failure and not sent.
        if (box == nullptr || !box->isCurrentlyModal(false))
        {
            ADD_FAILURE() << "the box closed before the key " << key.getTextDescription();
            return;
        }
        sendKeyPress(*box, key);
        pumpFor(30); // a button's click arrives as a message
    }
}

void ModalBoxAnswerer::answer(juce::Component& box, const ModalBox& seenBox)
{
    if (answers.empty())
    {
        ADD_FAILURE() << "unexpected " << seenBox.describe();
        box.exitModalState(0);
        return;
    }

    // On a wrong title the script stays at the front of the queue. The next box is compared with
    // it, and the destructor reports it if none fits.
    if (answers.front().title && *answers.front().title != seenBox.title)
    {
        ADD_FAILURE() << "expected a box titled " << quoted(*answers.front().title) << ", got "
                      << seenBox.describe();
        box.exitModalState(0);
        return;
    }

    // Taken off the queue first: the action may open further boxes in nested loops.
    const auto script = std::move(answers.front());
    answers.pop_front();

    // These checks do not return on a mismatch, because the box must still be closed for the
    // blocked code to go on.
    if (script.message)
    {
        EXPECT_EQ(*script.message, seenBox.message) << seenBox.describe();
    }
    if (script.icon)
    {
        EXPECT_EQ(*script.icon, seenBox.icon) << seenBox.describe();
    }
    if (script.buttons)
    {
        EXPECT_EQ(*script.buttons, seenBox.buttons) << seenBox.describe();
    }

    // The action may close or even delete the box, so from here on it is reached only through this
    // pointer.
    juce::Component::SafePointer<juce::Component> safeBox(&box);

    if (script.action)
        script.action(seenBox);

    // An action that closed the box itself leaves nothing to press, and a scripted press is then
    // dropped without a failure.
    if (safeBox == nullptr || !safeBox->isCurrentlyModal(false))
        return;

    // Only the first way of closing that is set is used, in this order: button, keys, Escape,
    // window close, return value. A script with both press("OK") and closeWith(3) only clicks OK.
    // With none set, the box stays open until something else closes it or the deadline passes.
    if (script.buttonToPress)
    {
        if (auto* button = findTextButton(*safeBox, *script.buttonToPress))
            button->triggerClick();
        else
        {
            ADD_FAILURE() << "no button " << quoted(*script.buttonToPress) << " on " << seenBox.describe();
            safeBox->exitModalState(0);
        }
    }
    else if (!script.keys.empty())
    {
        pressKeys(safeBox, script.keys);
    }
    else if (script.escape)
    {
        sendKeyPress(*safeBox, juce::KeyPress(juce::KeyPress::escapeKey));
    }
    else if (script.close)
    {
        // The window system's close request comes in through the peer, as for any window.
        if (auto* peer = safeBox->getPeer())
            peer->handleUserClosingWindow();
        else
            safeBox->userTriedToCloseWindow();
    }
    else if (script.returnValue)
    {
        safeBox->exitModalState(*script.returnValue);
    }
}

} // namespace torvix::test
