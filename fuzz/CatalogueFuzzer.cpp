/*
 * Passes libFuzzer's input unchanged to the shared catalogue parsing target.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    torvix::FuzzTargets::catalogue(data, size);
    return 0;
}
