/*
 * Passes each input unchanged to the animation harness's controller constant reader.
 */
#include "Modules/Animation/AnimationFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationFuzz::ReadControllerConstant(data, size);
    return 0;
}
