#pragma once
// The per-platform program container of a stored shader: parallel lists of platform,
// offset, compressed and decompressed length, and one LZ4 blob holding every entry. Only
// the entry of the device's platform is decompressed, into the shader's program data:
//
//   uint32 N, then N x {uint32 offset, uint32 length} from the data's start, then entries.
//
// The stored bytes come from files: list lengths, offsets, lengths and the decompressed
// size are all checked; a damaged container leaves no program data and logs one error
// (the shader then falls back to the error shader when it builds).
// Threading: the thread that reads the shader; reads only the device's renderer type.

#include <cstddef>
#include <cstdint>
#include <vector>

struct ShaderProgramContainer
{
    std::vector<uint32_t> platforms;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedLengths;
    std::vector<uint32_t> decompressedLengths;
    std::vector<uint8_t> compressedBlob;
};

enum ShaderCompilerPlatform : uint32_t
{
    kShaderCompPlatformD3D11 = 4,
    kShaderCompPlatformGLES20 = 5,
    kShaderCompPlatformGLES3Plus = 9,
    kShaderCompPlatformPS4 = 11,
    kShaderCompPlatformXboxOne = 12,
    kShaderCompPlatformMetal = 14,
    kShaderCompPlatformOpenGLCore = 15,
    kShaderCompPlatformVulkan = 18,
    kShaderCompPlatformSwitch = 19,
    kShaderCompPlatformXboxOneD3D12 = 20,
    kShaderCompPlatformNone = 21,
};

// The platform whose programs a renderer runs (21 for renderers without one).
uint32_t GetShaderCompilerPlatform(int renderer);
// The entry to decompress for the device in use (0 on the null device; 0 and an error
// when the platform is missing).
uint32_t FindPlatformBlobIndex(const std::vector<uint32_t>& platforms, int renderer);
// Reads the container into `programData` (unchanged when it names no platform). False
// (with programData emptied and an error naming `shaderName`) when it is damaged.
bool ReadShaderProgramContainer(const ShaderProgramContainer& container, int renderer, const char* shaderName,
                                std::vector<uint8_t>& programData);
// Entry k of the program data; false when the data is empty, k >= N, or the table or the
// entry does not lie inside the data.
bool GetProgramDataEntry(const std::vector<uint8_t>& programData, uint32_t k, const uint8_t** data, uint32_t* length);
