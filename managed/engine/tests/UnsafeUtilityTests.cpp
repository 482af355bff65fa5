#include "KolviEngine/NativeArray.h"
#include "KolviEngine/UnsafeUtility.h"
#include "xk/embed/xenkap.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstring>

namespace unsafe_utility_tests
{
    // Keeps the arguments of the latest allocation only; each call to FakeMalloc overwrites it.
    struct MallocCall
    {
        int64_t size = 0;
        int32_t alignment = 0;
        int32_t allocator = 0;
    };
    MallocCall g_Last;
    // Aligned to the 16 bytes the malloc test asks for. At 64 bytes it is larger than the 16-byte
    // array built below, which leaves room to detect a write past the end.
    alignas(16) char g_Block[64];

    // Returns the same block whatever the size, so allocations alias each other and a caller must
    // not touch more than 64 bytes.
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
        // The size does not fit in 32 bits: cut short it would arrive as 705032704, so the
        // recorded value proves the full 64 bits get through. The memory itself is never touched.
        EXPECT_EQ(UnsafeUtility::Malloc(5000000000LL, 16, Kolvi::Collections::Allocator::Temp),
                  static_cast<void*>(g_Block));
        EXPECT_EQ(g_Last.size, 5000000000LL);
        EXPECT_EQ(g_Last.alignment, 16);
        // The allocator crosses to the engine as a plain number, and Temp is 2.
        EXPECT_EQ(g_Last.allocator, 2);
    }

    // Really clears the memory, because the array test judges by the contents of the block and not
    // by whether the call was made.
    void FakeMemClear(void* destination, int64_t size)
    {
        std::memset(destination, 0, size_t(size));
    }

    // The construction options are flags: the Zeroed bit clears whatever else is set, and
    // without it the block keeps what the allocator gave.
    TEST(NativeArray, TheZeroedBitOfTheOptionsClearsTheBlock)
    {
        xk::test::EnsureRuntime();
        xk::AddInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc", (const void*)&FakeMalloc);
        xk::AddInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemClear", (const void*)&FakeMemClear);
        using Kolvi::Collections::Allocator;
        using Kolvi::Collections::NativeArray;
        using Kolvi::Collections::NativeArrayInit;
        // The options are held as plain integers so that combinations of bits can be tried through
        // a cast.
        struct Case
        {
            int32_t options;
            int32_t expected;
        };
        // 0x2A2A2A2A is the fill byte repeated over one int32, meaning the element was left alone.
        // Only 1 and 3 have the lowest bit set, so only they expect 0; 2 shows that another bit
        // alone does not clear.
        const Case cases[] = {{0, 0x2A2A2A2A}, {1, 0}, {2, 0x2A2A2A2A}, {3, 0}};
        for (const Case& c : cases)
        {
            // Every case gets the same block back, so it is refilled first; otherwise zeros from
            // the case before would pass for a clear.
            std::memset(g_Block, 0x2A, sizeof(g_Block));
            NativeArray<int32_t> array = NativeArray<int32_t>::New(4, Allocator::Temp, NativeArrayInit(c.options));
            ASSERT_TRUE(array.get_IsCreated()) << c.options;
            // The first and last elements are both read, so a clear that covers only part of the
            // array is noticed.
            EXPECT_EQ(array.get_Item(0), c.expected) << c.options;
            EXPECT_EQ(array.get_Item(3), c.expected) << c.options;
            // Four int32 elements take bytes 0 to 15, which makes 16 the first byte outside the
            // array.
            EXPECT_EQ(g_Block[16], 0x2A) << c.options; // nothing past the four elements
        }
    }
} // namespace unsafe_utility_tests

namespace native_collection_attribute_tests
{
    // The collections' tag attributes are attribute classes of the core image under their
    // names, and a native array carries the container tags (reflection sees them).
    TEST(NativeCollectionAttributes, TagsAreAttributesAndNativeArraysCarryTheContainerTags)
    {
        xk::test::EnsureRuntime();
        xk::ImageInfo* core = xk_assembly_get_image(xk_assembly_open(nullptr, "KolviEngine.CoreModule.dll"));
        ASSERT_NE(core, nullptr);
        xk::ClassInfo* attribute = xk::ClassOf<System::Attribute>();
        const char* unsafeNamespace = "Kolvi.Collections.LowLevel.Unsafe";
        struct Tag
        {
            const char* nameSpace;
            const char* name;
            // Whether NativeArray must carry the tag. False is checked as strictly as true: an
            // extra tag fails too.
            bool onNativeArray;
        };
        // The names are used for an exact lookup, so they must be spelled as the classes are,
        // including the one without the Attribute suffix.
        const Tag tags[] = {
            {"Kolvi.Collections", "DeallocateOnJobCompletionAttribute", false},
            {"Kolvi.Collections", "NativeDisableParallelForRestrictionAttribute", false},
            {"Kolvi.Collections", "NativeFixedLengthAttribute", false},
            {"Kolvi.Collections", "NativeMatchesParallelForLengthAttribute", false},
            {"Kolvi.Collections", "ReadOnlyAttribute", false},
            {"Kolvi.Collections", "WriteOnlyAttribute", false},
            {unsafeNamespace, "NativeContainerAttribute", true},
            {unsafeNamespace, "NativeContainerIsAtomicWriteOnlyAttribute", false},
            {unsafeNamespace, "NativeContainerIsReadOnlyAttribute", false},
            {unsafeNamespace, "NativeContainerNeedsThreadIndexAttribute", false},
            {unsafeNamespace, "NativeContainerSupportsDeallocateOnJobCompletionAttribute", true},
            {unsafeNamespace, "NativeContainerSupportsDeferredConvertListToArray", true},
            {unsafeNamespace, "NativeContainerSupportsMinMaxWriteRestrictionAttribute", true},
            {unsafeNamespace, "NativeDisableContainerSafetyRestrictionAttribute", false},
            {unsafeNamespace, "NativeDisableUnsafePtrRestrictionAttribute", false},
            {unsafeNamespace, "NativeSetClassTypeToNullOnScheduleAttribute", false},
            {unsafeNamespace, "NativeSetThreadIndexAttribute", false},
        };
        // Read once from the int32_t instantiation and queried for every tag; the set must stay
        // alive until the loop is done and is then released by hand.
        xk::AttrInfo* arrayAttributes =
            xk_custom_attrs_from_class(xk::ClassOf<Kolvi::Collections::NativeArray<int32_t>>());
        ASSERT_NE(arrayAttributes, nullptr);
        for (const Tag& tag : tags)
        {
            xk::ClassInfo* klass = xk_class_from_name(core, tag.nameSpace, tag.name);
            ASSERT_NE(klass, nullptr) << tag.name;
            // Compares the immediate parent, so a class that derives from Attribute through
            // another class would not pass.
            EXPECT_EQ(xk_class_get_parent(klass), attribute) << tag.name;
            EXPECT_EQ(xk_custom_attrs_has_attr(arrayAttributes, klass), tag.onNativeArray) << tag.name;
        }
        xk_custom_attrs_free(arrayAttributes);
    }
} // namespace native_collection_attribute_tests
