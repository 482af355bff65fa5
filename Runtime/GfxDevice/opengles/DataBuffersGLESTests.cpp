#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"

#include "Runtime/GfxDevice/opengles/GLESTestSupport.h"

using namespace glestest;

namespace
{
    class DataBufferPoolTest : public ApiTest
    {
      protected:
        void SetUp() override
        {
            ApiTest::SetUp();
            DataBufferPoolGLES::Destroy();
        }
        void TearDown() override
        {
            if (m_Api)
                DataBufferPoolGLES::Destroy();
            ApiTest::TearDown();
        }
        // A buffer of `usage` and `size`, used in the current frame and released.
        DataBufferGLES* UseAndRelease(uint64_t size, uint32_t usage)
        {
            DataBufferGLES* b = Pool().Acquire(size, usage);
            b->SetLastUse();
            Pool().Release(b);
            return b;
        }
        // Frames pass with the GPU done with everything (the no-fence rule: 4 frames).
        void PassFrames(int n)
        {
            for (int i = 0; i < n; ++i)
                Pool().AdvanceFrame();
        }
        DataBufferPoolGLES& Pool() { return DataBufferPoolGLES::Get(); }
    };

    TEST_F(DataBufferPoolTest, SizesAreReusedWithinTheirUsageRule)
    {
        GetGraphicsCapsGLES().hasSyncObjects = false;
        DataBufferGLES* b150 = Pool().Acquire(150, kDataBufferVertexStatic);
        DataBufferGLES* b151 = Pool().Acquire(151, kDataBufferVertexStatic);
        Pool().Release(b150);
        Pool().Release(b151);
        struct Case
        {
            uint64_t size;
            uint32_t usage;
            DataBufferGLES* reused; // null: a new buffer
            uint64_t newSize;
        } cases[] = {
            {100, kDataBufferVertexStatic, b150, 0}, // 150 <= 100 * 3 / 2
            {100, kDataBufferVertexStatic, nullptr, 100},
            {10, kDataBufferVertexStatic, nullptr, 64}, // raised to the pool minimum
            {100, kDataBufferVertexDynamic, nullptr, 100},
        };
        std::vector<DataBufferGLES*> held;
        for (const Case& c : cases)
        {
            DataBufferGLES* b = Pool().Acquire(c.size, c.usage);
            if (c.reused)
                EXPECT_EQ(c.reused, b) << c.size;
            else
            {
                EXPECT_NE(b150, b);
                EXPECT_NE(b151, b) << "151 > 100 * 3 / 2";
                EXPECT_EQ(c.newSize, b->GetSize()) << c.size;
            }
            held.push_back(b);
        }
        // A dynamic buffer is only reused at exactly the same size.
        for (DataBufferGLES* b : held)
            Pool().Release(b);
        DataBufferGLES* other = Pool().Acquire(99, kDataBufferVertexDynamic);
        DataBufferGLES* same = Pool().Acquire(100, kDataBufferVertexDynamic);
        EXPECT_NE(held[3], other);
        EXPECT_EQ(held[3], same);
        Pool().Release(other);
        Pool().Release(same);
    }

    TEST_F(DataBufferPoolTest, BuffersInFlightWaitFourFramesWithoutFences)
    {
        GetGraphicsCapsGLES().hasSyncObjects = false;
        DataBufferGLES* first = UseAndRelease(256, kDataBufferConstantDynamic);
        EXPECT_TRUE(first->IsInFlight());
        EXPECT_EQ(1u, Pool().GetPendingCount());
        // While it is in flight every frame takes a distinct buffer.
        DataBufferGLES* second = Pool().Acquire(256, kDataBufferConstantDynamic);
        EXPECT_NE(first, second);
        Pool().Release(second);
        PassFrames(3);
        EXPECT_EQ(1u, Pool().GetPendingCount());
        PassFrames(1);
        EXPECT_EQ(0u, Pool().GetPendingCount());
        EXPECT_FALSE(first->IsInFlight());
        EXPECT_EQ(2u, Pool().GetFreeCount(kDataBufferConstantDynamic)) << "both are free for reuse";
    }

