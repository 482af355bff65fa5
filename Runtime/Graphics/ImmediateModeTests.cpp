#include "Runtime/Graphics/ImmediateMode.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <optional>

namespace
{
    // A null device that keeps each draw with the positions and colours of its vertices.
    class ImmediateCapturingDevice : public GfxDeviceNull
    {
      public:
        struct Draw
        {
            DrawBuffersRange range;
            std::vector<float> x;     // position x of each vertex drawn
            std::vector<float> color; // r, g, b, a of the first vertex
        };
        // Reports a renderer that runs programs, so that a null program leaves the stage unbound.
        ImmediateCapturingDevice() : GfxDeviceNull(kMemGfxDevice) { m_Renderer = kGfxRendererOpenGLES3x; }
        void ActAsNullRenderer() { m_Renderer = kGfxRendererNull; }
        void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                         const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                         VertexDeclaration* vertexDecl) override
        {
            for (int i = 0; i < rangeCount; ++i)
            {
                Draw draw{ranges[i], {}, {}};
                const uint32_t stride = vertexStrides[0];
                const uint32_t first = ranges[i].baseVertex + ranges[i].firstVertex;
                const uint8_t* bytes = static_cast<const uint8_t*>(
                    BeginBufferWrite(vertexBuffers[0], size_t(first) * stride, size_t(ranges[i].vertexCount) * stride));
                for (uint32_t v = 0; bytes != nullptr && v < ranges[i].vertexCount; ++v)
                {
                    float x;
                    std::memcpy(&x, bytes + size_t(v) * stride, sizeof(float));
                    draw.x.push_back(x);
                }
                if (bytes != nullptr && ranges[i].vertexCount > 0)
                {
                    draw.color.resize(4);
                    std::memcpy(draw.color.data(), bytes + 24, 4 * sizeof(float));
                }
                strides.push_back(stride);
                draws.push_back(draw);
            }
        }
        void SetShaderActive(bool active)
        {
            GpuProgram* programs[kShaderTypeCount] = {};
            const GpuProgramParamRecord* parameters[kShaderTypeCount] = {};
            const uint8_t* values[kShaderTypeCount] = {};
            // Only whether a program is bound matters here; nothing reads it.
            programs[kShaderVertex] = active ? reinterpret_cast<GpuProgram*>(&m_FakeProgram) : nullptr;
            SetShadersThreadable(programs, parameters, values);
        }
        std::vector<Draw> draws;
        std::vector<uint32_t> strides;

