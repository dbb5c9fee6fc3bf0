#include "wizard/DialogHelpers.h"

#include "wizard/WindowKeys.h"

namespace torvix::DialogHelpers
{

namespace
{
// The dialog JUCE's launch options make, except that it hands the keyboard focus on to its content's
// first control: the window system gives the focus to the window itself, where only Escape did anything.
class ChoiceDialog : public juce::DialogWindow
{
public:
    ChoiceDialog(const juce::String& title, juce::Component& content, juce::Component& centreAround)
        : DialogWindow(title, juce::Colours::lightgrey, true, true,
                       juce::Component::getApproximateScaleFactorForComponent(&centreAround))
    {
        setContentNonOwned(&content, true);
        centreAroundComponent(&centreAround, getWidth(), getHeight());
        setResizable(false, false);
        setUsingNativeTitleBar(true);
        WindowKeys::attachToBox(*this);
    }

    void closeButtonPressed() override { setVisible(false); }

    void focusGained(FocusChangeType) override
    {
        if (auto* content = getContentComponent())
            content->grabKeyboardFocus();
    }
};
} // namespace

int runModal(const juce::String& title, juce::Component& content, juce::Component& centreAround)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ChoiceDialog dialog(title, content, centreAround);
    return dialog.runModalLoop();
}

void layOutChoice(juce::Component& content, juce::ComboBox& list, juce::Button& confirm, juce::Button& cancel)
{
    const auto w = content.getWidth();
    const auto h = content.getHeight();

    list.setBounds(8, h / 2 - 24, w - 16, 24);

    const auto bh = juce::jmin(h, 30);
    const auto bw = juce::jmin(w, 100);
    cancel.setBounds(w - bw - 10, h - bh - 10, bw, bh);

    const auto bw2 = juce::jmin(w - bw, 100);
    confirm.setBounds(w - bw - bw2 - 10, h - bh - 10, bw2, bh);
}

namespace
{
// Takes a box's first keyboard focus, so that no button has it: a key that presses the focused button
// then presses none. Tab moves on to the buttons.
class NoChoiceYet : public juce::Component
{
public:
    NoChoiceYet()
    {
        setWantsKeyboardFocus(true);
        setExplicitFocusOrder(1);
        setTitle("No choice made yet: press Tab to move to a choice");
        setSize(1, 1);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::staticText);
    }
};

juce::TextButton* buttonOf(juce::AlertWindow& box, const juce::String& caption)
{
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child);
            button != nullptr && button->getButtonText() == caption)
            return button;
    return nullptr;
}

// The focus traverser takes the lowest explicit order first: the one button given 1 goes before the rest.
void focusFirstOn(juce::AlertWindow& box, juce::Button& first)
{
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            button->setExplicitFocusOrder(button == &first ? 1 : 2);
}
} // namespace

std::optional<int> askForProduct(juce::Component& centreAround, const juce::String& title,
                                 const juce::String& message, const std::vector<ProductButton>& products,
                                 bool withCancel, std::optional<int> suggested)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Built here rather than as a ready-made box with three buttons, which answers Escape and its window's
    // close button as its last button: that would quietly pick the last model, and in the recovery path
    // write another model's firmware. Escape, the close button and Cancel all end this box with 0.
    NoChoiceYet noChoiceYet; // outlives the box that shows it
    juce::AlertWindow box(title, message, juce::MessageBoxIconType::InfoIcon, &centreAround);
    WindowKeys::attachToBox(box);
    for (size_t i = 0; i < products.size(); ++i)
        box.addButton(products[i].caption, static_cast<int>(i) + 1);
    if (withCancel)
        box.addButton("Cancel", 0);

    juce::TextButton* suggestedButton = nullptr;
    for (const auto& product : products)
        if (suggested == product.productId)
            suggestedButton = buttonOf(box, product.caption);
    if (suggestedButton != nullptr)
        focusFirstOn(box, *suggestedButton);
    else
        box.addCustomComponent(&noChoiceYet);

    const auto choice = box.runModalLoop();
    if (choice < 1 || choice > static_cast<int>(products.size()))
        return std::nullopt;
    return products[static_cast<size_t>(choice) - 1].productId;
}

bool confirmWithNoAsDefault(juce::Component& centreAround, const juce::String& title,
                            const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::AlertWindow box(title, message, juce::MessageBoxIconType::QuestionIcon, &centreAround);
    WindowKeys::attachToBox(box);
    box.addButton("Yes", 1);
    box.addButton("No", 0);
    if (auto* no = buttonOf(box, "No"))
        focusFirstOn(box, *no);
    return box.runModalLoop() == 1;
}

void showFailure(juce::Component& centreAround, juce::MessageBoxIconType icon, const juce::String& title,
                 const juce::String& message, const juce::String& details)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::AlertWindow box(title, message, icon, &centreAround);
    WindowKeys::attachToBox(box);
    box.addButton("OK", 0, juce::KeyPress(juce::KeyPress::escapeKey),
                  juce::KeyPress(juce::KeyPress::returnKey));
    box.addButton("Copy details", 1, juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0));
    // The box stays: the user reads on, or copies again, and closes it with OK.
    if (auto* copy = buttonOf(box, "Copy details"))
        copy->onClick = [copy, details]
        {
            juce::SystemClipboard::copyTextToClipboard(details);
            copy->setButtonText("Copied");
        };
    if (auto* ok = buttonOf(box, "OK"))
        focusFirstOn(box, *ok);
    box.runModalLoop();
}

} // namespace torvix::DialogHelpers
