#pragma once
// What a compute program binds, as the compute-shader asset stores it and as a device
// resolves it from a created program (ResolveComputeProgramResources): constant buffers with
// their parameters, textures, read buffers, written outputs, the parameters that live
// outside constant buffers (loose uniforms) and the thread-group size. Names are property
// name IDs. The caller fills the stored lists; a device whose programs report their own
// bindings replaces them when `resolved` is false.
#include <cstdint>
#include <vector>

// A compute parameter outside every constant buffer: its name and what the device needs to
// set it (24 bytes; the device owns everything after the name).
struct ComputeShaderParam
{
    int32_t nameID = -1;
    int32_t location = -1;
    int32_t baseType = 0; // 0 float, 1 int, 2 unsigned
    int32_t arraySize = 0;
    int32_t rows = 1;
    int32_t columns = 1;
};
static_assert(sizeof(ComputeShaderParam) == 24, "a loose uniform is 24 bytes");

struct ComputeProgramResources
{
    struct Resource
    {
        int32_t nameID = -1;
        int32_t bindPoint = -1;
        int32_t samplerBindPoint = -1;
        int32_t texDimension = -1;
        // The device's own two values for the resource (the OpenGL ES device: a buffer's
        // counter binding and byte offset); -1 when it has none.
        int32_t platform[2] = {-1, -1};
    };
    struct Param
    {
        int32_t nameID = -1;
        int32_t type = 0;
        int32_t offset = 0;
        int32_t arraySize = 0;
        int32_t rowCount = 1;
        int32_t colCount = 1;
    };
    struct ConstantBuffer
    {
        int32_t nameID = -1;
        int32_t byteSize = 0;
        std::vector<Param> params;
    };

    bool resolved = false;
    std::vector<Resource> constantBufferBindings;
    std::vector<Resource> textures;
    std::vector<Resource> inBuffers;
    std::vector<Resource> outBuffers;
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<ComputeShaderParam> looseUniforms;
    uint32_t threadGroupSize[3] = {0, 0, 0};
};
