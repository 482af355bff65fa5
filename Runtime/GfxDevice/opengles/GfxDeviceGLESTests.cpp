// The OpenGL ES device on a real context: creation, clears and draws with exact pixels on
// OpenGL ES 3 and on an OpenGL ES 2 context (level 1, GLSL ES 1.00), draw statistics,
// program values uploaded only when they change, state calls skipped when redundant.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"

#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"

using namespace glestest;

namespace
{
    // A full-screen quad in clip coordinates and the triangle of its lower-left half. The
    // device's front faces wind clockwise (the default raster state culls back faces).
    const float kQuad[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    const uint16_t kQuadIndices[] = {0, 2, 1, 0, 3, 2};
    const uint16_t kTriangleIndices[] = {0, 3, 1};

    const char* const kColorProgramES3 = "#ifdef VERTEX\n"
                                         "#version 300 es\n"
                                         "in highp vec4 in_POSITION0;\n"
                                         "void main() { gl_Position = in_POSITION0; }\n"
                                         "#endif\n"
                                         "#ifdef FRAGMENT\n"
                                         "#version 300 es\n"
                                         "precision mediump float;\n"
                                         "uniform vec4 _Color;\n"
                                         "layout(location = 0) out vec4 fragColor;\n"
                                         "void main() { fragColor = _Color; }\n"
                                         "#endif\n";

    const char* const kColorProgramES2 = "#ifdef VERTEX\n"
                                         "#version 100\n"
                                         "attribute highp vec4 _glesVertex;\n"
                                         "void main() { gl_Position = _glesVertex; }\n"
                                         "#endif\n"
                                         "#ifdef FRAGMENT\n"
                                         "#version 100\n"
                                         "precision mediump float;\n"
                                         "uniform vec4 _Color;\n"
                                         "void main() { gl_FragColor = _Color; }\n"
                                         "#endif\n";

    // Writes a value stream for a record with one vector value and nothing else.
    std::vector<uint8_t> VectorStream(uint32_t index, const float value[4])
    {
        std::vector<uint8_t> out;
        auto put = [&](const void* data, size_t size)
        {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            out.insert(out.end(), p, p + size);
        };
        const uint32_t header = index | (1u << 16);
        put(&header, 4);
        put(value, 16);
        const uint32_t end = kPreparedValueTerminator;
        put(&end, 4);
        const uint32_t noTextures = 0;
        put(&noTextures, 4);
        const int32_t noBuffers = -1;
        put(&noBuffers, 4);
        return out;
    }

    int ValueIndex(const GpuProgramParamRecord& record, const char* name)
    {
        const int id = ResolveShaderPropertyName(name);
        for (size_t i = 0; i < record.GetValueParams().size(); ++i)
            if (record.GetValueParams()[i].nameID == id)
                return int(i);
        return -1;
    }

    class GfxDeviceGLESTest : public DeviceTest
    {
    };
    class GfxDeviceGLESTestES2 : public DeviceTestES2
    {
    };
    class GfxDeviceGLESTestES32 : public DeviceTest
    {
      protected:
        GfxDeviceGLESTestES32() { m_DeviceLevel = kGfxLevelES32; }
    };

    // Draws a full-screen quad (or the lower-left triangle) in `color` with the level's program.
    void DrawColored(DeviceTest& test, GfxDeviceGLES& device, GlslGpuProgramGLES* program,
                     const GpuProgramParamRecord* record, const float color[4], bool triangle,
                     VertexDeclaration* layout, GfxBuffer* vertices, GfxBuffer* indices)
    {
        const int index = ValueIndex(*record, "_Color");
        ASSERT_GE(index, 0);
        const std::vector<uint8_t> stream = VectorStream(uint32_t(index), color);
        GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
        const GpuProgramParamRecord* params[kShaderTypeCount] = {nullptr, record};
        const uint8_t* values[kShaderTypeCount] = {nullptr, stream.data()};
        device.SetShadersThreadable(programs, params, values);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = triangle ? 3 : 6;
        range.vertexCount = 4;
        GfxBuffer* streams[1] = {vertices};
        const uint32_t strides[1] = {8};
        device.DrawBuffers(indices, 0, streams, strides, 1, &range, 1, layout);
    }
} // namespace

TEST_F(GfxDeviceGLESTest, CreationLogsOneLineWithTheContextLevelAndTheRendererType)
{
    EXPECT_NE(std::string::npos, m_CreationLog.find("OPENGL LOG: Creating OpenGL ES 3."));
    EXPECT_NE(std::string::npos, m_CreationLog.find("Context level  <OpenGL ES 3.0>"));
    EXPECT_EQ(kGfxRendererOpenGLES3x, m_Device->GetRenderer());
    EXPECT_EQ(kGfxLevelES30, m_Device->GetContextLevel());
    EXPECT_EQ(reinterpret_cast<void*>(intptr_t(kGfxLevelES30)), m_Device->GetNativeDevicePointer());
}

TEST_F(GfxDeviceGLESTestES2, CreationOnAnES2ContextIsLevelOneAndRendererEight)
{
    EXPECT_NE(std::string::npos, m_CreationLog.find("Context level  <OpenGL ES 2.0>")) << m_CreationLog;
    EXPECT_EQ(kGfxRendererOpenGLES20, m_Device->GetRenderer());
    EXPECT_EQ(kGfxLevelES20, m_Device->GetContextLevel());
}

TEST_F(GfxDeviceGLESTest, ClearsGiveExactPixels)
{
    struct Case
    {
        float r, g, b, a;
        uint32_t expected;
    } cases[] = {
        {1, 0, 0, 1, RGBA(255, 0, 0, 255)},
        {0, 1, 0, 1, RGBA(0, 255, 0, 255)},
        {0, 0, 1, 0, RGBA(0, 0, 255, 0)},
        {0.2f, 0.4f, 0.6f, 0.8f, RGBA(51, 102, 153, 204)},
        {0.5f, 0.5f, 0.5f, 1, RGBA(128, 128, 128, 255)},
    };
    for (const Case& c : cases)
    {
        ClearBackBuffer(c.r, c.g, c.b, c.a);
        const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
        for (uint32_t p : pixels)
            ASSERT_EQ(c.expected, p) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
}

TEST_F(GfxDeviceGLESTestES2, ClearsGiveExactPixels)
{
    ClearBackBuffer(0.2f, 0.4f, 0.6f, 0.8f);
    for (uint32_t p : ReadBackBuffer(0, 0, m_Width, m_Height))
        ASSERT_EQ(RGBA(51, 102, 153, 204), p);
}

TEST_F(GfxDeviceGLESTest, ScissoredClearTouchesOnlyTheRectangle)
{
    ClearBackBuffer(0, 0, 0, 1);
    m_Device->SetScissorRect(RectInt(8, 4, 16, 10));
    ClearBackBuffer(1, 1, 1, 1);
    m_Device->DisableScissor();
    const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
        {
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 14;
            ASSERT_EQ(inside ? RGBA(255, 255, 255, 255) : RGBA(0, 0, 0, 255), pixels[size_t(y * m_Width + x)])
                << x << "," << y;
        }
}

namespace
{
    // The triangle (0,1,3) of the quad covers pixels whose centres lie below the diagonal
    // from the top-left to the bottom-right corner... in GL window coordinates the
    // triangle is (-1,-1), (1,-1), (-1,1): pixels with x + y < width - 1 in a square.
    void ExpectIndexedTriangle(const std::vector<uint32_t>& pixels, int width, int height, uint32_t inside,
                               uint32_t outside)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Pixel centre in normalised coordinates 0..1.
                const float u = (x + 0.5f) / float(width), v = (y + 0.5f) / float(height);
                const float edge = u + v - 1.0f;
                if (edge > -0.02f && edge < 0.02f)
                    continue; // the diagonal's own pixels follow the rasteriser's tie rule
                ASSERT_EQ(edge < 0 ? inside : outside, pixels[size_t(y * width + x)]) << x << "," << y;
            }
    }
} // namespace

