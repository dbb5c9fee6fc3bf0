/*
 * A combo box with its own keys and its own accessibility handler. Key presses are tried here
 * first and passed on to JUCE's combo box if not used; the handler reads the list live, so it
 * keeps no copy of the text or of the popup's state.
 */
#include "wizard/ChoiceList.h"

namespace torvix
{

namespace
{
// JUCE's list handler without its title: the component's own title names the list.
class ChoiceListHandler : public juce::AccessibilityHandler
{
public:
    // The base class is initialised before the list member, so its arguments use the parameter,
    // and actionsFor() is static.
    explicit ChoiceListHandler(juce::ComboBox& listToWrap)
        : AccessibilityHandler(listToWrap, juce::AccessibilityRole::comboBox, actionsFor(listToWrap),
                               {std::make_unique<ChosenItem>(listToWrap)}),
          list(listToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = AccessibilityHandler::getCurrentState().withExpandable();
        // Exactly one of expanded and collapsed is reported, following the popup.
        return list.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

private:
    class ChosenItem : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ChosenItem(juce::ComboBox& listToRead) : list(listToRead) {}

        // Assistive tools can read the chosen item but not set it; they change it through the
        // popup.
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return list.getText(); }
        void setValueAsString(const juce::String&) override {}

    private:
        juce::ComboBox& list;
    };

    static juce::AccessibilityActions actionsFor(juce::ComboBox& list)
    {
        // Both actions only open the popup. The reference stays valid because the component owns
        // its handler.
        return juce::AccessibilityActions()
            .addAction(juce::AccessibilityActionType::press, [&list] { list.showPopup(); })
            .addAction(juce::AccessibilityActionType::showMenu, [&list] { list.showPopup(); });
    }

    juce::ComboBox& list;
};
} // namespace

ChoiceList::ChoiceList(const juce::String& title, const juce::String& description)
{
    setTitle(title);
    setDescription(description);
}

ChoiceList::~ChoiceList() = default;

bool ChoiceList::keyPressed(const juce::KeyPress& key)
{
    // The comparison with a bare key code matches only without modifiers. With onReturn unset,
    // Return goes on to JUCE's combo box, which opens the popup.
    JUCE_ASSERT_MESSAGE_THREAD
    if (key == juce::KeyPress::returnKey && onReturn != nullptr)
    {
        onReturn();
        return true;
    }

    // Alt+Down is matched with its modifier, so plain Down still reaches the base class and moves
    // through the items.
    if (key == juce::KeyPress::spaceKey ||
        key == juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0))
    {
        showPopup();
        return true;
    }

    return ComboBox::keyPressed(key);
}

std::unique_ptr<juce::AccessibilityHandler> ChoiceList::createAccessibilityHandler()
{
    return std::make_unique<ChoiceListHandler>(*this);
}

} // namespace torvix
