#pragma once
// Reflection of a linked GLSL program into the engine's parameter record: uniform blocks
// (constant buffers, with struct members), plain uniforms (values, vectorised matrices
// under the "hlslcc_mtx" prefix, arrays, comparison samplers under "hlslcc_zcmp"),
// samplers (units assigned with glUniform1i, so the program must be current), images,
// atomic counters and storage blocks.
//
// Threading: the thread that owns the GL context, right after linking.
// Failure: the GLSL messages of the device (warnings and errors logged under
// Runtime/GfxDevice/opengles/GpuProgramParamsGLES); none stops the reflection.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ApiGLES;
class GpuProgramParamRecord;
#include "Runtime/Utilities/dynamic_array_fwd.h"

// GL uniform indices of the reflected parameters, so that further program variants can
// locate the same uniforms by name.
struct UniformIndexTableGLES
{
    std::vector<int32_t> valueUniforms; // per value parameter of the record, in its final order
    int32_t builtinUniforms[6] = {-1, -1, -1, -1, -1, -1};
    std::vector<int32_t> samplerUniforms; // per sampler, in reflection order
};

// Image entries of the record (GetImageParams): name ID in the low 32 bits, the image unit
// in bits 32 to 61, bit 62 set for buffer images.
inline uint64_t MakeImageParamGLES(int32_t nameID, uint32_t unit, bool buffer)
{
    return uint64_t(uint32_t(nameID)) | (uint64_t(unit & 0x3FFFFFFFu) << 32) | (buffer ? (1ull << 62) : 0);
}

// Fills `parameters` (which it finishes) and, when given, `table`. `objectID` names the
// program in messages.
void ReflectGlslProgram(ApiGLES& api, uint32_t program, GpuProgramParamRecord& parameters,
                        dynamic_array<int32_t>* usedNames, UniformIndexTableGLES* table, int objectID = 0);
