#include "KolviEngine/UnsafeUtility.h"

#include "xk/icall.h"
#include "xk/register.h"

namespace Kolvi::Collections::LowLevel::Unsafe
{
    void* UnsafeUtility::Malloc(int64_t size, int32_t alignment, int32_t allocator)
    {
        return XK_ICALL(void*(int64_t, int32_t, int32_t),
                        "Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc(System.Int64,System.Int32,Kolvi."
                        "Collections.Allocator)")(size, alignment, allocator);
    }
} // namespace Kolvi::Collections::LowLevel::Unsafe

// clang-format off
XK_BEGIN_CLASS(Kolvi::Collections::LowLevel::Unsafe::UnsafeUtility, "KolviEngine.CoreModule.dll",
               "Kolvi.Collections.LowLevel.Unsafe", "UnsafeUtility", xk::TA_Public)
    XK_METHOD(Malloc, xk::MA_Public)
XK_END_CLASS()
// clang-format on
