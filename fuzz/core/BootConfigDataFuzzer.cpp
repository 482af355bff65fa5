// Fuzzes the boot.config text parser and the option readers over its result.
#include "Runtime/Misc/BootConfigData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BootConfigData config;
    config.AddText(reinterpret_cast<const char*>(data), size);
    GetBootConfigInt(config, "preload-manager-thread-stack-size", 0);
    GetBootConfigBool(config, "gfx-enable-gfx-jobs", false);
    for (size_t i = 0; i < 4; ++i)
        config.GetValue("", i);
    return 0;
}