    // A driver whose fences may be asked about (a GPU's): the software rasteriser's rule is below.
    TEST_F(DataBufferPoolTest, FencesReleaseBuffersOnceTheGPUFinished)
    {
        ASSERT_TRUE(GetGraphicsCapsGLES().hasSyncObjects);
        GetGraphicsCapsGLES().isSoftwareRasterizer = false;
        DataBufferGLES* b = UseAndRelease(64, kDataBufferVertexDynamic);
        Pool().AdvanceFrame(); // fence for the frame that used it
        EXPECT_TRUE(b->IsInFlight());
        // The finish lets these tests' driver (the software rasteriser) be asked safely.
        glFinish();
        {
            // The next frame asks the oldest fence at once, without waiting, and it has signalled.
            GLCallCounter calls(*m_Api);
            calls.InstallAll();
            Pool().AdvanceFrame();
            EXPECT_EQ(1u, calls.Count("glClientWaitSync"));
        }
        EXPECT_FALSE(b->IsInFlight());
        EXPECT_EQ(0u, Pool().GetPendingCount());
        DataBufferGLES* again = Pool().Acquire(64, kDataBufferVertexDynamic);
        EXPECT_EQ(b, again);
        Pool().Release(again);
    }

    TEST_F(DataBufferPoolTest, EveryFrameIssuesAFenceAndABufferWaitsOnlyForItsOwnFrames)
    {
        ASSERT_TRUE(GetGraphicsCapsGLES().hasSyncObjects);
        GetGraphicsCapsGLES().isSoftwareRasterizer = false;
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        // Each finish lets these tests' driver (the software rasteriser) be asked safely.
        auto finishedFrame = [&]()
        {
            glFinish();
            Pool().AdvanceFrame();
        };
        for (int i = 0; i < 3; ++i)
            finishedFrame();
        EXPECT_EQ(3u, calls.Count("glFenceSync")) << "frames that used no buffer fence too";
        EXPECT_EQ(2u, calls.Count("glDeleteSync")) << "the signalled ones are gone";
        DataBufferGLES* b = UseAndRelease(64, kDataBufferVertexDynamic);
        finishedFrame();
        EXPECT_EQ(4u, calls.Count("glFenceSync"));
        EXPECT_TRUE(b->IsInFlight()) << "its frame's fence was issued, not asked yet";
        finishedFrame();
        EXPECT_FALSE(b->IsInFlight()) << "its frame's fence signalled";
        EXPECT_EQ(0u, Pool().GetPendingCount());
        EXPECT_EQ(5u, calls.Count("glFenceSync"));
    }

    // The software rasteriser (these tests' driver) frees a fence that any query finds signalled
    // without taking the lock its workers signal under, and a worker still inside its signal
    // then writes into freed memory. The pool never asks it: once a frame's fence is due, one
    // finish releases every buffer in flight and the sync objects go unasked.
    TEST_F(DataBufferPoolTest, OnTheSoftwareRasteriserNoSyncObjectIsAskedAbout)
    {
        ASSERT_TRUE(GetGraphicsCapsGLES().hasSyncObjects);
        ASSERT_TRUE(GetGraphicsCapsGLES().isSoftwareRasterizer) << GetGraphicsCaps().rendererString.c_str();
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        DataBufferGLES* first = UseAndRelease(64, kDataBufferVertexDynamic);
        Pool().AdvanceFrame();
        DataBufferGLES* second = UseAndRelease(128, kDataBufferVertexDynamic);
        Pool().AdvanceFrame();
        EXPECT_EQ(2u, calls.Count("glFenceSync"));
        PassFrames(1);
        EXPECT_TRUE(first->IsInFlight());
        EXPECT_EQ(0u, calls.Count("glFinish"));
        PassFrames(1); // the first frame's fence is due
        EXPECT_EQ(0u, calls.Count("glClientWaitSync"));
        EXPECT_EQ(1u, calls.Count("glFinish"));
        EXPECT_EQ(3u, calls.Count("glDeleteSync")) << "the three frames are done";
        EXPECT_FALSE(first->IsInFlight());
        EXPECT_FALSE(second->IsInFlight());
        EXPECT_EQ(0u, Pool().GetPendingCount());
        // The finishing frame's own fence is the finish; the next three fence, the fourth finishes.
        EXPECT_EQ(3u, calls.Count("glFenceSync"));
        PassFrames(3);
        EXPECT_EQ(6u, calls.Count("glFenceSync"));
        EXPECT_EQ(1u, calls.Count("glFinish"));
        PassFrames(1);
        EXPECT_EQ(2u, calls.Count("glFinish"));
        EXPECT_EQ(6u, calls.Count("glDeleteSync"));
    }

