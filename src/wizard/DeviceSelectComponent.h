#pragma once

#include "midi/MidiService.h"
#include "wizard/ChoiceList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace torvix
{

/** Content of the "Choose Your Torvix Device" dialog: a line that says which port to pick, a list of the
    MIDI inputs, Connect and Cancel.
    Connect ends the dialog's modal state with 1; Cancel, Escape and the close button with 0. Devices of
    one name are all listed, the second and later with " #2", " #3"... after it. The keyboard focus starts
    on the list, where the arrow keys choose and Return connects. */
class DeviceSelectComponent : public juce::Component,
                              public juce::Button::Listener,
                              public juce::ComboBox::Listener
{
public:
    DeviceSelectComponent(MidiService& midiService, const juce::String& whichPort = {});
    ~DeviceSelectComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The selected device's own name, without the number that tells it from others of its name. */
    juce::String selectedDeviceName;

    /** Whether another device listed carries the selected one's name. */
    bool selectedNameIsShared() const;

private:
    friend struct WizardTestAccess;

    void takeSelection();

    juce::StringArray deviceNames; // the devices' own names, one per item of the list

    juce::Label whichPortLabel;
    ChoiceList deviceBox{"MIDI device",
                         "The arrow keys choose the port of your controller; Return connects to it."};
    juce::TextButton cancelButton;
    juce::TextButton connectButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceSelectComponent)
};

} // namespace torvix
