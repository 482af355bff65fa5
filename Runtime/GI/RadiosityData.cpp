/*
 * Manages the memory behind loaded GI systems and probe sets. The getters of RadiosityData return
 * a working buffer and, when it is missing, have CreateBuffers build all five from the loaded
 * core, material data and workspace, so those must be loaded first. The release functions free
 * loaded objects and buffers and leave the record empty but for its hash. Kit memory passes
 * through AllocateIn and FreeIn, which attach a unit name and line to each call.
 */
#include "Runtime/GI/RadiosityData.h"

#include "Runtime/GI/HashFile.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "platform/gi/EnlightenKit.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace
{
    // The kit's memory reports group allocations by these unit names, which stay the same
    // wherever the files happen to live in the tree.
    const char* const kRadiosityDataUnit = "Runtime/GI/Enlighten/RadiosityData";
    const char* const kProbeSetPositionsUnit = "Runtime/GI/Enlighten/ProbeSetPositions";

    void* AllocateIn(const char* unit, int line, size_t size, size_t alignment, const char* description)
    {
        return Geo::GetMemoryAllocator().Allocate(size, alignment, description, unit, line);
    }

    void FreeIn(const char* unit, int line, void* pointer, const char* description)
    {
        Geo::GetMemoryAllocator().Free(pointer, description, unit, line);
    }
} // namespace

// Pairs kit memory with placement new, so the object must be ended through Destroy and not with
// delete. A refused allocation gives null.
ProbeSetPositions* ProbeSetPositions::Create()
{
    void* memory = AllocateIn(kProbeSetPositionsUnit, __LINE__, sizeof(ProbeSetPositions), 8, "ProbeSetPositions");
    return memory != nullptr ? new (memory) ProbeSetPositions() : nullptr;
}

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    positions->~ProbeSetPositions();
    FreeIn(kProbeSetPositionsUnit, __LINE__, positions, "ProbeSetPositions ptr");
}

bool ProbeSetPositions::Read(Geo::IGeoInputStream& stream)
{
    uint32_t count = 0;
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    const int64_t remaining = stream.GetRemaining();
    // The limit is 2^24 items, 256 MiB at 16 bytes each. The byte check runs after the count was
    // consumed: a count of 100 needs 1600 more bytes. A negative remaining count skips it.
    if (count > (1u << 24) || (remaining >= 0 && int64_t(count) * 16 > remaining))
        return false;
    // The new items hold no defined values until the read fills them, so after a false return the
    // contents must not be used. A count of 0 succeeds without a second read.
    m_Items.resize_uninitialized(count);
    return count == 0 || stream.Read(m_Items.data(), 16, count) == count;
}

bool RadiosityData::GetTexelSize(int32_t& width, int32_t& height) const
{
    // Without a system core this returns false and leaves width and height unchanged.
    return systemCore != nullptr && Enlighten::GetTextureSize(systemCore, 1, width, height);
}

