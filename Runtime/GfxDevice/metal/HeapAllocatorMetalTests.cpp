// The Metal heap allocator over the CPU-memory GPU layer: size classes and pools, the heap
// a request lands in, the collection of empty heaps, transient resources and the fallbacks
// when heaps are off or cannot be made.
#include "Runtime/GfxDevice/metal/HeapAllocatorMetal.h"

#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"

#include "platform/metal/Metal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
    const uint64_t kSharedOptions = mtl::ResourceStorageModeShared;
    const uint64_t kPrivateOptions = mtl::ResourceStorageModePrivate;
    // Shared storage with the default cache mode: 0 + 2 x 0.
    const int kSharedKey = 0;
    const int kBufferKind = 0;
    const int kWrittenTextureKind = 1;
    const int kTransientKind = 2;

    // Gives each test a fresh device, frame index and allocator, with heaps switched on. The
    // allocator is a member, so it is destroyed after TearDown has unset the global device; its
    // destructor must not need one.
    class HeapAllocatorMetalTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Discards errors left over from earlier work, so that TearDown reports only those of
            // this test.
            mtl::TakeValidationErrors();
            m_Device = mtl::Make<mtl::Device>();
            SetMetalDevice(m_Device.get());
            // The index is global, and heap ages are measured against it, so each test has to
            // start from the same state.
            ResetMetalFrameIndices();
            // The capability record is shared by the whole process; the old value is kept so that
            // TearDown can put it back for other tests.
            m_PreviousHeaps = GetGraphicsCapsMetal().metalHeaps;
            GetGraphicsCapsMetal().metalHeaps = true;
        }
        void TearDown() override
        {
            GetGraphicsCapsMetal().metalHeaps = m_PreviousHeaps;
            SetMetalDevice(nullptr);
            ResetMetalFrameIndices();
            // Makes every test of this fixture also check that the GPU layer saw no invalid use,
            // even where the test itself asserts nothing about it.
            EXPECT_EQ(mtl::TakeValidationErrors(), std::vector<std::string>()) << "unexpected validation errors";
        }

        // The defaults describe a sampled, shared texture, which lands in key 0 and kind 0. The
        // pixel format is left as the descriptor sets it.
        static mtl::Ref<mtl::TextureDescriptor> Descriptor(int width, int height, uint64_t options = kSharedOptions,
                                                           uint64_t usage = mtl::TextureUsageShaderRead)
        {
            mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
            d->width = mtl::NSUInteger(width);
            d->height = mtl::NSUInteger(height);
            d->resourceOptions = options;
            d->usage = usage;
            return d;
        }

        MetalHeapAllocator allocator;

      private:
        mtl::Ref<mtl::Device> m_Device;
        bool m_PreviousHeaps = false;
    };

    // Needs no device, as both functions are static, so it runs without the fixture.
    TEST(HeapAllocatorMetalClasses, ARequestTakesTheFirstClassLargeEnoughAndClassesGiveTheirHeapSizes)
    {
        // Most limits are tried from both sides, such as 16384 and 16385, because a comparison
        // that is off by one would show only there. The last case goes far beyond 32 bits to catch
        // a narrowed size.
        struct Case
        {
            uint64_t size;
            int sizeClass;
        } const cases[] = {
            {1, 0},         {16384, 0},
            {16385, 1},     {20000, 1},
            {65536, 1},     {65537, 2},
            {262144, 2},    {1048576, 3},
            {4194304, 4},   {16777216, 5},
            {67108864, 6},  {67108865, 7},
            {104857600, 7}, {uint64_t(1) << 40, 7},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.sizeClass, MetalHeapAllocator::SizeClassOf(c.size)) << c.size;
        // The eighth entry is class 7, which has no fixed heap size.
        const uint64_t heapSizes[] = {1048576, 2097152, 2097152, 4194304, 12582912, 33554432, 134217728, 0};
        for (int sizeClass = 0; sizeClass < 8; ++sizeClass)
            EXPECT_EQ(heapSizes[sizeClass], MetalHeapAllocator::HeapSizeOfClass(sizeClass)) << sizeClass;
    }

    TEST_F(HeapAllocatorMetalTest, ABufferGoesToItsClassAndMakesAHeapOfTheClassSize)
    {
        MetalBufferSlice slice;
        // 20000 lies between the limits 16384 and 65536, so it is class 1 and the new heap has
        // 2097152 bytes.
        mtl::Ref<mtl::Buffer> buffer = allocator.NewBuffer(20000, kSharedOptions, &slice, false);
        ASSERT_TRUE(buffer);
        // The pools are member arrays, so this reference keeps showing the pool's current state
        // after later calls.
        const std::vector<MetalHeapAllocator::HeapEntry>& pool = allocator.GetBufferPool(kSharedKey, 1, kBufferKind);
        ASSERT_EQ(1u, pool.size());
        EXPECT_EQ(2097152u, pool[0].heap->size());
        // Shows that the buffer was really placed in the pooled heap, not just that a heap was
        // made beside it.
        EXPECT_EQ(pool[0].heap.get(), buffer->heap());
        EXPECT_EQ(1u, allocator.GetHeapCount());
        // The request was not transient, so nothing may wait for the end of the frame.
        EXPECT_EQ(0u, allocator.GetTransientCount());

        // The slice covers the whole buffer, with its CPU address (none for private storage).
        EXPECT_EQ(buffer.get(), slice.buffer.get());
        EXPECT_EQ(0u, slice.offset);
        EXPECT_EQ(20000u, slice.size);
        EXPECT_EQ(buffer->contents(), slice.contents);
        EXPECT_NE(nullptr, slice.contents);
        EXPECT_EQ(uint32_t(GetMetalCurrentFrameIndex()), slice.frameIndex);

        MetalBufferSlice privateSlice;
        mtl::Ref<mtl::Buffer> privateBuffer = allocator.NewBuffer(20000, kPrivateOptions, &privateSlice, false);
        ASSERT_TRUE(privateBuffer);
        EXPECT_EQ(nullptr, privateSlice.contents);
        // Key 4 is 0 + 2 x 2. The shared heap from the first request has room, but a heap has one
        // storage mode, so a second pool is used.
        EXPECT_EQ(1u, allocator.GetBufferPool(4, 1, kBufferKind).size()) << "private storage has key 4";
    }

    TEST_F(HeapAllocatorMetalTest, AHeapOfTheNextClassUpIsTakenBeforeOneOfTheRequestsOwnClass)
    {
        // Must come before the larger buffer. With a class 2 heap already present, this request
        // would go there and no class 1 heap would exist.
        mtl::Ref<mtl::Buffer> first = allocator.NewBuffer(20000, kSharedOptions, nullptr, false);
        // 100000 lies between 65536 and 262144, hence class 2. A request never looks in a lower
        // class, so the class 1 heap is not considered.
        mtl::Ref<mtl::Buffer> larger = allocator.NewBuffer(100000, kSharedOptions, nullptr, false);
        ASSERT_TRUE(first && larger);
        const std::vector<MetalHeapAllocator::HeapEntry>& class1 = allocator.GetBufferPool(kSharedKey, 1, kBufferKind);
        const std::vector<MetalHeapAllocator::HeapEntry>& class2 = allocator.GetBufferPool(kSharedKey, 2, kBufferKind);
        ASSERT_EQ(1u, class1.size());
        ASSERT_EQ(1u, class2.size());
        EXPECT_EQ(class1[0].heap.get(), first->heap());
        EXPECT_EQ(class2[0].heap.get(), larger->heap());

        // Both heaps have room for another class 1 buffer: the class 2 heap takes it, and the
        // choice refreshes its last-used frame.
        AdvanceMetalCurrentFrameIndex();
        mtl::Ref<mtl::Buffer> second = allocator.NewBuffer(20000, kSharedOptions, nullptr, false);
        ASSERT_TRUE(second);
        EXPECT_EQ(class2[0].heap.get(), second->heap());
        // Frames differ by one between the heaps, so the two checks show that only the chosen heap
        // was refreshed, not every heap that was looked at.
        EXPECT_EQ(GetMetalCurrentFrameIndex(), class2[0].lastUsedFrame);
        EXPECT_EQ(GetMetalCurrentFrameIndex() - 1, class1[0].lastUsedFrame);
        // Still two: the third request reused a heap instead of making one.
        EXPECT_EQ(2u, allocator.GetHeapCount());
    }

    TEST_F(HeapAllocatorMetalTest, AnEmptyHeapIsFreedAfterSixtyUnusedFramesOrAtOnceWhenForced)
    {
        {
            // The inner scope drops the only reference, so the heap stays in its pool with nothing
            // in it.
            mtl::Ref<mtl::Buffer> buffer = allocator.NewBuffer(1000, kSharedOptions, nullptr, false);
            ASSERT_TRUE(buffer);
        }
        const std::vector<MetalHeapAllocator::HeapEntry>& pool = allocator.GetBufferPool(kSharedKey, 0, kBufferKind);
        ASSERT_EQ(1u, pool.size());
        EXPECT_EQ(0u, pool[0].heap->usedSize());
        // Covers ages 1 to 60. The rule is strictly more than 60, so the heap must survive every
        // pass.
        for (int frame = 1; frame <= 60; ++frame)
        {
            AdvanceMetalCurrentFrameIndex();
            allocator.CollectGarbage(false);
            ASSERT_EQ(1u, pool.size()) << "freed " << frame << " frames after its last use";
        }
        // The age is now 61, the first value at which an unforced collection may free it.
        AdvanceMetalCurrentFrameIndex();
        allocator.CollectGarbage(false);
        EXPECT_EQ(0u, pool.size());

        // A heap still in use stays even when forced; an empty one goes at once.
        mtl::Ref<mtl::Buffer> kept = allocator.NewBuffer(1000, kSharedOptions, nullptr, false);
        {
            // Goes to class 2 and so to a heap of its own, separate from the one that holds the
            // kept buffer.
            mtl::Ref<mtl::Buffer> dropped = allocator.NewBuffer(100000, kSharedOptions, nullptr, false);
        }
        ASSERT_EQ(2u, allocator.GetHeapCount());
        // No frame has passed since either heap was used, so force alone makes them candidates,
        // and the used size decides which one stays.
        allocator.CollectGarbage(true);
        EXPECT_EQ(1u, allocator.GetHeapCount());
        ASSERT_EQ(1u, pool.size());
        EXPECT_EQ(pool[0].heap.get(), kept->heap());
    }

    TEST_F(HeapAllocatorMetalTest, AnEmptyHeapsAgeCountsFramesAcrossTheWrapOfTheFrameIndex)
    {
        const std::vector<MetalHeapAllocator::HeapEntry>& pool = allocator.GetBufferPool(kSharedKey, 0, kBufferKind);

        // Last used 10 frames before the index wraps: it goes 61 frames later, past the wrap.
        SetMetalCurrentFrameIndexForTesting(INT32_MAX - 9);
        {
            mtl::Ref<mtl::Buffer> buffer = allocator.NewBuffer(1000, kSharedOptions, nullptr, false);
            ASSERT_TRUE(buffer);
        }
        ASSERT_EQ(1u, pool.size());
        // The tenth step wraps the index to INT32_MIN. After all 60 it stands at INT32_MIN + 50,
        // while the unsigned distance is exactly 60.
        for (int frame = 1; frame <= 60; ++frame)
        {
            AdvanceMetalCurrentFrameIndex();
            allocator.CollectGarbage(false);
            ASSERT_EQ(1u, pool.size()) << "freed " << frame << " frames after its last use";
        }
        // Guards the test itself: without a wrap the loop would prove no more than the previous
        // test.
        EXPECT_LT(GetMetalCurrentFrameIndex(), 0) << "the index has wrapped";
        // Age 61, reached across the wrap, must free the heap just as it does without one.
        AdvanceMetalCurrentFrameIndex();
        allocator.CollectGarbage(false);
        EXPECT_EQ(0u, pool.size());

        // Unused for more than half the counter's range is still old, not a negative age.
        SetMetalCurrentFrameIndexForTesting(5);
        {
            mtl::Ref<mtl::Buffer> buffer = allocator.NewBuffer(1000, kSharedOptions, nullptr, false);
            ASSERT_TRUE(buffer);
        }
        ASSERT_EQ(1u, pool.size());
        // The age is 0x80000010, or 2147483664 frames. Read as a signed number it would be
        // negative and fail the test for more than 60, leaving the heap in place for good.
        SetMetalCurrentFrameIndexForTesting(int32_t(5u + 0x80000010u));
        allocator.CollectGarbage(false);
        EXPECT_EQ(0u, pool.size());
    }

    TEST_F(HeapAllocatorMetalTest, AHugeTextureGetsADedicatedHeapThatTheFirstCollectionAfterItEmptiesFrees)
    {
        // 5120 x 5120 RGBA8: 100 MiB, beyond the largest class.
        mtl::Ref<mtl::TextureDescriptor> d = Descriptor(5120, 5120);
        // The same question the allocator puts to the device. A dedicated heap is made with this
        // size, alignment included, not with width x height x 4.
        const mtl::SizeAndAlign expected = GetMetalDevice()->heapTextureSizeAndAlignWithDescriptor(*d);
        mtl::Ref<mtl::Texture> texture = allocator.NewTexture(*d, false);
        ASSERT_TRUE(texture);
        // Kind 0, as the default usage is only sampling.
        const std::vector<MetalHeapAllocator::HeapEntry>& pool = allocator.GetTexturePool(kSharedKey, 7, 0);
        ASSERT_EQ(1u, pool.size());
        EXPECT_EQ(expected.size, pool[0].heap->size());
        EXPECT_EQ(pool[0].heap.get(), texture->heap());

        // Class 7 is a candidate at any age, so what keeps the heap here is the texture, not the
        // frame count.
        allocator.CollectGarbage(false);
        EXPECT_EQ(1u, pool.size()) << "the heap holds a registered texture";
        // Must come before the reference is dropped, since ReleaseTexture reads the heap from the
        // texture.
        allocator.ReleaseTexture(texture.get());
        // Gives up the last reference, so the memory goes back to the heap and its used size falls
        // to 0.
        texture = mtl::Ref<mtl::Texture>();
        // Neither force nor a frame step is needed, because the age rule does not apply to class
        // 7.
        allocator.CollectGarbage(false);
        EXPECT_EQ(0u, pool.size());
    }

    TEST_F(HeapAllocatorMetalTest, AHeapWithARegisteredTextureIsNeverFreedEvenWhenItReportsNothingUsed)
    {
        // Transient, because that is how memory can return to the heap while the test still holds
        // the texture.
        mtl::Ref<mtl::Texture> texture = allocator.NewTexture(*Descriptor(16, 16), true);
        ASSERT_TRUE(texture);
        const std::vector<MetalHeapAllocator::HeapEntry>& pool =
            allocator.GetTexturePool(kSharedKey, 0, kTransientKind);
        ASSERT_EQ(1u, pool.size());
        // Aliasable, its memory is back in the heap while the texture stays registered.
        allocator.MakeTransientsAliasable();
        // A precondition: with the used size at 0, the registry is all that can hold the heap in
        // the collection below.
        ASSERT_EQ(0u, pool[0].heap->usedSize());
        // 70 frames put the age past the limit of 60. Together with force this removes every other
        // ground for keeping the heap.
        for (int frame = 0; frame < 70; ++frame)
            AdvanceMetalCurrentFrameIndex();
        allocator.CollectGarbage(true);
        EXPECT_EQ(1u, pool.size());

        // The test's own reference lives on, which shows that registration counts here, not
        // whether the texture object still exists.
        allocator.ReleaseTexture(texture.get());
        allocator.CollectGarbage(true);
        EXPECT_EQ(0u, pool.size());
    }

    // The cases differ in usage and lifetime while size and storage stay the same, so the kind
    // alone selects the pool.
    TEST_F(HeapAllocatorMetalTest, TexturesArePooledByKindOfUse)
    {
        struct Case
        {
            const char* what;
            uint64_t usage;
            bool transient;
            int kind;
        } const cases[] = {
            {"sampled", mtl::TextureUsageShaderRead, false, 0},
            {"written by shaders", mtl::TextureUsageShaderRead | mtl::TextureUsageShaderWrite, false,
             kWrittenTextureKind},
            {"rendered to", mtl::TextureUsageRenderTarget, false, kWrittenTextureKind},
            {"transient render target", mtl::TextureUsageRenderTarget, true, kTransientKind},
        };
        std::vector<mtl::Ref<mtl::Texture>> textures;
        for (const Case& c : cases)
        {
            textures.push_back(allocator.NewTexture(*Descriptor(32, 32, kSharedOptions, c.usage), c.transient));
            ASSERT_TRUE(textures.back()) << c.what;
            // The written and the rendered-to texture share kind 1, and the first one's heap has
            // ample room for both. The last heap in the pool is therefore the right one in each
            // case.
            const std::vector<MetalHeapAllocator::HeapEntry>& pool = allocator.GetTexturePool(kSharedKey, 0, c.kind);
            ASSERT_FALSE(pool.empty()) << c.what;
            EXPECT_EQ(pool.back().heap.get(), textures.back()->heap()) << c.what;
        }
        // Only the fourth case asks for a transient texture. Its usage alone would have given kind
        // 1, so it also shows which rule wins.
        EXPECT_EQ(1u, allocator.GetTransientCount());
        for (const mtl::Ref<mtl::Texture>& texture : textures)
            allocator.ReleaseTexture(texture.get());
    }

    TEST_F(HeapAllocatorMetalTest, TransientResourcesAllBecomeAliasableAtTheFramesEnd)
    {
        std::vector<mtl::Ref<mtl::Buffer>> buffers;
        // Three buffers, so that a version of MakeTransientsAliasable that stops after the first
        // would fail.
        for (int i = 0; i < 3; ++i)
        {
            buffers.push_back(allocator.NewBuffer(4096, kPrivateOptions, nullptr, true));
            ASSERT_TRUE(buffers.back());
        }
        // The control: same size and storage but not transient, so it goes to kind 0 and must be
        // left alone at the end of the frame.
        mtl::Ref<mtl::Buffer> lasting = allocator.NewBuffer(4096, kPrivateOptions, nullptr, false);
        ASSERT_TRUE(lasting);
        // All three fit in one class 0 heap, using 12288 of its 1048576 bytes.
        EXPECT_EQ(1u, allocator.GetBufferPool(4, 0, kTransientKind).size());
        EXPECT_EQ(3u, allocator.GetTransientCount());

        allocator.MakeTransientsAliasable();
        EXPECT_EQ(0u, allocator.GetTransientCount());
        for (const mtl::Ref<mtl::Buffer>& buffer : buffers)
            EXPECT_TRUE(buffer->isAliasable());
        EXPECT_FALSE(lasting->isAliasable());
        // Their memory is reused: a new transient buffer takes the same heap.
        mtl::Ref<mtl::Buffer> next = allocator.NewBuffer(4096, kPrivateOptions, nullptr, true);
        ASSERT_TRUE(next);
        EXPECT_EQ(buffers[0]->heap(), next->heap());
        // Only the new buffer counts. Had the earlier three kept their memory, the heap would
        // report 16384 bytes.
        EXPECT_EQ(4096u, next->heap()->usedSize());
    }

    TEST_F(HeapAllocatorMetalTest, WithoutHeapsOrWithoutAHeapRequestsFallBack)
    {
        // Managed storage has no heaps: no buffer, and a device texture that is never transient.
        const uint64_t managed = mtl::ResourceStorageModeManaged;
        // Managed storage has key 2, inside the pool range, so the request gets as far as NewHeap
        // and is turned down there.
        EXPECT_FALSE(allocator.NewBuffer(1000, managed, nullptr, true));
        // Asks for a transient texture on purpose: the device fallback must ignore that, as the
        // count of 0 below confirms.
        mtl::Ref<mtl::Texture> unpooled = allocator.NewTexture(*Descriptor(8, 8, managed), true);
        ASSERT_TRUE(unpooled);
        EXPECT_EQ(nullptr, unpooled->heap());
        // Memoryless textures have no storage key and are served without a heap.
        mtl::Ref<mtl::Texture> memoryless = allocator.NewTexture(
            *Descriptor(8, 8, mtl::ResourceStorageModeMemoryless, mtl::TextureUsageRenderTarget), true);
        ASSERT_TRUE(memoryless);
        EXPECT_EQ(nullptr, memoryless->heap());
        // A memoryless buffer has no pool either: none, and the caller falls back.
        EXPECT_FALSE(allocator.NewBuffer(1000, mtl::ResourceStorageModeMemoryless, nullptr, true));
        // The failed attempts must not leave entries without a heap in the pools.
        EXPECT_EQ(0u, allocator.GetHeapCount());
        EXPECT_EQ(0u, allocator.GetTransientCount());

        // From here on the flag is off, the state of a device without heap support. TearDown
        // restores the earlier value even if an assertion ends the test.
        GetGraphicsCapsMetal().metalHeaps = false;
        EXPECT_FALSE(allocator.NewBuffer(1000, kSharedOptions, nullptr, false));
        // Transient again, but without heaps the texture is made before any pool or list is
        // touched.
        mtl::Ref<mtl::Texture> plain = allocator.NewTexture(*Descriptor(8, 8), true);
        ASSERT_TRUE(plain);
        EXPECT_EQ(nullptr, plain->heap());
        // Callers may release every texture without knowing where it came from; for one without a
        // heap the call does nothing.
        allocator.ReleaseTexture(plain.get());
        // Also has to be harmless with heaps off, when it returns before it looks at the pools.
        allocator.CollectGarbage(true);
        EXPECT_EQ(0u, allocator.GetHeapCount());
        EXPECT_EQ(0u, allocator.GetTransientCount());
    }

} // namespace
