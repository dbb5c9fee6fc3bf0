#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <vector>

namespace torvix::test
{

/** What a modal box showed when it appeared. */
struct ModalBox
{
    enum class Kind
    {
        alert,  // juce::AlertWindow (showMessageBox, showOkCancelBox, showYesNoCancelBox, ...)
        dialog, // juce::DialogWindow (DialogWindow::LaunchOptions::runModal, ...)
        other   // any other component in a modal state
    };

    Kind kind = Kind::other;
    juce::String title;                                               // the window's name
    juce::String message;                                             // alert only
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon; // alert only
    juce::StringArray buttons; // captions of its TextButtons, in reading order (left to right for alerts)
    juce::Component::SafePointer<juce::Component> component; // the modal component, while it lives
    juce::Component::SafePointer<juce::Component> content;   // dialog: its content component

    /** One line for failure messages. */
    juce::String describe() const;
};

/** Answers modal boxes from inside their nested modal loops, following a script.

    A timer on the message thread looks at the topmost modal component. Each new one is recorded and
    answered with the next scripted answer, in order:

        ModalBoxAnswerer answerer;
        answerer.expect("Firmware Upgrade Error").withMessage("...").press("OK");
        answerer.expectAny().run([](const ModalBox& box) { ... drive box.content ... });
        codeThatShowsTheBoxes();

    A box that comes when no answer is left, or whose title is not the expected one, fails the test and
    is closed. A box still open when the deadline has passed since it appeared (a press that did not
    close it, a run() that left it open) fails the test and is closed with exitModalState(0), so a test
    never hangs. An answer never used fails the test when the answerer is destroyed.
*/
class ModalBoxAnswerer : private juce::Timer
{
public:
    class Answer
    {
    public:
        /** Checks made when the box appears; a mismatch fails the test (the answer is still given). */
        Answer& withMessage(const juce::String& message);
        Answer& withIcon(juce::MessageBoxIconType icon);
        Answer& withButtons(const juce::StringArray& captions);

        /** Runs when the box appears, before any press: to look around, or to drive a custom dialog. */
        Answer& run(std::function<void(const ModalBox&)> action);

        /** Clicks the box's TextButton with this caption (as a user would: asynchronously, if enabled). */
        Answer& press(const juce::String& caption);

        /** Sends the Escape key to the box. */
        Answer& pressEscape();

        /** Once the box has taken the keyboard focus, sends these keys one by one to where the focus
            is, as a user's keyboard would, letting the messages each posts be handled before the next. */
        Answer& pressKeys(std::vector<juce::KeyPress> keysToPress);

        /** Asks the box's window to close, as its close button in the window manager's frame does. */
        Answer& closeWindow();

        /** Ends the box's modal state with this return value, as its own code would. */
        Answer& closeWith(int returnValue);

    private:
        friend class ModalBoxAnswerer;

        std::optional<juce::String> title;
        std::optional<juce::String> message;
        std::optional<juce::MessageBoxIconType> icon;
        std::optional<juce::StringArray> buttons;
        std::function<void(const ModalBox&)> action;
        std::optional<juce::String> buttonToPress;
        bool escape = false;
        std::vector<juce::KeyPress> keys;
        bool close = false;
        std::optional<int> returnValue;
    };

    explicit ModalBoxAnswerer(int deadlineMs = 20000);
    ~ModalBoxAnswerer() override;

    /** Scripts the answer to the next box, which must carry this title. */
    Answer& expect(const juce::String& title);

    /** Scripts the answer to the next box, whatever its title. */
    Answer& expectAny();

    /** Every box seen so far, in the order they appeared. */
    const std::vector<ModalBox>& seen() const { return seenBoxes; }

    /** Scripted answers not used yet. */
    int pendingAnswers() const { return static_cast<int>(answers.size()); }

    /** Runs the message loop until every scripted answer is used and no modal box is left open. */
    bool waitUntilAllAnswered(int timeoutMs = 20000);

private:
    struct TrackedBox
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::uint32 deadline = 0;
        bool gaveUp = false;
    };

    void timerCallback() override;
    void answer(juce::Component& box, const ModalBox& seenBox);
    static void pressKeys(juce::Component::SafePointer<juce::Component> box,
                          const std::vector<juce::KeyPress>& keys);
    static ModalBox describeBox(juce::Component& box);

    const int deadlineMs;
    std::deque<Answer> answers;
    std::vector<ModalBox> seenBoxes;
    std::list<TrackedBox> trackedBoxes; // never shrinks: nested loops may hold on to an entry

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModalBoxAnswerer)
};

} // namespace torvix::test