// Replaces all five buffers on each call that has its inputs, even those that already exist, so
// pointers obtained from the getters earlier must be fetched again. If one allocation fails the
// rest are still attempted; the result is true just when all five slots are filled.
bool RadiosityData::CreateBuffers()
{
    if (systemCore == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    // Frees the old buffer and stores the new one, or null if it could not be made. The slot is
    // later passed to FreeIn, so it must hold the address that AllocateIn returned.
    auto replace = [](auto*& slot, void* memory, const char* description)
    {
        if (slot != nullptr)
            FreeIn(kRadiosityDataUnit, __LINE__, slot, description);
        // decltype(slot) is a reference to a pointer; the reference is removed so that the cast
        // yields the plain pointer type.
        slot = static_cast<std::remove_reference_t<decltype(slot)>>(memory);
    };
    void* memory = AllocateIn(kRadiosityDataUnit, __LINE__, Enlighten::CalcDynamicMaterialWorkspaceSize(materialData),
                              16, "dynamicMaterialWorkspaceSize 16");
    replace(dynamicMaterialWorkspace,
            memory != nullptr ? Enlighten::CreateDynamicMaterialWorkspace(materialData, memory) : nullptr,
            "dynamicMaterialWorkspace");
    memory = AllocateIn(kRadiosityDataUnit, __LINE__, Enlighten::CalcAlbedoBufferSize(inputWorkspace), 16,
                        "albedoBuffersSize 16");
    replace(albedoBuffer, memory != nullptr ? Enlighten::CreateAlbedoBuffer(inputWorkspace, memory) : nullptr,
            "albedoBuffer");
    memory = AllocateIn(kRadiosityDataUnit, __LINE__, Enlighten::CalcEmissiveBufferSize(inputWorkspace), 16,
                        "emissiveBuffersSize 16");
    replace(emissiveBuffer, memory != nullptr ? Enlighten::CreateEmissiveBuffer(inputWorkspace, memory) : nullptr,
            "emissiveBuffer");
    int32_t width = 0, height = 0;
    Enlighten::GetTextureSize(systemCore, 1, width, height);
    // Albedo takes 4 bytes per texel and emission 8: a 64 x 32 texture has 2048 texels, giving
    // 8192 and 16384 bytes.
    const size_t texels = size_t(width) * size_t(height);
    memory = AllocateIn(kRadiosityDataUnit, __LINE__, texels * 4, 16, "width * height * sizeA 16");
    // Zeroed so that a reader coming before the first update sees zeros and not leftover memory.
    if (memory != nullptr)
        std::memset(memory, 0, texels * 4);
    replace(albedoTextureData, memory, "albedoTextureData");
    memory = AllocateIn(kRadiosityDataUnit, __LINE__, texels * 8, 16, "width * height * sizeE 16");
    if (memory != nullptr)
        std::memset(memory, 0, texels * 8);
    replace(emissiveTextureData, memory, "emissiveTextureData");
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr &&
           albedoTextureData != nullptr && emissiveTextureData != nullptr;
}

uint8_t* RadiosityData::GetAlbedoTextureData()
{
    // The condition groups as (present || CreateBuffers()), and the member is read after that
    // call, so a new buffer is returned. If CreateBuffers fails the result is null, even when this
    // one buffer was made. The other four getters work the same way.
    return albedoTextureData != nullptr || CreateBuffers() ? albedoTextureData : nullptr;
}

uint8_t* RadiosityData::GetEmissiveTextureData()
{
    return emissiveTextureData != nullptr || CreateBuffers() ? emissiveTextureData : nullptr;
}

Enlighten::AlbedoBuffer* RadiosityData::GetAlbedoBuffer()
{
    return albedoBuffer != nullptr || CreateBuffers() ? albedoBuffer : nullptr;
}

Enlighten::AlbedoBuffer* RadiosityData::GetEmissiveBuffer()
{
    return emissiveBuffer != nullptr || CreateBuffers() ? emissiveBuffer : nullptr;
}

Enlighten::DynamicMaterialWorkspace* RadiosityData::GetDynamicMaterialWorkspace()
{
    return dynamicMaterialWorkspace != nullptr || CreateBuffers() ? dynamicMaterialWorkspace : nullptr;
}

void ReleaseRadiosityData(RadiosityData& data)
{
    Enlighten::ReleaseInputWorkspace(data.inputWorkspace);
    // The visibility data is a plain block without a release function of its own here, so it goes
    // straight back to the kit's allocator.
    if (data.visibilityData != nullptr)
        FreeIn(kRadiosityDataUnit, __LINE__, data.visibilityData, "visibilityData");
    Enlighten::ReleaseRadSystemCore(data.systemCore);
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(data.materialData);
    if (data.rgbxTexture != nullptr)
    {
        // Release lets the texture give up its contents first; the object itself came from
        // KOLVI_NEW in ReadRGBXTextureFile and needs the matching delete.
        data.rgbxTexture->Release();
        KOLVI_DELETE(data.rgbxTexture, kMemGI);
    }
    DestroyChartMask(data.chartMask);
    // names and buffers run in parallel, so a buffer added to one list must be added at the same
    // index in the other, and both sizes and the loop bound raised.
    const char* names[5] = {"dynamicMaterialWorkspace", "albedoBuffer", "emissiveBuffer", "albedoTextureData",
                            "emissiveTextureData"};
    void* buffers[5] = {data.dynamicMaterialWorkspace, data.albedoBuffer, data.emissiveBuffer, data.albedoTextureData,
                        data.emissiveTextureData};
    for (int i = 0; i < 5; ++i)
        if (buffers[i] != nullptr)
            FreeIn(kRadiosityDataUnit, __LINE__, buffers[i], names[i]);
    // Resetting the whole record nulls each pointer, so a second release finds nothing left to
    // free. The hash is carried across because it identifies the data, not the memory.
    const Hash128 hash = data.dataHash;
    data = RadiosityData();
    data.dataHash = hash;
}

void ReleaseProbeSetData(ProbeSetData& data)
{
    Enlighten::ReleaseRadProbeSetCore(data.probeSetCore);
    ProbeSetPositions::Destroy(data.positions);
    // Cleared one by one, which leaves dataHash as it was and keeps a repeated call from releasing
    // the same objects twice.
    data.probeSetCore = nullptr;
    data.positions = nullptr;
}
