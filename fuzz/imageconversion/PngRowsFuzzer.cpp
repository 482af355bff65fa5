/*
 * Passes each input unchanged to the image harness's PNG row decoder.
 */
#include "Modules/ImageConversion/ImageFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageFuzz::DecodePngRows(data, size);
    return 0;
}
