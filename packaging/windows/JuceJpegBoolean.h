#pragma once

// Read before JUCE's graphics module when it is built for Windows against the system's libjpeg: that
// library's jconfig.h leaves out its boolean type once windows.h has declared one globally, but JUCE
// includes jpeglib.h inside a namespace of its own and looks for the type there.
namespace juce::jpeglibNamespace
{
typedef unsigned char boolean;
}
