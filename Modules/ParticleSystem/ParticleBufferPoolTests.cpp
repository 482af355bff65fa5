#include "Modules/ParticleSystem/ParticleBufferPool.h"

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // A recording device that checks how the pool uses it: a buffer is mapped only while no
    // write of it is open, and an end of a write with bytes finds in the mapping the stamp
    // the main thread wrote for that use (not a later use's).
    class CheckingRecorder : public GfxDeviceRecorder
    {
      public:
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            void* mapping = GfxDeviceRecorder::BeginBufferWrite(buffer, offset, size);
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Open[buffer])
                ++faults;
            m_Open[buffer] = true;
            m_Mapping[buffer] = mapping;
            return mapping;
        }
        void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (!m_Open[buffer] || m_Deleted.count(buffer) != 0)
                    ++faults;
                m_Open[buffer] = false;
                std::deque<uint32_t>& expected = m_Expected[buffer];
                if (bytesWritten != 0)
                {
                    uint32_t stamp = 0;
                    std::memcpy(&stamp, m_Mapping[buffer], 4);
                    if (expected.empty() || expected.front() != stamp)
                        ++faults;
                    if (!expected.empty())
                        expected.pop_front();
                    ++checked;
                }
            }
            GfxDeviceRecorder::EndBufferWrite(buffer, bytesWritten);
        }
        // A buffer deleted while its write is open, or one written after its deletion, is a
        // fault (until a new buffer takes its address).
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
        {
            GfxBuffer* buffer = GfxDeviceRecorder::CreateBuffer(desc);
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Deleted.erase(buffer);
            return buffer;
        }
        void DeleteBuffer(GfxBuffer* buffer) override
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Open[buffer])
                    ++faults;
                m_Deleted.insert(buffer);
            }
            GfxDeviceRecorder::DeleteBuffer(buffer);
        }
        // The main thread's write of `stamp` into a handed-out buffer, before it ends.
        void Expect(GfxBuffer* buffer, uint32_t stamp)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Expected[buffer].push_back(stamp);
        }

        int faults = 0; // read after the render thread has been flushed
        int checked = 0;

      private:
        std::mutex m_Mutex;
        std::map<GfxBuffer*, bool> m_Open;
        std::map<GfxBuffer*, void*> m_Mapping;
        std::map<GfxBuffer*, std::deque<uint32_t>> m_Expected;
        std::set<GfxBuffer*> m_Deleted;
    };

    // Holds the render thread where it meets the call in the stream.
    struct RenderThreadGate
    {
        static Semaphore& Release()
        {
            static Semaphore s;
            return s;
        }
        static void Hold(GfxDevice&, bool onRenderSide)
        {
            if (onRenderSide)
                Release().WaitForSignal();
        }
    };

    // The pool in front of a recording device: directly, or through the device client on
    // the caller's thread or on a render thread of its own.
    class ParticleBufferPoolTest : public ::testing::TestWithParam<GfxThreadingMode>
    {
      protected:
        void SetUp() override
        {
            m_Mode = GetGfxThreadingMode();
            m_PreviousDevice = GetGfxDeviceUnchecked();
            m_PreviousReal = GetRealGfxDeviceAlt();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            ResetGraphicsCaps();
            Start(kGfxRendererNull);
        }
        void Start(GfxDeviceRenderer renderer, GfxDeviceRecorder* real = nullptr)
        {
            SetGfxThreadingMode(GetParam());
            m_Real = real != nullptr ? real : KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
            m_Real->SetRendererForTests(renderer);
            m_Client = nullptr;
            if (GetParam() == kGfxThreadingModeDirectDevice)
            {
                m_Device = m_Real;
            }
            else
            {
                m_Client = KOLVI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0);
                m_Client->AdoptRealDevice(m_Real);
                m_Device = m_Client;
            }
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Real);
            // The render thread starts once the globals it reads are set.
            if (m_Client != nullptr && m_Client->IsThreaded())
                m_Client->GetWorker()->StartThread();
        }
        void TearDown() override
        {
            ShutdownParticleBufferPool();
            DestroyGfxDevice();
            SetGfxThreadingMode(m_Mode);
            SetGfxDevice(m_PreviousDevice);
            SetRealGfxDevice(m_PreviousReal);
            ResetGraphicsCaps();
        }

        // The frame's end as the player runs it; on return the render side has run it too.
        void EndFrame()
        {
            m_Device->ProcessEndOfFrameTasks();
            if (m_Client != nullptr)
                m_Client->FlushRendering();
        }

        GeometryBufferRef Vertices(uint32_t bytes)
        {
            return AcquirePooledBuffer(*m_Device, ParticleBufferKind::Vertex, bytes);
        }

        // What the jobs and the draw do with a handed-out buffer: write it, end the write.
        void WriteAndDraw(const GeometryBufferRef& ref, uint8_t value, uint32_t bytes)
        {
            std::memset(ref.mapped, value, bytes);
            m_Device->EndBufferWrite(ref.buffer, bytes);
        }

        int Count(const char* operation)
        {
            if (m_Client != nullptr)
                m_Client->FlushRendering();
            int n = 0;
            for (const std::string& line : m_Real->GetOperations())
                n += line.rfind(operation, 0) == 0 ? 1 : 0;
            return n;
        }

        GfxThreadingMode m_Mode = kGfxThreadingModeDirectDevice;
        GfxDevice* m_PreviousDevice = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        GfxDeviceRecorder* m_Real = nullptr;
        GfxDeviceClient* m_Client = nullptr;
        GfxDevice* m_Device = nullptr;
    };

    bool PoolServed(GfxThreadingMode mode)
    {
        return mode != kGfxThreadingModeDirectDevice;
    }

    // The pool's life over a few frames: nothing before its buffers are mapped, one buffer a
    // pass until a second is wanted, growth by 1.5 for a request too big, and the bytes written
    // through a pooled mapping reach the real device's buffer.
    TEST_P(ParticleBufferPoolTest, ServesMappedBuffersFromTheFrameAfterTheyAreWanted)
    {
        // Before the first frame end: created, not mapped yet.
        EXPECT_EQ(Vertices(1000).buffer, nullptr);
        ParticleBufferPoolStats stats = GetParticleBufferPoolStats();
        if (!PoolServed(GetParam()))
        {
            // Only a device client is served: nothing is made.
            EXPECT_EQ(stats.vertexBuffers, 0u);
            EXPECT_EQ(Count("CreateBuffer"), 0);
            return;
        }
        EXPECT_EQ(stats.vertexBuffers, 1u);
        EXPECT_EQ(stats.indexBuffers, 1u);
        EXPECT_EQ(stats.vertexBytes, ParticleBufferPoolStats::kInitialVertexBytes);
        EXPECT_EQ(stats.indexBytes, ParticleBufferPoolStats::kInitialIndexBytes);
        EndFrame();

        // Frame 1: the one vertex buffer goes to the first pass; the second pass (trails) finds
        // it taken and asks for a second buffer.
        GeometryBufferRef quads = Vertices(1000);
        ASSERT_NE(quads.buffer, nullptr);
        ASSERT_NE(quads.mapped, nullptr);
        EXPECT_EQ(quads.offset, 0u);
        EXPECT_EQ(quads.kind, uint32_t(ParticleBufferKind::Vertex));
        EXPECT_EQ(Vertices(1000).buffer, nullptr);
        EXPECT_EQ(GetParticleBufferPoolStats().wantedVertexBuffers, 2u);
        GeometryBufferRef indices = AcquirePooledBuffer(*m_Device, ParticleBufferKind::Index, 600);
        ASSERT_NE(indices.buffer, nullptr);
        WriteAndDraw(quads, 0x5A, 1000);
        WriteAndDraw(indices, 0x11, 600);
        if (m_Client != nullptr)
            m_Client->FlushRendering();
        EXPECT_EQ(static_cast<const uint8_t*>(m_Real->BeginBufferWrite(quads.buffer, 0, 0))[999], 0x5A);
        m_Real->EndBufferWrite(quads.buffer, 0);
        EndFrame();

        // Frame 2: both vertex buffers are served, the first mapped again.
        GeometryBufferRef first = Vertices(1000);
        GeometryBufferRef second = Vertices(1000);
        EXPECT_NE(first.buffer, nullptr);
        EXPECT_NE(second.buffer, nullptr);
        EXPECT_NE(first.buffer, second.buffer);
        // 40,000 bytes do not fit 32,768: nothing now, and the buffers grow to 1.5^27.
        EXPECT_EQ(AcquirePooledBuffer(*m_Device, ParticleBufferKind::Index, 40000).buffer, nullptr);
        EXPECT_EQ(GetParticleBufferPoolStats().wantedIndexBytes, 56815u);
        WriteAndDraw(first, 1, 1000);
        WriteAndDraw(second, 2, 1000);
        EndFrame();

        stats = GetParticleBufferPoolStats();
        EXPECT_EQ(stats.vertexBuffers, 2u);
        EXPECT_EQ(stats.indexBytes, 56815u);
        EXPECT_EQ(stats.vertexBytes, ParticleBufferPoolStats::kInitialVertexBytes);
        EXPECT_NE(AcquirePooledBuffer(*m_Device, ParticleBufferKind::Index, 40000).buffer, nullptr);
        EXPECT_EQ(stats.handedOut, 4u);
    }

    // A buffer handed out is not handed out again, nor mapped again, until the frame that used
    // it has ended on the render side: the jobs of the next pass never write into bytes a draw
    // still has to read.
    TEST_P(ParticleBufferPoolTest, AHandedOutBufferWaitsForTheEndOfItsFrame)
    {
        if (!PoolServed(GetParam()))
            return;
        Vertices(100);
        EndFrame();
        GeometryBufferRef taken = Vertices(100);
        ASSERT_NE(taken.buffer, nullptr);
        const int mapsBefore = Count("BeginBufferWrite");
        // A second camera of the same frame, and the same pass again before the frame ends.
        EXPECT_EQ(Vertices(100).buffer, nullptr);
        WriteAndDraw(taken, 7, 100);
        EXPECT_EQ(Vertices(100).buffer, nullptr);
        EXPECT_EQ(Count("BeginBufferWrite"), mapsBefore);
        // Each request that found every buffer busy wants one more.
        EXPECT_EQ(GetParticleBufferPoolStats().wantedVertexBuffers, 3u);
        EndFrame();
        // The frame's end maps the used buffer again and the two new ones.
        EXPECT_EQ(GetParticleBufferPoolStats().vertexBuffers, 3u);
        EXPECT_EQ(Count("BeginBufferWrite"), mapsBefore + 3);
        GeometryBufferRef again = Vertices(100);
        EXPECT_NE(again.buffer, nullptr);
        EXPECT_NE(again.mapped, nullptr);
    }

    // The main thread may run frames ahead of the render thread. A buffer handed out two frames
    // after the one the render side is ending (the frames between drew no particles) is still
    // being written: that frame's end neither maps it again nor counts it free, and each use's
    // bytes are what the render side finds when the use's write ends. Then, with the render
    // thread running free, every frame's writes reach it intact.
    TEST_P(ParticleBufferPoolTest, FramesAheadOfTheRenderSideNeverShareAMapping)
    {
        if (GetParam() != kGfxThreadingModeThreadedClient)
            return;
        ShutdownParticleBufferPool();
        DestroyGfxDevice();
        CheckingRecorder* checking = KOLVI_NEW(CheckingRecorder, kMemGfxDevice)();
        Start(kGfxRendererNull, checking);
        uint32_t stamp = 0;
        const auto frame = [&](int passes)
        {
            for (int pass = 0; pass < passes; ++pass)
            {
                GeometryBufferRef ref = Vertices(64);
                if (ref.buffer == nullptr)
                    continue;
                ++stamp;
                for (uint32_t i = 0; i < 16; ++i)
                    std::memcpy(static_cast<uint8_t*>(ref.mapped) + 4 * i, &stamp, 4);
                checking->Expect(ref.buffer, stamp);
                m_Device->EndBufferWrite(ref.buffer, 64);
            }
            m_Device->ProcessEndOfFrameTasks();
        };
        frame(1); // makes the pool
        m_Client->FlushRendering();
        frame(0);
        m_Client->FlushRendering(); // its buffer is mapped and free

        m_Device->InvokeWithDevice(&RenderThreadGate::Hold);
        frame(0);
        frame(0);
        frame(1); // two frames ahead of the held render side
        const uint32_t heldStamp = stamp;
        RenderThreadGate::Release().Signal();
        m_Client->FlushRendering();
        EXPECT_EQ(heldStamp, 1u);
        EXPECT_EQ(checking->checked, 1);
        EXPECT_EQ(checking->faults, 0);

        // Paced as the player is: a frame's geometry waits for the previous frame's CPU fence,
        // so every buffer of the frame before is free again and each pass is served.
        uint64_t previous = 0;
        for (int i = 0; i < 200; ++i)
        {
            if (previous != 0)
                m_Device->WaitOnCPUFence(previous);
            frame(1 + i % 3);
            previous = m_Device->InsertCPUFence();
        }
        m_Client->FlushRendering();
        EXPECT_GE(checking->checked, 390);
        EXPECT_EQ(checking->faults, 0);
    }

    // A buffer the main thread handed out two frames ahead of the render side, in the frame
    // that also asked the buffers to grow: the render side re-creates the list at the end of
    // an earlier frame, but the old buffer keeps its open write for the frame that took it
    // and goes only after that frame's end, so its bytes still arrive and nothing writes to
    // or draws from a deleted buffer.
    TEST_P(ParticleBufferPoolTest, ABufferRetiredWhileAFrameAheadWritesItGoesAfterThatFrame)
    {
        if (GetParam() != kGfxThreadingModeThreadedClient)
            return;
        ShutdownParticleBufferPool();
        DestroyGfxDevice();
        CheckingRecorder* checking = KOLVI_NEW(CheckingRecorder, kMemGfxDevice)();
        Start(kGfxRendererNull, checking);
        Vertices(64); // makes the pool
        m_Device->ProcessEndOfFrameTasks();
        m_Client->FlushRendering();
        m_Device->ProcessEndOfFrameTasks();
        m_Client->FlushRendering(); // its buffer is mapped and free

        m_Device->InvokeWithDevice(&RenderThreadGate::Hold);
        m_Device->ProcessEndOfFrameTasks();
        m_Device->ProcessEndOfFrameTasks();
        GeometryBufferRef ahead = Vertices(64);
        ASSERT_NE(ahead.buffer, nullptr);
        const uint32_t stamp = 7;
        std::memcpy(ahead.mapped, &stamp, 4);
        checking->Expect(ahead.buffer, stamp);
        // Too big for the buffers: they are re-created at the held side's next frame end.
        EXPECT_EQ(Vertices(100000).buffer, nullptr);
        m_Device->EndBufferWrite(ahead.buffer, 64);
        m_Device->ProcessEndOfFrameTasks();
        RenderThreadGate::Release().Signal();
        m_Client->FlushRendering();
        m_Device->ProcessEndOfFrameTasks();
        m_Client->FlushRendering();
        m_Device->ProcessEndOfFrameTasks();
        m_Client->FlushRendering();
        EXPECT_GE(GetParticleBufferPoolStats().vertexBytes, 100000u);
        EXPECT_EQ(checking->checked, 1);
        EXPECT_EQ(checking->faults, 0);
    }

    // On the renderers that do not keep buffers mapped across frames the pool is never made.
    TEST_P(ParticleBufferPoolTest, IsNeverMadeForTheListedRenderers)
    {
        for (GfxDeviceRenderer renderer : {kGfxRendererPS4, kGfxRendererMetal, kGfxRendererD3D12, kGfxRendererVulkan,
                                           kGfxRendererSwitch, kGfxRendererXboxOneD3D12})
        {
            ShutdownParticleBufferPool();
            DestroyGfxDevice();
            Start(renderer);
            EXPECT_TRUE(IsRendererKindWithoutBufferPool(*m_Device)) << renderer;
            EXPECT_EQ(Vertices(100).buffer, nullptr) << renderer;
            EXPECT_EQ(GetParticleBufferPoolStats().vertexBuffers, 0u) << renderer;
        }
        EXPECT_EQ(Count("CreateBuffer"), 0);
    }

    // Shutdown ends the writes still open on the render side before it deletes every buffer,
    // the retired ones included; a second shutdown does nothing, and the next acquire starts a
    // new pool.
    TEST_P(ParticleBufferPoolTest, ShutdownEndsOpenWritesAndDeletesEveryBuffer)
    {
        if (!PoolServed(GetParam()))
            return;
        Vertices(100);
        EndFrame();
        EXPECT_EQ(Vertices(40000).buffer, nullptr); // the vertex buffer is re-made at the next end
        EndFrame();
        const int created = Count("CreateBuffer");
        EXPECT_EQ(created, 3);
        ShutdownParticleBufferPool();
        EXPECT_EQ(Count("DeleteBuffer"), created);
        EXPECT_EQ(Count("EndBufferWrite"), Count("BeginBufferWrite"));
        ShutdownParticleBufferPool();
        EXPECT_EQ(Count("DeleteBuffer"), created);
        EXPECT_EQ(GetParticleBufferPoolStats().vertexBuffers, 0u);
        EXPECT_EQ(Vertices(100).buffer, nullptr);
        EXPECT_EQ(GetParticleBufferPoolStats().vertexBuffers, 1u);
    }

    INSTANTIATE_TEST_SUITE_P(Devices, ParticleBufferPoolTest,
                             ::testing::Values(kGfxThreadingModeDirectDevice, kGfxThreadingModeUnthreadedClient,
                                               kGfxThreadingModeThreadedClient),
                             [](const ::testing::TestParamInfo<GfxThreadingMode>& info)
                             {
                                 switch (info.param)
                                 {
                                 case kGfxThreadingModeDirectDevice:
                                     return std::string("Direct");
                                 case kGfxThreadingModeUnthreadedClient:
                                     return std::string("Client");
                                 default:
                                     return std::string("ThreadedClient");
                                 }
                             });

} // namespace
