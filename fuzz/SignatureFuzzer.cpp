/*
 * Passes libFuzzer's input unchanged to the shared signature verification target.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    torvix::FuzzTargets::signature(data, size);
    return 0;
}
