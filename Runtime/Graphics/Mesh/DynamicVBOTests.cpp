/*
 * Exercises the transient vertex and index buffers, the chunk interface over them and the frame
 * geometry buffers, with null devices that record calls instead of rendering. The chunk tests
 * follow one path: GetChunk reserves and maps, the test writes through the returned pointers,
 * ReleaseChunk states how much was written, and DrawChunk ends in the recorded DrawBuffers calls
 * that are then checked. The ownership tests count buffer deletions per device to show that a
 * release touches the buffers of that device and no others. Reservations are state of the calling
 * thread, so an offset has to be read before the same thread reserves again.
 */
#include "Runtime/Graphics/Mesh/DynamicVBO.h"

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>
#include <optional>

namespace
{
    // A null device that keeps every draw it is asked for.
    class DrawCapturingDevice : public GfxDeviceNull
    {
      public:
        // One range of a DrawBuffers call. range.firstIndexByte is a byte offset into indexBuffer,
        // while range.baseVertex counts whole vertices.
        struct Draw
        {
            GfxBuffer* indexBuffer;
            uint32_t indexStride;
            GfxBuffer* vertexBuffer;
            DrawBuffersRange range;
        };
        DrawCapturingDevice() : GfxDeviceNull(kMemGfxDevice) {}
        // Adds one record per range, so a single call with three ranges shows up as three draws.
        // Stream 0 is the one vertex buffer kept, which means a call with ranges must pass at
        // least one stream. Nothing is forwarded to the null device.
        void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                         const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                         VertexDeclaration* vertexDecl) override
        {
            for (int i = 0; i < rangeCount; ++i)
                draws.push_back({indexBuffer, indexStride, vertexBuffers[0], ranges[i]});
        }
        // Counts calls, a null buffer included, and still forwards so that the buffer is really
        // freed.
        void DeleteBuffer(GfxBuffer* buffer) override
        {
            ++deletedBuffers;
            GfxDeviceNull::DeleteBuffer(buffer);
        }
        std::vector<Draw> draws;
        int deletedBuffers = 0;
    };

    // A null device that counts the buffers it made and has not deleted.
    class BufferCountingDevice : public GfxDeviceNull
    {
      public:
        // The counter belongs to the test and is held by reference, so it must outlive the device.
        explicit BufferCountingDevice(int& live) : GfxDeviceNull(kMemGfxDevice), m_Live(live) {}
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
        {
            ++m_Live;
            return GfxDeviceNull::CreateBuffer(desc);
        }
        // A null buffer was never counted by CreateBuffer, so it must not lower the count either.
        void DeleteBuffer(GfxBuffer* buffer) override
        {
            if (buffer != nullptr)
                --m_Live;
            GfxDeviceNull::DeleteBuffer(buffer);
        }

      private:
        int& m_Live;
    };

    // Gives each test a capturing device and its DynamicVBO, next to the `device` that the base
    // fixture provides.
    class DynamicVBOTest : public GfxDeviceTest
    {
      protected:
        // The order matters: the services scope opens first, the install then registers the
        // service, and only after that is the device asked for its DynamicVBO. The static_cast
        // relies on the installed service making a TransientDynamicVBO.
        void SetUp() override
        {
            GfxDeviceTest::SetUp();
            m_Services.emplace();
            InstallDynamicVBOService();
            capturing = KOLVI_NEW(DrawCapturingDevice, kMemGfxDevice)();
            vbo = static_cast<TransientDynamicVBO*>(capturing->GetDynamicVBO());
        }
        // Undoes SetUp in reverse: the capturing device goes while the services are still in
        // place, because its DynamicVBO and transient buffers are given up through them.
        void TearDown() override
        {
            KolviDeleteImpl(capturing, kMemGfxDevice);
            m_Services.reset();
            GfxDeviceTest::TearDown();
        }

        // The indices of a draw, read back from the index buffer.
        std::vector<uint16_t> IndicesOf(const DrawCapturingDevice::Draw& draw)
        {
            // Two bytes per index, so this suits draws with 16-bit indices only. If the range
            // cannot be mapped, the result keeps its size and holds zeros.
            const uint8_t* data = static_cast<uint8_t*>(capturing->BeginBufferWrite(
                draw.indexBuffer, draw.range.firstIndexByte, size_t(draw.range.indexCount) * 2));
            std::vector<uint16_t> out(draw.range.indexCount);
            if (data != nullptr)
                std::memcpy(out.data(), data, out.size() * 2);
            return out;
        }

        DrawCapturingDevice* capturing = nullptr;
        TransientDynamicVBO* vbo = nullptr;

      private:
        std::optional<ScopedGfxDeviceServices> m_Services;
    };

    TEST_F(DynamicVBOTest, DeviceMakesItsBufferThroughTheService)
    {
        ASSERT_NE(vbo, nullptr);
        EXPECT_EQ(&vbo->GetDevice(), capturing);
        EXPECT_EQ(capturing->GetDynamicVBO(), vbo);
    }

    TEST_F(DynamicVBOTest, EmptyChunksAndRefusedQuads)
    {
        // Both pointers start as non-null junk, so the null checks below prove that GetChunk
        // overwrites them.
        void* vertices = reinterpret_cast<void*>(1);
        void* indices = reinterpret_cast<void*>(1);
        EXPECT_TRUE(vbo->GetChunk(16, 0, 2, 0, kPrimitiveTriangles, &vertices, &indices));
        EXPECT_EQ(vertices, nullptr);
        EXPECT_EQ(indices, nullptr);
        // An empty chunk counts as a success, so the usual release and draw must be accepted after
        // it and record no draw.
        vbo->ReleaseChunk(0, 0);
        vbo->DrawChunk(nullptr);
        EXPECT_TRUE(capturing->draws.empty());

        // Quads are drawn through generated 16-bit triangle indices only.
        EXPECT_FALSE(vbo->GetChunk(16, 4, 4, 4, kPrimitiveQuads, &vertices, &indices));
        EXPECT_EQ(vertices, nullptr);
        EXPECT_EQ(indices, nullptr);
        // A refused chunk leaves no primitive type behind: the mode is back at -1, its value
        // before any chunk.
        EXPECT_EQ(vbo->GetRenderMode(), -1);
    }

    // A device that draws quads itself gets the quads and the caller's indices of any size.
    TEST_F(DynamicVBOTest, ADeviceWithNativeQuadsDrawsTheQuadsAsGiven)
    {
        // Must be set before GetChunk. The same request, four-byte indices with quads, is refused
        // in the test above, where this capability is not set.
        GetGraphicsCaps().hasNativeQuad = true;
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(vbo->GetChunk(12, 4, 4, 4, kPrimitiveQuads, &vertices, &indices));
        ASSERT_NE(vertices, nullptr);
        ASSERT_NE(indices, nullptr);
        const uint32_t quad[4] = {0, 1, 2, 3};
        std::memcpy(indices, quad, sizeof(quad));
        vbo->ReleaseChunk(4, 4);
        vbo->DrawChunk(nullptr);
        ASSERT_EQ(capturing->draws.size(), 1u);
        // One draw with four indices shows that the quad was not expanded; as triangles it would
        // have six.
        const DrawCapturingDevice::Draw& draw = capturing->draws[0];
        EXPECT_EQ(draw.range.topology, kPrimitiveQuads);
        EXPECT_EQ(draw.range.indexCount, 4u);
        EXPECT_EQ(draw.indexStride, 4u);
        // Compares the 16 bytes at the draw's own byte offset, since the reservation need not
        // start at the beginning of the index buffer.
        const uint8_t* written = static_cast<uint8_t*>(
            capturing->BeginBufferWrite(draw.indexBuffer, draw.range.firstIndexByte, sizeof(quad)));
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(std::memcmp(written, quad, sizeof(quad)), 0);
    }

    TEST_F(DynamicVBOTest, QuadsBecomeTrianglesInPiecesOfTheVertexOrder)
    {
        // `pieces` lists the vertex count of each expected draw. 40000 vertices split into 16384 +
        // 16384 + 7232, and every full piece is a multiple of four, so no quad straddles two
        // draws.
        struct Case
        {
            uint32_t vertices;
            std::vector<uint32_t> pieces;
        } const cases[] = {
            {10, {10}},
            {40000, {16384, 16384, 7232}},
        };
        for (const Case& c : cases)
        {
            capturing->draws.clear();
            void* vertices = nullptr;
            void* indices = nullptr;
            // An index count of 0 asks for quads in plain vertex order, so the index pointer is
            // not checked.
            ASSERT_TRUE(vbo->GetChunk(12, c.vertices, 2, 0, kPrimitiveQuads, &vertices, &indices)) << c.vertices;
            ASSERT_NE(vertices, nullptr);
            vbo->ReleaseChunk(c.vertices, 0);
            vbo->DrawChunk(nullptr);
            ASSERT_EQ(capturing->draws.size(), c.pieces.size()) << c.vertices;
            // Taken from the first draw because the reservation may start anywhere in the buffer.
            // For 40000 vertices the bases are then first, first + 16384 and first + 32768, which
            // lets every piece use indices that start again at 0.
            uint32_t first = capturing->draws[0].range.baseVertex;
            for (size_t i = 0; i < c.pieces.size(); ++i)
            {
                const DrawBuffersRange& range = capturing->draws[i].range;
                EXPECT_EQ(range.topology, kPrimitiveTriangles);
                EXPECT_EQ(range.vertexCount, c.pieces[i]) << c.vertices << " piece " << i;
                // Whole quads only: 10 vertices give 10 / 4 = 2 quads and 12 indices, with the
                // last two vertices unused although vertexCount still says 10. A piece of 16384
                // gives 4096 quads and 24576 indices.
                EXPECT_EQ(range.indexCount, 6 * (c.pieces[i] / 4)) << c.vertices << " piece " << i;
                EXPECT_EQ(uint32_t(range.baseVertex), first) << c.vertices << " piece " << i;
                first += c.pieces[i];
            }
            const std::vector<uint16_t> generated = IndicesOf(capturing->draws[0]);
            // The first two quads, 0 to 3 and 4 to 7, each split along the diagonal from its first
            // to its third corner. In the 10-vertex case these are all the indices there are.
            EXPECT_EQ(std::vector<uint16_t>(generated.begin(), generated.begin() + 12),
                      (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
        }
    }

    TEST_F(DynamicVBOTest, IndexedChunksDrawTheirRanges)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        // Quads given by indices: each becomes a, b, c, a, c, d.
        ASSERT_TRUE(vbo->GetChunk(8, 4, 2, 4, kPrimitiveQuads, &vertices, &indices));
        // Descending values tell the caller's indices apart from generated ones. With a = 3, b =
        // 2, c = 1, d = 0 the expansion is 3, 2, 1, 3, 1, 0.
        const uint16_t quad[4] = {3, 2, 1, 0};
        std::memcpy(indices, quad, sizeof(quad));
        vbo->ReleaseChunk(4, 4);
        vbo->DrawChunk(nullptr);
        ASSERT_EQ(capturing->draws.size(), 1u);
        EXPECT_EQ(IndicesOf(capturing->draws[0]), (std::vector<uint16_t>{3, 2, 1, 3, 1, 0}));

        // Triangles with fewer indices written than reserved draw what was written.
        capturing->draws.clear();
        // Reserves six indices but writes and releases three; the counts given to ReleaseChunk
        // decide what is drawn.
        ASSERT_TRUE(vbo->GetChunk(8, 3, 2, 6, kPrimitiveTriangles, &vertices, &indices));
        const uint16_t triangle[3] = {0, 1, 2};
        std::memcpy(indices, triangle, sizeof(triangle));
        vbo->ReleaseChunk(3, 3);
        vbo->DrawChunk(nullptr);
        ASSERT_EQ(capturing->draws.size(), 1u);
        const DrawCapturingDevice::Draw& draw = capturing->draws[0];
        EXPECT_EQ(draw.range.indexCount, 3u);
        EXPECT_EQ(draw.range.vertexCount, 3u);
        EXPECT_EQ(draw.indexStride, 2u);
        EXPECT_EQ(IndicesOf(draw), (std::vector<uint16_t>{0, 1, 2}));
        // The vertices start at the reservation's first whole vertex.
        TransientBufferHandle vertexSlot;
        // A handle with only a target set is enough: realBuffer stays false, so the offset comes
        // from this thread's current reservation. It has to be read before the next GetChunk moves
        // that reservation.
        vertexSlot.target = kGfxBufferTargetVertex;
        // Rounds the byte offset up to a multiple of the stride 8: offset 20 gives 27 / 8 = 3, so
        // the vertices start at byte 24, while offset 16 gives exactly 2.
        EXPECT_EQ(uint32_t(draw.range.baseVertex), (GetTransientBufferOffset(vertexSlot) + 7) / 8);

        // Reserved indices of which none were written draw nothing.
        capturing->draws.clear();
        ASSERT_TRUE(vbo->GetChunk(8, 3, 2, 6, kPrimitiveTriangles, &vertices, &indices));
        // Zero written indices must not be taken for a chunk without indices, which would draw its
        // three vertices in order.
        vbo->ReleaseChunk(3, 0);
        vbo->DrawChunk(nullptr);
        EXPECT_TRUE(capturing->draws.empty());
    }

    TEST_F(DynamicVBOTest, ReservationsAppendOrRestartByMode)
    {
        ASSERT_TRUE(ReserveTransientBuffer(*capturing, kGfxBufferTargetVertex, 10, 10));
        const TransientBufferHandle first = GetThreadTransientBuffer(*capturing, kGfxBufferTargetVertex, 10, 10);
        // Read at once: the offset is looked up in the thread's record, not stored in the handle,
        // so after the second reservation `first` would report the new start.
        const uint32_t firstOffset = GetTransientBufferOffset(first);
        const TransientBufferHandle second = GetThreadTransientBuffer(*capturing, kGfxBufferTargetVertex, 10, 24);
        const uint32_t secondOffset = GetTransientBufferOffset(second);
        // The first range ends 100 bytes after its start, and the next start is rounded up to a
        // multiple of the new stride 24. With firstOffset 100 this is (100 + 100 + 23) / 24 * 24 =
        // 216.
        if (GetTransientBufferMode() == kTransientBufferAppend)
            EXPECT_EQ(secondOffset, (firstOffset + 100 + 23) / 24 * 24);
        else
        {
            EXPECT_EQ(GetTransientBufferMode(), kTransientBufferRestart);
            EXPECT_EQ(secondOffset, 0u);
        }
        ASSERT_NE(second.buffer, nullptr);
        EXPECT_GE(second.buffer->GetBufferSize(), 1048576u);
        EXPECT_FALSE(second.realBuffer);
        EXPECT_EQ(ResolveTransientBufferHandle(second).buffer, second.buffer);

        // A reservation larger than the buffer starts at 0 in a buffer that holds it.
        const TransientBufferHandle large = GetThreadTransientBuffer(*capturing, kGfxBufferTargetVertex, 3000000, 1);
        ASSERT_NE(large.buffer, nullptr);
        EXPECT_GE(large.buffer->GetBufferSize(), 3000000u);
        EXPECT_EQ(GetTransientBufferOffset(large), 0u);
        const TransientBufferHandle indices = GetThreadTransientBuffer(*capturing, kGfxBufferTargetIndex, 1, 2);
        ASSERT_NE(indices.buffer, nullptr);
        // Two bytes are asked for, yet the index buffer has its minimum size of 131072 bytes; the
        // vertex minimum checked above is 1048576.
        EXPECT_EQ(indices.buffer->GetBufferSize(), 131072u);
    }

    TEST_F(DynamicVBOTest, ReleasingADevicesTransientBuffersKeepsThoseOfOtherDevices)
    {
        // The render thread's buffers belong to the real device; the client releasing its own
        // first must leave them for the real device to delete.
        struct Case
        {
            const char* name;
            bool onAnotherThread;
            bool otherDeviceReleasedFirst;
        } const cases[] = {
            {"this thread", false, false},
            {"this thread, other device first", false, true},
            {"another thread", true, false},
            {"another thread, other device first", true, true},
        };
        for (const Case& c : cases)
        {
            DrawCapturingDevice* owner = KOLVI_NEW(DrawCapturingDevice, kMemGfxDevice)();
            bool reserved = false;
            // Makes one vertex and one index buffer on whichever thread runs it, which is where
            // the deletion count of 2 below comes from.
            auto reserve = [&]
            {
                reserved = ReserveTransientBuffer(*owner, kGfxBufferTargetVertex, 10, 12) &&
                           ReserveTransientBuffer(*owner, kGfxBufferTargetIndex, 6, 2);
            };
            // The join ends the thread before anything is released, so the buffers must stay
            // reachable through its record after the thread is gone. It also makes the write to
            // `reserved` visible here.
            if (c.onAnotherThread)
                std::thread(reserve).join();
            else
                reserve();
            ASSERT_TRUE(reserved) << c.name;
            if (c.otherDeviceReleasedFirst)
                ReleaseAllThreadTransientBuffers(*capturing);
            // Still 0 after the other device's release: buffers are matched by the device that
            // made them, not by thread.
            EXPECT_EQ(owner->deletedBuffers, 0) << c.name;
            ReleaseAllThreadTransientBuffers(*owner);
            EXPECT_EQ(owner->deletedBuffers, 2) << c.name;
            // Released once: a second release finds nothing of the device.
            ReleaseAllThreadTransientBuffers(*owner);
            EXPECT_EQ(owner->deletedBuffers, 2) << c.name;
            // The device is deleted last, since its counter is read up to this point.
            KolviDeleteImpl(owner, kMemGfxDevice);
        }
    }

    TEST_F(DynamicVBOTest, ADeviceDrawnThroughByTurnsWithAnotherKeepsItsBuffers)
    {
        // A direct client and the device it forwards to reserve on one thread by turns: each
        // keeps its buffers (no new ones every turn, none dropped), and each device's release
        // deletes its own.
        DrawCapturingDevice* other = KOLVI_NEW(DrawCapturingDevice, kMemGfxDevice)();
        // Alternates the devices on one thread. If a thread held buffers for one device at a time,
        // each change of device would drop or remake them and the counts below would be higher.
        for (int turn = 0; turn < 3; ++turn)
        {
            ASSERT_TRUE(ReserveTransientBuffer(*capturing, kGfxBufferTargetVertex, 10, 12));
            ASSERT_TRUE(ReserveTransientBuffer(*other, kGfxBufferTargetVertex, 10, 12));
            ASSERT_TRUE(ReserveTransientBuffer(*other, kGfxBufferTargetIndex, 6, 2));
        }
        // Reserves again with a small size that fits the existing buffers, so this adds nothing to
        // the deletion counts.
        const TransientBufferHandle mine = GetThreadTransientBuffer(*capturing, kGfxBufferTargetVertex, 4, 12);
        const TransientBufferHandle theirs = GetThreadTransientBuffer(*other, kGfxBufferTargetVertex, 4, 12);
        ASSERT_NE(nullptr, mine.buffer);
        ASSERT_NE(nullptr, theirs.buffer);
        EXPECT_NE(mine.buffer, theirs.buffer);
        // A handle resolves to the buffer of the device it came from.
        EXPECT_EQ(mine.buffer, ResolveTransientBufferHandle(mine).buffer);
        EXPECT_EQ(theirs.buffer, ResolveTransientBufferHandle(theirs).buffer);
        EXPECT_EQ(0, other->deletedBuffers);
        ReleaseAllThreadTransientBuffers(*other);
        // One vertex and one index buffer, in spite of three turns and the extra reservation.
        EXPECT_EQ(2, other->deletedBuffers);
        // Compared as a difference, so deletions that `capturing` made earlier do not matter. It
        // reserved vertices only, hence one more.
        const int before = capturing->deletedBuffers;
        ReleaseAllThreadTransientBuffers(*capturing);
        EXPECT_EQ(before + 1, capturing->deletedBuffers);
        KolviDeleteImpl(other, kMemGfxDevice);
    }

    TEST_F(DynamicVBOTest, FrameBuffersAreRoundedAndGoBackAtTheEndOfTheFrame)
    {
        // Frame buffers come from the render-buffer manager, so it must be up before the first
        // allocation, and the buffers must be recycled before its Cleanup.
        RenderBufferManager::Initialize();
        // Sizes round up to whole steps: 65537 is one byte over a vertex step of 65536 and takes
        // two, 131072, while one index byte takes a full step of 2048.
        struct Case
        {
            uint32_t target;
            uint32_t size;
            uint64_t expected;
        } const cases[] = {
            {kGfxBufferTargetVertex, 1, 65536},
            {kGfxBufferTargetVertex, 65537, 131072},
            {kGfxBufferTargetIndex, 1, 2048},
        };
        for (const Case& c : cases)
        {
            const TransientBufferHandle handle = AllocateFrameGeometryBuffer(*device, c.target, c.size);
            ASSERT_NE(handle.buffer, nullptr);
            // A real buffer is used from its start and has no part in the thread's reservations,
            // hence the offset 0.
            EXPECT_TRUE(handle.realBuffer);
            EXPECT_EQ(handle.buffer->GetBufferSize(), c.expected) << c.size;
            EXPECT_EQ(GetTransientBufferOffset(handle), 0u);
        }
        EXPECT_FALSE(UsesPooledGeometryBuffers(*device));
        // Ends the frame through the installed service, which shows that its end-of-frame step is
        // connected; the second frame below is ended by calling the recycle function directly.
        DynamicGeometryService::Get().ReleasePendingGeometryBuffers();
        // The recycled buffers come back for the next frame.
        const TransientBufferHandle again = AllocateFrameGeometryBuffer(*device, kGfxBufferTargetIndex, 100);
        EXPECT_EQ(again.buffer->GetBufferSize(), 2048u);
        RecycleFrameGeometryBuffers();
        RenderBufferManager::Cleanup();
    }

    TEST_F(DynamicVBOTest, GeometrySpaceComesFromFrameBuffers)
    {
        RenderBufferManager::Initialize();
        // Kind 1 is the vertex target, and the request is for 100 vertices of 12 bytes. Kind 3 is
        // neither vertices nor indices and yields a null buffer.
        const GeometryBufferRef ref = DynamicGeometryService::Get().AllocateGeometrySpace(*vbo, 1, 100, 12);
        EXPECT_NE(ref.buffer, nullptr);
        EXPECT_EQ(ref.kind, 1u);
        EXPECT_EQ(ref.offset, 0u);
        EXPECT_EQ(DynamicGeometryService::Get().AllocateGeometrySpace(*vbo, 3, 100, 12).buffer, nullptr);
        RecycleFrameGeometryBuffers();
        RenderBufferManager::Cleanup();
    }

    // A device that goes (a device client in front of a real device) leaves the transient
    // buffers another thread holds of another device (the render thread's, of the real device)
    // to that device, which deletes them when it goes.
    TEST_F(DynamicVBOTest, AGoingDeviceLeavesAnotherDevicesThreadBuffersToIt)
    {
        int realLive = 0, otherLive = 0;
        BufferCountingDevice* real = KOLVI_NEW(BufferCountingDevice, kMemGfxDevice)(realLive);
        BufferCountingDevice* other = KOLVI_NEW(BufferCountingDevice, kMemGfxDevice)(otherLive);
        DynamicVBO* otherVBO = other->GetDynamicVBO();
        ASSERT_NE(otherVBO, nullptr);
        // A failed ASSERT inside the lambda leaves the lambda only, and the test goes on after the
        // join.
        std::thread renderThread(
            [real]
            {
                void* vertices = nullptr;
                void* indices = nullptr;
                DynamicVBO* vbo = real->GetDynamicVBO();
                ASSERT_TRUE(vbo->GetChunk(8, 3, 2, 3, kPrimitiveTriangles, &vertices, &indices));
                vbo->ReleaseChunk(3, 3);
            });
        renderThread.join();
        // The vertex and the index buffer that the chunk made on the other thread.
        EXPECT_EQ(realLive, 2);

        // As the device shutdown goes: the client's buffer first, through the devices' own
        // operations before any destructor runs.
        other->DestroyDynamicVBO();
        EXPECT_EQ(realLive, 2);
        EXPECT_EQ(otherLive, 0);
        // Called from the main thread, yet it must find the buffers of the finished thread. It
        // runs before the delete because within a base class destructor the DeleteBuffer override
        // is no longer reached, and the count would not fall.
        real->DestroyDynamicVBO();
        EXPECT_EQ(realLive, 0);
        KolviDeleteImpl(other, kMemGfxDevice);
        KolviDeleteImpl(real, kMemGfxDevice);
    }

} // namespace
