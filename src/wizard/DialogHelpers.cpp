#include "wizard/DialogHelpers.h"

namespace torvix::DialogHelpers
{

int runModal(const juce::String& title, juce::Component& content, juce::Component& centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.content.setNonOwned(&content);
    options.componentToCentreAround = &centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    return options.runModal();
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

std::optional<int> askForProduct(const juce::String& title, const juce::String& message,
                                 const std::vector<ProductButton>& products, bool withCancel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Built here rather than as a ready-made box with three buttons, which answers Escape and its window's
    // close button as its last button: that would quietly pick the last model, and in the recovery path
    // write another model's firmware. Escape, the close button and Cancel all end this box with 0.
    juce::AlertWindow box(title, message, juce::MessageBoxIconType::InfoIcon);
    for (size_t i = 0; i < products.size(); ++i)
        box.addButton(products[i].caption, static_cast<int>(i) + 1);
    if (withCancel)
        box.addButton("Cancel", 0);

    const auto choice = box.runModalLoop();
    if (choice < 1 || choice > static_cast<int>(products.size()))
        return std::nullopt;
    return products[static_cast<size_t>(choice) - 1].productId;
}

} // namespace torvix::DialogHelpers
