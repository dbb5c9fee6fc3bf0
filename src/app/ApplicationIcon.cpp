#include "app/ApplicationIcon.h"

#include "ApplicationIconSvg.h"

namespace torvix::AppHelpers
{

juce::Image makeApplicationIcon(int size)
{
    // The picture is our own, compiled in: JUCE's parser is fine for it.
    juce::Image icon(juce::Image::ARGB, size, size, true);
    if (const auto svg = juce::parseXML(applicationIconSvg))
    {
        if (const auto drawable = juce::Drawable::createFromSVG(*svg))
        {
            juce::Graphics g(icon);
            drawable->drawWithin(g, icon.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
    }
    return icon;
}

} // namespace torvix::AppHelpers
