#pragma once
// The capability values the device base reads, in one place. The process-wide
// capability record (GraphicsCaps) is filled by the back end while it is created; until
// that record is part of the tree these values live here, with the defaults of a device
// that reported nothing, and back ends and tests set them.
//
// Threading: written while the device is created, read-only afterwards.

#include <cstdint>

struct GfxCapsValues
{
    bool usesReverseZ = false;
    bool hasMinusOneToOneClipDepth = false;
    bool hasIndex32 = false;
    bool hasDefaultVertexAttributes = false;
    bool hasMipMaxLevel = false;
    bool hasGPUFences = false;
    int32_t graphicsTier = 0;
    // Accepted GLSL program types of the OpenGL back end.
    int32_t gpuProgramTypes[10] = {};
    int32_t gpuProgramTypeCount = 0;
    // Default colour formats: 0 low dynamic range, 1 high dynamic range.
    uint32_t defaultFormats[2] = {8, 48};
    int32_t maxTextureSize = 256;
    // Shader capability bits (GetGraphicsShaderLevel).
    uint32_t shaderCaps = 1;
    // Format usage predicates: sampling (usage 0) and rendering (usage 4); null: none.
    bool (*isSampleFormatSupported)(uint32_t format) = nullptr;
    bool (*isRenderFormatSupported)(uint32_t format) = nullptr;
};

GfxCapsValues& GetGfxCapsValues();
