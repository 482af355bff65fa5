/*
 * Passes each input unchanged to the image harness's JPEG decoder.
 */
#include "Modules/ImageConversion/ImageFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageFuzz::DecodeJpeg(data, size);
    return 0;
}
