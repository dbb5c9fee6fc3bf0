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

} // namespace torvix::DialogHelpers
