/*
 * Picks the entry of a stored shader that fits the running renderer, decompresses it and hands out
 * single programs from the result. ReadShaderProgramContainer checks lists, ranges and sizes
 * before it allocates, then checks the decoded table before it gives the bytes to the caller.
 * GetProgramDataEntry later looks up one program by number and repeats the range checks on the
 * data it is given.
 */
#include "Runtime/Shaders/ShaderProgramContainer.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Compression/Decompressor.h"

#include <cstring>

uint32_t GetShaderCompilerPlatform(int renderer)
{
    switch (renderer)
    {
    case kGfxRendererD3D11:
    // Both Direct3D renderers run the same stored programs.
    case kGfxRendererD3D12:
        return kShaderCompPlatformD3D11;
    case kGfxRendererOpenGLES20:
        return kShaderCompPlatformGLES20;
    case kGfxRendererOpenGLES3x:
        return kShaderCompPlatformGLES3Plus;
    case kGfxRendererPS4:
        return kShaderCompPlatformPS4;
    case kGfxRendererXboxOne:
        return kShaderCompPlatformXboxOne;
    case kGfxRendererMetal:
        return kShaderCompPlatformMetal;
    case kGfxRendererOpenGLCore:
        return kShaderCompPlatformOpenGLCore;
    case kGfxRendererVulkan:
        return kShaderCompPlatformVulkan;
    case kGfxRendererSwitch:
        return kShaderCompPlatformSwitch;
    case kGfxRendererXboxOneD3D12:
        return kShaderCompPlatformXboxOneD3D12;
    default:
        return kShaderCompPlatformNone;
    }
}

uint32_t FindPlatformBlobIndex(const std::vector<uint32_t>& platforms, int renderer)
{
    if (renderer == kGfxRendererNull)
        return 0;
    uint32_t platform = GetShaderCompilerPlatform(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == platform)
            return uint32_t(i);
    ErrorStringFormat("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

namespace
{
    uint32_t ReadU32(const uint8_t* p)
    {
        uint32_t v;
        // Copied bytewise because the address need not be aligned for a uint32_t.
        std::memcpy(&v, p, 4);
        return v;
    }

    // The entry table and every entry lie inside the data.
    bool IsProgramDataWellFormed(const uint8_t* data, size_t size)
    {
        if (size < 4)
            return false;
        uint64_t count = ReadU32(data);
        // Dividing avoids a product that could overflow. With 20 bytes there is room for (20 - 4)
        // / 8 = 2 table rows, so a count of 3 is refused.
        if (count > (size - 4) / 8)
            return false;
        for (uint64_t k = 0; k < count; ++k)
        {
            uint64_t offset = ReadU32(data + 4 + 8 * k);
            uint64_t length = ReadU32(data + 8 + 8 * k);
            // The offset is compared first, so the subtraction cannot wrap below zero.
            if (offset > size || length > size - offset)
                return false;
        }
        return true;
    }
} // namespace

bool ReadShaderProgramContainer(const ShaderProgramContainer& c, int renderer, const char* shaderName,
                                std::vector<uint8_t>& programData)
{
    if (c.platforms.empty())
        return true;
    auto damaged = [&](const char* what)
    {
        programData.clear();
        ErrorStringFormat("Shader '%s' has a damaged program container (%s); it will use the error shader.",
                          shaderName != nullptr ? shaderName : "<unknown shader>", what);
        return false;
    };
    const size_t n = c.platforms.size();
    if (c.offsets.size() != n || c.compressedLengths.size() != n || c.decompressedLengths.size() != n)
        return damaged("lists of different lengths");
    uint32_t i = FindPlatformBlobIndex(c.platforms, renderer);
    uint64_t offset = c.offsets[i];
    uint64_t compressed = c.compressedLengths[i];
    uint64_t decompressed = c.decompressedLengths[i];
    // An empty entry counts as success and leaves programData as it was.
    if (compressed == 0 || decompressed == 0)
        return true;
    if (offset >= c.compressedBlob.size() || compressed > c.compressedBlob.size() - offset)
        return damaged("entry outside the blob");
    // Must come before the output vector is sized: otherwise a bad length in the file could ask
    // for a huge allocation.
    if (decompressed > GetMaxDecodedSize(3, compressed))
        return damaged("impossible decompressed length");
    IDecompressor* decompressor = CreateDecompressor(3, kMemTempAlloc);
    if (decompressor == nullptr)
        return damaged("no decompressor");
    std::vector<uint8_t> out(decompressed);
    size_t sourceCount = size_t(compressed);
    // Goes in as the room available and comes back as the bytes written, hence the comparison
    // after the call.
    size_t produced = size_t(decompressed);
    bool ok = decompressor->Decompress(c.compressedBlob.data() + offset, &sourceCount, out.data(), &produced);
    // Destroyed before the result is looked at, so success and failure both free it, with the
    // label it was created with.
    DestroyDecompressor(decompressor, kMemTempAlloc);
    if (!ok || produced != decompressed)
        return damaged("decompression failed");
    if (!IsProgramDataWellFormed(out.data(), out.size()))
        return damaged("entry table outside the data");
    // Reached after the last check, so the caller never sees half-read data.
    programData.swap(out);
    return true;
}

bool GetProgramDataEntry(const std::vector<uint8_t>& programData, uint32_t k, const uint8_t** data, uint32_t* length)
{
    *data = nullptr;
    *length = 0;
    if (programData.size() < 4)
        return false;
    uint64_t count = ReadU32(programData.data());
    // k is compared with a 64-bit count, and the table must fit before row k is read.
    if (k >= count || count > (programData.size() - 4) / 8)
        return false;
    uint64_t offset = ReadU32(programData.data() + 4 + 8 * size_t(k));
    uint64_t size = ReadU32(programData.data() + 8 + 8 * size_t(k));
    if (offset > programData.size() || size > programData.size() - offset)
        return false;
    *data = programData.data() + offset;
    *length = uint32_t(size);
    return true;
}
