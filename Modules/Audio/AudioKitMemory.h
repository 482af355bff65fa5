#pragma once
// The audio kit's memory, when the kit asks its host for it, comes from the engine's
// allocator, 16-byte aligned, under a label chosen by the kit's memory type (stream file
// buffers, stream decode buffers, samples, the rest), so the engine's memory counts show how
// much audio holds of each kind.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdint>

namespace AudioKitMemory
{
    // The kit's memory types, as bits.
    enum class KitMemoryType : uint32_t
    {
        StreamFile = 1,
        StreamDecode = 2,
        Sample = 4,
    };

    MemLabelId LabelOf(uint32_t type);
    void* Allocate(unsigned int size, uint32_t type, const char* source);
    void* Reallocate(void* ptr, unsigned int size, uint32_t type, const char* source);
    void Free(void* ptr, uint32_t type, const char* source);
} // namespace AudioKitMemory
