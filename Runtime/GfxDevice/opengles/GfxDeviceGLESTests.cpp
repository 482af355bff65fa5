// The OpenGL ES device on a real context: creation, clears and draws with exact pixels on
// OpenGL ES 3 and on an OpenGL ES 2 context (level 1, GLSL ES 1.00), draw statistics,
// program values uploaded only when they change, state calls skipped when redundant.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"

#include "Runtime/GfxDevice/GfxDrawBuffersBatch.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

using namespace glestest;

namespace
{
    // A full-screen quad in clip coordinates and the triangle of its lower-left half. The
    // device's front faces wind clockwise (the default raster state culls back faces).
    const float kQuad[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    // Both triangles wind clockwise, as the device's front faces do. Bytes 0 to 5 hold the
    // lower-right triangle (0, 2, 1), bytes 6 to 11 the upper-left one (0, 3, 2). The batch test
    // reaches the second through a first-index byte offset of 6, so the order of the two halves
    // matters.
    const uint16_t kQuadIndices[] = {0, 2, 1, 0, 3, 2};
    // Corners (-1,-1), (-1,1) and (1,-1), taken clockwise. With 0, 1, 3 instead, the default
    // back-face culling would drop the triangle and the pixel checks would find only the clear
    // colour.
    const uint16_t kTriangleIndices[] = {0, 3, 1};

    // One string carries both stages, and the VERTEX and FRAGMENT macros pick the part that is
    // compiled. The vertex data has only x and y; GL fills in z as 0 and w as 1 for components
    // that an attribute array lacks, so the positions are already clip coordinates.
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

    // The same program in GLSL ES 1.00: attributes instead of inputs, another position name and
    // the built-in gl_FragColor. The uniform keeps the name _Color, so the helpers that set it
    // serve both versions.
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

    // This function and the next are declared ahead of the fixture template because its body calls
    // them by unqualified name. Argument-dependent lookup does not search this unnamed namespace,
    // so a declaration that came only after the template would not be found.
    void ExpectIndexedTriangleGLES(const std::vector<uint32_t>& pixels, int width, int height, uint32_t inside,
                                   uint32_t outside);
    // The default for baseVertex stands here alone; C++ does not let the definition further down
    // repeat it.
    void DrawIndexedGLESTest(GfxDeviceGLES& device, int indexCount, VertexDeclaration* layout, GfxBuffer* vertices,
                             GfxBuffer* indices, int baseVertex = 0);

    // The indexed lower-left triangle of the quad in one colour over black, checked pixel by
    // pixel, on the fixture's context level.
    template <class Base> class TriangleFixtureGLES : public Base
    {
      protected:
        // Members of the base are reached through this-> because the base class depends on the
        // template parameter. Channels should be 0 or 1: the expected pixel is truncated, so 0.5
        // would ask for 127, where GL's rounding of 127.5 gives the 128 the clear tests expect.
        void DrawAndCheckTriangle(const char* source, float r, float g, float b)
        {
            const GpuProgramParamRecord* record = nullptr;
            GlslGpuProgramGLES* program = this->MakeProgram(source, &record);
            // A failed ASSERT returns from this helper alone, not from the test that called it,
            // which is also why the helper has to return void.
            ASSERT_TRUE(program->IsSupported());
            ASSERT_NE(nullptr, record);
            GfxBuffer* vertices = this->MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
            GfxBuffer* indices = this->MakeBuffer(kGfxBufferTargetIndex, kTriangleIndices, sizeof(kTriangleIndices), 2);
            // The clear comes before the program and its values are set, and its opaque black is
            // the outside colour expected below. A pixel the draw misses therefore shows as
            // exactly (0, 0, 0, 255).
            this->ClearBackBuffer(0, 0, 0, 1);
            TestProperties properties;
            properties.SetVector("_Color", r, g, b, 1);
            this->UseProgram(program, record, properties);
            DrawIndexedGLESTest(*this->m_Device, 3, this->PositionLayout(), vertices, indices);
            ExpectIndexedTriangleGLES(this->ReadBackBuffer(0, 0, this->m_Width, this->m_Height), this->m_Width,
                                      this->m_Height, RGBA(uint8_t(r * 255), uint8_t(g * 255), uint8_t(b * 255), 255),
                                      RGBA(0, 0, 0, 255));
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        }

        // A region of the drawn triangle read into a wider image at an offset (row pitch
        // larger than the region) and packed: both agree with the whole frame read back, and
        // the image around the region is untouched.
        void ReadRegionsIntoImages(const char* program)
        {
            // Yellow over black gives the frame two known colours, both different from the fill
            // value used below. The whole frame is then read once and serves as the reference for
            // the region reads.
            DrawAndCheckTriangle(program, 1, 1, 0);
            const int frameWidth = this->m_Width;
            const std::vector<uint32_t> frame = this->ReadBackBuffer(0, 0, frameWidth, this->m_Height);
            struct Case
            {
                // The first row is packed: the image is as wide as the region and the offset is
                // zero. The other two leave a margin on both sides, since 3 + 20 is less than 40
                // and 5 + 20 less than 41; the odd width also gives a row length that is no
                // multiple of 8 bytes.
                int imageWidth, dstX, dstY;
            } cases[] = {{20, 0, 0}, {40, 3, 2}, {41, 5, 1}};
            // The region covers columns 4 to 23 and rows 6 to 35 of the frame, so the back buffer
            // has to be at least 24 by 36 pixels. The four numbers differ, so exchanged arguments
            // would show up as wrong pixels.
            const int x = 4, y = 6, width = 20, height = 30;
            for (const Case& c : cases)
            {
                // There is one row more than the region needs below its offset. For the offset (3,
                // 2) that makes 33 rows, of which rows 2 to 31 are written; row 32 reveals a read
                // that runs too far.
                const int imageHeight = height + c.dstY + 1;
                // The fill value has no byte that is 0 or 255, so it cannot be taken for the black
                // or the yellow of the frame. Any pixel outside the region that changed is
                // therefore noticed.
                std::vector<uint32_t> image(size_t(c.imageWidth) * size_t(imageHeight), 0xDEADBEEFu);
                // The pitch is given in bytes, four for each pixel: 160 for the image 40 wide. The
                // region's offset inside the image is passed separately, so the pointer is that of
                // the image's first pixel and not of the region's.
                ASSERT_TRUE(this->m_Device->GetCurrentFrameBuffer().ReadPixels(
                    kFormatRGBA8_UNorm, reinterpret_cast<uint8_t*>(image.data()), c.imageWidth * 4, x, y, width, height,
                    c.dstX, c.dstY));
                for (int iy = 0; iy < imageHeight; ++iy)
                    for (int ix = 0; ix < c.imageWidth; ++ix)
                    {
                        // Image coordinates are turned back into region coordinates. With the
                        // offset (3, 2), image pixel (3, 2) is region (0, 0) and must equal frame
                        // pixel (4, 6), while image pixel (23, 2) gives fx = 20, one past the
                        // region, and must still hold the fill value.
                        const int fx = ix - c.dstX, fy = iy - c.dstY;
                        const bool inside = fx >= 0 && fx < width && fy >= 0 && fy < height;
                        const uint32_t expected = inside ? frame[size_t((y + fy) * frameWidth + x + fx)] : 0xDEADBEEFu;
                        ASSERT_EQ(expected, image[size_t(iy * c.imageWidth + ix)])
                            << "image width " << c.imageWidth << " at " << ix << "," << iy;
                    }
            }
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        }
    };
    // An empty class for each context level gives gtest a fixture of its own to name the tests
    // after, while the drawing helpers come from the shared template.
    class GfxDeviceGLESTest : public TriangleFixtureGLES<DeviceTest>
    {
    };
    class GfxDeviceGLESTestES2 : public TriangleFixtureGLES<DeviceTestES2>
    {
    };
    class GfxDeviceGLESTestES32 : public TriangleFixtureGLES<DeviceTest>
    {
      protected:
        // The level is set in the constructor because gtest runs SetUp after it, and a test body
        // already finds its device made. An assignment in the body would come too late to choose
        // the context.
        GfxDeviceGLESTestES32() { m_DeviceLevel = kLevelES32; }
    };

    // Draws the quad (6 indices) or its lower-left triangle (3 indices) with the program
    // current, through the device's indexed draw.
    void DrawIndexedGLESTest(GfxDeviceGLES& device, int indexCount, VertexDeclaration* layout, GfxBuffer* vertices,
                             GfxBuffer* indices, int baseVertex)
    {
        // Fields not set here keep the range's defaults, so the draw starts at the first index and
        // is not instanced. vertexCount is the quad's four vertices whatever the index count, also
        // when a triangle uses three of them.
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = uint32_t(indexCount);
        range.vertexCount = 4;
        range.baseVertex = baseVertex;
        GfxBuffer* streams[1] = {vertices};
        // Two floats make one vertex, hence 8 bytes. Buffers passed to this helper must have that
        // layout, because the stride is not taken from the buffer.
        const uint32_t strides[1] = {8};
        device.DrawBuffers(indices, 0, streams, strides, 1, &range, 1, layout);
    }

    TEST_F(GfxDeviceGLESTest, CreationLogsOneLineWithTheContextLevelAndTheRendererType)
    {
        // The text stops after the dot, so any ES 3 minor version passes here. The line after it
        // pins the level that the device actually settled on to 3.0.
        EXPECT_NE(std::string::npos, m_CreationLog.find("OPENGL LOG: Creating OpenGL ES 3."));
        EXPECT_NE(std::string::npos, m_CreationLog.find("Context level  <OpenGL ES 3.0>"));
        EXPECT_EQ(kGfxRendererOpenGLES3x, m_Device->GetRenderer());
        EXPECT_EQ(kLevelES30, m_Device->GetContextLevel());
        // The native pointer carries the number of the context level and is not an address. Going
        // through intptr_t widens the value to pointer size before the cast.
        EXPECT_EQ(reinterpret_cast<void*>(intptr_t(kLevelES30)), m_Device->GetNativeDevicePointer());
        EXPECT_EQ(GLenum(GL_NO_ERROR), m_ErrorAfterInit) << "the capability queries leave no GL error behind";
    }

    TEST_F(GfxDeviceGLESTest, InitMakesTheContextManager)
    {
        // The counterpart of the construction test further down, where a device that was
        // constructed and never initialised returns null from the same call. Together they tie the
        // manager's creation to initialisation.
        EXPECT_NE(m_Device->FindContextManager(), nullptr);
    }

    // A buffer written once by the CPU (mode 0: every frame's temporary geometry) opens its
    // write as the other CPU-written modes do, and the bytes written are the buffer's.
    TEST_F(GfxDeviceGLESTest, ABufferWrittenOnceOpensAWriteAndKeepsItsBytes)
    {
        // The buffer is created without initial data, so what is read back below can only come
        // from the write opened on it. Its 64 bytes are four elements of 16.
        GfxBuffer* buffer = MakeBuffer(kGfxBufferTargetVertex, nullptr, 64, 16, kGfxBufferModeImmutable);
        ASSERT_NE(nullptr, buffer);
        // The returned pointer may be used until EndBufferWrite, which is told how many bytes were
        // written. The pattern i * 3 reaches 189 at the last byte, so nothing wraps and the first
        // and last bytes differ.
        uint8_t* out = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 0, 64));
        ASSERT_NE(nullptr, out);
        for (int i = 0; i < 64; ++i)
            out[i] = uint8_t(i * 3);
        m_Device->EndBufferWrite(buffer, 64);
        DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        ASSERT_NE(nullptr, data);
        // The bytes are read through a GL mapping opened for reading, so the check looks at the
        // buffer object's contents. The mapping has to be closed again before GL may use the
        // buffer for anything else.
        const uint8_t* back = static_cast<const uint8_t*>(data->Map(0, 64, GL_MAP_READ_BIT));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(0, back[0]);
        EXPECT_EQ(63 * 3 % 256, back[63]);
        data->Unmap();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Outside the device fixture: a device's destruction takes the process's buffer pool and
    // the master context down with it, which a second device beside the fixture's would pull
    // from under the fixture's own.
    TEST(GfxDeviceGLESConstruction, TheConstructorMakesNoContextManager)
    {
        // A device that is constructed and destroyed without being initialised. It needs no
        // context, so the test runs without the fixture and its master context.
        GfxDeviceGLES unset;
        EXPECT_EQ(unset.FindContextManager(), nullptr);
    }

    // The texture-ID map outlives devices, but the records a device's textures made name that
    // device's GL objects: its destruction frees them, so a later device never finds a dead
    // context's names under a reused ID.
    TEST(GfxDeviceGLESConstruction, DestructionFreesTheTextureRecordsOfItsTextures)
    {
        // The record is made directly in the map, with a number for a name that stands for no
        // texture of this test. The scope below only runs a device's destructor, and that alone
        // has to remove the record.
        const uint32_t id = 4321;
        TextureGLES* record = TextureIdMapGLES::GetOrCreate(id);
        ASSERT_NE(nullptr, record);
        record->name = 77;
        {
            GfxDeviceGLES gone;
        }
        // The record is looked up by its ID again and not through the pointer from above, which
        // must not be read once the device's destruction has freed what it pointed to.
        EXPECT_EQ(nullptr, TextureIdMapGLES::Query(id));
    }

    // A forced cull mode re-applies the record last set with that mode; -1 gives back the record's
    // own, also under a global depth bias (which is added once, not again on each re-apply).
    TEST_F(GfxDeviceGLESTest, AForcedCullModeComesOffAgainAndTheDepthBiasIsAddedOnce)
    {
        // Back-face culling is the record's own mode here, so the forced front mode and the
        // restored one give different answers from GL.
        GfxRasterState back;
        back.cullMode = kCullBack;
        m_Device->SetRasterState(m_Device->CreateRasterState(back));
        // The mode is asked of GL and not of the device, so a device that recorded a change
        // without applying it would fail.
        const auto cullFace = []()
        {
            GLint mode = 0;
            glGetIntegerv(GL_CULL_FACE_MODE, &mode);
            return mode;
        };
        EXPECT_EQ(GL_BACK, cullFace());
        // The forced mode must take effect at once, without another SetRasterState. The record set
        // last is kept by the device, and -1 makes it apply that record as it was given.
        m_Device->SetForceCullMode(kCullFront);
        EXPECT_EQ(GL_FRONT, cullFace());
        m_Device->SetForceCullMode(-1);
        EXPECT_EQ(GL_BACK, cullFace());

        // The first argument arrives in GL as the offset units and the second as the slope factor.
        // The raster state is set again afterwards, so that the bias is part of the applied record
        // before the forced mode goes on and comes off.
        m_Device->SetGlobalDepthBias(1.0f, 2.0f);
        m_Device->SetRasterState(m_Device->CreateRasterState(back));
        m_Device->SetForceCullMode(kCullFront);
        m_Device->SetForceCullMode(-1);
        GLfloat units = 0, factor = 0;
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        // Each forced change re-applies the record. Had the bias been added to the stored record
        // each time, the units would have grown to 2 or more and the factor to 4 or more; they
        // must still be 1 and 2.
        EXPECT_EQ(1.0f, units);
        EXPECT_EQ(2.0f, factor);
        EXPECT_EQ(GL_BACK, cullFace());
        // The bias is taken away again, so it is not left on the device when the test ends.
        m_Device->SetGlobalDepthBias(0.0f, 0.0f);
    }

    // An object's mirror and the view's (the user back-face mode) each turn the front faces
    // round, in either order; both together give the unmirrored winding back.
    TEST_F(GfxDeviceGLESTest, ObjectAndViewMirrorsEachTurnTheWindingRound)
    {
        // GL is asked for the winding directly. The front is clockwise when the two flags are
        // equal and counter-clockwise when exactly one of them is set.
        const auto frontFace = []()
        {
            GLint face = 0;
            glGetIntegerv(GL_FRONT_FACE, &face);
            return face;
        };
        // The rows build on each other: a row changes one flag and leaves the other as the rows
        // before it set it. Reordering them would make the expected windings wrong. Between them
        // they reach the doubly mirrored state from both sides and leave it from both sides.
        struct Step
        {
            const char* what;
            std::function<void(GfxDevice&)> change;
            GLint front;
        } const steps[] = {
            {"neither", [](GfxDevice& d) { d.SetFrontFaceFlip(false); }, GL_CW},
            {"the object", [](GfxDevice& d) { d.SetFrontFaceFlip(true); }, GL_CCW},
            {"the object and the view", [](GfxDevice& d) { d.SetUserBackfaceMode(true); }, GL_CW},
            {"the view", [](GfxDevice& d) { d.SetFrontFaceFlip(false); }, GL_CCW},
            {"the view and the object again", [](GfxDevice& d) { d.SetFrontFaceFlip(true); }, GL_CW},
            {"the object alone again", [](GfxDevice& d) { d.SetUserBackfaceMode(false); }, GL_CCW},
            {"neither again", [](GfxDevice& d) { d.SetFrontFaceFlip(false); }, GL_CW},
        };
        for (const Step& step : steps)
        {
            step.change(*m_Device);
            EXPECT_EQ(step.front, frontFace()) << step.what;
        }
    }

    // The state-changed flag is the base device's render-state flag: set by initialisation,
    // by the culling switches when they change, and at the frame's edges.
    TEST_F(GfxDeviceGLESTest, CullingSwitchesAndFrameEdgesMarkTheBaseRenderStateChanged)
    {
        // Read before any step runs, because the loop clears the flag itself.
        EXPECT_TRUE(m_Device->IsRenderStateDirty()) << "after initialisation";
        // The first row sets the mode the device already has and must leave the flag alone. The
        // next one inverts it, whatever it was. The forced cull row picks a value that differs
        // from the current one: 0 gives 1, and anything else, -1 included, gives 0.
        struct Step
        {
            const char* what;
            std::function<void(GfxDevice&)> change;
            bool dirty;
        } const steps[] = {
            {"same backface mode", [](GfxDevice& d) { d.SetUserBackfaceMode(d.GetUserBackfaceMode()); }, false},
            {"backface mode", [](GfxDevice& d) { d.SetUserBackfaceMode(!d.GetUserBackfaceMode()); }, true},
            {"forced cull", [](GfxDevice& d) { d.SetForceCullMode(d.GetForceCullMode() == 0 ? 1 : 0); }, true},
            {"frame start", [](GfxDevice& d) { d.BeginFrame(); }, true},
            {"frame end", [](GfxDevice& d) { d.EndFrame(); }, true},
        };
        for (const Step& step : steps)
        {
            // The flag is cleared before each step, so a row cannot pass on what an earlier one
            // left. The rows run in order, which also makes the frame's end follow its start.
            m_Device->SetRenderStateDirty(false);
            step.change(*m_Device);
            EXPECT_EQ(step.dirty, m_Device->IsRenderStateDirty()) << step.what;
        }
        // Both switches go back to their unforced values, since the rows above leave them changed.
        m_Device->SetUserBackfaceMode(false);
        m_Device->SetForceCullMode(-1);
    }

