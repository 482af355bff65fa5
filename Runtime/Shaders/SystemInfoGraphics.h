#pragma once
// The graphics half of the script-visible system information: each answer is read from
// the process-wide GraphicsCaps record at the time of the call; nothing is kept here.
// Registers the matching "KolviEngine.SystemInfo::..." internal calls.
//
// Threading: any thread once the device has filled the capabilities.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace SystemInfo
{
    // Video memory in whole megabytes (truncated).
    int32_t GetGraphicsMemorySize();
    // A copy of the device's renderer name.
    core::string GetGraphicsDeviceName();
    int32_t GetGraphicsShaderLevel();
    bool SupportsComputeShaders();
    // A render-texture format the device can render into (its fallbacks count unless the
    // format is floating-point or block-compressed).
    bool HasRenderTextureNative(int32_t renderTextureFormat);
    // A texture format the device can sample (fallbacks count as above).
    bool SupportsTextureFormatNative(int32_t textureFormat);
    int32_t GetMaxTextureSize();
    bool SupportsAsyncGPUReadback();
    bool IsFormatSupported(uint32_t graphicsFormat, int32_t usage);
    uint32_t GetCompatibleFormat(uint32_t graphicsFormat, int32_t usage);
    uint32_t GetGraphicsFormat(int32_t defaultFormatKind);
} // namespace SystemInfo

// Adds the internal calls' registrar (idempotent).
void RegisterSystemInfoGraphicsInternalCalls();
