// The Metal program blob as a bundle hands it over (header, entry name, source text),
// read and compiled through the Metal layer for both program stages.
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/Logging/LogAssert.h"

#include "platform/metal/Device.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const mtl::Ref<mtl::Device> device = []
    {
        SetLogConsoleOutputEnabled(false);
        mtl::Ref<mtl::Device> made = mtl::Make<mtl::Device>();
        SetMetalDevice(made.get());
        return made;
    }();
    for (int type : {int(kShaderGpuProgramMetalVS), int(kShaderGpuProgramMetalFS)})
        delete CreateGpuProgramMetal(type, data, size);
    return 0;
}