      private:
        int m_FakeProgram = 0;
    };

    class ImmediateModeTest : public GfxDeviceTest
    {
      protected:
        void SetUp() override
        {
            GfxDeviceTest::SetUp();
            m_Services.emplace();
            InstallDynamicVBOService();
            InstallImmediateModeService();
            capturing = KOLVI_NEW(ImmediateCapturingDevice, kMemGfxDevice)();
            capturing->SetShaderActive(true);
        }
        void TearDown() override
        {
            KolviDeleteImpl(capturing, kMemGfxDevice);
            m_Services.reset();
            GfxDeviceTest::TearDown();
        }
        void Vertices(int count, float firstX = 0.0f)
        {
            for (int i = 0; i < count; ++i)
                capturing->ImmediateVertex(firstX + float(i), 0.0f, 0.0f);
        }
        std::vector<uint32_t> DrawnVertexCounts() const
        {
            std::vector<uint32_t> out;
            for (const auto& draw : capturing->draws)
                out.push_back(draw.range.vertexCount);
            return out;
        }

        ImmediateCapturingDevice* capturing = nullptr;

      private:
        std::optional<ScopedGfxDeviceServices> m_Services;
    };

    // Every 768th vertex flushes a draw; a strip carries its last edge into the next chunk.
    TEST_F(ImmediateModeTest, FullChunksFlushAndStripsGoOnFromTheirLastEdge)
    {
        const struct
        {
            const char* name;
            GfxPrimitiveType type;
            int vertices;
            std::vector<uint32_t> draws;
        } cases[] = {
            {"strip", kPrimitiveTriangleStrip, 800, {768, 34}},
            {"lines", kPrimitiveLines, 800, {768, 32}},
            {"exactly one chunk of triangles", kPrimitiveTriangles, 768, {768}},
            {"points", kPrimitivePoints, 5, {5}},
            {"one vertex of triangles is no primitive", kPrimitiveTriangles, 1, {}},
            {"one vertex of a line strip", kPrimitiveLineStrip, 1, {}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            capturing->draws.clear();
            capturing->ImmediateBegin(c.type, 1);
            Vertices(c.vertices);
            capturing->ImmediateEnd();
            EXPECT_EQ(DrawnVertexCounts(), c.draws);
            for (const auto& draw : capturing->draws)
                EXPECT_EQ(draw.range.topology, c.type);
        }
        EXPECT_EQ(capturing->strides, std::vector<uint32_t>(capturing->strides.size(), 88u));

        // The strip's second chunk starts with vertices 767 and 768 (x 766 and 767).
        capturing->draws.clear();
        capturing->ImmediateBegin(kPrimitiveTriangleStrip, 1);
        Vertices(800);
        capturing->ImmediateEnd();
        ASSERT_EQ(capturing->draws.size(), 2u);
        const std::vector<float>& second = capturing->draws[1].x;
        ASSERT_EQ(second.size(), 34u);
        EXPECT_EQ(second[0], 766.0f);
        EXPECT_EQ(second[1], 767.0f);
        EXPECT_EQ(second[2], 768.0f);
        EXPECT_EQ(second.back(), 799.0f);
        EXPECT_EQ(log.Count(""), 0);
    }

    TEST_F(ImmediateModeTest, QuadsAreDrawnAsTrianglesOfWholeQuads)
    {
        capturing->ImmediateBegin(kPrimitiveQuads, 1);
        Vertices(9);
        capturing->ImmediateEnd();
        ASSERT_EQ(capturing->draws.size(), 1u);
        EXPECT_EQ(capturing->draws[0].range.topology, kPrimitiveTriangles);
        EXPECT_EQ(capturing->draws[0].range.indexCount, 12u);
    }

    // A second begin keeps the open primitive; vertices outside a primitive and texture
    // coordinates of units above 3 change nothing; attributes persist until the next begin.
    TEST_F(ImmediateModeTest, BeginsVerticesAndAttributesOutsideTheirPlace)
    {
        capturing->ImmediateVertex(1, 2, 3);
        capturing->ImmediateEnd();
        EXPECT_TRUE(capturing->draws.empty());

        capturing->ImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
        capturing->ImmediateBegin(kPrimitiveLines, 1);
        Vertices(1);
        capturing->ImmediateBegin(kPrimitiveTriangles, 1);
        capturing->ImmediateColor(0.25f, 0.5f, 0.75f, 0.5f);
        capturing->ImmediateTexCoord(4, 9, 9, 9);
        Vertices(2, 1.0f);
        capturing->ImmediateEnd();
        ASSERT_EQ(capturing->draws.size(), 1u);
        EXPECT_EQ(capturing->draws[0].range.topology, kPrimitiveLines);
        EXPECT_EQ(capturing->draws[0].x, (std::vector<float>{0.0f, 1.0f, 2.0f}));
        // Begin reset the colour set before it: the first vertex is white.
        EXPECT_EQ(capturing->draws[0].color, (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    }

    // Without a bound shader each flush reports the missing pass and draws nothing; the chunk
    // is released all the same, so the next primitive draws.
    struct GLEndLogEntry
    {
        std::string message, file;
        int line, mode;
    };
    std::vector<GLEndLogEntry> g_GLEndLog;
    void CollectGLEndLog(const LogEntry& entry, LogType, bool)
    {
        g_GLEndLog.push_back({entry.message, entry.file, entry.line, entry.mode});
    }

    TEST_F(ImmediateModeTest, WithoutAShaderEachFlushIsReportedAndNotDrawn)
    {
        capturing->SetShaderActive(false);
        g_GLEndLog.clear();
        {
            ScopedLogCallback collect(&CollectGLEndLog);
            capturing->ImmediateBegin(kPrimitiveLines, 1);
            Vertices(800);
            capturing->ImmediateEnd();
        }
        EXPECT_TRUE(capturing->draws.empty());
        EXPECT_EQ(log.Count("GL.End requires material.SetPass before!"), 2);
        ASSERT_EQ(g_GLEndLog.size(), 2u);
        for (const GLEndLogEntry& entry : g_GLEndLog)
        {
            EXPECT_EQ(entry.message, "GL.End requires material.SetPass before!");
            EXPECT_EQ(entry.file, "Runtime/GfxDevice/DrawImmediate");
            EXPECT_EQ(entry.line, 172);
            EXPECT_EQ(entry.mode, kLogMessageFlagError);
        }

        capturing->SetShaderActive(true);
        capturing->ImmediateBegin(kPrimitiveLines, 1);
        Vertices(2);
        capturing->ImmediateEnd();
        EXPECT_EQ(DrawnVertexCounts(), std::vector<uint32_t>({2}));

        // The Null renderer is asked too: before any pass it reports the missing one ...
        capturing->SetShaderActive(false);
        capturing->ActAsNullRenderer();
        log.Clear();
        capturing->ImmediateBegin(kPrimitiveLines, 1);
        Vertices(2);
        capturing->ImmediateEnd();
        EXPECT_EQ(log.Count("GL.End requires material.SetPass before!"), 1);
        EXPECT_EQ(capturing->draws.size(), 1u);

        // ... and a pass, which brings no GPU program there, binds its stages as on a device
        // that runs programs.
        log.Clear();
        capturing->SetShaderActive(false);
        capturing->ImmediateBegin(kPrimitiveLines, 1);
        Vertices(2);
        capturing->ImmediateEnd();
        EXPECT_EQ(log.Count("GL.End requires"), 0);
        EXPECT_EQ(capturing->draws.size(), 2u);
    }

    // Resetting the device state closes an open primitive without drawing (its chunk lives
    // only for the frame) and puts the current vertex back to white at the origin.
    TEST_F(ImmediateModeTest, InvalidateStateClosesAnOpenPrimitive)
    {
        capturing->ImmediateBegin(kPrimitiveLines, 1);
        Vertices(3);
        capturing->ImmediateColor(0, 0, 0, 0);
        capturing->InvalidateState();
        capturing->ImmediateVertex(5, 0, 0);
        capturing->ImmediateEnd();
        EXPECT_TRUE(capturing->draws.empty());

        capturing->ImmediateBegin(kPrimitivePoints, 1);
        Vertices(1);
        capturing->ImmediateEnd();
        ASSERT_EQ(capturing->draws.size(), 1u);
        EXPECT_EQ(capturing->draws[0].color, (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    }

    // The per-device state is counted under the device's label for as long as it lives.
    TEST_F(ImmediateModeTest, ItsStateIsCountedWithTheDevice)
    {
        const int64_t before = MemoryManager::GetAllocationCount(kMemGfxDevice);
        void* immediate = ImmediateModeService::Get().CreateImmediateMode(*capturing);
        ASSERT_NE(immediate, nullptr);
        EXPECT_GT(MemoryManager::GetAllocationCount(kMemGfxDevice), before);
        ImmediateModeService::Get().DestroyImmediateMode(immediate);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kMemGfxDevice), before);
    }

} // namespace
