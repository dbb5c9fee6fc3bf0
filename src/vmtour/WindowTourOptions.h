#pragma once

#include "simulator/GuidedTour.h"
#include "vmtour/UsbStackTourRig.h"

namespace torvix
{

/** torvix-window-tour's command line:

        torvix-window-tour --server URL --public-key KEY --controller-status FILE --controller-pid PID
                           --flash-digest FILE --signatures-file FILE [--model 157|158|171]
                           [--route upgrade|recovery|unplugged] [--deadline-s SECONDS] PICTURE_FOLDER

    The files are those torvix-usb-controller (--status, --flash-digest) and torvix-firmware-server
    (--signatures-file) keep up to date. */
struct WindowTourOptions
{
    UsbStackTourRig::Setting rig;
    juce::String publicKey;
    GuidedTour::Route route = GuidedTour::Route::upgrade;
    int deadlineSeconds = 120;
    juce::File pictureFolder;
    juce::String error; ///< empty when the command line was understood
    juce::String help;  ///< the usage, when --help asked for it

    static WindowTourOptions parse(const juce::StringArray& arguments);
};

} // namespace torvix
