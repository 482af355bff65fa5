#include "KolviEngine/UnsafeUtility.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(Kolvi::Collections::LowLevel::Unsafe::UnsafeUtility, "KolviEngine.CoreModule.dll",
               "Kolvi.Collections.LowLevel.Unsafe", "UnsafeUtility", xk::TA_Public)
    XK_METHOD(Malloc, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Malloc, "Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc(System.Int64,System.Int32,Kolvi.Collections.Allocator)", void*(int64_t, int32_t, int32_t))
XK_END_CLASS()
// clang-format on

namespace Kolvi::Collections::LowLevel::Unsafe
{
    void* UnsafeUtility::Malloc(int64_t size, int32_t alignment, int32_t allocator)
    {
        return XK_CALL(Malloc)(size, alignment, allocator);
    }
} // namespace Kolvi::Collections::LowLevel::Unsafe