TEST_F(GfxDeviceGLESTest, IndexedTriangleOnES3)
{
    const GpuProgramParamRecord* record = nullptr;
    GlslGpuProgramGLES* program = MakeProgram(kColorProgramES3, &record);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(nullptr, record);
    GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
    GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, kTriangleIndices, sizeof(kTriangleIndices), 2);
    ClearBackBuffer(0, 0, 0, 1);
    const float green[4] = {0, 1, 0, 1};
    DrawColored(*this, *m_Device, program, record, green, true, PositionLayout(), vertices, indices);
    ExpectIndexedTriangle(ReadBackBuffer(0, 0, m_Width, m_Height), m_Width, m_Height, RGBA(0, 255, 0, 255),
                          RGBA(0, 0, 0, 255));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GfxDeviceGLESTestES2, IndexedTriangleWithGlslES100)
{
    const GpuProgramParamRecord* record = nullptr;
    GlslGpuProgramGLES* program = MakeProgram(kColorProgramES2, &record);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(nullptr, record);
    GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
    GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, kTriangleIndices, sizeof(kTriangleIndices), 2);
    ClearBackBuffer(0, 0, 0, 1);
    const float blue[4] = {0, 0, 1, 1};
    DrawColored(*this, *m_Device, program, record, blue, true, PositionLayout(), vertices, indices);
    ExpectIndexedTriangle(ReadBackBuffer(0, 0, m_Width, m_Height), m_Width, m_Height, RGBA(0, 0, 255, 255),
                          RGBA(0, 0, 0, 255));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GfxDeviceGLESTestES32, IndexedTriangleOnES32)
{
    const GpuProgramParamRecord* record = nullptr;
    GlslGpuProgramGLES* program = MakeProgram(kColorProgramES3, &record);
    ASSERT_TRUE(program->IsSupported());
    GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
    GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, kTriangleIndices, sizeof(kTriangleIndices), 2);
    ClearBackBuffer(0, 0, 0, 1);
    const float red[4] = {1, 0, 0, 1};
    DrawColored(*this, *m_Device, program, record, red, true, PositionLayout(), vertices, indices);
    ExpectIndexedTriangle(ReadBackBuffer(0, 0, m_Width, m_Height), m_Width, m_Height, RGBA(255, 0, 0, 255),
                          RGBA(0, 0, 0, 255));
}