    TEST_F(DataBufferPoolTest, IdleBuffersAreTrimmedByAgeAndSize)
    {
        GetGraphicsCapsGLES().hasSyncObjects = false;
        // Age counts from the last use; trimming runs when the frame is a multiple of 10.
        DataBufferGLES* big = Pool().Acquire(300000, kDataBufferVertexStatic);
        DataBufferGLES* small = Pool().Acquire(64, kDataBufferVertexStatic);
        big->SetLastUse();
        small->SetLastUse();
        Pool().Release(big);
        Pool().Release(small);
        PassFrames(10 - int(Pool().GetCurrentFrame() % 10)); // first trim, age 6
        EXPECT_EQ(2u, Pool().GetFreeCount(kDataBufferVertexStatic));
        PassFrames(10); // age 16: the 300,000-byte buffer (weight 50) goes
        EXPECT_EQ(1u, Pool().GetFreeCount(kDataBufferVertexStatic));
        PassFrames(40); // age 56
        EXPECT_EQ(1u, Pool().GetFreeCount(kDataBufferVertexStatic));
        PassFrames(10); // age 66 >= 59
        EXPECT_EQ(0u, Pool().GetFreeCount(kDataBufferVertexStatic));
    }

    TEST_F(DataBufferPoolTest, ContextLossForgetsPooledBuffersWithoutGLCalls)
    {
        GetGraphicsCapsGLES().hasSyncObjects = false;
        DataBufferGLES* b = Pool().Acquire(128, kDataBufferIndexStatic);
        b->Upload(0, 128, std::vector<uint8_t>(128, 7).data());
        Pool().Release(b);
        UseAndRelease(128, kDataBufferIndexStatic);
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        Pool().OnContextLost();
        EXPECT_EQ(0u, calls.Count("glDeleteBuffers"));
        EXPECT_EQ(0u, Pool().GetPendingCount() + Pool().GetFreeCount());
    }

    TEST_F(DataBufferPoolTest, UploadsMapsAndCopiesRoundTrip)
    {
        DataBufferGLES* a = Pool().Acquire(64, kDataBufferConstantDynamic, true);
        DataBufferGLES* b = Pool().Acquire(64, kDataBufferConstantDynamic);
        std::vector<uint8_t> bytes(64);
        for (int i = 0; i < 64; ++i)
            bytes[size_t(i)] = uint8_t(i);
        b->Upload(0, 64, bytes.data());
        a->CopyFrom(*b, 8, 16, 8);
        const uint8_t* p = static_cast<const uint8_t*>(a->Map(0, 64, GL_MAP_READ_BIT));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0, p[0]) << "zero filled";
        EXPECT_EQ(8, p[16]);
        EXPECT_EQ(15, p[23]);
        EXPECT_EQ(0, p[24]);
        a->Unmap();
        Pool().Release(a);
        Pool().Release(b);
    }

} // namespace
