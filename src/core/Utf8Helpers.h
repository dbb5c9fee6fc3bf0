#pragma once

#include <cstddef>

namespace torvix::Utf8Helpers
{

/** Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
    no sequence cut short. JUCE's string functions assume this of every text they are given. */
bool isValid(const char* bytes, size_t numBytes);

} // namespace torvix::Utf8Helpers
