#pragma once
// Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility: raw native memory for
// managed code. Allocator 2 (Temp) memory lives until the engine's current
// batch of managed calls ends and is never freed by the caller; on a worker
// thread without an open batch the result is null.

#include "xk/object.h"

#include <cstdint>

namespace Kolvi::Collections::LowLevel::Unsafe
{
    class UnsafeUtility : public System::Object
    {
        XK_CLASS(UnsafeUtility, System::Object)
      public:
        static void* Malloc(int64_t size, int32_t alignment, int32_t allocator);
    };
} // namespace Kolvi::Collections::LowLevel::Unsafe
