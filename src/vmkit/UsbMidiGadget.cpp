/*
 * Builds a USB MIDI gadget out of configfs folders, attribute files and one symlink, all under a
 * root path. create() clears leftovers and makes the gadget unbound; bind() then names it and
 * attaches it to the UDC, and can be called again with another name. The file helpers report
 * failure by their result and keep the reason in error, so a chain of && stops at the first
 * refusal and keeps its message.
 */
#include "vmkit/UsbMidiGadget.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvix
{

namespace
{
const juce::String configfsGadgets = "/sys/kernel/config/usb_gadget/";
// configfs reads the part before the dot as the function's type and the rest as a free instance
// name.
const juce::String function = "functions/midi.cable";
const juce::String configuration = "configs/c.1";
const juce::String english = "strings/0x409";
} // namespace

UsbMidiGadget::UsbMidiGadget(const juce::String& gadgetName, const juce::String& udcName, int card,
                             int productId)
    : root(configfsGadgets + gadgetName + "/"), udc(udcName), cardIndex(card), usbProductId(productId)
{
}

UsbMidiGadget::~UsbMidiGadget()
{
    unbind();
    remove();
}

bool UsbMidiGadget::create()
{
    // Removing first also matters because makeFolder() accepts folders that exist already.
    remove(); // what a killed run may have left
    // configfs makes each folder's attributes itself; only the folders and the link are ours to make.
    created = makeFolder("") && makeFolder(english) && makeFolder(configuration) &&
              makeFolder(configuration + "/" + english) && makeFolder(function);
    // The function's index and id go in before the link below, as the MIDI function refuses
    // changes once a configuration uses it. Product id 171 is written as "0xab".
    created = created && write("idVendor", "0x1d03") &&
              write("idProduct", "0x" + juce::String::toHexString(usbProductId)) &&
              write(english + "/manufacturer", "Torvix") &&
              write(english + "/serialnumber", juce::String(cardIndex)) &&
              write(configuration + "/" + english + "/configuration", "MIDI") &&
              write(function + "/index", juce::String(cardIndex)) &&
              write(function + "/id", "fmidi" + juce::String(cardIndex));
    if (created &&
        symlink((root + function).toRawUTF8(), (root + configuration + "/midi.cable").toRawUTF8()) != 0)
    {
        error = "cannot link the MIDI function: " + juce::String(std::strerror(errno));
        created = false;
    }
    return created;
}

bool UsbMidiGadget::bind(const juce::String& productString)
{
    unbind();
    // The product string comes first, since the host reads it while enumerating, which the UDC
    // write sets off.
    bound = write(english + "/product", productString) && write("UDC", udc);
    return bound;
}

void UsbMidiGadget::unbind()
{
    if (!bound)
        return;
    // An empty UDC name detaches the gadget but leaves its folders, ready for the next bind().
    write("UDC", "");
    bound = false;
}

juce::String UsbMidiGadget::getRawMidiPath() const
{
    return "/dev/snd/midiC" + juce::String(cardIndex) + "D0";
}

bool UsbMidiGadget::write(const juce::String& relativePath, const juce::String& value)
{
    // configfs takes one write() of the whole value; a temporary file and a rename would not do.
    const auto path = root + relativePath;
    const auto fd = ::open(path.toRawUTF8(), O_WRONLY | O_TRUNC);
    const auto text = value + "\n";
    const auto size = std::strlen(text.toRawUTF8());
    const bool written = fd >= 0 && ::write(fd, text.toRawUTF8(), size) == static_cast<ssize_t>(size);
    // The message is built before close(), which could change errno.
    if (!written)
        error = "cannot write " + path + ": " + juce::String(std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return written;
}

bool UsbMidiGadget::makeFolder(const juce::String& relativePath)
{
    const auto path = root + relativePath;
    // EEXIST counts as success.
    if (::mkdir(path.toRawUTF8(), 0755) == 0 || errno == EEXIST)
        return true;
    error = "cannot make " + path + ": " + juce::String(std::strerror(errno));
    return false;
}

void UsbMidiGadget::remove()
{
    if (!juce::File(root).isDirectory())
        return;
    // Asks configfs rather than the bound flag, which is false for a gadget that another process
    // left attached.
    if (juce::File(root + "UDC").loadFileAsString().trim().isNotEmpty())
        write("UDC", "");
    ::unlink((root + configuration + "/midi.cable").toRawUTF8());
    // Children go before parents, and the link before both its ends, because configfs refuses to
    // remove what is still in use. The empty string last stands for the root folder itself.
    for (const auto& folder :
         {configuration + "/" + english, configuration, function, english, juce::String()})
        ::rmdir((root + folder).toRawUTF8());
    created = false;
}

} // namespace torvix
