/*
 * Passes once the test program compiles with the MIDI service header.
 */
#include "midi/MidiService.h"
#include <gtest/gtest.h>

TEST(Smoke, Builds) { SUCCEED(); }
