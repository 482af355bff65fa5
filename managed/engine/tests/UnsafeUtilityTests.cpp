#include "KolviEngine/UnsafeUtility.h"
#include "xk/embed/xenkap.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

namespace unsafe_utility_tests
{
    struct MallocCall
    {
        int64_t size = 0;
        int32_t alignment = 0;
        int32_t allocator = 0;
    };
    MallocCall g_Last;
    alignas(16) char g_Block[64];

    void* FakeMalloc(int64_t size, int32_t alignment, int32_t allocator)
    {
        g_Last = MallocCall{size, alignment, allocator};
        return g_Block;
    }

    TEST(UnsafeUtility, ClassIsInTheCoreImageAndMallocReachesTheEngine)
    {
        xk::test::EnsureRuntime();
        xk::AddInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc", (const void*)&FakeMalloc);
        xk::ImageInfo* core = xk_assembly_open(xk_get_domain(), "KolviEngine.CoreModule.dll");
        ASSERT_NE(core, nullptr);
        xk::ClassInfo* klass = xk_class_from_name(core, "Kolvi.Collections.LowLevel.Unsafe", "UnsafeUtility");
        ASSERT_NE(klass, nullptr);
        EXPECT_EQ(xk::test::FieldCoverageProblem(klass), "");

        using Kolvi::Collections::LowLevel::Unsafe::UnsafeUtility;
        EXPECT_EQ(UnsafeUtility::Malloc(5000000000LL, 16, Kolvi::Collections::Allocator::Temp),
                  static_cast<void*>(g_Block));
        EXPECT_EQ(g_Last.size, 5000000000LL);
        EXPECT_EQ(g_Last.alignment, 16);
        EXPECT_EQ(g_Last.allocator, 2);
    }
} // namespace unsafe_utility_tests