    // The level, the renderer type and the log line are three separate answers, and code that
    // chooses between ES 2 and ES 3 paths may ask any of them. They have to agree that this
    // context is level one.
    TEST_F(GfxDeviceGLESTestES2, CreationOnAnES2ContextIsLevelOneAndRendererEight)
    {
        EXPECT_NE(std::string::npos, m_CreationLog.find("Context level  <OpenGL ES 2.0>")) << m_CreationLog;
        EXPECT_EQ(kGfxRendererOpenGLES20, m_Device->GetRenderer());
        EXPECT_EQ(kLevelES20, m_Device->GetContextLevel());
        EXPECT_EQ(GLenum(GL_NO_ERROR), m_ErrorAfterInit);
    }

    // An 8-bit channel holds the clear value times 255, rounded to nearest: 0.2 gives 51 and 0.8
    // gives 204, while 0.5 gives 127.5 and becomes 128. The row with alpha 0 shows that alpha is
    // stored as given and not forced to opaque.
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
            // The whole buffer is read, not one sample, so a clear that covers only part of it
            // fails as well.
            const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
            for (uint32_t p : pixels)
                ASSERT_EQ(c.expected, p) << c.r << " " << c.g << " " << c.b << " " << c.a;
        }
    }

    // One colour with four different channel values is enough to show a swapped or dropped
    // channel. The numbers are those of the ES 3 test, so both levels are held to the same
    // rounding.
    TEST_F(GfxDeviceGLESTestES2, ClearsGiveExactPixels)
    {
        ClearBackBuffer(0.2f, 0.4f, 0.6f, 0.8f);
        for (uint32_t p : ReadBackBuffer(0, 0, m_Width, m_Height))
            ASSERT_EQ(RGBA(51, 102, 153, 204), p);
    }

    TEST_F(GfxDeviceGLESTest, ScissoredClearTouchesOnlyTheRectangle)
    {
        ClearBackBuffer(0, 0, 0, 1);
        // Column 8 up to but not including 24, row 4 up to but not including 14: the rectangle is
        // position and size, not two corners. The scissor stays on through the second clear and
        // comes off before the read.
        m_Device->SetScissorRect(RectInt(8, 4, 16, 10));
        ClearBackBuffer(1, 1, 1, 1);
        m_Device->DisableScissor();
        const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                // The limits are half open, so x = 23 is white and x = 24 still black. The whole
                // buffer is checked, which catches a clear that is one pixel too large as well as
                // one too small.
                const bool inside = x >= 8 && x < 24 && y >= 4 && y < 14;
                ASSERT_EQ(inside ? RGBA(255, 255, 255, 255) : RGBA(0, 0, 0, 255), pixels[size_t(y * m_Width + x)])
                    << x << "," << y;
            }
    }

    // A stereo draw's hook reaches the single-pass stereo support: in instanced stereo drawing
    // the right eye alone, it brings back the left eye's viewport for what follows.
    TEST_F(GfxDeviceGLESTest, BeforeStereoDrawIsHandedToTheStereoSupport)
    {
        m_Device->SetSinglePassStereo(2);
        m_Device->SetStereoActiveEye(2);
        // Only the left eye's viewport is given. Its four numbers all differ, so a mix-up of
        // position and size cannot go unnoticed.
        m_Device->SetStereoViewport(0, RectInt(2, 3, 5, 7));
        m_Device->BeforeStereoDraw(nullptr);
        // The framebuffer's pending viewport is looked at, not GL's: the hook chooses the viewport
        // for what follows, and it need not have reached GL yet.
        EXPECT_EQ(m_Device->GetCurrentFrameBuffer().GetPendingViewport(), RectInt(2, 3, 5, 7));
        // The active eye is put back first and single-pass stereo is turned off last, so the mode
        // is not left on for what the device does when the test ends.
        m_Device->SetStereoActiveEye(3);
        m_Device->SetSinglePassStereo(0);
    }

    // A draw without vertex buffers ends as every draw does: in instanced stereo drawing the
    // right eye alone, the left eye's viewport is back once it is drawn.
    TEST_F(GfxDeviceGLESTest, ADrawWithoutVertexBuffersEndsItsStereoDraw)
    {
        m_Device->SetSinglePassStereo(2);
        m_Device->SetStereoActiveEye(2);
        m_Device->SetStereoViewport(0, RectInt(2, 3, 5, 7));
        // The right eye gets a viewport different from the left one. After the draw the pending
        // viewport tells whether the left eye's was brought back or the right eye's simply stayed.
        m_Device->SetStereoViewport(1, RectInt(11, 13, 17, 19));
        // Three vertices and one instance without any vertex buffer. This call has its own path
        // through the device, and that path has to end the stereo draw as DrawBuffers does.
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(m_Device->GetCurrentFrameBuffer().GetPendingViewport(), RectInt(2, 3, 5, 7));
        m_Device->SetStereoActiveEye(3);
        m_Device->SetSinglePassStereo(0);
    }

    // The shell makes the screen's buffers again when the screen turns: the back buffer chosen as
    // the target before (bound, or still waiting for its first draw) clears the new storage, never
    // the framebuffer of the storage that was deleted.
    TEST_F(GfxDeviceGLESTest, ABackBufferMadeAgainIsWhatTheTargetChosenBeforeClears)
    {
        // The second round starts from the storage the first one made, so the sizes are swapped
        // back. That works only because the fixture's handles and sizes are replaced at the end of
        // each round.
        for (const bool boundBefore : {true, false})
        {
            FrameBufferGLES& fb = m_Device->GetCurrentFrameBuffer();
            // Clearing makes the device bind the old framebuffer; setting the targets alone leaves
            // it waiting for its first use. In both cases the device holds on to a choice made
            // before the storage is replaced.
            if (boundBefore)
                ClearBackBuffer(0, 0, 0, 1);
            else
                fb.SetRenderTargets(fb.GetDefaultSetup());
            // The turned screen: new renderbuffers of the swapped size in a new framebuffer,
            // the old ones deleted, the same records pointed at the new storage.
            const int width = m_Height, height = m_Width;
            // The new objects are made with plain GL calls, as a window system layer would make
            // them, and the device learns of them only through the setup and registration calls
            // below.
            GLuint renderbuffers[2] = {};
            glGenRenderbuffers(2, renderbuffers);
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            GLuint framebuffer = 0;
            // The new framebuffer is generated while the old one still exists, so GL cannot give
            // it the same name. That keeps the binding check at the end meaningful: the old name
            // would be a different number.
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
            // Depth and stencil attach the same renderbuffer, because its format packs both.
            // Without the stencil attachment the clear of the stencil would have nothing to work
            // on.
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
            ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
            GLuint old[2] = {m_ColorRenderbuffer, m_DepthRenderbuffer};
            glDeleteRenderbuffers(2, old);
            // The old framebuffer is no longer the bound one at this point, so deleting it does
            // not reset GL's binding. The device's knowledge of it is now out of date, and the
            // registration below has to correct that.
            glDeleteFramebuffers(1, &m_Framebuffer);
            m_ColorRenderbuffer = renderbuffers[0];
            m_DepthRenderbuffer = renderbuffers[1];
            m_Framebuffer = framebuffer;
            // The existing surface records are passed in, so they are pointed at the new storage
            // and keep their addresses. Target setups that hold those addresses, the default one
            // among them, therefore still name the right surfaces.
            m_Device->SetupExternalSurfaceGLES(m_BackColor, true, kTexDim2D, TextureID(), m_ColorRenderbuffer,
                                               kFormatRGBA8_UNorm, 0, width, height, 1, 1, true);
            m_Device->SetupExternalSurfaceGLES(m_BackDepth, false, kTexDim2D, TextureID(), m_DepthRenderbuffer,
                                               kFormatD24_UNorm_S8_UInt, 0, width, height, 1, 1, true);
            RenderTargetSetup shell;
            shell.color[0] = RenderSurfaceHandle(m_BackColor);
            shell.colorCount = 1;
            shell.depth = RenderSurfaceHandle(m_BackDepth);
            // The framebuffer is registered for exactly this pair of surfaces and for the context
            // current now. A lookup of the same setup then finds the new name and not the deleted
            // one.
            fb.RegisterFramebuffer(shell, HandleGLES{m_Framebuffer, m_Device->GetApi().GetCurrentContext()});
            m_Device->SetBackBufferColorDepthSurface(m_BackColor, m_BackDepth);
            std::swap(m_Width, m_Height);
            // Errors raised while the objects were being exchanged are thrown away, so the check
            // after the clear reports the clear alone.
            while (glGetError() != GL_NO_ERROR)
            {
            }

            // The viewport must follow the swapped sizes: after a turn the old rectangle would
            // leave a strip of the new buffer uncovered.
            m_Device->SetViewport(RectInt(0, 0, m_Width, m_Height));
            ClearBackBuffer(0.2f, 0.4f, 0.6f, 0.8f);
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << (boundBefore ? "bound" : "pending");
            // The pixels alone would not show which framebuffer was written, so GL is asked for
            // its draw binding as well; it must be the newly registered name.
            GLint bound = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
            EXPECT_EQ(GLint(m_Framebuffer), bound) << (boundBefore ? "bound" : "pending");
            for (uint32_t p : ReadBackBuffer(0, 0, m_Width, m_Height))
                ASSERT_EQ(RGBA(51, 102, 153, 204), p) << (boundBefore ? "bound" : "pending");
        }
    }

    // A clear opens the colour, depth and stencil writes it needs whatever the states before it
    // masked, and leaves them open; states that already write everything stay as they are.
    TEST_F(GfxDeviceGLESTest, AClearWritesThroughEveryMaskTheStatesBeforeItSet)
    {
        // The colour mask is closed on every render target in one record and left open for red
        // alone in the other. Bit 3 stands for red in the device's mask, hence 0x8.
        GfxBlendState noColor, redOnly;
        for (GfxBlendState::RenderTarget& t : noColor.renderTarget)
            t.writeMask = 0;
        redOnly.renderTarget[0].writeMask = 0x8;
        GfxDepthState noDepthWrite;
        noDepthWrite.depthWrite = 0;
        GfxStencilState noStencilWrite;
        noStencilWrite.writeMask = 0;
        // The lambdas capture the records above by reference and run later in the loop, so the
        // records have to live as long as the table does. The last row closes colour, depth and
        // stencil together.
        struct Case
        {
            const char* what;
            std::function<void()> set;
        } cases[] = {
            {"everything open", [] {}},
            {"no colour", [&] { m_Device->SetBlendState(m_Device->CreateBlendState(noColor)); }},
            {"red only", [&] { m_Device->SetBlendState(m_Device->CreateBlendState(redOnly)); }},
            {"no depth write", [&] { m_Device->SetDepthState(m_Device->CreateDepthState(noDepthWrite)); }},
            {"no stencil write", [&] { m_Device->SetStencilState(m_Device->CreateStencilState(noStencilWrite), 0); }},
            {"nothing written",
             [&]
             {
                 m_Device->SetBlendState(m_Device->CreateBlendState(noColor));
                 m_Device->SetDepthState(m_Device->CreateDepthState(noDepthWrite));
                 m_Device->SetStencilState(m_Device->CreateStencilState(noStencilWrite), 0);
             }},
        };
        for (const Case& c : cases)
        {
            // Every row starts from default states and a black buffer. A clear that was masked
            // would leave black or part of it behind, and a mask left by the row before cannot
            // influence the next one.
            m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
            m_Device->SetDepthState(m_Device->CreateDepthState(GfxDepthState()));
            m_Device->SetStencilState(m_Device->CreateStencilState(GfxStencilState()), 0);
            ClearBackBuffer(0, 0, 0, 1);
            c.set();
            ClearBackBuffer(0.2f, 0.4f, 0.6f, 0.8f);
            // GL's own masks are read after the second clear. They must be open and not put back
            // to what the row had closed, so a later draw has to set its states again to get its
            // masks.
            GLboolean colorMask[4] = {};
            GLboolean depthMask = GL_FALSE;
            GLint stencilMask = 0;
            glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
            glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
            for (GLboolean m : colorMask)
                EXPECT_EQ(GLboolean(GL_TRUE), m) << c.what;
            EXPECT_EQ(GLboolean(GL_TRUE), depthMask) << c.what;
            // Only the lower eight bits are compared, the width of the stencil buffer; GL's mask
            // has more bits and their value is of no interest here.
            EXPECT_EQ(0xFF, stencilMask & 0xFF) << c.what;
            for (uint32_t p : ReadBackBuffer(0, 0, m_Width, m_Height))
                ASSERT_EQ(RGBA(51, 102, 153, 204), p) << c.what;
        }
    }

    // The shell chooses the back buffer at a frame's start with a clear owed to it: the first use
    // of the target does that clear, unless the first use is a clear of all of it (a camera's),
    // which is then the only one. Each row starts from a white "last frame".
    TEST_F(GfxDeviceGLESTest, AClearOwedToTheTargetIsDoneByItsFirstUseUnlessThatClearsAllOfIt)
    {
        // Red is what the rows clear to, black is the colour of the owed clear, and white is the
        // frame before. A white pixel at the end means that neither clear reached it.
        const uint32_t red = RGBA(255, 0, 0, 255), black = RGBA(0, 0, 0, 255);
        const RectInt part(8, 4, 16, 10);
        const auto inPart = [&](int x, int y)
        { return x >= part.x && x < part.x + part.width && y >= part.y && y < part.y + part.height; };
        FrameBufferGLES& fb = m_Device->GetCurrentFrameBuffer();
        // The depth and stencil values stay the same throughout; the rows differ in which of the
        // buffers they name.
        const auto clearRed = [&](uint32_t flags) { m_Device->Clear(flags, ColorRGBAf(1, 0, 0, 1), 1.0f, 0); };
        // clears counts the glClear calls from the moment the clear is owed until it has been
        // settled. A full clear replaces the owed one and gives 1. A clear that leaves the stencil
        // out, or reaches only part of the pixels, cannot replace it, so the owed one runs first
        // and the count is 2.
        struct Case
        {
            const char* what;
            std::function<void()> use;
            std::function<uint32_t(int, int)> expected;
            uint64_t clears;
        } cases[] = {
            {"a clear of colour, depth and stencil", [&] { clearRed(kGfxClearAll); }, [&](int, int) { return red; }, 1},
            {"colour and depth, the stencil left", [&] { clearRed(kGfxClearColor | kGfxClearDepth); },
             [&](int, int) { return red; }, 2},
            {"colour only", [&] { clearRed(kGfxClearColor); }, [&](int, int) { return red; }, 2},
            {"a smaller viewport and scissor",
             [&]
             {
                 m_Device->SetViewport(part);
                 m_Device->SetScissorRect(part);
                 clearRed(kGfxClearAll);
                 m_Device->DisableScissor();
                 m_Device->SetViewport(RectInt(0, 0, m_Width, m_Height));
             },
             [&](int x, int y) { return inPart(x, y) ? red : black; }, 2},
            {"the whole viewport under a smaller scissor",
             [&]
             {
                 m_Device->SetScissorRect(part);
                 clearRed(kGfxClearAll);
                 m_Device->DisableScissor();
             },
             [&](int x, int y) { return inPart(x, y) ? red : black; }, 2},
            {"a read first", [&] { ReadBackBuffer(0, 0, 1, 1); }, [&](int, int) { return black; }, 1},
            {"settled for a present", [&] { fb.SettleOwedClear(); }, [&](int, int) { return black; }, 1},
            {"a frame begun, then a clear of all of it",
             [&]
             {
                 m_Device->BeginFrame();
                 clearRed(kGfxClearAll);
                 m_Device->EndFrame();
             },
             [&](int, int) { return red; }, 1},
            {"another target first, then back",
             [&]
             {
                 // The other target is a small depth surface without a texture. Its own clear is
                 // one of the two counted; the second is the owed clear, which must stay with the
                 // back buffer and not be spent on the surface used in between.
                 RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, kTexDim2D,
                                                                                kDepthFormatMin24bits_Stencil, 0);
                 RenderTargetSetup other;
                 other.depth = depth;
                 m_Device->SetRenderTargets(other);
                 m_Device->Clear(kGfxClearDepth, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
                 m_Device->SetRenderTargets(fb.GetDefaultSetup());
                 m_Device->SetViewport(RectInt(0, 0, m_Width, m_Height));
                 m_Device->DestroyRenderSurface(depth);
             },
             [&](int, int) { return black; }, 2},
        };
        for (const Case& c : cases)
        {
            // The white clear comes before the debt is made and before the counter is installed,
            // so it neither settles the debt nor enters the count.
            ClearBackBuffer(1, 1, 1, 1);
            ASSERT_TRUE(fb.ClearAtFirstUse());
            GLCallCounter calls(m_Device->GetApi());
            calls.InstallAll();
            c.use();
            // Settling again after a use that already did the clear must add no call. For a row
            // whose use left the debt standing, this is where it is paid, still inside the count.
            fb.SettleOwedClear();
            // The count is taken before the pixels are read, since reading the buffer goes through
            // the device as well.
            EXPECT_EQ(c.clears, calls.Count("glClear")) << c.what;
            EXPECT_FALSE(fb.OwesClear()) << c.what;
            const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
            for (int y = 0; y < m_Height; ++y)
                for (int x = 0; x < m_Width; ++x)
                    ASSERT_EQ(c.expected(x, y), pixels[size_t(y * m_Width + x)]) << c.what << " at " << x << "," << y;
        }
    }

    // The owed clear may fall just before a draw that has set its blend and depth states: the
    // draw keeps them.
    TEST_F(GfxDeviceGLESTest, AnOwedClearLeavesTheBlendAndDepthStatesOfTheDrawThatCausedIt)
    {
        // The draw's blend state writes no colour at all. If the owed clear did not open the mask
        // for itself, the buffer could not turn black.
        GfxBlendState noColor;
        noColor.renderTarget[0].writeMask = 0;
        GfxDepthState noWrite;
        noWrite.depthWrite = 0;
        noWrite.depthFunc = kFuncAlways;
        DeviceBlendState* blend = m_Device->CreateBlendState(noColor);
        DeviceDepthState* depth = m_Device->CreateDepthState(noWrite);
        FrameBufferGLES& fb = m_Device->GetCurrentFrameBuffer();
        // The debt is made first and the states are set after it, so the clear falls between the
        // states and the draw, at BeforeDrawCall. No draw is issued; the hook before it is enough
        // to trigger the clear.
        ASSERT_TRUE(fb.ClearAtFirstUse());
        m_Device->SetBlendState(blend);
        m_Device->SetDepthState(depth);
        m_Device->BeforeDrawCall();
        ASSERT_FALSE(fb.OwesClear());
        // Setting the same two records again must reach GL with nothing, which means that the
        // device still counts them as applied after the clear. The counter starts after the clear,
        // so the clear's own calls are not included.
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        m_Device->SetBlendState(blend);
        m_Device->SetDepthState(depth);
        EXPECT_EQ(0u, calls.Total()) << "the states set before the clear are still the applied ones";
        // Black pixels show that the clear went through although the blend state set before it
        // masks all colour.
        for (uint32_t p : ReadBackBuffer(0, 0, m_Width, m_Height))
            ASSERT_EQ(RGBA(0, 0, 0, 255), p);
    }

    // The triangle (0,1,3) of the quad covers pixels whose centres lie below the diagonal
    // from the top-left to the bottom-right corner... in GL window coordinates the
    // triangle is (-1,-1), (1,-1), (-1,1): pixels with x + y < width - 1 in a square.
    void ExpectIndexedTriangleGLES(const std::vector<uint32_t>& pixels, int width, int height, uint32_t inside,
                                   uint32_t outside)
    {
        // The coordinates are normalised by width and height, so the test also holds for a buffer
        // that is not square. On 64 by 64 pixels u + v is (x + y + 1) / 64: pixel (0, 0) has an
        // edge of about -0.98 and must have the inside colour.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Pixel centre in normalised coordinates 0..1.
                const float u = (x + 0.5f) / float(width), v = (y + 0.5f) / float(height);
                const float edge = u + v - 1.0f;
                // The band skips pixels close to the diagonal. On 64 by 64 pixels those are the
                // ones whose x + y lies between 62 and 64; x + y = 61 gives about -0.031 and is
                // checked as inside, x + y = 65 about 0.031 and is checked as outside.
                if (edge > -0.02f && edge < 0.02f)
                    continue; // the diagonal's own pixels follow the rasteriser's tie rule
                ASSERT_EQ(edge < 0 ? inside : outside, pixels[size_t(y * width + x)]) << x << "," << y;
            }
    }

    TEST_F(GfxDeviceGLESTest, IndexedTriangleOnES3)
    {
        DrawAndCheckTriangle(kColorProgramES3, 0, 1, 0);
    }

    // The ES 2 context gets the GLSL ES 1.00 source, since it need not accept the 3.00 one.
    // Everything after the program goes through the same helper as on ES 3.
    TEST_F(GfxDeviceGLESTestES2, IndexedTriangleWithGlslES100)
    {
        DrawAndCheckTriangle(kColorProgramES2, 0, 0, 1);
    }

    // A 3.2 context also takes shaders written for version 3.00, so the ES 3 program is used
    // again. What differs is the context level and the device paths that go with it.
    TEST_F(GfxDeviceGLESTestES32, IndexedTriangleOnES32)
    {
        DrawAndCheckTriangle(kColorProgramES3, 1, 0, 0);
    }

    TEST_F(GfxDeviceGLESTest, RegionsAreReadIntoImagesAtTheirPlace)
    {
        ReadRegionsIntoImages(kColorProgramES3);
    }

    // Run on ES 2 as well, where glReadPixels has no parameters for the row length or for skipped
    // pixels. Images wider than the region have to come out right without them.
    TEST_F(GfxDeviceGLESTestES2, RegionsAreReadIntoImagesAtTheirPlace)
    {
        ReadRegionsIntoImages(kColorProgramES2);
    }

    // The ES 3 colour program, the quad's buffers and its layout, made once per test.
    struct GLESQuadScene
    {
        // The pointers stay null until SetUp has run. A test body sees them filled, because gtest
        // does not run the body after a fatal failure or a skip in SetUp.
        GlslGpuProgramGLES* program = nullptr;
        const GpuProgramParamRecord* record = nullptr;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* quadIndices = nullptr;
        GfxBuffer* triangleIndices = nullptr;
        VertexDeclaration* layout = nullptr;
    };

    class GLESDrawTest : public DeviceTest
    {
      protected:
        void SetUp() override
        {
            // The device comes from the base class, so its SetUp must run first. A skip or a
            // failed ASSERT in there returns only from the base's function, hence the check below;
            // without it the lines after it would use a device that may not exist.
            DeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            // The source has to match the context, and derived fixtures set m_API in their
            // constructors, before this runs.
            m_Scene.program = MakeProgram(m_API == 2 ? kColorProgramES2 : kColorProgramES3, &m_Scene.record);
            ASSERT_TRUE(m_Scene.program->IsSupported());
            m_Scene.vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
            m_Scene.quadIndices = MakeBuffer(kGfxBufferTargetIndex, kQuadIndices, sizeof(kQuadIndices), 2);
            m_Scene.triangleIndices = MakeBuffer(kGfxBufferTargetIndex, kTriangleIndices, sizeof(kTriangleIndices), 2);
            m_Scene.layout = PositionLayout();
        }
        // Sets the program together with its values. Tests that want to draw without a new value
        // set leave this call out and use DrawQuad alone.
        void UseColor(const TestProperties& properties) { UseProgram(m_Scene.program, m_Scene.record, properties); }
        // Both index buffers of the scene use the same four vertices; this one draws the full
        // screen with six indices.
        void DrawQuad() { DrawIndexedGLESTest(*m_Device, 6, m_Scene.layout, m_Scene.vertices, m_Scene.quadIndices); }
        // One pixel is read. For a full-screen quad it stands for the whole buffer; tests whose
        // geometry covers only part of the screen choose their own positions.
        uint32_t CenterPixel() { return ReadBackBuffer(m_Width / 2, m_Height / 2, 1, 1)[0]; }
        GLESQuadScene m_Scene;
    };
    class GLESDrawTestES32 : public GLESDrawTest
    {
      protected:
        GLESDrawTestES32() { m_DeviceLevel = kLevelES32; }
    };
    class GLESDrawTestES2 : public GLESDrawTest
    {
      protected:
        // Both members are needed: the level selects the context, and m_API makes the base class's
        // SetUp choose the GLSL ES 1.00 source.
        GLESDrawTestES2()
        {
            m_API = 2;
            m_DeviceLevel = kLevelES20;
        }
    };

    TEST_F(GLESDrawTest, CullModeAgainstWinding)
    {
        // The device's front faces wind clockwise in GL window coordinates.
        const uint16_t clockwise[] = {0, 3, 1};
        // The same three corners as the clockwise array, with the last two exchanged. Coverage is
        // identical, so a missing triangle can only be due to culling.
        const uint16_t counterClockwise[] = {0, 1, 3};
        GfxBuffer* cw = MakeBuffer(kGfxBufferTargetIndex, clockwise, sizeof(clockwise), 2);
        GfxBuffer* ccw = MakeBuffer(kGfxBufferTargetIndex, counterClockwise, sizeof(counterClockwise), 2);
        // The six rows are every combination of the three cull modes with the two windings.
        // Culling back faces drops the counter-clockwise triangle, culling front faces drops the
        // clockwise one, and no culling keeps both.
        struct Case
        {
            int cull;
            bool clockwiseTriangle;
            bool drawn;
        } cases[] = {
            {kCullBack, true, true},   {kCullBack, false, false}, {kCullFront, true, false},
            {kCullFront, false, true}, {kCullOff, true, true},    {kCullOff, false, true},
        };
        TestProperties properties;
        properties.SetVector("_Color", 1, 1, 1, 1);
        for (const Case& c : cases)
        {
            // The buffer is cleared for each row, so a triangle drawn by an earlier row cannot
            // pass for one of this row.
            ClearBackBuffer(0, 0, 0, 1);
            GfxRasterState raster;
            raster.cullMode = c.cull;
            m_Device->SetRasterState(m_Device->CreateRasterState(raster));
            UseColor(properties);
            DrawIndexedGLESTest(*m_Device, 3, m_Scene.layout, m_Scene.vertices, c.clockwiseTriangle ? cw : ccw);
            // (4, 4) lies inside the lower-left triangle.
            EXPECT_EQ(c.drawn ? RGBA(255, 255, 255, 255) : RGBA(0, 0, 0, 255), ReadBackBuffer(4, 4, 1, 1)[0])
                << "cull " << c.cull << (c.clockwiseTriangle ? " clockwise" : " counter-clockwise");
        }
    }

    TEST_F(GLESDrawTest, DrawStatisticsCountPrimitivesPerTopology)
    {
        struct Case
        {
            int topology;
            uint32_t indexCount;
            uint32_t instances;
            uint64_t triangles;
        } cases[] = {
            {kPrimitiveTriangles, 7, 0, 2},     {kPrimitiveTriangles, 6, 3, 6}, {kPrimitiveTriangleStrip, 1, 0, 0},
            {kPrimitiveTriangleStrip, 5, 0, 3}, {kPrimitiveLines, 6, 0, 3},     {kPrimitiveLineStrip, 0, 0, 0},
            {kPrimitivePoints, 4, 2, 8},
        };
        // Eight indices cover the longest row, which asks for seven, and all of them name one of
        // the quad's four vertices.
        const uint16_t indices[8] = {0, 1, 2, 3, 0, 1, 2, 3};
        GfxBuffer* indexBuffer = MakeBuffer(kGfxBufferTargetIndex, indices, sizeof(indices), 2);
        TestProperties properties;
        properties.SetVector("_Color", 1, 1, 1, 1);
        UseColor(properties);
        for (const Case& c : cases)
        {
            // The counters add up over a frame, so they are reset for each row and the comparison
            // is with this draw alone.
            m_Device->ResetFrameStats();
            DrawBuffersRange range;
            range.topology = c.topology;
            range.indexCount = c.indexCount;
            range.vertexCount = 4;
            range.instanceCount = c.instances;
            GfxBuffer* streams[1] = {m_Scene.vertices};
            const uint32_t strides[1] = {8};
            m_Device->DrawBuffers(indexBuffer, 0, streams, strides, 1, &range, 1, m_Scene.layout);
            const DeviceFrameStats::Counters& counters = m_Device->GetFrameStats().counters;
            EXPECT_EQ(c.triangles, counters.triangles) << "topology " << c.topology << " count " << c.indexCount;
            EXPECT_EQ(1u, counters.drawCalls);
            // Vertices are counted from the range's vertexCount and not from its indices. An
            // instance count of 0 means a plain draw and counts once, so 0 instances give 4
            // vertices and 3 instances give 12.
            EXPECT_EQ(uint64_t(std::max(c.instances, 1u)) * 4, counters.vertices);
        }
        // Three ranges: three draw calls, one batch.
        m_Device->ResetFrameStats();
        // The ranges keep the default topology and no instances. They are handed over in a single
        // DrawBuffers call, which is what makes them one batch, while each range still needs a
        // draw call of its own.
        DrawBuffersRange ranges[3];
        for (DrawBuffersRange& r : ranges)
        {
            r.indexCount = 3;
            r.vertexCount = 4;
        }
        GfxBuffer* streams[1] = {m_Scene.vertices};
        const uint32_t strides[1] = {8};
        m_Device->DrawBuffers(indexBuffer, 0, streams, strides, 1, ranges, 3, m_Scene.layout);
        EXPECT_EQ(3u, m_Device->GetFrameStats().counters.drawCalls);
        EXPECT_EQ(1u, m_Device->GetFrameStats().counters.batches);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(GLESDrawTest, DrawsWithoutALayoutOrWithoutRegisteredArgumentsDoNothing)
    {
        m_Device->ResetFrameStats();
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        // This first range would be drawable, so it is the missing layout that stops the draw.
        DrawBuffersRange range;
        range.indexCount = 6;
        GfxBuffer* streams[1] = {m_Scene.vertices};
        const uint32_t strides[1] = {8};
        m_Device->DrawBuffers(m_Scene.quadIndices, 0, streams, strides, 1, &range, 1, nullptr);
        // The vertex buffer stands in for an argument buffer here. It was made without being
        // registered as one, so the device finds no arguments under it and must return without
        // touching GL.
        m_Device->DrawBuffersIndirect(nullptr, streams, strides, 1, kPrimitiveTriangles, m_Scene.vertices, 0,
                                      m_Scene.layout);
        m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, m_Scene.vertices, 0);
        // An indexed draw without an index buffer is refused in the same way.
        m_Device->DrawIndexedNullGeometry(kPrimitiveTriangles, nullptr, 3, 1, 0);
        // Nothing may reach GL, not even state or buffer bindings, and the statistics must not
        // count a draw that was refused.
        EXPECT_EQ(0u, calls.Total());
        EXPECT_EQ(0u, m_Device->GetFrameStats().counters.drawCalls);
    }

    TEST_F(GLESDrawTest, ProgramValuesReachGLOnlyWhenTheyChange)
    {
        // red is the value last given to the program, so a row without setAgain repeats the red of
        // the row before: its new properties are never handed over. The rows depend on their
        // order.
        struct Step
        {
            float red;
            bool setAgain; // SetShadersThreadable again before the draw
            uint64_t uniformUploads;
            uint64_t programBinds;
            uint32_t pixel;
        } steps[] = {
            {1.0f, true, 1, 0, RGBA(255, 0, 0, 255)},  // first use: upload (bound since its creation)
            {1.0f, false, 0, 0, RGBA(255, 0, 0, 255)}, // nothing changed
            {1.0f, true, 0, 0, RGBA(255, 0, 0, 255)},  // same program, same value: rebind request only
            {0.0f, true, 1, 0, RGBA(0, 0, 0, 255)},    // a new value
            {0.0f, false, 0, 0, RGBA(0, 0, 0, 255)},
        };
        // Blue is a colour no row draws, so a quad that failed to appear would show in the first
        // pixel check.
        ClearBackBuffer(0, 0, 1, 1);
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        for (const Step& step : steps)
        {
            TestProperties properties;
            properties.SetVector("_Color", step.red, 0, 0, 1);
            // The counter is reset before the values are set and read after the draw, so an upload
            // is found whether it happens when the program is set or when the draw applies it.
            calls.Reset();
            if (step.setAgain)
                UseColor(properties);
            DrawQuad();
            EXPECT_EQ(step.uniformUploads, calls.Count("glUniform4fv")) << "red " << step.red;
            EXPECT_EQ(step.programBinds, calls.Count("glUseProgram")) << "red " << step.red;
            EXPECT_EQ(step.pixel, CenterPixel());
        }
    }

    // The sheet's value replaces the one given with the program, without setting the program
    // again: green is given first, the sheet says yellow, and the draw must come out yellow.
    TEST_F(GLESDrawTest, PropertySheetValuesApplyToTheCurrentProgram)
    {
        TestProperties first;
        first.SetVector("_Color", 0, 1, 0, 1);
        UseColor(first);
        TestProperties sheet;
        sheet.SetVector("_Color", 1, 1, 0, 1);
        m_Device->SetShaderPropertiesCopied(sheet.Sheet());
        DrawQuad();
        EXPECT_EQ(RGBA(255, 255, 0, 255), CenterPixel());
    }

    TEST_F(GLESDrawTest, RedundantStateChangesIssueNoGLCalls)
    {
        GfxBlendState additive;
        additive.renderTarget[0].srcBlend = kBlendOne;
        additive.renderTarget[0].dstBlend = kBlendOne;
        GfxDepthState noWrite;
        noWrite.depthWrite = 0;
        noWrite.depthFunc = kFuncAlways;
        GfxRasterState front;
        front.cullMode = kCullFront;
        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        // The create calls are part of each row on purpose: an equal description has to lead to a
        // state that the device recognises as the one already applied, not merely the same pointer
        // set twice.
        struct Case
        {
            const char* what;
            std::function<void()> apply;
        } cases[] = {
            {"blend", [&] { m_Device->SetBlendState(m_Device->CreateBlendState(additive)); }},
            {"depth", [&] { m_Device->SetDepthState(m_Device->CreateDepthState(noWrite)); }},
            {"raster", [&] { m_Device->SetRasterState(m_Device->CreateRasterState(front)); }},
            {"stencil", [&] { m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 3); }},
            {"viewport", [&] { m_Device->SetViewport(RectInt(1, 2, 30, 20)); }},
            {"scissor", [&] { m_Device->SetScissorRect(RectInt(1, 2, 30, 20)); }},
        };
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        for (const Case& c : cases)
        {
            c.apply();
            // Viewport and scissor may wait until a draw needs them, so the hook before a draw is
            // called to bring them to GL. It runs again after the second set, where it must find
            // nothing left to do.
            m_Device->BeforeDrawCall();
            calls.Reset();
            c.apply();
            m_Device->BeforeDrawCall();
            EXPECT_EQ(0u, calls.Total()) << c.what << " set twice";
        }
        // The same records after an invalidation are applied again.
        m_Device->InvalidateState();
        calls.Reset();
        m_Device->SetBlendState(m_Device->CreateBlendState(additive));
        EXPECT_GT(calls.Total(), 0u);
    }

    // The clear is blue and the quad red. Adding them gives magenta, with alpha held at 255
    // because it cannot exceed 1. Writing red alone also gives magenta: red comes from the quad,
    // while blue and alpha stay from the clear.
    TEST_F(GLESDrawTest, BlendStateAddsTheQuadOntoTheClearColour)
    {
        GfxBlendState additive;
        additive.renderTarget[0].srcBlend = kBlendOne;
        additive.renderTarget[0].dstBlend = kBlendOne;
        GfxBlendState redOnly;
        redOnly.renderTarget[0].writeMask = 0x8; // the device's mask: bit 3 red
        struct Case
        {
            const GfxBlendState* state;
            uint32_t pixel;
        } cases[] = {
            {&additive, RGBA(255, 0, 255, 255)},
            {&redOnly, RGBA(255, 0, 255, 255)},
        };
        TestProperties properties;
        properties.SetVector("_Color", 1, 0, 0, 1);
        for (const Case& c : cases)
        {
            // The default blend state is set before the clear, so each row begins from the same
            // state and the row's own record is a real change.
            m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
            ClearBackBuffer(0, 0, 1, 1);
            m_Device->SetBlendState(m_Device->CreateBlendState(*c.state));
            UseColor(properties);
            DrawQuad();
            EXPECT_EQ(c.pixel, CenterPixel());
        }
    }

    TEST_F(GLESDrawTestES32, IndirectArgumentsFromARegisteredBuffer)
    {
        // {count, instances, first index, base vertex, base instance}
        const uint32_t args[5] = {6, 1, 0, 0, 0};
        // The argument buffer is made with both target flags and an ID of its own, 77. The test of
        // refused draws passes a plain vertex buffer in its place and gets nothing drawn.
        GfxBuffer* argsBuffer = MakeBuffer(kGfxBufferTargetIndirectArgs | kGfxBufferTargetStructured, args,
                                           sizeof(args), 4, kGfxBufferModeImmutable, 77);
        ASSERT_NE(nullptr, argsBuffer);
        TestProperties properties;
        properties.SetVector("_Color", 0, 1, 1, 1);
        UseColor(properties);
        ClearBackBuffer(0, 0, 0, 1);
        GfxBuffer* streams[1] = {m_Scene.vertices};
        const uint32_t strides[1] = {8};
        // The 0 after the argument buffer is the byte offset of the arguments. Count, instances
        // and offsets come from the buffer, so no range is passed.
        m_Device->DrawBuffersIndirect(m_Scene.quadIndices, streams, strides, 1, kPrimitiveTriangles, argsBuffer, 0,
                                      m_Scene.layout);
        EXPECT_EQ(RGBA(0, 255, 255, 255), CenterPixel());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Two quads in one vertex buffer: the left half of the screen at vertices 0..3, the right
    // half at 4..7; both drawn with the same six indices and a base vertex.
    const float kTwoQuads[] = {-1, -1, 0, -1, 0, 1, -1, 1, 0, -1, 1, -1, 1, 1, 0, 1};

    TEST_F(GLESDrawTestES2, BaseVertexWithoutDriverSupportMovesTheAttributes)
    {
        // Mesa offers base-vertex draws on ES 2 through an extension; the device is told it has none.
        GetGraphicsCapsGLES().hasDrawBaseVertex = false;
        GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kTwoQuads, sizeof(kTwoQuads), 8);
        TestProperties properties;
        properties.SetVector("_Color", 1, 1, 1, 1);
        // Each row draws two ranges with the same six indices. Without base-vertex draws the
        // device moves the attribute start, 4 vertices times 8 bytes = 32 bytes for the right
        // half. A setup is due whenever the base differs from the one in effect: {0, 4} needs two,
        // {0, 0} and {4, 4} one each, since the row before had left the other base.
        struct Case
        {
            int firstBase, secondBase;
            uint64_t attributeSetups;
            bool rightHalfDrawn;
        } cases[] = {
            {0, 4, 2, true},
            {0, 0, 1, false},
            {4, 4, 1, true},
        };
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        for (const Case& c : cases)
        {
            ClearBackBuffer(0, 0, 0, 1);
            UseColor(properties);
            DrawBuffersRange ranges[2];
            ranges[0].indexCount = ranges[1].indexCount = 6;
            ranges[0].vertexCount = ranges[1].vertexCount = 4;
            ranges[0].baseVertex = c.firstBase;
            ranges[1].baseVertex = c.secondBase;
            GfxBuffer* streams[1] = {vertices};
            const uint32_t strides[1] = {8};
            // Reset after the clear and the program change, so the count holds the two ranges'
            // attribute setups and nothing before them.
            calls.Reset();
            m_Device->DrawBuffers(m_Scene.quadIndices, 0, streams, strides, 1, ranges, 2, m_Scene.layout);
            EXPECT_EQ(c.attributeSetups, calls.Count("glVertexAttribPointer")) << c.firstBase << "/" << c.secondBase;
            // Three quarters across the screen lies in the right half. It is covered only when one
            // of the ranges uses base 4, so {0, 0} leaves it black.
            EXPECT_EQ(c.rightHalfDrawn ? RGBA(255, 255, 255, 255) : RGBA(0, 0, 0, 255),
                      ReadBackBuffer(m_Width * 3 / 4, m_Height / 2, 1, 1)[0]);
        }
    }

    TEST_F(GLESDrawTest, BaseVertexWithDriverSupportSetsTheAttributesOnce)
    {
        // Base-vertex draws are optional for a driver on this context level. The test is skipped
        // without them and does not force the flag on, because the device would then call a
        // function the driver does not have.
        if (!GetGraphicsCapsGLES().hasDrawBaseVertex)
            GTEST_SKIP() << "the driver has no base-vertex draws";
        GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kTwoQuads, sizeof(kTwoQuads), 8);
        TestProperties properties;
        properties.SetVector("_Color", 1, 1, 1, 1);
        ClearBackBuffer(0, 0, 0, 1);
        UseColor(properties);
        DrawBuffersRange ranges[2];
        ranges[0].indexCount = ranges[1].indexCount = 6;
        // The first range keeps base 0 and covers the left half; the second uses base 4 and covers
        // the right.
        ranges[0].vertexCount = ranges[1].vertexCount = 4;
        ranges[1].baseVertex = 4;
        GfxBuffer* streams[1] = {vertices};
        const uint32_t strides[1] = {8};
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        m_Device->DrawBuffers(m_Scene.quadIndices, 0, streams, strides, 1, ranges, 2, m_Scene.layout);
        // One setup serves both ranges, because the base goes to GL with each draw call. The two
        // pixels below show that the halves were still drawn from different vertices.
        EXPECT_EQ(1u, calls.Count("glVertexAttribPointer"));
        EXPECT_EQ(RGBA(255, 255, 255, 255), ReadBackBuffer(m_Width / 4, m_Height / 2, 1, 1)[0]);
        EXPECT_EQ(RGBA(255, 255, 255, 255), ReadBackBuffer(m_Width * 3 / 4, m_Height / 2, 1, 1)[0]);
    }

    // The world matrix is applied first and the view-projection second. Both uniforms carry
    // built-in names, so their values come from the device's matrices and not from a property
    // sheet.
    const char* const kMatrixProgramES3 = "#ifdef VERTEX\n"
                                          "#version 300 es\n"
                                          "uniform highp mat4 kolvi_ObjectToWorld;\n"
                                          "uniform highp mat4 kolvi_MatrixVP;\n"
                                          "in highp vec4 in_POSITION0;\n"
                                          "void main() { gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * "
                                          "in_POSITION0); }\n"
                                          "#endif\n"
                                          "#ifdef FRAGMENT\n"
                                          "#version 300 es\n"
                                          "precision mediump float;\n"
                                          "layout(location = 0) out vec4 fragColor;\n"
                                          "void main() { fragColor = vec4(1.0); }\n"
                                          "#endif\n";

    // The same transform for GLSL ES 1.00, used to show that the built-in matrices also work on a
    // level-one context.
    const char* const kMatrixProgramES2 = "#ifdef VERTEX\n"
                                          "#version 100\n"
                                          "uniform highp mat4 kolvi_ObjectToWorld;\n"
                                          "uniform highp mat4 kolvi_MatrixVP;\n"
                                          "attribute highp vec4 _glesVertex;\n"
                                          "void main() { gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * "
                                          "_glesVertex); }\n"
                                          "#endif\n"
                                          "#ifdef FRAGMENT\n"
                                          "#version 100\n"
                                          "void main() { gl_FragColor = vec4(1.0); }\n"
                                          "#endif\n";

    TEST_F(GLESDrawTest, BuiltinMatricesFollowTheWorldMatrixAndUploadOnlyWhenChanged)
    {
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kMatrixProgramES3, &record);
        ASSERT_TRUE(program->IsSupported());
        // Slots 0 and 5 of the record hold the two matrices this program reads. A location of -1
        // would mean that the uniform was not recognised, and the device would then have nowhere
        // to upload the matrix.
        EXPECT_GE(record->GetBuiltinMatrixParam(0).location, 0) << "object-to-world is a built-in slot";
        EXPECT_GE(record->GetBuiltinMatrixParam(5).location, 0) << "view-projection is a built-in slot";
        Matrix4x4f identity;
        identity.SetIdentity();
        // With identity for view and projection the world matrix alone decides where the quad
        // lands. The combined matrix is updated explicitly after both are set.
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        m_Device->UpdateViewProjectionMatrix();
        TestProperties none;
        UseProgram(program, record, none);
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        // A row without setWorld keeps the matrix of the row before. At scale 1 the quad fills the
        // screen and covers pixel (1, 1); at scale 0.5 it covers the middle half in both
        // directions, so the corner is black and the centre white.
        struct Step
        {
            float scale;
            bool setWorld;
            uint64_t matrixUploads;
            bool cornerCovered;
        } steps[] = {
            // First draw: the world and view-projection slots, and the view-projection matrix
            // once more as a program value (built-in matrices other than the world ones are
            // values of the record too, uploaded by the value cache).
            {1.0f, true, 3, true},
            {1.0f, false, 0, true}, // nothing changed
            {0.5f, true, 1, false}, // the world only
            {0.5f, false, 0, false},
        };
        for (const Step& step : steps)
        {
            if (step.setWorld)
            {
                Matrix4x4f world;
                world.SetScale(Vector3f(step.scale, step.scale, 1));
                m_Device->SetWorldMatrix(world);
            }
            ClearBackBuffer(0, 0, 0, 1);
            // Reset after the world matrix is set and the buffer cleared. The uploads expected
            // here belong to the draw, which is where changed matrices are sent.
            calls.Reset();
            DrawQuad();
            EXPECT_EQ(step.matrixUploads, calls.Count("glUniformMatrix4fv")) << "scale " << step.scale;
            EXPECT_EQ(RGBA(255, 255, 255, 255), CenterPixel());
            EXPECT_EQ(step.cornerCovered ? RGBA(255, 255, 255, 255) : RGBA(0, 0, 0, 255), ReadBackBuffer(1, 1, 1, 1)[0])
                << "scale " << step.scale;
        }
    }

    // Reads every built-in transform a draw takes: each one must be in use, or the program
    // would drop its uniform.
    const char* const kTransformsProgramES3 = "#ifdef VERTEX\n"
                                              "#version 300 es\n"
                                              "uniform highp mat4 kolvi_ObjectToWorld;\n"
                                              "uniform highp mat4 kolvi_MatrixV;\n"
                                              "uniform highp mat4 kolvi_MatrixInvV;\n"
                                              "uniform highp mat4 kolvi_MatrixVP;\n"
                                              "in highp vec4 in_POSITION0;\n"
                                              "void main() { gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * "
                                              "(kolvi_MatrixInvV * (kolvi_MatrixV * in_POSITION0))); }\n"
                                              "#endif\n"
                                              "#ifdef FRAGMENT\n"
                                              "#version 300 es\n"
                                              "precision mediump float;\n"
                                              "layout(location = 0) out vec4 fragColor;\n"
                                              "void main() { fragColor = vec4(1.0); }\n"
                                              "#endif\n";

    // Asks GL for the value a program object holds, which does not require the program to be
    // current. A name that is not an active uniform has location -1: it is reported as a failure
    // and identity is returned, so the caller never reads an uninitialised matrix.
    Matrix4x4f ReadUniformMatrix(uint32_t program, const char* name)
    {
        Matrix4x4f value;
        value.SetIdentity();
        const GLint location = glGetUniformLocation(program, name);
        EXPECT_GE(location, 0) << name;
        if (location >= 0)
            glGetUniformfv(program, location, value.m_Data);
        return value;
    }

    // Compares bytes without any tolerance, so 0 and -0 count as different. The first argument is
    // untyped because the stereo rows are raw bytes inside a block.
    bool SameBits(const void* a, const Matrix4x4f& b)
    {
        return std::memcmp(a, b.m_Data, sizeof(b.m_Data)) == 0;
    }

    // A camera's passes set its view several times with nothing drawn between, and the device
    // skips a set that would change nothing. Each row sets the view, does something a reader of
    // the device might do, sets the same view again and draws: the draw must take exactly what
    // a fresh set gives (the view, its inverse, the current projection times the view, an
    // identity world), and the mono stereo rows must hold the same, whether the second set was
    // skipped or not.
    TEST_F(GLESDrawTest, ASecondSetOfTheSameViewGivesTheDrawWhatAFreshSetGives)
    {
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kTransformsProgramES3, &record);
        ASSERT_TRUE(program->IsSupported());
        // The matrices all differ from one another and from identity, so a value left from an
        // earlier step cannot match the expected one by chance.
        Matrix4x4f view, projection, otherProjection, other;
        view.SetTranslate(Vector3f(0.25f, -0.5f, -3.0f));
        projection.SetScale(Vector3f(0.5f, 0.75f, -0.1f));
        otherProjection.SetScale(Vector3f(0.25f, 0.5f, -0.2f));
        other.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
        GfxDeviceGLES& device = *m_Device;
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        TestProperties none;
        // between runs after the first set of the view and before the second. Each entry changes
        // something the second set has to repair or must leave alone, in the device, in the
        // built-in values or in the stereo block.
        struct Case
        {
            const char* what;
            std::function<void()> between;
        } const cases[] = {
            {"nothing", [] {}},
            {"a draw", [&] { DrawQuad(); }},
            {"a world matrix", [&] { device.SetWorldMatrix(other); }},
            {"a world matrix and a draw",
             [&]
             {
                 device.SetWorldMatrix(other);
                 DrawQuad();
             }},
            {"another projection", [&] { device.SetProjectionMatrix(otherProjection); }},
            {"another view and back", [&] { device.SetViewMatrix(other); }},
            // A command buffer's global matrix of a built-in name writes the value alone.
            {"the view written as a global", [&] { values.SetMatrixParam(kShaderMatView, other); }},
            {"the inverse view written as a global", [&] { values.SetMatrixParam(kShaderMatInvView, other); }},
            {"the view-projection written as a global", [&] { values.SetMatrixParam(kShaderMatViewProj, other); }},
            {"the projection written as a global, then a draw",
             [&]
             {
                 values.SetMatrixParam(kShaderMatProj, otherProjection);
                 DrawQuad();
             }},
            {"a mono stereo view", [&] { device.SetStereoMatrix(2, kShaderMatView, other); }},
            {"a restored older state",
             [&]
             {
                 // The snapshot is taken with the other view in effect, and the right view is then
                 // set before restoring. Restoring brings the other view back, so the set that
                 // follows must not be skipped because the view before the restore was already the
                 // wanted one.
                 GfxDeviceStateSnapshot snapshot;
                 device.SetViewMatrix(other);
                 device.SaveDeviceState(snapshot);
                 device.SetViewMatrix(view);
                 device.RestoreDeviceState(snapshot);
             }},
            {"an invalidated state", [&] { device.InvalidateState(); }},
        };
        for (const Case& c : cases)
        {
            // The world matrix is set to something else before the view. The draw is expected to
            // use an identity world, so the row also shows that setting the view resets the world
            // matrix, including when the same view is set a second time.
            device.SetWorldMatrix(other);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            UseProgram(program, record, none);
            c.between();
            device.SetViewMatrix(view);
            // The program and its values are set again after the second view, as a new pass would
            // do it, and only then is the quad drawn. The uniforms are read after the draw, when
            // the pending values have been uploaded.
            UseProgram(program, record, none);
            DrawQuad();
            const uint32_t gl = program->GetGLProgram();
            Matrix4x4f inverse, viewProjection, identity;
            Matrix4x4f::InvertAffine(view, inverse);
            // The projection is taken as the device holds it now, not as the row set it at first:
            // some rows replace it in between, and the product must follow the replacement. The
            // projection stands on the left and the view on the right.
            MultiplyMatrices4x4(values.GetMatrixParam(kShaderMatProj), view, viewProjection);
            identity.SetIdentity();
            EXPECT_TRUE(SameBits(ReadUniformMatrix(gl, "kolvi_MatrixV").m_Data, view)) << c.what;
            EXPECT_TRUE(SameBits(ReadUniformMatrix(gl, "kolvi_MatrixInvV").m_Data, inverse)) << c.what;
            EXPECT_TRUE(SameBits(ReadUniformMatrix(gl, "kolvi_MatrixVP").m_Data, viewProjection)) << c.what;
            EXPECT_TRUE(SameBits(ReadUniformMatrix(gl, "kolvi_ObjectToWorld").m_Data, identity)) << c.what;
            // Block 0 is the mono block, and the row constants are byte offsets into it. It is
            // compared as well because shaders that read the stereo block would otherwise see a
            // view that the plain uniforms no longer have.
            const uint8_t* mono = device.GetStereoSupport().GetBlockByIndex(0);
            EXPECT_TRUE(SameBits(mono + StereoSupportExt::kRowView, view)) << c.what;
            EXPECT_TRUE(SameBits(mono + StereoSupportExt::kRowInvView, inverse)) << c.what;
            EXPECT_TRUE(SameBits(mono + StereoSupportExt::kRowViewProjection, viewProjection)) << c.what;
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.what;
        }
    }

    // Reads the projection a draw takes, alone and inside the view-projection.
    const char* const kProjectionProgramES3 = "#ifdef VERTEX\n"
                                              "#version 300 es\n"
                                              "uniform highp mat4 glstate_matrix_projection;\n"
                                              "uniform highp mat4 kolvi_MatrixVP;\n"
                                              "in highp vec4 in_POSITION0;\n"
                                              "void main() { gl_Position = kolvi_MatrixVP * "
                                              "(glstate_matrix_projection * in_POSITION0); }\n"
                                              "#endif\n"
                                              "#ifdef FRAGMENT\n"
                                              "#version 300 es\n"
                                              "precision mediump float;\n"
                                              "layout(location = 0) out vec4 fragColor;\n"
                                              "void main() { fragColor = vec4(1.0); }\n"
                                              "#endif\n";

    // A camera sets the same projection more than once with nothing drawn between (a skip of
    // the repeated set was tried and cost as much as the set). Each row sets the projection, does
    // something a reader or writer of the device might do, sets the same projection again and
    // draws: the draw must take exactly what a fresh set gives (the given projection converted
    // for the device as it now stands, and the view-projection made from it), and the device's
    // given projection and mono stereo row must hold the same, whatever shortcut a repeated set
    // takes.
    TEST_F(GLESDrawTest, ASecondSetOfTheSameProjectionGivesTheDrawWhatAFreshSetGives)
    {
        // Follows the pattern of the view test above, for the projection. Here the device converts
        // the given matrix for its clip space, so both the given and the converted form have to be
        // right after the second set.
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kProjectionProgramES3, &record);
        ASSERT_TRUE(program->IsSupported());
        Matrix4x4f view, projection, other;
        view.SetTranslate(Vector3f(0.25f, -0.5f, -3.0f));
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        projection.Get(0, 2) = 0.125f; // off-centre, so a flip shows in more than one row
        projection.Get(1, 2) = -0.25f;
        other.SetScale(Vector3f(0.25f, 0.5f, -0.2f));
        GfxDeviceGLES& device = *m_Device;
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        TestProperties none;
        // The flag has no setter used here, so the current state is saved, the flag changed in the
        // snapshot and the whole restored. Everything else goes back to what it was at the moment
        // of the call.
        auto restoreFlipped = [&](bool flipped)
        {
            GfxDeviceStateSnapshot snapshot;
            device.SaveDeviceState(snapshot);
            snapshot.invertProjectionMatrix = flipped;
            device.RestoreDeviceState(snapshot);
        };
        // As in the view test, between runs between the two sets. The rows that write a value
        // directly or restore a snapshot change what the draw would take without going through
        // SetProjectionMatrix.
        struct Case
        {
            const char* what;
            std::function<void()> between;
        } const cases[] = {
            {"nothing", [] {}},
            {"a draw", [&] { DrawQuad(); }},
            {"another projection", [&] { device.SetProjectionMatrix(other); }},
            {"a view", [&] { device.SetViewMatrix(other); }},
            // A command buffer's global matrix of a built-in name writes the value alone.
            {"the projection written as a global", [&] { values.SetMatrixParam(kShaderMatProj, other); }},
            {"the projection written as a global, then a draw",
             [&]
             {
                 values.SetMatrixParam(kShaderMatProj, other);
                 DrawQuad();
             }},
            {"a mono stereo projection", [&] { device.SetStereoMatrix(2, kShaderMatProj, other); }},
            // This device never flips its projection itself; a restored state may carry the flag.
            {"a restored state that flips the projection", [&] { restoreFlipped(true); }},
            {"a restored older state",
             [&]
             {
                 // The snapshot holds the other projection, and the wanted one is set before the
                 // restore. The second set then finds the other projection in effect, although the
                 // wanted one was the last to be set by hand.
                 GfxDeviceStateSnapshot snapshot;
                 device.SetProjectionMatrix(other);
                 device.SaveDeviceState(snapshot);
                 device.SetProjectionMatrix(projection);
                 device.RestoreDeviceState(snapshot);
             }},
            {"an invalidated state", [&] { device.InvalidateState(); }},
        };
        for (const Case& c : cases)
        {
            // An earlier row may have left the flip on, so each row starts unflipped. The first
            // set then always happens in the same state, and only the row's own step can change
            // it.
            restoreFlipped(false);
            device.SetViewMatrix(view);
            device.SetProjectionMatrix(projection);
            device.UpdateViewProjectionMatrix();
            UseProgram(program, record, none);
            c.between();
            device.SetViewMatrix(view);
            device.SetProjectionMatrix(projection);
            // View, projection and then the combined matrix, in the same order as the first time.
            // The combination comes last because it is made from the other two.
            device.UpdateViewProjectionMatrix();
            UseProgram(program, record, none);
            DrawQuad();
            const uint32_t gl = program->GetGLProgram();
            // The expected matrix starts from the given projection and is converted in place with
            // the flag as it stands now. After the flipping row that flag is set, so the flipped
            // form is expected there even though the second set passed the same matrix.
            Matrix4x4f converted = projection;
            device.CalculateDeviceProjectionMatrix(converted, GetGraphicsCaps().hasMinusOneToOneClipDepth,
                                                   device.GetInvertProjectionMatrix());
            Matrix4x4f viewProjection;
            MultiplyMatrices4x4(converted, view, viewProjection);
            EXPECT_TRUE(SameBits(ReadUniformMatrix(gl, "glstate_matrix_projection").m_Data, converted)) << c.what;
            EXPECT_TRUE(SameBits(ReadUniformMatrix(gl, "kolvi_MatrixVP").m_Data, viewProjection)) << c.what;
            // The getter must return the matrix as it was given, without the conversion; a caller
            // that saves it and sets it again would otherwise have it converted twice.
            EXPECT_TRUE(SameBits(device.GetProjectionMatrix().m_Data, projection)) << c.what;
            const uint8_t* mono = device.GetStereoSupport().GetBlockByIndex(0);
            EXPECT_TRUE(SameBits(mono + StereoSupportExt::kRowProjection, converted)) << c.what;
            EXPECT_TRUE(SameBits(mono + StereoSupportExt::kRowViewProjection, viewProjection)) << c.what;
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.what;
        }
        // The last step is to leave the device unflipped, as it was at the start.
        restoreFlipped(false);
    }

    TEST_F(GLESDrawTestES2, BuiltinMatricesOnLevelOne)
    {
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kMatrixProgramES2, &record);
        ASSERT_TRUE(program->IsSupported());
        // View and projection are identity, so the shift by 1 in clip space is the whole
        // transform: the quad's x range moves from -1..1 to 0..2, and the part beyond 1 is
        // clipped.
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        m_Device->UpdateViewProjectionMatrix();
        Matrix4x4f world;
        world.SetTranslate(Vector3f(1, 0, 0)); // the right half of the screen only
        m_Device->SetWorldMatrix(world);
        TestProperties none;
        UseProgram(program, record, none);
        ClearBackBuffer(0, 0, 0, 1);
        DrawQuad();
        // A quarter across is still the clear colour and three quarters across is white. A matrix
        // that was never uploaded, or was uploaded transposed, would not give this pair.
        EXPECT_EQ(RGBA(0, 0, 0, 255), ReadBackBuffer(m_Width / 4, m_Height / 2, 1, 1)[0]);
        EXPECT_EQ(RGBA(255, 255, 255, 255), ReadBackBuffer(m_Width * 3 / 4, m_Height / 2, 1, 1)[0]);
    }

    // With std140 each vec4 takes 16 bytes: _Tint starts at 0 and _Color at 16, which makes the 32
    // bytes expected from reflection. Both are used in the product, so neither can be dropped as
    // unused.
    const char* const kBlockProgramES3 = "#ifdef VERTEX\n"
                                         "#version 300 es\n"
                                         "in highp vec4 in_POSITION0;\n"
                                         "void main() { gl_Position = in_POSITION0; }\n"
                                         "#endif\n"
                                         "#ifdef FRAGMENT\n"
                                         "#version 300 es\n"
                                         "precision mediump float;\n"
                                         "layout(std140) uniform PerMaterial { vec4 _Tint; vec4 _Color; };\n"
                                         "layout(location = 0) out vec4 fragColor;\n"
                                         "void main() { fragColor = _Color * _Tint; }\n"
                                         "#endif\n";

    TEST_F(GLESDrawTest, UniformBlockValuesGoThroughTheConstantBufferList)
    {
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kBlockProgramES3, &record);
        ASSERT_TRUE(program->IsSupported());
        ASSERT_EQ(1u, record->GetConstantBuffers().size());
        EXPECT_EQ(32u, record->GetConstantBuffers()[0].size);
        // The list keeps a CPU copy of each constant buffer and sends it to GL when it has
        // changed. The test reads its running upload count.
        ConstantBufferListGLES& list = m_Device->GetState().constantBuffers;
        {
            // The first draw uploads every buffer the device made so far.
            TestProperties warmUp;
            UseProgram(program, record, warmUp);
            DrawQuad();
        }
        // A changed value costs one upload of the block and an unchanged one costs none. _Tint
        // stays white, so the pixel shows _Color as it was given.
        struct Step
        {
            float green;
            uint64_t bufferUploads;
            uint32_t pixel;
        } steps[] = {
            {1.0f, 1, RGBA(0, 255, 0, 255)},
            {1.0f, 0, RGBA(0, 255, 0, 255)},
            {0.0f, 1, RGBA(0, 0, 0, 255)},
        };
        for (const Step& step : steps)
        {
            TestProperties properties;
            properties.SetVector("_Tint", 1, 1, 1, 1);
            properties.SetVector("_Color", 0, step.green, 0, 1);
            UseProgram(program, record, properties);
            // The count is taken after the values are set, so the upload is expected from the
            // draw. It is a running total, hence the difference below.
            const uint64_t before = list.UploadCount();
            DrawQuad();
            EXPECT_EQ(step.bufferUploads, list.UploadCount() - before) << "green " << step.green;
            EXPECT_EQ(step.pixel, CenterPixel());
        }
    }

    TEST_F(GLESDrawTest, ConstantBufferBindingsMoveFromTheOldBufferToTheNew)
    {
        ConstantBufferListGLES& list = m_Device->GetState().constantBuffers;
        // A key combines the buffer's size with its name ID. The two keys share the size and
        // differ in the ID, so they name two entries.
        const uint64_t a = ConstantBufferListGLES::MakeKey(64, 1001), b = ConstantBufferListGLES::MakeKey(64, 1002);
        const int ia = list.FindOrCreate(a, nullptr, 64);
        // Buffer a starts at binding 3 and b does not exist yet, which is why the check further
        // down accepts a missing b as binding -1.
        list.SetBinding(ia, 3);
        // The rows work on the same list one after the other. The first names a twice and leaves
        // it at 3. The second moves 3 to b and leaves a with -1. The third moves from a again,
        // which now has -1, and b takes that over. The variant key is stored in each case.
        struct Step
        {
            uint64_t from, to;
            uint32_t variant;
            int bindingA, bindingB;
        } steps[] = {
            {a, a, 7, 3, -1}, // equal keys: nothing moves, the variant is stored
            {a, b, 8, -1, 3},
            {a, b, 9, -1, -1}, // the old buffer no longer has a binding to give
        };
        for (const Step& step : steps)
        {
            m_Device->SetConstantBufferBindingsGLES(&step.from, &step.to, 1, step.variant);
            EXPECT_EQ(step.variant, m_Device->GetVariantKey());
            // The entries are looked up by key after each call, because b may have been created by
            // it.
            EXPECT_EQ(step.bindingA, list.Get(list.Find(a))->binding);
            const int ib = list.Find(b);
            EXPECT_EQ(step.bindingB, ib >= 0 ? list.Get(ib)->binding : -1);
        }
    }

    // The undeclared name appears in the compiler's message, which lets the test recognise the
    // error in the log whatever else the driver writes around it.
    const char* const kCompileError = "#ifdef VERTEX\n#version 300 es\nvoid main() { gl_Position = undefinedThing; }\n"
                                      "#endif\n#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                      "out vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    // Links fail: the fragment stage reads a varying the vertex stage does not write.
    const char* const kLinkError = "#ifdef VERTEX\n#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n"
                                   "#endif\n#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                   "in vec4 missing;\nout vec4 c;\nvoid main() { c = missing; }\n#endif\n";

    TEST_F(GLESDrawTest, CompileAndLinkFailuresLogAndLeaveTheProgramUnsupported)
    {
        // linkAttempts counts glLinkProgram calls. A program that does not compile is never
        // linked, so it is 0. A failed link is tried once more when fragment shaders lack high
        // precision, which makes 2. A program that links at the first try needs 1 even without
        // high precision.
        struct Case
        {
            const char* source;
            bool highPrecisionFragment;
            uint64_t linkAttempts;
            const char* message;
        } cases[] = {
            {kCompileError, true, 0, "undefinedThing"},
            {kLinkError, true, 1, "-------- GLSL link error:"},
            // Without high precision in fragment shaders a link failure is retried with it forced.
            {kLinkError, false, 2, "-------- GLSL link error:"},
            {kColorProgramES3, false, 1, nullptr},
        };
        for (const Case& c : cases)
        {
            // The flag is set before the program is made, since that is when it decides about the
            // second attempt.
            GetGraphicsCapsGLES().hasHighPrecisionFragment = c.highPrecisionFragment;
            GLCallCounter calls(m_Device->GetApi());
            calls.InstallAll();
            LogCapture log;
            GlslGpuProgramGLES* program = MakeProgram(c.source);
            EXPECT_EQ(c.linkAttempts, calls.Count("glLinkProgram")) << c.source;
            // Rows without a message are expected to succeed. They end here, because the checks
            // below describe a failed program.
            if (c.message == nullptr)
            {
                EXPECT_TRUE(program->IsSupported());
                EXPECT_EQ(std::string::npos, log.console().find("failed"));
                continue;
            }
            EXPECT_FALSE(program->IsSupported());
            EXPECT_FALSE(program->HasVariants());
            // The message may arrive as a log entry or as console text, so both are searched.
            const bool inLog = log.CountContaining(c.message) > 0 || log.console().find(c.message) != std::string::npos;
            EXPECT_TRUE(inLog) << c.message << "\n" << log.console();
            EXPECT_NE(std::string::npos,
                      log.console().find("Note: Creation of internal variant of shader 'test shader' "
                                         "failed.\n"));
        }
        // The capability belongs to the process and not to this test, so it is put back to true
        // after the last row, which had turned it off.
        GetGraphicsCapsGLES().hasHighPrecisionFragment = true;
    }

    // Every uniform is used in a result, since GL does not report the ones that a program does not
    // need. The shader reads _Offsets[2], the last element, so GL must report the array with all
    // three.
    const char* const kReflectedProgramES3 =
        "#ifdef VERTEX\n"
        "#version 300 es\n"
        "uniform highp mat4 _Transform;\n"
        "uniform highp vec4 _Offsets[3];\n"
        "in highp vec4 in_POSITION0;\n"
        "in highp vec2 in_TEXCOORD0;\n"
        "out highp vec2 uv;\n"
        "void main() { uv = in_TEXCOORD0; gl_Position = _Transform * in_POSITION0 + _Offsets[2]; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "#version 300 es\n"
        "precision mediump float;\n"
        "uniform float _Strength;\n"
        "uniform sampler2D _MainTex;\n"
        "uniform mediump sampler3D _Volume;\n"
        "layout(std140) uniform Lights { vec4 _LightColor; mat4 _LightMatrix; };\n"
        "in highp vec2 uv;\n"
        "layout(location = 0) out vec4 c;\n"
        "void main() { c = texture(_MainTex, uv) * _Strength + texture(_Volume, vec3(uv, 0.0)) + _LightColor + "
        "_LightMatrix[0]; }\n"
        "#endif\n";

    TEST_F(GLESDrawTest, ReflectionFillsTheParameterRecord)
    {
        // The program is constructed here directly and not through the fixture's helper, so the
        // test can look at the creation output. It then has to destroy the parameter record
        // itself.
        GpuProgramCreationOutput output;
        output.messageText = "reflected";
        // The output holds a pointer to this array, so the array has to outlive the program's
        // construction, which fills it.
        dynamic_array<int32_t> used(kMemTempAlloc);
        output.usedPropertyNames = &used;
        GlslGpuProgramGLES program(m_Device->GetApi(), kReflectedProgramES3, output);
        ASSERT_TRUE(program.IsSupported());
        ASSERT_NE(nullptr, output.parameters);
        const GpuProgramParamRecord& record = *output.parameters;
        // Channels: position and the first texture coordinate.
        EXPECT_EQ((1 << kShaderChannelVertex) | (1 << kShaderChannelTexCoord0), output.vertexInputChannelMask);
        // An arraySize of 0 means a plain value and 3 an array of three. columns is 4 for the
        // vector as well as for the matrix, so the matrix flag is what tells them apart; the float
        // has one column.
        struct ValueCase
        {
            const char* name;
            int arraySize;
            bool matrix;
            int columns;
        } values[] = {
            {"_Transform", 0, true, 4},
            {"_Offsets", 3, false, 4},
            {"_Strength", 0, false, 1},
        };
        for (const ValueCase& v : values)
        {
            // Names are compared by their IDs. The ID must appear in the record and also in the
            // list of used names handed back to the caller.
            const int id = ResolveShaderPropertyName(v.name);
            const ValueParamInfo* found = nullptr;
            for (const ValueParamInfo& p : record.GetValueParams())
                if (p.nameID == id)
                    found = &p;
            ASSERT_NE(nullptr, found) << v.name;
            EXPECT_EQ(v.arraySize, found->arraySize) << v.name;
            EXPECT_EQ(v.matrix, found->IsMatrix()) << v.name;
            EXPECT_EQ(v.columns, int(found->columns)) << v.name;
            EXPECT_NE(used.end(), std::find(used.begin(), used.end(), id)) << v.name << " is a used name";
        }
        ASSERT_EQ(2u, record.GetTextureParams().size());
        // The units are sorted because the order in which GL lists samplers is not fixed. What
        // matters is that the two samplers got different units, counted from 0.
        std::vector<int> units;
        for (const TextureParamInfo& t : record.GetTextureParams())
            units.push_back(t.textureUnit);
        std::sort(units.begin(), units.end());
        EXPECT_EQ((std::vector<int>{0, 1}), units);
        ASSERT_EQ(1u, record.GetConstantBuffers().size());
        const ConstantBufferInfo& lights = record.GetConstantBuffers()[0];
        EXPECT_EQ(ResolveShaderPropertyName("Lights"), lights.nameID);
        // The vec4 takes 16 bytes and the mat4 four columns of 16, so 16 + 64 = 80. The two
        // members belong to the block and are listed there.
        EXPECT_EQ(80u, lights.size);
        EXPECT_EQ(2u, lights.values.size());
        // The record goes back to the device that made it. The pointer is cleared afterwards so
        // that the output no longer names freed memory.
        m_Device->DestroyGpuProgramParameters(output.parameters);
        output.parameters = nullptr;
    }

    class GLESReflectionTestES31 : public DeviceTest
    {
      protected:
        // Level 3.1 is needed for the shaders of these tests, which use version 310 with images
        // and explicit block bindings.
        GLESReflectionTestES31() { m_DeviceLevel = kLevelES31; }
    };

    // A linear search by name ID that returns null when the name was not reflected. The pointer
    // leads into the given list and is valid only as long as that list is unchanged.
    const ValueParamInfo* FindValueGLES(const dynamic_array<ValueParamInfo>& values, const char* name)
    {
        const int id = ResolveShaderPropertyName(name);
        for (const ValueParamInfo& v : values)
            if (v.nameID == id)
                return &v;
        return nullptr;
    }

    TEST_F(GLESReflectionTestES31, VectorisedMatricesAndTheirMalformedNames)
    {
        // A matrix written as an array of vectors carries its dimensions in its name:
        // hlslcc_mtx4x4_Model[4] must be reflected as the matrix _Model. The shaders read the last
        // element, so GL keeps the whole array. The two malformed rows must each produce their
        // error and must not produce a value.
        struct Case
        {
            const char* declaration;
            const char* use;
            const char* reflectedName; // null: not reflected
            const char* error;
        } cases[] = {
            {"uniform highp vec4 hlslcc_mtx4x4_Model[4];", "hlslcc_mtx4x4_Model[3]", "_Model", nullptr},
            {"uniform highp vec4 hlslcc_mtx3x3_Small[3];", "hlslcc_mtx3x3_Small[2]", "_Small", nullptr},
            // Too short to carry its dimensions.
            {"uniform highp vec4 hlslcc_mtx[4];", "hlslcc_mtx[1]", nullptr,
             "GLSL: Invalid matrix dimensions in shader!"},
            {"uniform highp float hlslcc_mtx4x4_Wrong;", "vec4(hlslcc_mtx4x4_Wrong)", nullptr,
             "GLSL: Invalid type in hlslcc vectorized matrix"},
        };
        for (const Case& c : cases)
        {
            const std::string source = std::string("#ifdef VERTEX\n#version 310 es\n") + c.declaration +
                                       "\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0 + " +
                                       c.use +
                                       "; }\n#endif\n#ifdef FRAGMENT\n#version 310 es\nprecision mediump float;\n"
                                       "layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
            LogCapture log;
            const GpuProgramParamRecord* record = nullptr;
            GlslGpuProgramGLES* program = MakeProgram(source, &record);
            // A name that cannot be read as a matrix is no reason to reject the program, so the
            // program has to exist in every row.
            ASSERT_TRUE(program->HasVariants()) << c.declaration << "\n" << log.console();
            ASSERT_NE(nullptr, record);
            if (c.reflectedName != nullptr)
            {
                const ValueParamInfo* v = FindValueGLES(record->GetValueParams(), c.reflectedName);
                ASSERT_NE(nullptr, v) << c.declaration;
                EXPECT_TRUE(v->IsMatrix());
                // The flag tells the upload code that the matrix sits in GL as an array of
                // vectors, which needs a different uniform call from a real matrix.
                EXPECT_EQ(2, v->flags & 2) << "stored as vectors";
            }
            if (c.error != nullptr)
                EXPECT_EQ(1u, log.CountContaining(c.error)) << c.declaration;
            else
                EXPECT_EQ(0u, log.CountContaining("GLSL:")) << c.declaration;
        }
    }

    // Images keep their unit and their buffer bit; only the shader's own names reach the
    // caller's list, never the engine's built-in ones.
    TEST_F(GLESReflectionTestES31, ImagesListOnlyTheShadersOwnNames)
    {
        const std::string source =
            "#ifdef VERTEX\n#version 310 es\nin highp vec4 in_POSITION0;\n"
            "void main() { gl_Position = in_POSITION0; }\n#endif\n"
            "#ifdef FRAGMENT\n#version 310 es\nprecision mediump float;\n"
            "layout(rgba8, binding = 1) uniform writeonly highp image2D _Target;\n"
            "layout(rgba8, binding = 2) uniform writeonly highp image2D kolvi_ProbeVolumeSH;\n"
            "layout(location = 0) out vec4 c;\n"
            "void main() { imageStore(_Target, ivec2(0), vec4(1.0)); imageStore(kolvi_ProbeVolumeSH, ivec2(0), "
            "vec4(1.0)); c = vec4(1.0); }\n#endif\n";
        GpuProgramCreationOutput output;
        output.messageText = "images";
        dynamic_array<int32_t> used(kMemTempAlloc);
        output.usedPropertyNames = &used;
        GlslGpuProgramGLES program(m_Device->GetApi(), source, output);
        ASSERT_TRUE(program.IsSupported());
        ASSERT_NE(nullptr, output.parameters);
        // The two names differ in their kind: _Target is the shader's own, the other is one of the
        // engine's built-in textures. The assertion below confirms that by the bits of its ID,
        // because the rest of the test depends on it.
        const int own = ResolveShaderPropertyName("_Target");
        const int builtin = ResolveShaderPropertyName("kolvi_ProbeVolumeSH");
        ASSERT_EQ(kShaderPropBuiltinTextureBits, uint32_t(builtin) & kShaderPropBuiltinMask);
        // An image parameter is packed into 64 bits with the name ID in the lower 32. Those bits
        // serve as the key, so the test does not depend on the order in which the images are
        // listed.
        std::map<int32_t, uint64_t> images;
        for (uint64_t image : output.parameters->GetImageParams())
            images[int32_t(uint32_t(image))] = image;
        ASSERT_EQ(2u, images.size());
        // The expected values carry the units given by the binding qualifiers, 1 and 2, and the
        // buffer flag off, since both are 2D images.
        EXPECT_EQ(MakeImageParamGLES(own, 1, false), images[own]);
        EXPECT_EQ(MakeImageParamGLES(builtin, 2, false), images[builtin]);
        EXPECT_NE(used.end(), std::find(used.begin(), used.end(), own));
        // The built-in image is part of the parameters, where it is needed for binding, but it
        // must not be reported to the caller as a property of the shader.
        EXPECT_EQ(used.end(), std::find(used.begin(), used.end(), builtin));
        m_Device->DestroyGpuProgramParameters(output.parameters);
        output.parameters = nullptr;
    }

    TEST_F(GLESReflectionTestES31, BlockBindingsOutsideTheBlockListFallBackToTheirIndex)
    {
        // byBinding names the block expected at each binding, starting from 0. Two blocks that
        // both ask for binding 1 get 0 and 1 by their index. In the last row the requests are
        // valid, so B stands at 0 and A at 1 although A is declared first.
        struct Case
        {
            const char* blocks;
            std::vector<const char*> byBinding;
        } cases[] = {
            // One block at binding 5: beyond the list of one, so it takes binding 0.
            {"layout(std140, binding = 5) uniform Far { vec4 _Color; };", {"Far"}},
            // Two blocks sharing binding 1: both take their index.
            {"layout(std140, binding = 1) uniform A { vec4 _Color; };\n"
             "layout(std140, binding = 1) uniform B { vec4 _Tint; };",
             {"A", "B"}},
            // Distinct bindings within the list are kept.
            {"layout(std140, binding = 1) uniform A { vec4 _Color; };\n"
             "layout(std140, binding = 0) uniform B { vec4 _Tint; };",
             {"B", "A"}},
        };
        for (const Case& c : cases)
        {
            // The first row declares no _Tint, so the shader may multiply by it only when the
            // declaration is there; otherwise it would not compile.
            const bool tint = std::string(c.blocks).find("_Tint") != std::string::npos;
            const std::string source = std::string("#ifdef VERTEX\n#version 310 es\nin highp vec4 in_POSITION0;\n"
                                                   "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                                   "#ifdef FRAGMENT\n#version 310 es\nprecision mediump float;\n") +
                                       c.blocks + "\nlayout(location = 0) out vec4 c;\nvoid main() { c = _Color" +
                                       (tint ? " * _Tint" : "") + "; }\n#endif\n";
            const GpuProgramParamRecord* record = nullptr;
            GlslGpuProgramGLES* program = MakeProgram(source, &record);
            ASSERT_TRUE(program->IsSupported()) << c.blocks;
            const auto& buffers = record->GetConstantBuffers();
            ASSERT_EQ(c.byBinding.size(), buffers.size()) << c.blocks;
            for (size_t b = 0; b < buffers.size(); ++b)
            {
                EXPECT_EQ(ResolveShaderPropertyName(c.byBinding[b]), buffers[b].nameID) << c.blocks << " binding " << b;
                EXPECT_EQ(int(b), buffers[b].bindIndex);
            }
            // The values reach the blocks through the bindings the reflection settled on.
            GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
            GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, kQuadIndices, sizeof(kQuadIndices), 2);
            TestProperties properties;
            properties.SetVector("_Color", 1, 0.5f, 0, 1);
            // _Tint is set for every row, also where the shader has none; white leaves _Color as
            // it is. The expected green is 0.5 times 255, rounded to 128.
            properties.SetVector("_Tint", 1, 1, 1, 1);
            UseProgram(program, record, properties);
            ClearBackBuffer(0, 0, 0, 1);
            DrawIndexedGLESTest(*m_Device, 6, PositionLayout(), vertices, indices);
            // The colour comes out right only if each block is filled from the buffer at its own
            // binding. Exchanged bindings go unseen by the reflection checks alone.
            EXPECT_EQ(RGBA(255, 128, 0, 255), ReadBackBuffer(m_Width / 2, m_Height / 2, 1, 1)[0]) << c.blocks;
        }
    }

    TEST_F(GfxDeviceGLESTest, ValuesForABufferTheDeviceDoesNotKnowAreReadPastWithAnAssertion)
    {
        // The program's own record supplies the real index of _Color. The record built by hand
        // needs it, so that its value lands in the right uniform.
        const GpuProgramParamRecord* real = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kColorProgramES3, &real);
        ASSERT_TRUE(program->IsSupported());
        // A record like the program's own, plus a constant buffer nobody announced.
        GpuProgramParamRecord record;
        // The buffer exists in this record alone; the device's list has no entry for it. The call
        // returns the index that the parameter below uses to say it belongs to that buffer,
        // whereas -1 marks a value outside any buffer.
        const int unknown = record.AddConstantBuffer("NeverAnnounced", 16, 3);
        record.AddVectorParam("_Unused", 0, 0, kShaderParamFloat, 4, unknown, -1, nullptr);
        const ValueParamInfo& color = real->GetValueParams()[0];
        record.AddVectorParam("_Color", color.index, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        // The record is finished before values are prepared from it, because the stream's layout
        // follows from the complete record.
        record.Finalize();
        TestProperties properties;
        properties.SetVector("_Color", 0, 1, 1, 1);
        properties.SetVector("_Unused", 1, 2, 3, 4);
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        // Writes the sheet's values into one byte stream in the record's order. Whoever reads the
        // stream must step over exactly as many bytes as were written for each section, also for a
        // section it cannot use.
        record.PrepareValues(*m_Device, &properties.Sheet(), nullptr, stream);
        LogCapture log;
        // The arrays are indexed by shader type. The values are null here, so this call makes the
        // program current, and the stream is applied by the direct call below with the other
        // record.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
        const GpuProgramParamRecord* params[kShaderTypeCount] = {nullptr, real};
        const uint8_t* values[kShaderTypeCount] = {};
        m_Device->SetShadersThreadable(programs, params, values);
        program->SetParameterValues(m_Device->GetValueStamp(), record, stream.data(), true, *m_Device);
        // One message for the unknown buffer, not one per value or per byte.
        EXPECT_EQ(1u, log.CountContaining("constant buffer the device does not know"));
        // The stream was read to its end: the program's own value after the unknown section applies.
        GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
        GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, kQuadIndices, sizeof(kQuadIndices), 2);
        ClearBackBuffer(0, 0, 0, 1);
        DrawIndexedGLESTest(*m_Device, 6, PositionLayout(), vertices, indices);
        EXPECT_EQ(RGBA(0, 255, 255, 255), ReadBackBuffer(m_Width / 2, m_Height / 2, 1, 1)[0]);
    }

    // Integer values arrive as floats and are truncated toward zero; floats past the int
    // range take its ends, as program values and in a uniform block alike.
    TEST_F(GfxDeviceGLESTest, IntegerValuesPastTheIntRangeTakeItsEnds)
    {
        // Truncation gives -2 for -2.75, where rounding down would give -3. 2147483648 is exactly
        // one past the largest int and is a float without rounding, so it tests the limit itself;
        // 3.0e9 lies well beyond it on either side.
        struct Case
        {
            float value;
            const char* expected; // GLSL expression
        } cases[] = {
            {-2.75f, "-2"},
            {3.0e9f, "2147483647"},
            {-3.0e9f, "(-2147483647 - 1)"},
            {2147483648.0f, "2147483647"},
        };
        // The same integer as a plain uniform and inside a block. They take different paths, a
        // uniform call and a write into a buffer, and both have to convert alike.
        const char* const declarations[] = {"uniform int _Count;", "layout(std140) uniform Counts { int _Count; };"};
        GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
        GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, kQuadIndices, sizeof(kQuadIndices), 2);
        for (const char* declaration : declarations)
            for (const Case& c : cases)
            {
                // The comparison happens in the shader and yields green or red, so the full 32-bit
                // value is tested and not an 8-bit copy of it. Ints default to medium precision in
                // fragment shaders, which may hold only 16 bits, hence the highp statement.
                const std::string source =
                    std::string("#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n"
                                "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nprecision highp int;\n") +
                    declaration + "\nlayout(location = 0) out vec4 c;\nvoid main() { c = _Count == " + c.expected +
                    " ? vec4(0, 1, 0, 1) : vec4(1, 0, 0, 1); }\n#endif\n";
                const GpuProgramParamRecord* record = nullptr;
                GlslGpuProgramGLES* program = MakeProgram(source, &record);
                // A new program is built for each pair of declaration and value, so no value
                // cached for one can hide a wrong upload for another.
                ASSERT_TRUE(program->IsSupported()) << declaration;
                TestProperties properties;
                properties.SetFloat("_Count", c.value);
                UseProgram(program, record, properties);
                ClearBackBuffer(0, 0, 0, 1);
                DrawIndexedGLESTest(*m_Device, 6, PositionLayout(), vertices, indices);
                EXPECT_EQ(RGBA(0, 255, 0, 255), ReadBackBuffer(m_Width / 2, m_Height / 2, 1, 1)[0])
                    << declaration << " " << c.value;
            }
    }

    // Hands the stream's inline sampler states on, the rest to the device.
    class InlineSamplerSinkGLES : public ProgramValueSinkGLES
    {
      public:
        explicit InlineSamplerSinkGLES(GfxDeviceGLES& device) : m_Device(device) {}
        // Everything but the inline samplers goes to the device the sink was made for, so a stream
        // applied through the sink has the same effect on GL as without it.
        ConstantBufferListGLES& GetConstantBufferList() override { return m_Device.GetConstantBufferList(); }
        void SetProgramTextures(int count, const TextureBinding* bindings) override
        {
            m_Device.SetProgramTextures(count, bindings);
        }
        void BindProgramBuffer(const GpuProgramParamRecord& parameters, int index, uint32_t bufferID) override
        {
            m_Device.BindProgramBuffer(parameters, index, bufferID);
        }
        void SetProgramInlineSamplers(int count, const uint64_t* samplers) override
        {
            // The samplers are copied, because the pointer is only promised for the length of this
            // call and the test compares them later. Each call replaces what an earlier one left.
            received.assign(samplers, samplers + count);
        }
        std::vector<uint64_t> received;

      private:
        GfxDeviceGLES& m_Device;
    };

    TEST_F(GfxDeviceGLESTest, TheStreamsInlineSamplersReachTheDevice)
    {
        const GpuProgramParamRecord* real = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kColorProgramES3, &real);
        ASSERT_TRUE(program->IsSupported());
        GpuProgramParamRecord record;
        const ValueParamInfo& color = real->GetValueParams()[0];
        // The value's index is taken from the real record, so the colour still reaches the
        // program's uniform although the record is built by hand.
        record.AddVectorParam("_Color", color.index, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        // Each sampler is passed on as one 64-bit number with the first argument in the lower half
        // and the second in the upper: (4, 0x55) becomes 0x0000005500000004. They are expected in
        // the order in which they were added.
        record.AddInlineSampler(4, 0x55);
        record.AddInlineSampler(7, 0x66);
        record.Finalize();
        TestProperties properties;
        properties.SetVector("_Color", 0, 1, 0, 1);
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        record.PrepareValues(*m_Device, &properties.Sheet(), nullptr, stream);
        UseProgram(program, real);
        InlineSamplerSinkGLES sink(*m_Device);
        // The sink takes the device's place as the receiver of the stream. The list of samplers
        // sits in the same stream as the colour, so a wrong length for either would spoil the
        // other.
        program->SetParameterValues(m_Device->GetValueStamp(), record, stream.data(), true, sink);
        EXPECT_EQ((std::vector<uint64_t>{4 | (uint64_t(0x55) << 32), 7 | (uint64_t(0x66) << 32)}), sink.received);
        // The values before the list still apply.
        GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
        GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, kQuadIndices, sizeof(kQuadIndices), 2);
        ClearBackBuffer(0, 0, 0, 1);
        DrawIndexedGLESTest(*m_Device, 6, PositionLayout(), vertices, indices);
        EXPECT_EQ(RGBA(0, 255, 0, 255), ReadBackBuffer(m_Width / 2, m_Height / 2, 1, 1)[0]);
    }

    TEST_F(GfxDeviceGLESTest, FramebuffersMadeOutsideTheDeviceOutliveItsSurfaces)
    {
        // A colour render buffer and framebuffer the test owns, wrapped and registered the way
        // the shell registers a display's.
        GLuint renderbuffer = 0, framebuffer = 0;
        // Plain GL calls, so the device did not make these objects and must not delete them. They
        // are deleted by hand at the end of the test.
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        // The calls above changed GL's bindings without the device knowing. It has to drop its
        // cached state before it is used again, or it would skip bindings that are no longer in
        // place.
        m_Device->InvalidateState();
        // A null first argument asks for a new surface record, unlike the back-buffer test, which
        // passes records to be changed. The record has to be released by hand below.
        RenderSurfaceBase* color = m_Device->SetupExternalSurfaceGLES(
            nullptr, true, kTexDim2D, TextureID(), renderbuffer, kFormatRGBA8_UNorm, 0, 8, 8, 1, 1, false);
        RenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(color);
        setup.colorCount = 1;
        FrameBufferGLES& fb = m_Device->GetCurrentFrameBuffer();
        fb.RegisterFramebuffer(setup, HandleGLES{framebuffer, m_Device->GetApi().GetCurrentContext()});
        // The lookup finds the framebuffer that was registered, so the device uses the owner's
        // object for this setup and does not make another.
        EXPECT_EQ(framebuffer, fb.FindCached(setup).name);
        // A framebuffer the device makes for the same colour with a depth surface is its own.
        RenderSurfaceHandle depth =
            m_Device->CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
        RenderTargetSetup withDepth = setup;
        withDepth.depth = depth;
        // A different setup, colour with depth, has no registered framebuffer, so the device makes
        // one. The name is kept for the check after the surface has been forgotten.
        const GLuint made = fb.GetOrCreateFramebuffer(withDepth).name;
        ASSERT_NE(0u, made);
        // Both entries that use the colour surface leave the cache here. What differs is what
        // happens to the GL objects: the registered one must survive and the device's own must be
        // deleted.
        fb.ForgetFramebuffersOf(color);
        EXPECT_EQ(0u, fb.FindCached(setup).name);
        // glIsFramebuffer answers true for a name that has been bound and not deleted, so it tells
        // the two outcomes apart without using either framebuffer.
        EXPECT_EQ(GLboolean(GL_TRUE), glIsFramebuffer(framebuffer)) << "the owner's framebuffer stays";
        EXPECT_EQ(GLboolean(GL_FALSE), glIsFramebuffer(made)) << "the device's own is deleted";
        m_Device->DestroyRenderSurface(depth);
        // The reference count is reached through the record, so it must be deleted before the
        // record is given back; afterwards the pointer to it could no longer be read.
        delete static_cast<RenderSurfaceGLES*>(color)->refCount;
        m_Device->DeallocRenderSurface(color);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
        // The deletions again went past the device, which might still take a deleted name for the
        // bound one.
        m_Device->InvalidateState();
    }

    // A depth texture with stencil is also the stencil attachment, except on a device that
    // cannot take depth-stencil textures there: it gets no stencil attachment.
    TEST_F(GfxDeviceGLESTest, ADepthStencilTextureIsTheStencilAttachmentWhereTheDeviceTakesIt)
    {
        // The capabilities are shared by the process. The old value is saved here and put back
        // after the loop, so other tests see the driver's real answer.
        GraphicsCaps& caps = GetGraphicsCaps();
        const bool saved = caps.hasDepthStencilTextures;
        FrameBufferGLES& fb = m_Device->GetCurrentFrameBuffer();
        for (bool takesStencilTextures : {true, false})
        {
            SCOPED_TRACE(takesStencilTextures);
            caps.hasDepthStencilTextures = takesStencilTextures;
            // With a texture ID the depth surface is a texture and not a renderbuffer, which is
            // the case the capability is about.
            const TextureID id = m_Device->CreateTextureID();
            RenderSurfaceHandle depth =
                m_Device->CreateRenderDepthSurface(id, 8, 8, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
            RenderTargetSetup setup;
            setup.colorCount = 0;
            setup.depth = depth;
            // The framebuffer is made while the capability has this round's value, because the
            // attachments are decided at that moment. The surface is new in each round, so the
            // cache cannot return the framebuffer of the other round.
            const HandleGLES framebuffer = fb.GetOrCreateFramebuffer(setup);
            ASSERT_NE(0u, framebuffer.name);
            // GL reports the type of object attached for stencil: a texture where the device takes
            // it, none where it does not.
            const ApiGLES::FramebufferAttachment stencil =
                m_Device->GetApi().GetFramebufferAttachment(framebuffer, GL_STENCIL_ATTACHMENT);
            EXPECT_EQ(takesStencilTextures ? GLint(GL_TEXTURE) : GLint(GL_NONE), stencil.objectType);
            // The surface is destroyed before its ID is released, so the ID stays reserved as long
            // as a surface uses it.
            m_Device->DestroyRenderSurface(depth);
            m_Device->FreeTextureID(id);
        }
        caps.hasDepthStencilTextures = saved;
        m_Device->InvalidateState();
    }

    TEST_F(GfxDeviceGLESTest, PluginErrorsAreReportedAroundPluginRenderingAndTheCacheStartsOver)
    {
        GfxBlendState additive;
        additive.renderTarget[0].srcBlend = kBlendOne;
        additive.renderTarget[0].dstBlend = kBlendOne;
        const DeviceBlendState* blend = m_Device->CreateBlendState(additive);
        // The record is set before the plug-in's turn, so the device believes it to be applied.
        // Without the reset in AfterPluginRender, the same set below would be skipped.
        m_Device->SetBlendState(blend);
        m_Device->BeforePluginRender();
        // The value names no GL capability, so GL records an invalid-enum error and changes
        // nothing else. The call goes to GL directly, as a plug-in's would.
        glEnable(0xFFFF); // what a plug-in might leave behind
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        {
            // The error is expected in the log once, and GL's error flag must be clear afterwards,
            // so that it is not later blamed on one of the device's own calls.
            LogCapture log;
            m_Device->AfterPluginRender();
            EXPECT_EQ(1u,
                      log.CountContaining("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"));
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << "the error was drained";
        }
        // The plug-in may have changed anything: the same record is applied to GL again.
        calls.Reset();
        m_Device->SetBlendState(blend);
        EXPECT_GT(calls.Total(), 0u);
        // With no error pending, the hook before a plug-in's rendering must stay silent.
        LogCapture quiet;
        m_Device->BeforePluginRender();
        EXPECT_EQ(0u, quiet.CountContaining("OPENGL NATIVE PLUG-IN ERROR"));
    }

    TEST_F(GfxDeviceGLESTest, StereoWritesFlagTheirBufferOnlyWhenTheBytesChange)
    {
        const int nameID = 123456;
        std::vector<uint8_t> zeros(1088, 0);
        // The buffer starts from zeros, so the first matrix and vector written below are real
        // changes.
        m_Device->CreateStereoBuffer(0, nameID, 1088, zeros.data());
        ConstantBufferListGLES& list = m_Device->GetConstantBufferList();
        const int index = list.Find(ConstantBufferListGLES::MakeKey(1088, nameID));
        ASSERT_GE(index, 0);
        // Creating the buffer leaves it waiting for an upload. The flush sends it, so the flag
        // tested in the loop reflects the write of that row alone.
        list.Flush(m_Device->GetApi(), 2, false);
        Matrix4x4f m;
        // The elements count from 1 to 16, so none equals the zeros already in the buffer and a
        // shifted write would show in the final comparison.
        for (int i = 0; i < 16; ++i)
            m.m_Data[i] = float(i + 1);
        float v[4] = {1, 2, 3, 4};
        // Repeated writes are compared with the buffer's CPU copy and must leave the flag off. The
        // matrix takes bytes 64 to 127 and the vector starts at 256, so they do not overlap. The
        // last row passes the copy's own bytes as the source, a whole block that changes nothing.
        struct Step
        {
            const char* what;
            std::function<void()> write;
            bool changes;
        } steps[] = {
            {"matrix", [&] { m_Device->UpdateStereoMatrix(0, 64, m); }, true},
            {"same matrix", [&] { m_Device->UpdateStereoMatrix(0, 64, m); }, false},
            {"vector", [&] { m_Device->UpdateStereoVector(0, 256, v); }, true},
            {"same vector", [&] { m_Device->UpdateStereoVector(0, 256, v); }, false},
            {"whole block as it is", [&] { m_Device->UpdateStereoBlock(0, list.Get(index)->shadow.data()); }, false},
        };
        for (const Step& step : steps)
        {
            step.write();
            EXPECT_EQ(step.changes, list.Get(index)->changed) << step.what;
            // The flush must send a buffer exactly when its flag is set, and it clears the flag,
            // so the next row starts from an unchanged buffer.
            const uint64_t before = list.UploadCount();
            list.Flush(m_Device->GetApi(), 2, false);
            EXPECT_EQ(step.changes ? 1u : 0u, list.UploadCount() - before) << step.what;
        }
        // The 64 bytes at offset 64 are the matrix, stored as it was given; later writes to other
        // parts must not have touched them.
        EXPECT_EQ(0, std::memcmp(m.m_Data, list.Get(index)->shadow.data() + 64, 64));
    }

    // State that would change nothing reaches GL as nothing: a blend record set again, a second
    // record that writes no colour (both stand for the shared no-colour record), a texture unit
    // beyond the device's (refused with its error). A sampler key past the cached 512 binds
    // sampler 0, and without compute no sampler object is bound at all.
    TEST_F(GfxDeviceGLESTest, StateThatChangesNothingMakesNoGLCall)
    {
        GfxBlendState additive;
        additive.renderTarget[0].srcBlend = kBlendSrcAlpha;
        additive.renderTarget[0].dstBlend = kBlendOne;
        // Two descriptions that both write no colour but differ in their factors and their
        // operation. The device keeps them as two records, as the assertion below checks, and must
        // still see that applying one after the other changes nothing.
        GfxBlendState silentA = additive, silentB;
        silentA.renderTarget[0].writeMask = 0;
        silentB.renderTarget[0].writeMask = 0;
        silentB.renderTarget[0].blendOp = kBlendOpSub;
        DeviceBlendState* blends[3] = {m_Device->CreateBlendState(additive), m_Device->CreateBlendState(silentA),
                                       m_Device->CreateBlendState(silentB)};
        ASSERT_NE(blends[1], blends[2]);
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        // The rows run in order and each is judged against the state that the one before left. The
        // last sets a record that was not set before and still must make no call.
        struct Case
        {
            const char* what;
            int blend;
            bool changes;
        } cases[] = {
            {"additive", 0, true},
            {"additive again", 0, false},
            {"no colour", 1, true},
            {"no colour again", 1, false},
            {"another record writing no colour", 2, false},
        };
        for (const Case& c : cases)
        {
            calls.Reset();
            m_Device->SetBlendState(blends[c.blend]);
            EXPECT_EQ(c.changes, calls.Total() > 0) << c.what;
        }

        DeviceStateGLES& state = m_Device->GetState();
        uint32_t name = m_Device->GetApi().CreateTextureName();
        {
            LogCapture log;
            calls.Reset();
            // Units count from 0, so the maximum itself is the first invalid one. The call must
            // fail with its message before any texture is bound.
            state.BindTexture(name, GL_TEXTURE_2D, uint32_t(GetGraphicsCaps().maxTextureUnits), 0);
            EXPECT_EQ(1u, log.CountContaining("OpenGL Error: Invalid texture unit!"));
            EXPECT_EQ(0u, calls.Total());
        }
        // Bit 0x4000 is the one these checks turn off and on to run without and with compute; the
        // saved word is put back at the end.
        const uint32_t savedCaps = GetGraphicsCaps().shaderCaps;
        // GL answers for the active texture unit. The binding calls below leave unit 2 active, so
        // that is the unit whose sampler is read.
        auto boundSampler = []()
        {
            GLint sampler = -1;
            glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
            return sampler;
        };
        GetGraphicsCaps().shaderCaps = savedCaps & ~0x4000u;
        calls.Reset();
        state.BindTexture(name, GL_TEXTURE_2D, 2, 5);
        EXPECT_EQ(0u, calls.Count("glBindSampler")) << "no compute, no sampler objects";
        GetGraphicsCaps().shaderCaps = savedCaps | 0x4000u;
        // Key 6 and not 5 again: a binding equal to the last one could be skipped, and then no
        // sampler object would be set although the capability is now on.
        state.BindTexture(name, GL_TEXTURE_2D, 2, 6);
        EXPECT_NE(0, boundSampler()) << "a cached key has its own sampler object";
        calls.Reset();
        // 600 lies past the 512 cached keys. The call still has to be made, because the unit holds
        // the sampler object of key 6, and leaving it bound would filter the texture with the
        // wrong settings.
        state.BindTexture(name, GL_TEXTURE_2D, 2, 600);
        EXPECT_EQ(1u, calls.Count("glBindSampler"));
        EXPECT_EQ(0, boundSampler()) << "a key past the cache binds sampler 0";
        GetGraphicsCaps().shaderCaps = savedCaps;
        // The device's cache is dropped before the texture is deleted, since it still has the name
        // on unit 2. GL may give the same name to a later texture, and a cached binding would then
        // be taken for that one.
        m_Device->InvalidateState();
        m_Device->GetApi().DeleteTexture(name);
    }

    // Channels past the device's vertex attributes are named on the console, one line each,
    // and every channel below the limit is still bound.
    TEST_F(GfxDeviceGLESTest, ChannelsPastTheAttributeLimitAreNamedAndTheRestBound)
    {
        // Four vertices of 64 bytes. Each channel is a single component 4 bytes after the one
        // before it, so the channels lie side by side within one vertex.
        std::vector<uint8_t> bytes(64 * 4, 0);
        GfxBuffer* buffer = this->MakeBuffer(kGfxBufferTargetVertex, bytes.data(), bytes.size(), 64);
        ASSERT_NE(nullptr, buffer);
        VertexChannelsInfo channels{};
        for (int c = 0; c < kShaderChannelCount; ++c)
            channels.channels[c] = ChannelInfo{0, uint8_t(c * 4), 0, 1};
        GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
        const int saved = caps.maxVertexAttributes;
        // The limit is lowered so that exactly the last two channels lie beyond it, whatever the
        // driver allows. With 14 channels, for example, the limit would be 12, and attributes 12
        // and 13 would be refused.
        caps.maxVertexAttributes = kShaderChannelCount - 2;
        GfxBuffer* buffers[1] = {buffer};
        LogCapture log;
        // The mask has a bit for every channel, so the call asks for more attributes than the
        // limit allows. The capability is put back right after it, before any check can fail.
        m_Device->GetState().SetVertexAttributes((1u << kShaderChannelCount) - 1, channels, buffers, nullptr, 1, 0,
                                                 nullptr);
        caps.maxVertexAttributes = saved;
        const std::string console = log.console();
        for (int attribute : {kShaderChannelCount - 2, kShaderChannelCount - 1})
        {
            const std::string line = "OpenGL warning: Trying to bind too many vertex attributes (got " +
                                     std::to_string(attribute) + " max is " + std::to_string(kShaderChannelCount - 2) +
                                     ").";
            EXPECT_NE(std::string::npos, console.find(line)) << line;
        }
        // The enabled attributes must be the channels below the limit without a gap. With 14
        // channels that is the mask 0xFFF; bits for refused channels would make GL read attributes
        // that were never set up.
        EXPECT_EQ((1u << (kShaderChannelCount - 2)) - 1, m_Device->GetState().enabledAttributes);
        m_Device->InvalidateState();
    }

    // The second eye's flush sends only what differs between the eyes: an entry linked to two
    // per-eye buffers sends that eye's; an entry both eyes share (not linked, or linked twice
    // to one buffer) was sent by the first eye's flush and is left, even when it changed since.
    TEST_F(GfxDeviceGLESTest, TheSecondEyesFlushLeavesWhatBothEyesShare)
    {
        ConstantBufferListGLES& list = m_Device->GetConstantBufferList();
        const uint32_t size = 16;
        // Finds or makes a 16-byte entry by its name ID; the index it returns is used for the
        // updates below.
        auto entry = [&](uint32_t nameID)
        { return list.FindOrCreate(ConstantBufferListGLES::MakeKey(size, nameID), nullptr, size); };
        const int shared = entry(9001), left = entry(9002), right = entry(9003), perEye = entry(9004),
                  sameTwice = entry(9005);
        // Links entry 9004 to one buffer for each eye, 9002 for the left and 9003 for the right.
        // Entry 9005 is linked twice to 9002, which means that both eyes read the same data.
        m_Device->SetViewportArray(9002, 9003, 9004, size);
        m_Device->SetViewportArray(9002, 9002, 9005, size);
        ASSERT_EQ(list.Get(perEye)->linked[1], list.Get(right));
        ASSERT_EQ(list.Get(sameTwice)->linked[0], list.Get(sameTwice)->linked[1]);
        // Everything made so far is sent, so that only the three updates below count as changes.
        list.Flush(m_Device->GetApi(), 0, false);
        const float one[4] = {1, 1, 1, 1};
        list.Update(shared, 0, one, size);
        list.Update(right, 0, one, size);
        list.Update(left, 0, one, size);
        uint64_t before = list.UploadCount();
        // The flush is for eye 1 and skips what is shared. Of the three changed entries only the
        // right one is linked as a second eye's buffer that differs from the first eye's. The left
        // one belongs to the other eye and stays marked, as does the unlinked one.
        list.Flush(m_Device->GetApi(), 1, true);
        EXPECT_EQ(1u, list.UploadCount() - before) << "only the right eye's buffer";
        EXPECT_FALSE(list.Get(right)->changed);
        EXPECT_TRUE(list.Get(shared)->changed);
        EXPECT_TRUE(list.Get(left)->changed);
        // Without skipping, everything still changed goes.
        before = list.UploadCount();
        // The two entries left out before, the shared and the left one, are still marked as
        // changed. So skipping only postpones them and does not lose their data.
        list.Flush(m_Device->GetApi(), 1, false);
        EXPECT_EQ(2u, list.UploadCount() - before);
    }

    TEST_F(GfxDeviceGLESTest, TextureIDsBeyondTheMapAreRefusedWithoutMakingGLNames)
    {
        // The first ID lies outside what the map can hold, while the second comes from the device
        // and has a real one-pixel texture, which serves as the source of the copy and as the
        // earlier binding.
        const TextureID beyond(0x100000);
        const TextureID known = m_Device->CreateTextureID();
        const uint32_t texel = 0xFF00FF00u;
        m_Device->UploadTexture2D(known, kTexDim2D, reinterpret_cast<const uint8_t*>(&texel), 4, 1, 1,
                                  kFormatRGBA8_UNorm, 1, 0);
        struct Case
        {
            const char* what;
            std::function<void()> call;
        } cases[] = {
            {"bind",
             [&]
             {
                 TextureBinding binding;
                 binding.textureUnit = 3;
                 binding.texture = beyond;
                 m_Device->SetTextures(kShaderFragment, 1, &binding);
             }},
            {"upload",
             [&]
             {
                 m_Device->UploadTexture2D(beyond, kTexDim2D, reinterpret_cast<const uint8_t*>(&texel), 4, 1, 1,
                                           kFormatRGBA8_UNorm, 1, 0);
             }},
            {"blit", [&] { m_Device->DrawTextureRegion(beyond, 1, 1, 0, 0, 1, 1, RectInt(0, 0, 4, 4)); }},
            {"copy", [&] { m_Device->CopyTexture(known, beyond); }},
        };
        // The unit the refused binding goes to holds the known texture first.
        TextureBinding first;
        // A real texture is put on unit 3 first. If the refused binding merely did nothing, this
        // texture would stay there and be sampled in place of the one asked for.
        first.textureUnit = 3;
        first.texture = known;
        m_Device->SetTextures(kShaderFragment, 1, &first);
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        // Each call is repeated three times, since a refusal must not leave a record behind that
        // would let a later attempt through or generate a texture name.
        for (const Case& c : cases)
            for (int round = 0; round < 3; ++round)
            {
                LogCapture log;
                calls.Reset();
                c.call();
                EXPECT_GE(log.CountContaining("Resource ID out of range"), 1u) << c.what;
                EXPECT_EQ(0u, calls.Count("glGenTextures")) << c.what << " round " << round;
            }
        // The refused binding left the default texture on its unit.
        glActiveTexture(GL_TEXTURE3);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(0, bound);
        glActiveTexture(GL_TEXTURE0);
        // No record may have been made for the refused ID by any of the calls.
        EXPECT_EQ(nullptr, TextureIdMapGLES::Query(beyond.m_ID));
        m_Device->DeleteTexture(known);
    }

    TEST_F(GLESDrawTest, ARepeatedDrawIssuesOnlyTheDrawCall)
    {
        TestProperties properties;
        properties.SetVector("_Color", 0, 1, 0, 1);
        UseColor(properties);
        // The first draw brings the program, the value, the buffers and the attributes to GL. It
        // is left out of the count, so what follows shows the cost of a draw when nothing has
        // changed.
        DrawQuad();
        GLCallCounter calls(m_Device->GetApi());
        calls.InstallAll();
        for (int i = 0; i < 3; ++i)
        {
            calls.Reset();
            DrawQuad();
            // Collects the names and counts of the calls that were made, so that a failure tells
            // which redundant call slipped in and not only that the total is wrong.
            std::string issued;
            for (int s = 0; s < detail::kSlotCount; ++s)
                if (detail::Counts()[s] != 0)
                    issued += std::string(detail::SlotNames()[s]) + " x" + std::to_string(detail::Counts()[s]) + " ";
            EXPECT_EQ(1u, calls.Total()) << issued;
            EXPECT_EQ(1u, calls.Count("glDrawElements"));
        }
        EXPECT_EQ(RGBA(0, 255, 0, 255), CenterPixel());
    }

    // The position of a quad's vertex plus the offset of its copy (TEXCOORD0).
    const char* const kOffsetProgramES3 =
        "#ifdef VERTEX\n"
        "#version 300 es\n"
        "in highp vec4 in_POSITION0;\n"
        "in highp vec2 in_TEXCOORD0;\n"
        "void main() { gl_Position = vec4(in_POSITION0.xy + in_TEXCOORD0, 0.0, 1.0); }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "#version 300 es\n"
        "precision mediump float;\n"
        "uniform vec4 _Color;\n"
        "layout(location = 0) out vec4 fragColor;\n"
        "void main() { fragColor = _Color; }\n"
        "#endif\n";

    // A quad of the left quarter of the screen drawn twice, its offsets in a second stream: with
    // that stream per instance the copies stand side by side (quarters 1 and 3); per vertex, the
    // default and what a device without per-instance streams keeps, each vertex takes its own
    // offset (the first copy's quad spans quarters 1 to 3).
    TEST_F(GLESDrawTest, InstanceStreamsAdvanceOncePerInstance)
    {
        // The quad reaches from x = -1 to -0.5, the first quarter of the screen. An offset of 1
        // moves it by half the screen, to 0 up to 0.5, the third quarter.
        const float quarter[] = {-1, -1, -0.5f, -1, -0.5f, 1, -1, 1};
        // Offsets read per instance: (0, 0) and (1, 0); read per vertex, vertices 1 and 2 move by 1.
        const float offsets[] = {0, 0, 1, 0, 1, 0, 0, 0};
        GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, quarter, sizeof(quarter), 8);
        GfxBuffer* instances = MakeBuffer(kGfxBufferTargetVertex, offsets, sizeof(offsets), 8);
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kOffsetProgramES3, &record);
        ASSERT_TRUE(program->IsSupported());
        VertexChannelsInfo channels;
        // Positions come from stream 0 and the offsets from stream 1, both starting at byte 0 with
        // two floats. Keeping the offsets in a stream of their own is what allows them to advance
        // at a different rate.
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 2};
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{1, 0, 0, 2};
        VertexDeclaration* layout = m_Device->GetVertexDeclaration(channels);
        TestProperties properties;
        properties.SetVector("_Color", 1, 1, 1, 1);
        const uint32_t white = RGBA(255, 255, 255, 255), black = RGBA(0, 0, 0, 255);
        // The mask 2 has bit 1 set, for stream 1. Read per vertex, the corners at x = -0.5 move to
        // 0.5 and the others stay, so the quad covers three quarters, and both instances fall on
        // the same place. The last row asks for instancing on a device that claims not to have it
        // and must end up the same.
        struct Case
        {
            const char* name;
            bool supported;
            uint32_t mask;
            uint32_t quarters[4];
            GLint divisor;
        } cases[] = {
            {"per instance", true, 2u, {white, black, white, black}, 1},
            {"per vertex", true, 0u, {white, white, white, black}, 0},
            {"no per-instance streams", false, 2u, {white, white, white, black}, 0},
        };
        const bool had = GetGraphicsCaps().hasInstancedVertexStreams;
        ASSERT_TRUE(had) << "an OpenGL ES 3 context has attribute divisors";
        for (const Case& c : cases)
        {
            // The capability is changed before the mask is set and the draw is made, so both see
            // this row's value. The real one is saved above and put back after the loop.
            GetGraphicsCaps().hasInstancedVertexStreams = c.supported;
            ClearBackBuffer(0, 0, 0, 1);
            UseProgram(program, record, properties);
            m_Device->SetInstanceVertexStreams(c.mask);
            DrawBuffersRange range;
            // Every row draws two instances, so the rows differ only in how fast the second stream
            // advances.
            range.indexCount = 6;
            range.vertexCount = 4;
            range.instanceCount = 2;
            GfxBuffer* streams[2] = {vertices, instances};
            const uint32_t strides[2] = {8, 8};
            m_Device->DrawBuffers(m_Scene.quadIndices, 0, streams, strides, 2, &range, 1, layout);
            GLint divisor = -1;
            // The texture coordinate is attribute 1 here. Its divisor is 1 when the stream
            // advances per instance and 0 when it advances per vertex.
            glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
            EXPECT_EQ(c.divisor, divisor) << c.name;
            for (int q = 0; q < 4; ++q)
                EXPECT_EQ(c.quarters[q], ReadBackBuffer(m_Width * (2 * q + 1) / 8, m_Height / 2, 1, 1)[0])
                    << c.name << ", quarter " << q + 1;
            m_Device->SetInstanceVertexStreams(0);
        }
        GetGraphicsCaps().hasInstancedVertexStreams = had;
        // A later per-vertex draw of the attribute puts its divisor back.
        m_Device->SetInstanceVertexStreams(2u);
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        GfxBuffer* streams[2] = {vertices, instances};
        const uint32_t strides[2] = {8, 8};
        m_Device->DrawBuffers(m_Scene.quadIndices, 0, streams, strides, 2, &range, 1, layout);
        m_Device->SetInstanceVertexStreams(0);
        m_Device->DrawBuffers(m_Scene.quadIndices, 0, streams, strides, 2, &range, 1, layout);
        GLint divisor = -1;
        glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        EXPECT_EQ(0, divisor);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // The colour sits alone in a block of 16 bytes, which is the size of one item's constants in
    // the batch tests below.
    const char* const kPerDrawProgramES3 = "#ifdef VERTEX\n"
                                           "#version 300 es\n"
                                           "in highp vec4 in_POSITION0;\n"
                                           "void main() { gl_Position = in_POSITION0; }\n"
                                           "#endif\n"
                                           "#ifdef FRAGMENT\n"
                                           "#version 300 es\n"
                                           "precision mediump float;\n"
                                           "layout(std140) uniform PerDraw { vec4 _Color; };\n"
                                           "layout(location = 0) out vec4 fragColor;\n"
                                           "void main() { fragColor = _Color; }\n"
                                           "#endif\n";

    // A batch's items as a render loop hands them over: allocated for the device to free.
    GfxBatchItem* NewBatchItems(int count)
    {
        // The device frees this memory when it draws the batch, so it comes from the allocator and
        // label used here and not from new or the stack. After DrawBuffersBatch the items must not
        // be read or freed by the caller.
        GfxBatchItem* items =
            static_cast<GfxBatchItem*>(MemAlloc(sizeof(GfxBatchItem) * size_t(count), alignof(GfxBatchItem),
                                                kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        // The memory comes back raw, so each item is constructed in place to get its default
        // values before a test fills in some of the fields.
        for (int i = 0; i < count; ++i)
            new (&items[i]) GfxBatchItem();
        return items;
    }

    // Two items of one batch, each drawing one triangle of the quad in the colour of its own
    // constant block: the blocks sit one aligned stride apart in one buffer, whatever the
    // alignment, and each draw reads its own. A third item's instance array is drawn in
    // chunks of at most the instance limit, and the device gives back its references.
    TEST_F(GLESDrawTest, ABatchDrawsEachItemWithItsOwnConstantsAndChunksItsInstances)
    {
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kPerDrawProgramES3, &record);
        ASSERT_TRUE(program->IsSupported());
        GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
        // Both capabilities are changed in the loop and restored after it. The loop runs once with
        // the driver's own alignment and once with 256, a stride much larger than the 16 bytes of
        // one block.
        const int32_t realAlignment = caps.uniformBufferOffsetAlignment;
        const int32_t realLimit = caps.instancingBatchLimit;
        const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        // Five elements of 16 bytes for the instanced item. Their contents are zero because the
        // shader does not read them; what is tested is how they are divided among the draws.
        const std::vector<uint8_t> elements(5 * 16, 0);
        for (int32_t alignment : {realAlignment, 256})
        {
            SCOPED_TRACE(alignment);
            caps.uniformBufferOffsetAlignment = alignment;
            caps.instancingBatchLimit = 2;
            ClearBackBuffer(0, 0, 0, 1);
            TestProperties properties;
            UseProgram(program, record, properties);
            m_Device->ResetFrameStats();

            GfxBatchInstanceData* instanced = CreateBatchInstanceData(5, 16, elements.data());
            ASSERT_NE(instanced, nullptr);
            // The count goes from 1 to 2: one reference goes with the batch and the other keeps
            // the data alive, so the count can still be read after the device has released its
            // own.
            instanced->refCount.fetch_add(1); // the test's own reference
            GfxBatchInstanceData* const instanceData[3] = {nullptr, nullptr, instanced};
            GfxBatchItem* items = NewBatchItems(3);
            // Only the first item asks for the next program set. The other two go on with it,
            // which is why the batch needs a single set for three items.
            items[0].flags = kBatchItemNextProgramSet;
            for (int i = 0; i < 3; ++i)
                items[i].rangeCount = 1;
            DrawBuffersRange ranges[3];
            for (DrawBuffersRange& r : ranges)
            {
                r.indexCount = 3;
                r.vertexCount = 4;
            }
            // The offset is in bytes: three indices of two bytes each. The second and third items
            // therefore draw the upper-left triangle, and the first the lower-right one.
            ranges[1].firstIndexByte = 6; // the quad's second triangle
            ranges[2].firstIndexByte = 6;
            GfxBatchProgramSet set;
            set.vertexDeclaration = m_Scene.layout;
            set.indexBuffer = m_Scene.quadIndices;
            set.streamCount = 1;
            set.vertexBuffers[0] = m_Scene.vertices;

            GfxDrawBuffersBatch batch;
            batch.itemCount = 3;
            batch.items = items;
            batch.instanceData = instanceData;
            batch.ranges = ranges;
            batch.programSets = &set;
            batch.constants = reinterpret_cast<const uint8_t*>(colors);
            // The blocks are given packed, 16 bytes apart, and the device spaces them out in its
            // buffer. With an alignment of 256 they start at multiples of 256 from one another.
            batch.constantSize = 16;
            batch.constantsBinding = MakeBatchBinding(true, 0, false, 0);
            batch.instanceBinding = MakeBatchBinding(true, 1, false, 0);
            GLCallCounter calls(m_Device->GetApi());
            calls.InstallAll();
            m_Device->DrawBuffersBatch(batch);

            // The points lie near the lower-right and the upper-left corner, one in each triangle.
            // Blue in the second shows that the third item was drawn last and with its own block,
            // not with that of the item before it.
            EXPECT_EQ(RGBA(255, 0, 0, 255), ReadBackBuffer(m_Width - 4, 4, 1, 1)[0]) << "the first triangle, red";
            EXPECT_EQ(RGBA(0, 0, 255, 255), ReadBackBuffer(4, m_Height - 4, 1, 1)[0])
                << "the second triangle, drawn green and then blue by the third item";
            const DeviceFrameStats::Counters& counters = m_Device->GetFrameStats().counters;
            // Five instances with a limit of 2 become chunks of 2, 2 and 1, so three draws join
            // the two of the plain items. Instances count 1 + 1 + 5 = 7.
            EXPECT_EQ(5u, counters.drawCalls) << "two items, then the five instances in chunks of 2, 2 and 1";
            EXPECT_EQ(2u + 5u, counters.instances);
            // A chunk of one instance is drawn with the plain call, so it counts with the two
            // simple items below and not here.
            EXPECT_EQ(2u, calls.Count("glDrawElementsInstanced")) << "the chunks of two";
            EXPECT_EQ(3u, calls.Count("glDrawElements")) << "the two items and the chunk of one";
            EXPECT_EQ(1, instanced->refCount.load()) << "the device gave back its reference";
            // The test gives back the reference it took, the last one. The count has to be read
            // before this, since the data may be gone afterwards.
            ReleaseBatchInstanceData(instanced);
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        }
        caps.uniformBufferOffsetAlignment = realAlignment;
        caps.instancingBatchLimit = realLimit;
    }

    // Programs that declare their per-draw block larger than the batch's blocks get that whole
    // window bound at each block, and the buffer is long enough for the last block's window:
    // binding only the block's own bytes would leave the program reading past its range.
    TEST_F(GLESDrawTest, ABatchBindsTheDeclaredWindowInsideItsBuffer)
    {
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kPerDrawProgramES3, &record);
        ASSERT_TRUE(program->IsSupported());
        TestProperties properties;
        UseProgram(program, record, properties);
        const float colors[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
        GfxBatchItem* items = NewBatchItems(2);
        // As in the test above, the first item brings the program set and the second goes on with
        // it.
        items[0].flags = kBatchItemNextProgramSet;
        DrawBuffersRange ranges[2];
        for (int i = 0; i < 2; ++i)
        {
            items[i].rangeCount = 1;
            ranges[i].indexCount = 3;
            ranges[i].vertexCount = 4;
        }
        GfxBatchProgramSet set;
        set.vertexDeclaration = m_Scene.layout;
        set.indexBuffer = m_Scene.quadIndices;
        set.streamCount = 1;
        set.vertexBuffers[0] = m_Scene.vertices;
        GfxDrawBuffersBatch batch;
        batch.itemCount = 2;
        batch.items = items;
        batch.ranges = ranges;
        batch.programSets = &set;
        batch.constants = reinterpret_cast<const uint8_t*>(colors);
        batch.constantSize = 16;
        // The program set here declares a block of 16 bytes, but the batch is told of a window of
        // 48, as for programs that declare more than the batch fills.
        batch.windowSize = 48;
        batch.constantsBinding = MakeBatchBinding(true, 0, false, 0);
        m_Device->DrawBuffersBatch(batch);

        // The queries see binding point 0 as the last item left it, so they describe the second
        // block. Its start is above 0 because the first block lies before it.
        GLint64 start = -1, size = -1;
        glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 0, &start);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 0, &size);
        GLint name = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &name);
        EXPECT_EQ(48, size) << "the declared window, not the block's 16 bytes";
        EXPECT_GT(start, 0) << "the second block";
        // The buffer is bound to the general target so that its length can be asked for; this does
        // not change the indexed binding read above. If the second block started at 256, for
        // example, the buffer would have to be at least 256 + 48 = 304 bytes long.
        glBindBuffer(GL_UNIFORM_BUFFER, GLuint(name));
        GLint64 length = 0;
        glGetBufferParameteri64v(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &length);
        EXPECT_GE(length, start + size) << "the last window lies inside the buffer";
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A program whose source sizes its instancing arrays at run time keeps its uniform index
    // table even when the factory did not ask for one: each further size is a program of its
    // own, and it finds its uniforms' locations through that table.
    TEST_F(GLESDrawTest, AnotherInstancingSizeFindsItsUniformsThroughTheIndexTable)
    {
        // The array size is a macro with a default of 2, guarded so that a definition placed
        // before it wins. This lets the same source be compiled again for another size. _Offset is
        // a plain uniform, whose location may differ from one compiled program to the next.
        const char* const source = "#ifdef VERTEX\n#version 300 es\n"
                                   "#ifndef KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE\n"
                                   "#define KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE 2\n"
                                   "#endif\n"
                                   "uniform highp vec4 _Offset;\n"
                                   "layout(std140) uniform KolviInstancing { highp vec4 _Shift"
                                   "[KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
                                   "in highp vec4 in_POSITION0;\n"
                                   "void main() { gl_Position = in_POSITION0 + _Offset + _Shift[gl_InstanceID]; }\n"
                                   "#endif\n#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                   "layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(source, &record);
        ASSERT_TRUE(program->IsSupported());
        ASSERT_NE(nullptr, record);
        // The plain uniform has to be reflected, or an empty location table further down would
        // prove nothing.
        ASSERT_NE(nullptr, FindValueGLES(record->GetValueParams(), "_Offset"));
        // Asking for size 4 compiles a second program beside the first one, which is kept, so
        // there are two variants, and the new one becomes the current.
        ASSERT_TRUE(program->SelectVariant(4));
        EXPECT_EQ(2u, program->VariantCount());
        const ProgramVariantGLES& variant = program->CurrentVariant();
        EXPECT_EQ(4u, variant.key);
        // The table gives the location of each uniform index in this variant. GL uses -1 for a
        // uniform it does not know, so at least one entry of 0 or more shows that names were
        // really found in the new program.
        ASSERT_FALSE(variant.locations.empty()) << "the size-4 program found no uniforms";
        EXPECT_NE(variant.locations.end(), std::find_if(variant.locations.begin(), variant.locations.end(),
                                                        [](int32_t location) { return location >= 0; }));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A batch with nothing the device can draw still frees its items and gives back its
    // instance references.
    TEST_F(GLESDrawTest, ABatchWithoutAProgramSetDrawsNothingAndLeaksNothing)
    {
        // Two elements without initial contents. The extra reference plays the same part as in the
        // batch test above: a count of 1 at the end shows that the device released exactly one.
        GfxBatchInstanceData* instances = CreateBatchInstanceData(2, 8, nullptr);
        instances->refCount.fetch_add(1);
        GfxBatchInstanceData* const instanceData[1] = {instances};
        GfxDrawBuffersBatch batch;
        batch.itemCount = 1;
        // The item's flags stay at their defaults and the batch has no program set, so the device
        // never learns a layout or buffers and has nothing to draw with. It still has taken over
        // the items and one reference.
        batch.items = NewBatchItems(1);
        batch.items[0].rangeCount = 1;
        batch.instanceData = instanceData;
        batch.instanceBinding = MakeBatchBinding(true, 1, false, 0);
        m_Device->ResetFrameStats();
        m_Device->DrawBuffersBatch(batch);
        EXPECT_EQ(1, instances->refCount.load());
        EXPECT_EQ(0u, m_Device->GetFrameStats().counters.drawCalls);
        ReleaseBatchInstanceData(instances);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // The device's declarations are counted under its own label, and all go with the cache.
    TEST(VertexDeclarationCacheGLESTest, DeclarationsLiveUnderTheDeviceLabel)
    {
        // The bytes are compared with what the label held before, because other code may have
        // memory under it that is still in use.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemGfxDevice);
        {
            VertexDeclarationCacheGLES cache(false);
            VertexChannelsInfo channels;
            // Three layouts that differ only in the stream number are three different keys, so the
            // cache has to make three declarations and cannot return the first one again.
            for (uint8_t stream : {0, 1, 2})
            {
                channels.channels[kShaderChannelVertex] = ChannelInfo{stream, 0, 0, 3};
                cache.GetVertexDeclaration(channels);
            }
            // A lower bound, since the cache may need memory for its own bookkeeping besides the
            // three declarations.
            EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemGfxDevice) - before,
                      int64_t(3 * sizeof(VertexDeclarationGLES)));
        }
        // The inner scope has ended, so the cache is destroyed by now. The label must be back at
        // its first value to the byte, which covers the declarations and the bookkeeping.
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemGfxDevice), before);
    }

} // namespace
