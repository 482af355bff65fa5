/*
 * Supplies a macro that gives a class its own allocation operators, so that plain new and delete
 * expressions on it go through the engine's allocator with the VR label. Classes derived from it
 * inherit the operators.
 */
#pragma once
// Objects of the XR layer are counted under the VR memory label however they are made (new,
// make_unique, arrays): a class states KOLVI_XR_COUNTED_UNDER_VR in its body.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>

// Allocation and release name the same label, so change both together. The macro sets no access
// level: the operators take the one in force where it stands, and must be public if outside code
// such as make_unique creates the object. Declaring operator new in a class hides the global
// forms, so an unqualified placement new on it no longer compiles. std::make_shared does not use
// these operators.
#define KOLVI_XR_COUNTED_UNDER_VR                                                                                      \
    static void* operator new(std::size_t size)                                                                        \
    {                                                                                                                  \
        return KOLVI_MALLOC(kMemVR, size);                                                                             \
    }                                                                                                                  \
    static void operator delete(void* block) noexcept                                                                  \
    {                                                                                                                  \
        MemFreeNoThrow(block, kMemVR);                                                                                 \
    }                                                                                                                  \
    static void* operator new[](std::size_t size)                                                                      \
    {                                                                                                                  \
        return KOLVI_MALLOC(kMemVR, size);                                                                             \
    }                                                                                                                  \
    static void operator delete[](void* block) noexcept                                                                \
    {                                                                                                                  \
        MemFreeNoThrow(block, kMemVR);                                                                                 \
    }
