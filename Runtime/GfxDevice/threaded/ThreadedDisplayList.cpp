/*
 * Replays recorded device commands with fresh shader values by overwriting the recorded bytes at
 * known positions. Each call resolves the patches into one packed block, taking a value from a
 * built-in parameter, from the call's property sheet or from a default. The block has no headers:
 * its layout rests on the fixed order floats, vectors, matrices, textures, buffers, which
 * ResolvePatches and WriteIntoCommands must walk alike. WritePatchData sends the block through the
 * stream and ApplyPatchData reads it on the other side, while PatchCommands does both halves in
 * place. The bytes in m_Commands must be patched before they are played.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace
{
    const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The value lists in the order their values travel, with their kinds and element sizes.
    struct ValueList
    {
        const dynamic_array<ParamPatchList::Entry>& entries;
        ShaderPropertyKind kind;
        uint32_t elementSize;
    };

    bool IsBuiltin(int32_t id, uint32_t bits)
    {
        // An id of -1 has every bit set, so the mask test alone could take it for a built-in.
        return id != -1 && (uint32_t(id) & kShaderPropBuiltinMask) == bits;
    }

    // One value patch's elements, as the device would have prepared them with `sheet` as
    // the second sheet: the found elements (built-ins are read at their own stride), then
    // a missing property's default (one identity matrix or zeros), then zeros.
    void ResolveValues(uint8_t* out, const ParamPatchList::Entry& patch, ShaderPropertyKind kind, uint32_t elementSize,
                       const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins)
    {
        const uint32_t count = patch.arraySize;
        const uint8_t* source = nullptr;
        uint32_t available = 0;
        uint32_t stride = elementSize;
        const uint32_t index = uint32_t(patch.id) & kShaderPropBuiltinIndexMask;
        if (IsBuiltin(patch.id, kShaderPropBuiltinVectorBit))
        {
            if (index < uint32_t(kShaderVecCount))
            {
                source = reinterpret_cast<const uint8_t*>(&builtins.GetVectors()[index].x);
                // An array patch may run on into the built-ins that follow, but not past the end
                // of the table: index 5 leaves kShaderVecCount - 5 elements.
                available = uint32_t(kShaderVecCount) - index;
                // Vector built-ins lie 16 bytes apart whatever the patch's kind, so a float patch
                // takes only the x of each.
                stride = 16;
            }
        }
        else if (IsBuiltin(patch.id, kShaderPropBuiltinMatrixBit))
        {
            if (index < uint32_t(kShaderMatCount))
            {
                source = reinterpret_cast<const uint8_t*>(builtins.GetMatrices()[index].m_Data);
                available = uint32_t(kShaderMatCount) - index;
                stride = 64;
            }
        }
        else if (!IsBuiltin(patch.id, kShaderPropBuiltinTextureBits) && sheet != nullptr)
        {
            const float* values = nullptr;
            int found = 0, offset = 0;
            if (ShaderPropertyLookup::Get().FindValue(*sheet, patch.id, kind, values, found, offset) && found > 0)
            {
                source = reinterpret_cast<const uint8_t*>(values);
                available = uint32_t(found);
            }
        }
        // source is still null here for an absent property, a null sheet or a built-in index out
        // of range. Only element 0 becomes the identity: a missing matrix patch with arraySize 3
        // gives 64 bytes of identity and 128 zero bytes.
        if (source == nullptr && kind == kPropertyKindMatrix)
        {
            source = reinterpret_cast<const uint8_t*>(kIdentity);
            available = 1;
            stride = 64;
        }
        const uint32_t copied = std::min(count, available);
        // The narrower of the two sizes is copied and the rest zeroed: a vector built-in read as a
        // matrix element gives 16 bytes of data and 48 of zeros.
        const uint32_t bytes = std::min(elementSize, stride);
        for (uint32_t e = 0; e < count; ++e)
        {
            uint8_t* element = out + size_t(e) * elementSize;
            if (e < copied && source != nullptr)
            {
                std::memcpy(element, source + size_t(e) * stride, bytes);
                std::memset(element + bytes, 0, elementSize - bytes);
            }
            else
                std::memset(element, 0, elementSize);
        }
    }

    TextureBinding ResolveTexture(const ParamPatchList::Entry& patch, const ShaderPropertySheet* sheet,
                                  const BuiltinShaderParamValues& builtins)
    {
        TextureBinding binding;
        // word packs both units: 0x00030002 gives texture unit 2 and sampler unit 3.
        binding.textureUnit = int16_t(patch.word & 0xFFFF);
        binding.samplerUnit = int16_t(patch.word >> 16);
        // extra holds the multisample flag in bit 0 and, from bit 8 up, the dimension that picks
        // the default texture: 0x0201 is multisampled with dimension 2.
        binding.multisampled = int32_t(patch.extra & 1);
        const uint32_t index = uint32_t(patch.id) & kShaderPropBuiltinIndexMask;
        const ShaderPropertyLookup& lookup = ShaderPropertyLookup::Get();
        if (IsBuiltin(patch.id, kShaderPropBuiltinTextureBits))
        {
            // A built-in texture is not looked up in the sheet; with an index out of range, the
            // binding keeps the texture it was constructed with.
            if (index < uint32_t(kShaderTexCount))
                binding.texture = builtins.GetTextures()[index].textureID;
            return binding;
        }
        TextureID texture;
        int dimension = 0, offset = 0;
        if (sheet != nullptr && lookup.FindTexture(*sheet, patch.id, texture, dimension, offset))
            binding.texture = texture;
        else
            binding.texture = lookup.GetDefaultTexture(int(patch.extra >> 8));
        return binding;
    }

    uint32_t ResolveBuffer(const ParamPatchList::Entry& patch, const ShaderPropertySheet* sheet)
    {
        const ShaderPropertyLookup& lookup = ShaderPropertyLookup::Get();
        uint32_t handle = 0;
        int offset = 0;
        if (sheet != nullptr && lookup.FindBuffer(*sheet, patch.id, handle, offset))
            return handle;
        return lookup.GetDefaultBuffer();
    }
} // namespace

ThreadedDisplayList::ThreadedDisplayList(MemLabelId label, const void* commands, size_t size,
                                         const GfxDeviceClient::RecordingContext& context)
    : GfxDisplayList(label), m_Commands(kMemDynamicArray), m_Patches(context.patches), m_ShadersSet(context.shadersSet),
      m_StencilRef(context.stencilRef)
{
    m_Commands.assign(static_cast<const uint8_t*>(commands), static_cast<const uint8_t*>(commands) + size);
    std::memcpy(m_ActiveStages, context.activeStages, sizeof(m_ActiveStages));
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr || !device->IsDeviceClient())
    {
        ErrorString("A display list is played only through the device client that recorded it");
        return;
    }
    static_cast<GfxDeviceClient*>(device)->CallDisplayList(*this, properties);
}

uint64_t ThreadedDisplayList::GetPatchDataSize() const
{
    // Element counts, not patch counts, size the value part, so they must equal the sums of
    // arraySize that ResolvePatches walks. One float patch of 3 elements, one matrix and one
    // buffer take 12 + 64 + 4 = 80 bytes.
    return m_Patches.floatElements * 4 + m_Patches.vectorElements * 16 + m_Patches.matrixElements * 64 +
           uint64_t(m_Patches.textures.size()) * sizeof(TextureBinding) + uint64_t(m_Patches.buffers.size()) * 4;
}

void ThreadedDisplayList::ResolvePatches(uint8_t* out, const ShaderPropertySheet* properties,
                                         const BuiltinShaderParamValues& builtins) const
{
    const ValueList lists[3] = {{m_Patches.floats, kPropertyKindFloat, 4},
                                {m_Patches.vectors, kPropertyKindVector, 16},
                                {m_Patches.matrices, kPropertyKindMatrix, 64}};
    for (const ValueList& list : lists)
        for (const ParamPatchList::Entry& patch : list.entries)
        {
            ResolveValues(out, patch, list.kind, list.elementSize, properties, builtins);
            out += size_t(patch.arraySize) * list.elementSize;
        }
    for (const ParamPatchList::Entry& patch : m_Patches.textures)
    {
        const TextureBinding binding = ResolveTexture(patch, properties, builtins);
        std::memcpy(out, &binding, sizeof(binding));
        out += sizeof(binding);
    }
    for (const ParamPatchList::Entry& patch : m_Patches.buffers)
    {
        const uint32_t handle = ResolveBuffer(patch, properties);
        std::memcpy(out, &handle, 4);
        out += 4;
    }
}

void ThreadedDisplayList::WriteIntoCommands(const uint8_t* block, uint64_t size)
{
    const uint64_t commands = m_Commands.size();
    uint64_t at = 0;
    // at is the offset in the block and streamPosition the offset in the commands. The subtraction
    // comes after streamPosition <= commands is checked, so it cannot wrap below zero.
    auto place = [&](const ParamPatchList::Entry& patch, uint64_t bytes)
    {
        // The patches were made from these bytes: a place outside them cannot happen, and
        // nothing is written there if it did.
        if (at + bytes <= size && patch.streamPosition <= commands && bytes <= commands - patch.streamPosition)
            std::memcpy(m_Commands.data() + patch.streamPosition, block + at, size_t(bytes));
        // Moves on even when nothing was written, so the later patches still find their own
        // values.
        at += bytes;
    };
    const ValueList lists[3] = {{m_Patches.floats, kPropertyKindFloat, 4},
                                {m_Patches.vectors, kPropertyKindVector, 16},
                                {m_Patches.matrices, kPropertyKindMatrix, 64}};
    for (const ValueList& list : lists)
        for (const ParamPatchList::Entry& patch : list.entries)
            place(patch, uint64_t(patch.arraySize) * list.elementSize);
    for (const ParamPatchList::Entry& patch : m_Patches.textures)
        place(patch, sizeof(TextureBinding));
    for (const ParamPatchList::Entry& patch : m_Patches.buffers)
        place(patch, 4);
}

void ThreadedDisplayList::WritePatchData(ThreadedStreamBuffer& stream, const ShaderPropertySheet* properties,
                                         const BuiltinShaderParamValues& builtins,
                                         dynamic_array<uint8_t>& scratch) const
{
    // A list without patches travels as its command and pointer alone; the worker knows the
    // list's size too and reads no block for it.
    const uint64_t size = GetPatchDataSize();
    if (size == 0)
        return;
    // EndBlock gets the same size and scratch and runs even when BeginBlock gave no memory, in
    // which case nothing is resolved.
    uint8_t* block = gfxstream::BeginBlock(stream, size, scratch);
    if (block != nullptr)
        ResolvePatches(block, properties, builtins);
    gfxstream::EndBlock(stream, size, scratch);
}

void ThreadedDisplayList::PatchCommands(const ShaderPropertySheet* properties, const BuiltinShaderParamValues& builtins)
{
    const uint64_t size = GetPatchDataSize();
    if (size == 0)
        return;
    // The values go through a temporary block so that this path shares the resolving and placing
    // code with the streamed one. Missing properties are written too, with their defaults, so a
    // value from an earlier call does not linger.
    dynamic_array<uint8_t> block(kMemTempAlloc);
    block.resize_uninitialized(size_t(size));
    ResolvePatches(block.data(), properties, builtins);
    WriteIntoCommands(block.data(), size);
}

void ThreadedDisplayList::ApplyPatchData(ThreadedStreamBuffer& stream, dynamic_array<uint8_t>& scratch)
{
    // Must make the same decision as WritePatchData: with no block in the stream, a read here
    // would consume bytes of the next command.
    if (GetPatchDataSize() == 0)
        return;
    uint64_t size = 0;
    const void* block = gfxstream::ReadBlock(stream, scratch, &size);
    if (block != nullptr && size != 0)
        WriteIntoCommands(static_cast<const uint8_t*>(block), size);
}
