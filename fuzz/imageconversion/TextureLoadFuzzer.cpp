/*
 * Loads each input into a texture through the image harness, after lowering the reported texture
 * size limit to kFuzzMaxSide once.
 */
#include "Modules/ImageConversion/ImageFuzzHarness.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet =
        (SetLogConsoleOutputEnabled(false), GetGraphicsCaps().maxTextureSize = int32_t(ImageFuzz::kFuzzMaxSide), true);
    (void)quiet;
    ImageFuzz::LoadIntoTexture(data, size);
    return 0;
}
