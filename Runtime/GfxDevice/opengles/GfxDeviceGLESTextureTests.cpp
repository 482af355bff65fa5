// Textures and render surfaces of the OpenGL ES device on a real context: uploads of every
// texture kind with their mips read back level by level, partial uploads, copies, sampling
// in a draw, render textures with exact clears, multisampled surfaces resolved (4 samples on
// the software rasteriser, 8 falls back to 4), generated mips and the blit program on both
// context levels.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"

#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"

using namespace glestest;

namespace
{
    // Reads one level (and layer or cube face) of a GL texture as packed RGBA8 through a
    // scratch framebuffer; the bindings the device's cache knows are restored.
    std::vector<uint32_t> ReadTextureLevelGLES(uint32_t name, uint32_t target, int level, int layer, int width,
                                               int height)
    {
        // Binding GL_FRAMEBUFFER replaces the draw and the read binding together, and the two may
        // differ, so both are saved one by one. Without the restore further down, later draws
        // would go to the scratch framebuffer's replacement while the device still counts on its
        // own target.
        GLint previousDraw = 0, previousRead = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // The attach call depends on the kind of target. Cube faces have consecutive enumerants,
        // so layer 2 means GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, the positive Y face. Array elements
        // and 3D slices share the layer call, where a slice index counts within the chosen level.
        if (target == GL_TEXTURE_2D)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
        else if (target == GL_TEXTURE_CUBE_MAP)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer, name,
                                   level);
        else
            glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, level, layer);
        // Stays empty when the level cannot be attached as a colour buffer. Callers that index
        // over the whole level compare the size with width * height first, so an incomplete
        // framebuffer shows up as a failed size check.
        std::vector<uint32_t> pixels;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            pixels = ReadPixelsRGBA(0, 0, width, height);
        // Deleting a framebuffer that is still bound resets both bindings to 0, which need not be
        // what was bound before. The saved names are therefore bound again after the delete, not
        // before it.
        glDeleteFramebuffers(1, &fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
        return pixels;
    }

    // Texel (x, y) of level `mip`, layer `layer`: distinct for every position, level and layer.
    uint32_t TexelGLES(int x, int y, int mip, int layer)
    {
        // Red sits in the low byte. Texel (2, 3) of mip 1, layer 2 is red 33, green 50, blue 40 +
        // 14 + 3 = 57, alpha 201. Layers 0 to 5 add at most 35 to blue, less than the 40 between
        // mips, so layers and mips cannot collide. Red and green wrap from coordinate 16 on, so
        // levels must stay at most 16 texels wide and high.
        return RGBA(uint8_t(x * 16 + 1), uint8_t(y * 16 + 2), uint8_t(mip * 40 + layer * 7 + 3), uint8_t(200 + mip));
    }

    // One level of RGBA8 texels, or of the format's channels (R8: red, RG8: red and green).
    void AppendLevelGLES(std::vector<uint8_t>& out, GraphicsFormat format, int width, int height, int mip, int layer)
    {
        // Rows go out from y = 0 upwards without padding, and the bytes are appended, so repeated
        // calls build a mip chain or a run of layers in one vector. An 8x8 level adds 256 bytes as
        // RGBA8, 128 as RG8 and 64 as R8.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint32_t t = TexelGLES(x, y, mip, layer);
                const uint8_t bytes[4] = {uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24)};
                // Narrow formats take the leading channels of the same texel, so one pattern
                // serves them all; the dropped channels are filled in again by ExpectedTexelGLES.
                // A format other than R8 or RG8 is written with four bytes per texel.
                const int channels = format == kFormatR8_UNorm ? 1 : format == kFormatRG8_UNorm ? 2 : 4;
                out.insert(out.end(), bytes, bytes + channels);
            }
    }

    // What reading a texel of the format back as RGBA8 gives.
    uint32_t ExpectedTexelGLES(GraphicsFormat format, int x, int y, int mip, int layer)
    {
        // GL returns 0 for missing green and blue and 1 for missing alpha. Texel (1, 0) of mip 0,
        // layer 0 has red 17, so R8 reads back as 0xFF000011, and RG8 adds green 2 for 0xFF000211.
        const uint32_t t = TexelGLES(x, y, mip, layer);
        if (format == kFormatR8_UNorm)
            return (t & 0xFF) | 0xFF000000u;
        if (format == kFormatRG8_UNorm)
            return (t & 0xFFFF) | 0xFF000000u;
        return t;
    }

    // The whole target in clip coordinates (2D corners) and its two triangles.
    const float kScreenQuad[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    // Both triangles share the diagonal from corner 0 to corner 2 and run clockwise with y
    // pointing up. The smaller triangle drawn by DrawWhiteTriangle has the same winding, so
    // culling would treat them alike.
    const uint16_t kScreenQuadIndices[] = {0, 2, 1, 0, 3, 2};

    // Base of the texture and surface tests. It keeps a list of the texture IDs a test asked for
    // and deletes them through the device in TearDown, so a test can stop at a failed ASSERT
    // without cleaning up itself.
    class GLESTextureTest : public DeviceTest
    {
      protected:
        // Four corners (2D clip positions) and the triangles over them, drawn with the current
        // program through the device's indexed draw.
        void DrawCorners(const float (&corners)[8], const uint16_t* indices, int indexCount)
        {
            // The parameter is a reference to an array of 8 floats, so sizeof gives the full 32
            // bytes and not the size of a pointer. The stride of 8 is one corner of two floats;
            // indices are 16 bits wide, so a quad needs 12 bytes of them.
            GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, corners, sizeof(corners), 8);
            GfxBuffer* indexBuffer =
                MakeBuffer(kGfxBufferTargetIndex, indices, size_t(indexCount) * sizeof(uint16_t), 2);
            // One range covers the whole index buffer; fields not set here keep their defaults.
            // Vertices 0 to 3 are the ones the indices may name.
            DrawBuffersRange range;
            range.indexCount = uint32_t(indexCount);
            range.vertexCount = 4;
            GfxBuffer* streams[1] = {vertices};
            const uint32_t strides[1] = {8};
            m_Device->DrawBuffers(indexBuffer, 0, streams, strides, 1, &range, 1, PositionLayout());
            // The buffers serve a single draw and are released right after it, so a test may call
            // this repeatedly, as the loop over mip sizes does, without collecting buffers until
            // TearDown.
            DeleteBuffer(vertices);
            DeleteBuffer(indexBuffer);
        }
        TextureID NewTexture()
        {
            TextureID id = m_Device->CreateTextureID();
            // Remembered at once, before anything is uploaded, so the ID reaches TearDown even if
            // the test fails on the next line.
            m_Textures.push_back(id);
            return id;
        }
        void TearDown() override
        {
            // The device pointer is tested because TearDown also runs after a SetUp that failed or
            // skipped. The textures have to go before the base class's TearDown, since deleting
            // them needs the device.
            if (m_Device != nullptr)
                for (TextureID id : m_Textures)
                    m_Device->DeleteTexture(id);
            DeviceTest::TearDown();
        }
        const TextureGLES& Record(TextureID id)
        {
            // Looks the ID up in the map the device itself uses, so tests can compare its
            // bookkeeping with what GL reports. The result refers to the map's own entry: once the
            // ID's surface or texture has been destroyed it must not be used, which is why some
            // tests copy the GL name first.
            const TextureGLES* record = TextureIdMapGLES::Query(id.m_ID);
            // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
            // A missing record counts as a failure and the caller goes on with an empty static
            // record in place of a null pointer.
            EXPECT_NE(nullptr, record);
            static TextureGLES none;
            return record ? *record : none;
        }
        std::vector<TextureID> m_Textures;
    };
    class GLESTextureTestES2 : public GLESTextureTest
    {
      protected:
        // The level is chosen in the constructor because GoogleTest runs it before SetUp; a value
        // set in the test body would come after the fixture's setup.
        GLESTextureTestES2()
        {
            m_API = 2;
            m_DeviceLevel = kLevelES20;
        }
    };

    TEST_F(GLESTextureTest, EveryKindUploadsItsLevelsAndLayers)
    {
        // A table of kind, format, size, layers and mips. The sizes are powers of two and small,
        // so the pattern of TexelGLES stays distinct, and the narrow formats have more than one
        // level, so row packing is tried on small levels too.
        struct Case
        {
            TextureDimension dim;
            GraphicsFormat format;
            int size;
            int layers; // array elements, 3D depth; cubes have 6 faces
            int mips;
        } cases[] = {
            {kTexDim2D, kFormatRGBA8_UNorm, 8, 1, 1},   {kTexDim2D, kFormatRGBA8_UNorm, 8, 1, 4},
            {kTexDim2D, kFormatR8_UNorm, 8, 1, 2},      {kTexDim2D, kFormatRG8_UNorm, 4, 1, 3},
            {kTexDimCUBE, kFormatRGBA8_UNorm, 4, 6, 3}, {kTexDim2DArray, kFormatRGBA8_UNorm, 4, 3, 2},
            {kTexDim3D, kFormatRGBA8_UNorm, 4, 4, 1},
        };
        for (const Case& c : cases)
        {
            const TextureID id = NewTexture();
            std::vector<uint8_t> data;
            // Stays 0 for 3D, whose upload takes no stride because its data is ordered by level
            // first and slice second. The other kinds are ordered by layer first and level second.
            size_t layerStride = 0;
            if (c.dim == kTexDim3D)
            {
                // 3D: each level holds all its slices; slice z of level m is "layer" z.
                for (int m = 0; m < c.mips; ++m)
                    for (int z = 0; z < std::max(c.layers >> m, 1); ++z)
                        AppendLevelGLES(data, c.format, std::max(c.size >> m, 1), std::max(c.size >> m, 1), m, z);
                // Receives the total byte count and the depth of level 0; the depths of smaller
                // levels follow by halving, as in the loops that filled the data.
                m_Device->UploadTexture3D(id, data.data(), data.size(), c.size, c.size, c.layers, c.format, c.mips, 0);
            }
            else
            {
                const int layers = c.dim == kTexDimCUBE ? 6 : c.layers;
                for (int l = 0; l < layers; ++l)
                {
                    // The stride is measured instead of computed: it is the bytes of one layer
                    // with its full mip chain. The 4x4 cube with 3 mips gives (16 + 4 + 1) * 4 =
                    // 84, the 4x4 array with 2 mips (16 + 4) * 4 = 80. Layers are equally large,
                    // so the value of the last pass holds for the others.
                    const size_t before = data.size();
                    for (int m = 0; m < c.mips; ++m)
                        AppendLevelGLES(data, c.format, std::max(c.size >> m, 1), std::max(c.size >> m, 1), m, l);
                    layerStride = data.size() - before;
                }
                if (c.dim == kTexDim2D)
                    m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), c.size, c.size, c.format, c.mips,
                                              0);
                else if (c.dim == kTexDimCUBE)
                    m_Device->UploadTextureCube(id, data.data(), layerStride, c.size, c.format, c.mips, 0);
                else
                    m_Device->UploadTexture2DArray(id, data.data(), layerStride, c.size, c.size, c.layers, c.format,
                                                   c.mips, 0);
            }
            const TextureGLES& record = Record(id);
            // The GL name is asserted first, since the read-back below attaches it to a
            // framebuffer and would only report a confusing empty result without it.
            ASSERT_NE(0u, record.name);
            EXPECT_EQ(uint32_t(c.mips), record.mipCount) << "dim " << c.dim;
            const int layers = c.dim == kTexDimCUBE ? 6 : c.layers;
            for (int m = 0; m < c.mips; ++m)
            {
                const int size = std::max(c.size >> m, 1);
                // Depth halves with the level only for 3D textures; cubes keep their 6 faces and
                // arrays their element count on every level. The number must match the loops that
                // built the data.
                const int levelLayers = c.dim == kTexDim3D ? std::max(layers >> m, 1) : layers;
                for (int l = 0; l < levelLayers; ++l)
                {
                    const std::vector<uint32_t> pixels =
                        ReadTextureLevelGLES(record.name, record.target, m, l, size, size);
                    // Must be an ASSERT: an empty result would otherwise be indexed in the loops
                    // below. The message names the combination, since the same line runs for each
                    // table row.
                    ASSERT_EQ(size_t(size * size), pixels.size()) << "dim " << c.dim << " mip " << m << " layer " << l;
                    for (int y = 0; y < size; ++y)
                        for (int x = 0; x < size; ++x)
                            ASSERT_EQ(ExpectedTexelGLES(c.format, x, y, m, l), pixels[size_t(y * size + x)])
                                << "dim " << c.dim << " format " << c.format << " mip " << m << " layer " << l << " at "
                                << x << "," << y;
                }
            }
        }
        // GL keeps an error flag until it is asked for, so one query at the end also catches
        // errors raised by uploads and read-backs earlier in the test.
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    const char* const kTexturedProgramES2 =
        "#ifdef VERTEX\n"
        "#version 100\n"
        "attribute highp vec4 _glesVertex;\n"
        "varying highp vec2 uv;\n"
        "void main() { uv = _glesVertex.xy * 0.5 + 0.5; gl_Position = _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "#version 100\n"
        "precision mediump float;\n"
        "uniform sampler2D _MainTex;\n"
        "varying highp vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(_MainTex, uv); }\n"
        "#endif\n";

    TEST_F(GLESTextureTestES2, TwoDimensionalTexturesWithMipsOnLevelOne)
    {
        // Level 1 cannot attach mips other than 0 to a framebuffer: every level is read by
        // drawing the texture minified onto a square of the level's size (point sampling of the
        // nearest mip).
        const TextureID id = NewTexture();
        std::vector<uint8_t> data;
        // Without a maximum level a mipmapped texture of level 1 is complete only with its whole
        // chain down to 1x1.
        for (int m = 0; m < 4; ++m)
            AppendLevelGLES(data, kFormatRGBA8_UNorm, 8 >> m, 8 >> m, m, 0);
        // The four levels, 8x8 down to 1x1, make (64 + 16 + 4 + 1) * 4 = 340 bytes in one block,
        // largest level first.
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 8, 8, kFormatRGBA8_UNorm, 4, 0);
        // Filter 0 is point sampling, and hasMipMaps asks for a filter that also picks a level.
        // Sampling without level selection would read level 0 in each of the four draws, and the
        // comparison would fail from mip 1 on.
        GfxSamplerDesc point;
        point.filter = 0;
        point.hasMipMaps = 1;
        m_Device->SetTextureParams(id, point);
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kTexturedProgramES2, &record);
        ASSERT_TRUE(program->IsSupported());
        TestProperties properties;
        properties.SetTexture("_MainTex", id, kTexDim2D);
        for (int m = 0; m < 4; ++m)
        {
            // The square shows the whole texture, so its size decides the level: at m = 2 the 8
            // texels fall on 2 pixels, 4 texels a pixel, and log2(4) = 2 selects mip 2. Pixel
            // centres then coincide with that level's texel centres.
            const int size = 8 >> m;
            m_Device->SetViewport(RectInt(0, 0, size, size));
            // A texel's alpha is at least 200, so a pixel the draw failed to cover keeps alpha 0
            // and cannot pass for a texel. It also removes the larger square left by the previous
            // pass.
            ClearBackBuffer(0, 0, 0, 0);
            UseProgram(program, record, properties);
            DrawCorners(kScreenQuad, kScreenQuadIndices, 6);
            const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, size, size);
            // The index unrolls row by row: on the 4x4 level, i = 6 is texel (2, 1). The layer
            // argument is 0, as it was when the data was built.
            for (int i = 0; i < size * size; ++i)
                ASSERT_EQ(TexelGLES(i % size, i / size, m, 0), pixels[size_t(i)]) << "mip " << m << " texel " << i;
        }
    }

    TEST_F(GLESTextureTest, SamplerSettingsNameARecordMadeAheadOfItsTextureByTheirDimension)
    {
        // Pairs the dimension given in the sampler settings with the GL target the record should
        // get from it. Texture kinds lead to a GL texture; kTexDimAny and kTexDimBuffer must leave
        // the record without one.
        struct Case
        {
            TextureDimension dimension;
            uint32_t target; // 0: the settings are not for a texture, no GL texture is made
        } const cases[] = {
            {kTexDim2D, GL_TEXTURE_2D},
            {kTexDim3D, GL_TEXTURE_3D},
            {kTexDimCUBE, GL_TEXTURE_CUBE_MAP},
            {kTexDim2DArray, GL_TEXTURE_2D_ARRAY},
            {kTexDimAny, 0},
            {kTexDimBuffer, 0},
        };
        for (const Case& c : cases)
        {
            const TextureID id = NewTexture();
            // A record without a GL texture yet, as an alias or a surface leaves it.
            ASSERT_NE(nullptr, TextureIdMapGLES::GetOrCreate(id.m_ID));
            // The dimension is the sole hint at the target here, because nothing has been uploaded
            // under this ID. Filter 0 is set so that the check below can tell applied settings
            // from GL's default magnification filter, which is linear.
            GfxSamplerDesc sampler;
            sampler.dimension = c.dimension;
            sampler.filter = 0;
            m_Device->SetTextureParams(id, sampler);
            const TextureGLES& record = Record(id);
            // Compares two yes/no answers: a GL name has to exist exactly when the table names a
            // target. With target 0 the remaining checks are skipped, as there is nothing to bind.
            EXPECT_EQ(c.target != 0, record.name != 0) << "dimension " << c.dimension;
            if (c.target != 0)
            {
                EXPECT_EQ(c.target, record.target) << "dimension " << c.dimension;
                // Reading the parameter back requires binding the texture directly, behind the
                // device's state cache. InvalidateState afterwards makes the device forget its
                // idea of the bindings; otherwise it could skip a bind it believes is already in
                // place.
                glBindTexture(c.target, record.name);
                GLint filter = 0;
                glGetTexParameteriv(c.target, GL_TEXTURE_MAG_FILTER, &filter);
                EXPECT_EQ(GL_NEAREST, filter) << "dimension " << c.dimension;
                glBindTexture(c.target, 0);
                m_Device->InvalidateState();
            }
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(GLESTextureTest, ANewShapeReplacesTheStorageAndPartialUploadsLandInPlace)
    {
        const TextureID id = NewTexture();
        // The small texture uses layer 0 of the pattern and the large one layer 1, so their blue
        // values differ, 3 against 10. Texels surviving from the first upload would therefore be
        // recognised.
        std::vector<uint8_t> small, large;
        AppendLevelGLES(small, kFormatRGBA8_UNorm, 4, 4, 0, 0);
        AppendLevelGLES(large, kFormatRGBA8_UNorm, 8, 8, 0, 1);
        m_Device->UploadTexture2D(id, kTexDim2D, small.data(), small.size(), 4, 4, kFormatRGBA8_UNorm, 1, 0);
        // The same ID is uploaded again with another size. The width in the record and the 64
        // texels read back below both have to follow the new 8x8 shape.
        m_Device->UploadTexture2D(id, kTexDim2D, large.data(), large.size(), 8, 8, kFormatRGBA8_UNorm, 1, 0);
        EXPECT_EQ(8u, Record(id).width);
        // A 2x2 block at (5, 3).
        std::vector<uint8_t> patch(2 * 2 * 4, 0xAB);
        // Arguments after the size are level 0, position (5, 3) and extent 2x2, so 2 * 2 * 4 = 16
        // bytes replace the texels x 5 to 6, y 3 to 4. The position is off-centre and has x unlike
        // y, so swapped coordinates would show.
        m_Device->UploadTextureSubData2D(id, patch.data(), patch.size(), 0, 5, 3, 2, 2, kFormatRGBA8_UNorm);
        const std::vector<uint32_t> pixels = ReadTextureLevelGLES(Record(id).name, GL_TEXTURE_2D, 0, 0, 8, 8);
        ASSERT_EQ(64u, pixels.size());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // The patch value 0xAB ends in hex B while red and green of the pattern end in 1
                // and 2, so a patched texel cannot equal an untouched one. All four bytes are
                // alike, which leaves channel order out of this check.
                const bool patched = x >= 5 && x < 7 && y >= 3 && y < 5;
                ASSERT_EQ(patched ? 0xABABABABu : TexelGLES(x, y, 0, 1), pixels[size_t(y * 8 + x)]) << x << "," << y;
            }
    }

    TEST_F(GLESTextureTest, CopiesOfWholeTexturesElementsAndRegions)
    {
        // Two layers of 4x4 RGBA8, 64 bytes apiece. The source upload passes 64 as its size and so
        // takes layer 0 alone; the full 128 bytes set the size of the blank data, which the
        // two-element array needs.
        std::vector<uint8_t> data;
        for (int l = 0; l < 2; ++l)
            AppendLevelGLES(data, kFormatRGBA8_UNorm, 4, 4, 0, l);
        const TextureID source = NewTexture(), whole = NewTexture(), region = NewTexture(), array = NewTexture();
        m_Device->UploadTexture2D(source, kTexDim2D, data.data(), 64, 4, 4, kFormatRGBA8_UNorm, 1, 0);
        // Destinations start as zeros, a value no pattern texel has, so a texel that should have
        // stayed untouched is easy to tell from one that was copied.
        std::vector<uint8_t> blank(data.size(), 0);
        m_Device->UploadTexture2D(whole, kTexDim2D, blank.data(), 64, 4, 4, kFormatRGBA8_UNorm, 1, 0);
        m_Device->UploadTexture2D(region, kTexDim2D, blank.data(), 64, 4, 4, kFormatRGBA8_UNorm, 1, 0);
        m_Device->UploadTexture2DArray(array, blank.data(), 64, 4, 4, 2, kFormatRGBA8_UNorm, 1, 0);

        m_Device->CopyTexture(source, whole);
        // Copies the 2x2 block at (1, 1) of the source to (0, 2) of the destination. Source and
        // destination positions differ in both axes, so mixing them up would land the block
        // elsewhere.
        m_Device->CopyTextureRegion(source, 0, 0, 1, 1, 2, 2, region, 0, 0, 0, 2);
        // Goes into element 1 of the array and leaves element 0 blank, so a copy that ignored the
        // element index would be caught twice: once by the missing texels and once by the extra
        // ones.
        m_Device->CopyTextureElement(source, 0, 0, array, 1, 0);

        const std::vector<uint32_t> copied = ReadTextureLevelGLES(Record(whole).name, GL_TEXTURE_2D, 0, 0, 4, 4);
        const std::vector<uint32_t> partial = ReadTextureLevelGLES(Record(region).name, GL_TEXTURE_2D, 0, 0, 4, 4);
        const std::vector<uint32_t> element1 =
            ReadTextureLevelGLES(Record(array).name, GL_TEXTURE_2D_ARRAY, 0, 1, 4, 4);
        const std::vector<uint32_t> element0 =
            ReadTextureLevelGLES(Record(array).name, GL_TEXTURE_2D_ARRAY, 0, 0, 4, 4);
        ASSERT_EQ(16u, copied.size());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const size_t i = size_t(y * 4 + x);
                EXPECT_EQ(TexelGLES(x, y, 0, 0), copied[i]);
                EXPECT_EQ(TexelGLES(x, y, 0, 0), element1[i]);
                EXPECT_EQ(0u, element0[i]);
                // The copied block covers x 0 to 1 and y 2 to 3. Destination (0, 2) comes from
                // source (1, 1), hence x + 1 and y - 1 in the expected texel; elsewhere the zeros
                // remain.
                const bool inRegion = x < 2 && y >= 2;
                EXPECT_EQ(inRegion ? TexelGLES(x + 1, y - 1, 0, 0) : 0u, partial[i]) << x << "," << y;
            }
    }

    TEST_F(GLESTextureTest, CopiesBetweenFormatGroupsAreRefused)
    {
        const TextureID a = NewTexture(), b = NewTexture();
        // One buffer serves both uploads: RGBA8 needs 4 * 4 * 4 = 64 bytes and R8 the first 16.
        // The content does not matter, since the test looks only at the log.
        std::vector<uint8_t> data(64, 1);
        m_Device->UploadTexture2D(a, kTexDim2D, data.data(), 64, 4, 4, kFormatRGBA8_UNorm, 1, 0);
        m_Device->UploadTexture2D(b, kTexDim2D, data.data(), 16, 4, 4, kFormatR8_UNorm, 1, 0);
        // Has to exist before the copies, as it collects the messages logged while it is alive.
        LogCapture log;
        // RGBA8 has 4 bytes per texel and R8 has 1, so this copy is refused for its formats. The
        // next one names a default ID with no texture behind it and is refused for its
        // destination. Each message is expected exactly once, so neither call may log the other's.
        m_Device->CopyTexture(a, b);
        m_Device->CopyTexture(a, TextureID());
        EXPECT_EQ(1u, log.CountContaining("can only copy between same texture format groups"));
        EXPECT_EQ(1u, log.CountContaining("could not find destination GL texture object"));
    }

    const char* const kTexturedProgram = "#ifdef VERTEX\n"
                                         "#version 300 es\n"
                                         "in highp vec4 in_POSITION0;\n"
                                         "out highp vec2 uv;\n"
                                         "void main() { uv = in_POSITION0.xy * 0.5 + 0.5; gl_Position = in_POSITION0; "
                                         "}\n"
                                         "#endif\n"
                                         "#ifdef FRAGMENT\n"
                                         "#version 300 es\n"
                                         "precision mediump float;\n"
                                         "uniform sampler2D _MainTex;\n"
                                         "in highp vec2 uv;\n"
                                         "layout(location = 0) out vec4 c;\n"
                                         "void main() { c = texture(_MainTex, uv); }\n"
                                         "#endif\n";

    TEST_F(GLESTextureTest, SampledInADrawWithPointFiltering)
    {
        // An 8x6 texture over a 64x48 back buffer: each texel covers 8x8 pixels.
        const TextureID id = NewTexture();
        std::vector<uint8_t> data;
        AppendLevelGLES(data, kFormatRGBA8_UNorm, 8, 6, 0, 0);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 8, 6, kFormatRGBA8_UNorm, 1, 0);
        GfxSamplerDesc point;
        // Point filtering is essential: with 8 pixels to a texel most pixels sample away from a
        // texel centre, and linear filtering would blend neighbours.
        point.filter = 0;
        m_Device->SetTextureParams(id, point);
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* program = MakeProgram(kTexturedProgram, &record);
        ASSERT_TRUE(program->IsSupported());
        TestProperties properties;
        properties.SetTexture("_MainTex", id, kTexDim2D);
        UseProgram(program, record, properties);
        DrawCorners(kScreenQuad, kScreenQuadIndices, 6);
        const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
        // Integer division gives the texel under a pixel: pixel (17, 9) lies in texel (2, 1),
        // whose value is red 33, green 18, blue 3, alpha 200. Row 0 of the data appears at y = 0
        // of the read-back, so no flip is applied.
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
                ASSERT_EQ(TexelGLES(x / 8, y / 8, 0, 0), pixels[size_t(y * m_Width + x)]) << x << "," << y;
    }

    class GLESTextureTestES31 : public GLESTextureTest
    {
      protected:
        // Only the device level changes; the API stays as the base fixture sets it. The
        // constructor is the place for it because SetUp runs afterwards.
        GLESTextureTestES31() { m_DeviceLevel = kLevelES31; }
    };

    TEST_F(GLESTextureTestES31, DrawnTexturesTakeNoSamplerObjectADispatchLeftOnTheirUnit)
    {
        if ((GetGraphicsCaps().shaderCaps & 0x4000) == 0)
            GTEST_SKIP() << "the context has no sampler objects for dispatches";
        const TextureID id = NewTexture();
        std::vector<uint8_t> data;
        AppendLevelGLES(data, kFormatRGBA8_UNorm, 2, 2, 0, 0);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 2, 2, kFormatRGBA8_UNorm, 1, 0);
        // Copied out of the record, because the name is needed both for the direct bind and in the
        // table of expected bindings.
        const uint32_t name = Record(id).name;
        // For a known texture, unit 3 must end up with that texture bound. An ID without a record
        // must leave texture 0 on the unit, not the texture the dispatch had put there. In both
        // cases the sampler object has to be gone.
        struct Case
        {
            const char* what;
            TextureID texture;
            GLint boundName;
        } const cases[] = {
            {"a known texture", id, GLint(name)},
            {"an ID without a record", TextureID{0xFFFF0u}, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // A dispatch's inline sampler (point filtering, clamped) left on unit 3.
            m_Device->GetState().BindTexture(name, GL_TEXTURE_2D, 3, 5);
            // GL_SAMPLER_BINDING and GL_TEXTURE_BINDING_2D report on the active unit, so unit 3 is
            // selected before the queries. It is selected again after SetTextures, which may leave
            // another unit active.
            glActiveTexture(GL_TEXTURE0 + 3);
            GLint sampler = 0;
            glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
            // Proves the starting condition. If no sampler object had been bound, the later check
            // for 0 would pass without showing anything.
            ASSERT_NE(0, sampler);
            TextureBinding binding;
            binding.textureUnit = 3;
            binding.texture = c.texture;
            m_Device->SetTextures(kShaderFragment, 1, &binding);
            glActiveTexture(GL_TEXTURE0 + 3);
            // Begins at -1, which is no texture name, so a query that wrote nothing fails in both
            // cases, including the one that expects 0.
            GLint texture = -1;
            glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            // A sampler object bound to a unit overrides the texture's own filter and wrap
            // settings. Left in place, it would make the draw sample with the dispatch's settings
            // in place of those given for the texture.
            EXPECT_EQ(0, sampler);
            EXPECT_EQ(c.boundName, texture);
        }
        // The test changed the active unit directly through GL, so the device's cached state is
        // dropped before anything else uses it.
        m_Device->InvalidateState();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Adds render surfaces to the texture fixture: helpers that create them, bind them with a
    // matching viewport, and draw plain white shapes. Surfaces made through Color and Depth are
    // destroyed in TearDown; tests that create one directly either add it to m_Surfaces or destroy
    // it themselves.
    class GLESSurfaceTest : public GLESTextureTest
    {
      protected:
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // The order matters: the default targets are bound first, so no surface is
                // destroyed while it is the current target. The surfaces follow, and the base
                // TearDown then deletes the texture IDs they were made with.
                FrameBufferGLES& fb = m_Device->GetCurrentFrameBuffer();
                ApplyRenderTargetSetup(*m_Device, fb.GetDefaultSetup());
                for (RenderSurfaceHandle& s : m_Surfaces)
                    m_Device->DestroyRenderSurface(s);
            }
            GLESTextureTest::TearDown();
        }
        RenderSurfaceHandle Color(TextureID texture, int width, int height, int samples, uint32_t flags = 0,
                                  GraphicsFormat format = kFormatRGBA8_UNorm)
        {
            // The values after samples are one layer and -1 for the mip count. With -1 and the
            // mipmap flag a surface gets its full chain, as the 5 levels of the 16x16 test show. A
            // default TextureID makes a surface without a texture, which the multisample test
            // finds in a render buffer.
            RenderSurfaceHandle s =
                m_Device->CreateRenderColorSurface(texture, width, height, samples, 1, -1, kTexDim2D, flags, format);
            m_Surfaces.push_back(s);
            return s;
        }
        RenderSurfaceHandle Depth(int width, int height, int samples)
        {
            // No texture ID is passed, so the depth lives in a render buffer and cannot be
            // sampled. Tests that need to read depth back create their surface directly with a
            // texture.
            RenderSurfaceHandle s = m_Device->CreateRenderDepthSurface(TextureID(), width, height, samples, 1,
                                                                       kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
            m_Surfaces.push_back(s);
            return s;
        }
        void Target(RenderSurfaceHandle color, RenderSurfaceHandle depth)
        {
            // Colour is loaded and stored, so neither binding nor leaving the target may discard
            // its content; tests clear explicitly where they need a known start. A default depth
            // handle is allowed and means no depth.
            RenderTargetSetup setup;
            setup.color[0] = color;
            setup.depth = depth;
            setup.colorCount = 1;
            setup.colorLoadAction[0] = kLoadActionLoad;
            setup.colorStoreAction[0] = kStoreActionStore;
            // A failed ASSERT inside a helper leaves the helper alone; the test body carries on
            // with its next statement and the failure stays on record.
            ASSERT_TRUE(ApplyRenderTargetSetup(*m_Device, setup));
            // Clip coordinates -1 to 1 map onto the viewport, so it has to match the surface for
            // the quad to cover it. The surface's own size is used, which can differ from the back
            // buffer's.
            m_Device->SetViewport(RectInt(0, 0, color.object->width, color.object->height));
        }
        void BackBuffer()
        {
            // The default setup is taken from the device's current framebuffer object at the time
            // of the call, then the viewport goes back to the back buffer's full size.
            FrameBufferGLES& fb = m_Device->GetCurrentFrameBuffer();
            ASSERT_TRUE(ApplyRenderTargetSetup(*m_Device, fb.GetDefaultSetup()));
            m_Device->SetViewport(RectInt(0, 0, m_Width, m_Height));
        }
        // The lower-left triangle of the target in white.
        void DrawWhiteTriangle()
        {
            // Corners (-1, -1), (-1, 1) and (1, -1). The long edge runs from the top left to the
            // bottom right, so pixels near (0, 0) are inside and those in the top right corner are
            // outside.
            static const uint16_t triangle[] = {0, 3, 1};
            DrawWhite(kScreenQuad, triangle, 3);
        }
        // The left half of the target in white: its edge lies on a pixel boundary.
        void DrawWhiteLeftHalf()
        {
            // The shape ends at clip x = 0, the middle of the target. On a 32-pixel width that is
            // x = 16 exactly, so no pixel is partly covered and multisampling changes nothing
            // about the result.
            static const float half[] = {-1, -1, 0, -1, 0, 1, -1, 1};
            DrawWhite(half, kScreenQuadIndices, 6);
        }
        // DrawCorners in white; GLSL ES 1.00 on level 1, 3.00 above.
        void DrawWhite(const float (&corners)[8], const uint16_t* indices, int indexCount)
        {
            static const char* const source = "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n"
                                              "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                              "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                              "layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n"
                                              "#endif\n";
            static const char* const sourceES2 = "#ifdef VERTEX\n#version 100\nattribute highp vec4 _glesVertex;\n"
                                                 "void main() { gl_Position = _glesVertex; }\n#endif\n"
                                                 "#ifdef FRAGMENT\n#version 100\nprecision mediump float;\n"
                                                 "void main() { gl_FragColor = vec4(1.0); }\n#endif\n";
            // The program is built on the first call and reused for the rest of the test.
            // GoogleTest makes a fresh fixture per test, so the pointer starts null and cannot
            // refer to a program of an earlier device.
            if (m_White == nullptr)
                m_White = MakeProgram(m_DeviceLevel == kLevelES20 ? sourceES2 : source, &m_WhiteRecord);
            // The shaders write a constant colour and read no textures or uniforms, so an empty
            // property set is enough.
            TestProperties none;
            UseProgram(m_White, m_WhiteRecord, none);
            DrawCorners(corners, indices, indexCount);
        }
        // Defined further down, after the level-one fixture, and shared by the tests of both
        // context levels, which differ in whether a multisampled target is used.
        void ResolveThenBlit(bool multisampled);
        // Surfaces to destroy in TearDown. A surface that a test destroys itself must not be
        // added, or it would be destroyed twice.
        std::vector<RenderSurfaceHandle> m_Surfaces;
        GlslGpuProgramGLES* m_White = nullptr;
        const GpuProgramParamRecord* m_WhiteRecord = nullptr;
    };

    TEST_F(GLESSurfaceTest, RenderTextureClearsAndDrawsThenReadsBack)
    {
        const TextureID texture = NewTexture();
        RenderSurfaceHandle color = Color(texture, 32, 16, 1);
        RenderSurfaceHandle depth = Depth(32, 16, 1);
        Target(color, depth);
        // Despite its name the helper clears the target that is bound, which is the render texture
        // here; ReadBackBuffer likewise reads from the bound target.
        ClearBackBuffer(0.25f, 0.5f, 0.75f, 1.0f);
        // The clear values scaled to 8 bits: 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 gives
        // 128, 0.75 * 255 = 191.25 gives 191.
        const uint32_t clear = RGBA(64, 128, 191, 255);
        for (uint32_t p : ReadBackBuffer(0, 0, 32, 16))
            ASSERT_EQ(clear, p);
        DrawWhiteTriangle();
        const std::vector<uint32_t> drawn = ReadTextureLevelGLES(Record(texture).name, GL_TEXTURE_2D, 0, 0, 32, 16);
        ASSERT_EQ(512u, drawn.size());
        // Rows are 32 wide, so the index is y * 32 + x. Pixel (1, 1) lies deep in the lower-left
        // triangle, and (30, 14) next to the opposite corner must still hold the clear colour.
        EXPECT_EQ(RGBA(255, 255, 255, 255), drawn[size_t(1 * 32 + 1)]);
        EXPECT_EQ(clear, drawn[size_t(14 * 32 + 30)]);
        // The back buffer is untouched by the render texture's clear.
        BackBuffer();
        ClearBackBuffer(0, 0, 0, 1);
        EXPECT_EQ(RGBA(0, 0, 0, 255), ReadBackBuffer(0, 0, 1, 1)[0]);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(GLESSurfaceTest, MultisampledSurfacesResolveAndEightSamplesFallBackToTheMaximum)
    {
        // The limit comes from the device's own capabilities. The requests below of 4 and 2 rely
        // on at least 4 being available, so the test stops here if they are not.
        const int maxSamples = GetGraphicsCapsGLES().maxSamples;
        ASSERT_GE(maxSamples, 4) << "the software rasteriser offers 4";
        struct Case
        {
            int requested;
            int expected;
        } cases[] = {{4, 4}, {8, maxSamples}, {2, 2}};
        for (const Case& c : cases)
        {
            // Colour and depth are requested with the same sample count, because a framebuffer is
            // incomplete when its attachments disagree on it. The resolve destination is
            // single-sampled and has a texture, so it can be read back.
            RenderSurfaceHandle msaa = Color(TextureID(), 32, 32, c.requested);
            RenderSurfaceHandle msaaDepth = Depth(32, 32, c.requested);
            const TextureID resolvedTexture = NewTexture();
            RenderSurfaceHandle resolved = Color(resolvedTexture, 32, 32, 1);
            EXPECT_EQ(c.expected, int(msaa.object->samples)) << "requested " << c.requested;
            // The GL object is looked at directly, since the surface's samples field is only the
            // device's own record. The query below tells what the driver allocated for it.
            const uint32_t renderbuffer = static_cast<RenderSurfaceGLES*>(msaa.object)->renderBuffer;
            ASSERT_NE(0u, renderbuffer);
            GLint samples = 0;
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            // The driver may round a count up to one it supports, never down.
            EXPECT_GE(samples, c.expected) << "requested " << c.requested;
            EXPECT_LE(samples, maxSamples) << "requested " << c.requested;
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

            Target(msaa, msaaDepth);
            // Errors are checked after each stage with a label. A query clears the flag it
            // returns, so a failure points to the stage since the previous check.
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << "target";
            ClearBackBuffer(0, 0, 0, 1);
            DrawWhiteTriangle();
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << "draw";
            // Averages the samples of each pixel into the single-sampled texture. The multisampled
            // surface has no texture of its own here, so the result can be judged only through the
            // destination.
            m_Device->ResolveColorSurface(msaa, resolved);
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << "resolve";
            const std::vector<uint32_t> pixels =
                ReadTextureLevelGLES(Record(resolvedTexture).name, GL_TEXTURE_2D, 0, 0, 32, 32);
            ASSERT_EQ(1024u, pixels.size());
            // Pixels (2, 2) and (29, 29) are far from the edge, so all their samples agree and the
            // average is exactly white or black.
            EXPECT_EQ(RGBA(255, 255, 255, 255), pixels[size_t(2 * 32 + 2)]);
            EXPECT_EQ(RGBA(0, 0, 0, 255), pixels[size_t(29 * 32 + 29)]);
            // Along the diagonal the samples mix: some pixel lies strictly between black and white.
            bool mixed = false;
            for (int x = 0; x < 32; ++x)
            {
                // The triangle's long edge passes through the pixels (x, 31 - x), from (0, 31) to
                // (31, 0). One partly covered pixel is enough, since sample positions depend on
                // the driver and exact greys cannot be expected. Red stands for the other
                // channels, as the image is grey.
                const uint32_t red = pixels[size_t((31 - x) * 32 + x)] & 0xFF;
                mixed = mixed || (red > 0 && red < 255);
            }
            EXPECT_TRUE(mixed) << "requested " << c.requested;
            // Leaves the multisampled target before the next pass creates and binds new surfaces.
            BackBuffer();
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(GLESSurfaceTest, MipmappedSurfacesGenerateTheirMipsWhenRenderingMovesOn)
    {
        const TextureID texture = NewTexture();
        RenderSurfaceHandle color = Color(texture, 16, 16, 1, kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips);
        // A 16x16 surface has the levels 16, 8, 4, 2 and 1, which makes 5.
        EXPECT_EQ(5u, Record(texture).mipCount);
        Target(color, RenderSurfaceHandle());
        ClearBackBuffer(0, 1, 0, 1);
        // Switching to another target is what triggers the mips: the test makes no GenerateMips
        // call. Reading the levels before this switch would miss them.
        BackBuffer();
        // Level 0 was cleared directly, so checking begins at 1. A uniform colour averages to
        // itself at any level, so the first pixel has to match exactly.
        for (int m = 1; m < 5; ++m)
        {
            const int size = 16 >> m;
            const std::vector<uint32_t> pixels =
                ReadTextureLevelGLES(Record(texture).name, GL_TEXTURE_2D, m, 0, size, size);
            ASSERT_EQ(size_t(size * size), pixels.size());
            EXPECT_EQ(RGBA(0, 255, 0, 255), pixels[0]) << "mip " << m;
        }
    }

    TEST_F(GLESTextureTest, BlitProgramDrawsATextureRegion)
    {
        const TextureID id = NewTexture();
        std::vector<uint8_t> data;
        AppendLevelGLES(data, kFormatRGBA8_UNorm, 8, 8, 0, 0);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 8, 8, kFormatRGBA8_UNorm, 1, 0);
        ClearBackBuffer(0, 0, 0, 1);
        // Texels (2..5, 1..4) one to one into the back buffer at (8, 8): texel centres are
        // sampled exactly, whatever the filter.
        m_Device->DrawTextureRegion(id, 8, 8, 2, 1, 4, 4, RectInt(8, 8, 4, 4));
        const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                // The destination rectangle covers x and y from 8 to 11. Pixel (8, 8) shows texel
                // (2, 1) and pixel (11, 11) texel (5, 4); pixels outside must still be black, so a
                // blit that spills over is caught as well.
                const bool inside = x >= 8 && x < 12 && y >= 8 && y < 12;
                const uint32_t expected = inside ? TexelGLES(2 + (x - 8), 1 + (y - 8), 0, 0) : RGBA(0, 0, 0, 255);
                ASSERT_EQ(expected, pixels[size_t(y * m_Width + x)]) << x << "," << y;
            }
    }

    // The blit writes no clip distances: a plane a program left on would clip the blit by an
    // undefined value, so the blit turns every plane off.
    TEST_F(GLESTextureTest, BlitProgramTurnsOffClipPlanesALastProgramLeftOn)
    {
        if (!GetGraphicsCapsGLES().hasClipDistance)
            GTEST_SKIP() << "the context has no clip distances";
        const TextureID id = NewTexture();
        std::vector<uint8_t> data;
        AppendLevelGLES(data, kFormatRGBA8_UNorm, 8, 8, 0, 0);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 8, 8, kFormatRGBA8_UNorm, 1, 0);
        ApiGLES& api = m_Device->GetApi();
        // Bits 0 and 1 switch on the first two clip planes. This goes through the API wrapper, so
        // its own record of enabled planes agrees with GL when the blit asks for them to be turned
        // off.
        api.SetClipDistances(0x3u);
        // Confirms that the plane is on before the blit; without this the checks below could pass
        // simply because it had never been enabled.
        ASSERT_TRUE(api.gl.glIsEnabled(0x3000 /* GL_CLIP_DISTANCE0 */));
        m_Device->DrawTextureRegion(id, 8, 8, 2, 1, 4, 4, RectInt(8, 8, 4, 4));
        EXPECT_FALSE(api.gl.glIsEnabled(0x3000));
        // The enumerants of the clip planes are consecutive, so this is the second plane. Checking
        // both shows that the blit clears the whole mask and not just the first bit.
        EXPECT_FALSE(api.gl.glIsEnabled(0x3001));
    }

    TEST_F(GLESTextureTestES2, BlitProgramDrawsATextureRegion)
    {
        const TextureID id = NewTexture();
        std::vector<uint8_t> data;
        AppendLevelGLES(data, kFormatRGBA8_UNorm, 8, 8, 0, 0);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 8, 8, kFormatRGBA8_UNorm, 1, 0);
        // Textures of OpenGL ES 2 have mutable storage: the texture layer sets the sampling after
        // the upload, and only then is a one-level texture complete.
        m_Device->SetTextureParams(id, GfxSamplerDesc());
        ClearBackBuffer(0, 0, 0, 1);
        m_Device->DrawTextureRegion(id, 8, 8, 0, 0, 8, 8, RectInt(0, 0, 8, 8));

        const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
        // The texture is drawn one to one at the origin, so the pixel and texel coordinates are
        // the same, though a row of the read-back is m_Width long. Pixel (40, 40) then shows that
        // the rest of the back buffer kept its clear colour.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(TexelGLES(x, y, 0, 0), pixels[size_t(y * m_Width + x)]) << x << "," << y;
        EXPECT_EQ(RGBA(0, 0, 0, 255), pixels[size_t(40 * m_Width + 40)]);
    }

    TEST_F(GLESSurfaceTest, GrabsCopyARegionOfTheCurrentTargetIntoARenderTexture)
    {
        const TextureID texture = NewTexture();
        RenderSurfaceHandle grab = Color(texture, 16, 16, 1);
        // The triangle covers the points where x / 64 + y / 48 is below 1. The far corner of the
        // first region, (16, 16), gives about 0.58, inside; the near corner of the second, (48,
        // 32), gives about 1.42, outside. No pixel of either region touches the edge.
        struct Case
        {
            int x, y;
            uint32_t expected; // the region lies wholly inside or outside the triangle
        } cases[] = {{0, 0, RGBA(255, 255, 255, 255)}, {48, 32, RGBA(0, 0, 255, 255)}};
        for (const Case& c : cases)
        {
            // The back buffer is bound and redrawn for each case, since the grab reads from the
            // current target and the expected colours depend on this picture.
            BackBuffer();
            ClearBackBuffer(0, 0, 1, 1);
            DrawWhiteTriangle();
            // The second handle is empty, so no depth is grabbed. The region has the size of the
            // destination, 16x16, so the whole texture is overwritten and nothing of the previous
            // case can remain.
            m_Device->GrabIntoRenderTexture(grab, RenderSurfaceHandle(), c.x, c.y, 16, 16);
            const std::vector<uint32_t> pixels =
                ReadTextureLevelGLES(Record(texture).name, GL_TEXTURE_2D, 0, 0, 16, 16);
            ASSERT_EQ(256u, pixels.size());
            for (uint32_t p : pixels)
                ASSERT_EQ(c.expected, p) << "region at " << c.x << "," << c.y;
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // One colour per layer (cube face, array element, 3D slice), the same over the layer.
    uint32_t LayerColorGLES(int layer)
    {
        // Layer 0 is (20, 200, 60) and layer 5 is (120, 100, 110). Up to layer 10 no channel
        // leaves the range 0 to 255; beyond that green would wrap.
        return RGBA(uint8_t(20 + layer * 20), uint8_t(200 - layer * 20), uint8_t(60 + layer * 10), 255);
    }

    TEST_F(GLESSurfaceTest, EveryKindGeneratesItsMipsFromLevelZero)
    {
        // Level 0 of every layer is cleared to its own colour; generated levels of a layer keep
        // that colour exactly. 3D levels also halve the depth: slices are coloured in equal pairs
        // (0-1, 2-3) so level 1 holds the two pair colours, and level 2 their exact average.
        struct Case
        {
            TextureDimension dim;
            int layers;
        } cases[] = {{kTexDim2D, 1}, {kTexDimCUBE, 6}, {kTexDim2DArray, 3}, {kTexDim3D, 4}};
        // A size of 8 has the levels 8, 4, 2 and 1, so 4 mips are the full chain and are requested
        // explicitly.
        const int size = 8, mips = 4;
        for (const Case& c : cases)
        {
            const TextureID texture = NewTexture();
            // A cube passes 1 as its depth because its six faces follow from the dimension,
            // whereas arrays and 3D textures pass their layer count. The flags ask for mip storage
            // without automatic generation, so the levels are filled by the explicit GenerateMips
            // call below.
            RenderSurfaceHandle surface =
                m_Device->CreateRenderColorSurface(texture, size, size, 1, c.dim == kTexDimCUBE ? 1 : c.layers, mips,
                                                   c.dim, kSurfaceCreateMipmap, kFormatRGBA8_UNorm);
            m_Surfaces.push_back(surface);
            ASSERT_NE(nullptr, surface.object) << "dim " << c.dim;
            const TextureGLES& record = Record(texture);
            ASSERT_NE(0u, record.name) << "dim " << c.dim;
            EXPECT_EQ(uint32_t(mips), record.mipCount) << "dim " << c.dim;
            // For 3D, slices 0 and 1 take colour 0 and slices 2 and 3 colour 1, so halving the
            // depth once averages equal slices. For the other kinds each layer has a colour of its
            // own.
            auto colorOf = [&](int layer) { return LayerColorGLES(c.dim == kTexDim3D ? layer / 2 : layer); };
            for (int l = 0; l < c.layers; ++l)
            {
                RenderTargetSetup setup;
                setup.color[0] = surface;
                setup.colorCount = 1;
                // A cube selects its layer by face and leaves the slice at 0; the other kinds set
                // the face to -1 and select by slice.
                setup.cubemapFace = c.dim == kTexDimCUBE ? l : -1;
                setup.depthSlice = c.dim == kTexDimCUBE ? 0 : l;
                setup.colorLoadAction[0] = kLoadActionLoad;
                setup.colorStoreAction[0] = kStoreActionStore;
                ASSERT_TRUE(ApplyRenderTargetSetup(*m_Device, setup));
                m_Device->SetViewport(RectInt(0, 0, size, size));
                const uint32_t color = colorOf(l);
                // A byte divided by 255 converts back to the same byte on an 8-bit target, so the
                // cleared colour can be compared exactly later.
                ClearBackBuffer((color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                                ((color >> 16) & 0xFF) / 255.0f, 1.0f);
            }
            BackBuffer();
            // Runs after the last layer has been cleared and the surface is no longer the target,
            // so the smaller levels are derived from the finished level 0.
            m_Device->GenerateMips(surface);
            for (int m = 0; m < mips; ++m)
            {
                const int levelSize = size >> m;
                const int levelLayers = c.dim == kTexDim3D ? std::max(c.layers >> m, 1) : c.layers;
                for (int l = 0; l < levelLayers; ++l)
                {
                    // Shifting maps a slice of a 3D level to the first level-0 slice beneath it:
                    // slice 1 of mip 1 covers slices 2 and 3, so colour 1 is expected. Layers of
                    // other kinds keep their index.
                    uint32_t expected = colorOf(l << (c.dim == kTexDim3D ? m : 0));
                    // From mip 2 on a 3D texture of depth 4 has one slice, which mixes both pair
                    // colours. The average per channel is (30, 190, 65, 255): the sums 60, 380,
                    // 130 and 510 are even, so no rounding is involved. Mip 3 halves only width
                    // and height and keeps this value.
                    if (c.dim == kTexDim3D && levelLayers == 1 && m >= 2)
                    {
                        const uint32_t a = LayerColorGLES(0), b = LayerColorGLES(1);
                        expected = 0;
                        for (int shift = 0; shift < 32; shift += 8)
                            expected |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
                    }
                    const std::vector<uint32_t> pixels =
                        ReadTextureLevelGLES(record.name, record.target, m, l, levelSize, levelSize);
                    ASSERT_EQ(size_t(levelSize * levelSize), pixels.size())
                        << "dim " << c.dim << " mip " << m << " layer " << l;
                    for (uint32_t p : pixels)
                        ASSERT_EQ(expected, p) << "dim " << c.dim << " mip " << m << " layer " << l;
                }
            }
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A single-sampled texture array resolves into another layer by layer: a framebuffer blit
    // reads one layer, so the copy once took only the bound one.
    TEST_F(GLESSurfaceTest, AnArrayResolvesEachLayerIntoItsLayer)
    {
        const int size = 8, layers = 3, samples = 1;
        const TextureID sourceTexture = NewTexture();
        RenderSurfaceHandle source = m_Device->CreateRenderColorSurface(sourceTexture, size, size, samples, layers, 1,
                                                                        kTexDim2DArray, 0, kFormatRGBA8_UNorm);
        m_Surfaces.push_back(source);
        const TextureID destinationTexture = NewTexture();
        RenderSurfaceHandle destination = m_Device->CreateRenderColorSurface(destinationTexture, size, size, 1, layers,
                                                                             1, kTexDim2DArray, 0, kFormatRGBA8_UNorm);
        m_Surfaces.push_back(destination);
        ASSERT_NE(nullptr, source.object);
        ASSERT_NE(nullptr, destination.object);
        // The layers are cleared one at a time to different colours. Layer 2 is the last one
        // bound, so a resolve that followed the current binding would put its colour in the wrong
        // place or leave other layers unfilled.
        for (int l = 0; l < layers; ++l)
        {
            RenderTargetSetup setup;
            setup.color[0] = source;
            setup.colorCount = 1;
            setup.depthSlice = l;
            setup.colorLoadAction[0] = kLoadActionLoad;
            setup.colorStoreAction[0] = kStoreActionStore;
            ASSERT_TRUE(ApplyRenderTargetSetup(*m_Device, setup));
            m_Device->SetViewport(RectInt(0, 0, size, size));
            const uint32_t color = LayerColorGLES(l);
            ClearBackBuffer((color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, ((color >> 16) & 0xFF) / 255.0f,
                            1.0f);
        }
        // One call for the whole array. The destination has not been cleared or drawn to, so its
        // colours can come only from this resolve.
        m_Device->ResolveColorSurface(source, destination);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        BackBuffer();
        for (int l = 0; l < layers; ++l)
        {
            const std::vector<uint32_t> pixels =
                ReadTextureLevelGLES(Record(destinationTexture).name, GL_TEXTURE_2D_ARRAY, 0, l, size, size);
            ASSERT_EQ(size_t(size * size), pixels.size());
            // The layer was filled uniformly, so the first and last pixels, opposite corners,
            // suffice to show that the full area was copied.
            EXPECT_EQ(LayerColorGLES(l), pixels[0]) << "layer " << l;
            EXPECT_EQ(LayerColorGLES(l), pixels.back()) << "layer " << l;
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // The depth of one layer of a depth array texture, read through a scratch framebuffer;
    // the bindings the device's cache knows are restored. Empty when it cannot be read.
    std::vector<float> ReadDepthLayerGLES(uint32_t name, int layer, int width, int height)
    {
        GLint previousDraw = 0, previousRead = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // The format packs depth with stencil, so both are attached through the combined
        // attachment point. There is no colour attachment; the framebuffer exists only for reading
        // depth.
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, name, 0, layer);
        std::vector<float> depths;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            // Depth with stencil reads as one word a pixel, the depth in its top 24 bits.
            std::vector<uint32_t> words(size_t(width * height));
            // OpenGL ES does not promise that depth can be read with glReadPixels, so a driver may
            // refuse this with an error. The query after it takes that error away, and the caller
            // notices the refusal by the empty result.
            glReadPixels(0, 0, width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words.data());
            if (glGetError() == GL_NO_ERROR)
                for (uint32_t word : words)
                    depths.push_back(float(word >> 8) / float(0xFFFFFF));
        }
        glDeleteFramebuffers(1, &fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
        // Both bindings are restored on the failure paths too, because an incomplete framebuffer
        // or a refused read falls through to this point and does not return early.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
        return depths;
    }

    // The depth of a layered target (both eyes' slices bound at once) copies into a depth array
    // layer by layer: a framebuffer blit reads one layer, so the copy took only the first and
    // the other eye's lights read an empty depth.
    TEST_F(GLESSurfaceTest, ALayeredDepthCopiesEachLayerIntoItsLayer)
    {
        const int size = 8, layers = 2;
        // Two values that differ from each other and from 0 and 1, the usual clear depths, so a
        // swapped, missing or merely cleared layer is recognised.
        const float depths[layers] = {0.25f, 0.75f};
        const TextureID sourceTexture = NewTexture(), destinationTexture = NewTexture();
        RenderSurfaceHandle source = m_Device->CreateRenderDepthSurface(
            sourceTexture, size, size, 1, layers, kTexDim2DArray, kDepthFormatMin24bits_Stencil, 0);
        m_Surfaces.push_back(source);
        RenderSurfaceHandle destination = m_Device->CreateRenderDepthSurface(
            destinationTexture, size, size, 1, layers, kTexDim2DArray, kDepthFormatMin24bits_Stencil, 0);
        m_Surfaces.push_back(destination);
        ASSERT_NE(nullptr, source.object);
        ASSERT_NE(nullptr, destination.object);
        ASSERT_NE(0u, Record(destinationTexture).name);
        // The setup has no colour surface. It is reused for the passes below, with the slice as
        // the one field that changes. Depth is loaded and stored so that clearing one slice and
        // rebinding keeps the others.
        RenderTargetSetup setup;
        setup.depth = source;
        setup.depthLoadAction = kLoadActionLoad;
        setup.depthStoreAction = kStoreActionStore;
        for (int l = 0; l < layers; ++l)
        {
            setup.depthSlice = l;
            ASSERT_TRUE(ApplyRenderTargetSetup(*m_Device, setup));
            m_Device->SetViewport(RectInt(0, 0, size, size));
            // Clears the depth alone, so the colour and stencil arguments play no part. Binding a
            // single slice beforehand limits the clear to that layer.
            m_Device->Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), depths[l], 0);
        }
        // Slice -1 binds the layers together as one layered target. This is the state the copy
        // below has to handle, as opposed to the single slices bound for clearing.
        setup.depthSlice = -1;
        ASSERT_TRUE(ApplyRenderTargetSetup(*m_Device, setup));
        // The empty source handle stands for the depth of the current target, so the layered setup
        // must still be bound at this call. The back buffer is restored only afterwards.
        m_Device->ResolveDepthIntoTexture(RenderSurfaceHandle(), destination);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        BackBuffer();
        for (int l = 0; l < layers; ++l)
        {
            const std::vector<float> copied = ReadDepthLayerGLES(Record(destinationTexture).name, l, size, size);
            ASSERT_EQ(size_t(size * size), copied.size()) << "layer " << l;
            // The tolerance is far larger than a step of 24-bit depth, about 6e-8, and far smaller
            // than the 0.5 between the two layers.
            EXPECT_NEAR(depths[l], copied[0], 1e-3f) << "layer " << l;
            EXPECT_NEAR(depths[l], copied.back(), 1e-3f) << "layer " << l;
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    class GLESSurfaceTestES2 : public GLESSurfaceTest
    {
      protected:
        // Repeats the settings of the other level-one fixture, since this class derives from the
        // surface fixture and not from that one.
        GLESSurfaceTestES2()
        {
            m_API = 2;
            m_DeviceLevel = kLevelES20;
        }
    };

    // A white left half over a blue clear, drawn into a 4-sample target that is then resolved
    // into a texture (or, on a level without multisampling, straight into the texture), and
    // the blit program draws that texture into the back buffer at (8, 8). The quad's edge
    // lies on a pixel boundary, so every sample of a pixel agrees and the resolve is exact.
    void GLESSurfaceTest::ResolveThenBlit(bool multisampled)
    {
        const int size = 32;
        const TextureID texture = NewTexture();
        // Created before the branch because both paths end with their picture in this texture; the
        // blit and the checks afterwards are the same for either.
        RenderSurfaceHandle resolved = Color(texture, size, size, 1);
        if (multisampled)
        {
            RenderSurfaceHandle msaa = Color(TextureID(), size, size, 4);
            EXPECT_EQ(4, int(msaa.object->samples));
            // The depth surface has to use 4 samples like the colour surface, or the framebuffer
            // would be incomplete.
            Target(msaa, Depth(size, size, 4));
            ClearBackBuffer(0, 0, 1, 1);
            DrawWhiteLeftHalf();
            // Must come before the blit: until the resolve, the picture exists only in the
            // multisampled surface and the texture holds nothing defined.
            m_Device->ResolveColorSurface(msaa, resolved);
        }
        else
        {
            Target(resolved, Depth(size, size, 1));
            ClearBackBuffer(0, 0, 1, 1);
            DrawWhiteLeftHalf();
        }
        BackBuffer();
        ClearBackBuffer(0, 0, 0, 1);
        // Draws the whole 32x32 texture one to one, so the square spans 8 to 39 in both axes, and
        // pixels sample texel centres.
        m_Device->DrawTextureRegion(texture, size, size, 0, 0, size, size, RectInt(8, 8, size, size));
        const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                const bool inside = x >= 8 && x < 8 + size && y >= 8 && y < 8 + size;
                // White covers x from 8 to 23 and blue x from 24 to 39. The border is exact
                // because the drawn edge lay between two columns of pixels.
                const uint32_t expected = !inside            ? RGBA(0, 0, 0, 255)
                                          : x < 8 + size / 2 ? RGBA(255, 255, 255, 255)
                                                             : RGBA(0, 0, 255, 255);
                ASSERT_EQ(expected, pixels[size_t(y * m_Width + x)]) << x << "," << y;
            }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(GLESSurfaceTest, BlitProgramShowsAResolvedMultisampledTargetExactly)
    {
        // Inside, the surface is expected to report exactly 4 samples, so this test needs a
        // context that supports them.
        ResolveThenBlit(true);
    }

    TEST_F(GLESSurfaceTestES2, BlitProgramShowsARenderedTextureExactly)
    {
        // Multisampled render buffers need an extension on level 1 that this driver lacks; where
        // a driver has it the resolve path is taken as above.
        ResolveThenBlit(GetGraphicsCaps().hasMSAA);
    }

    TEST_F(GLESSurfaceTest, BlitRectDrawsItsSourceRectangleAndLeavesViewportAndScissorAsTheyWere)
    {
        const TextureID id = NewTexture();
        std::vector<uint8_t> data;
        AppendLevelGLES(data, kFormatRGBA8_UNorm, 8, 8, 0, 0);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 8, 8, kFormatRGBA8_UNorm, 1, 0);
        // Two pixels share a texel horizontally, with their centres a quarter and three quarters
        // across it. Point filtering gives both the same value; linear filtering would mix in
        // neighbours.
        GfxSamplerDesc point;
        point.filter = 0;
        m_Device->SetTextureParams(id, point);
        ClearBackBuffer(0, 0, 0, 1);
        // Viewport and scissor are set before the blit and cover neither its target at (40, 20)
        // nor each other completely. The blit has to appear despite them, and they have to be in
        // force again afterwards.
        m_Device->SetViewport(RectInt(2, 3, 20, 10));
        m_Device->SetScissorRect(RectInt(1, 1, 16, 30));
        // The left half of the texture (u 0..0.5) stretched onto 8x8 pixels: texels 2 pixels wide.
        m_Device->DrawTextureRegion(id, 8, 8, 0, 0, 4, 8, RectInt(40, 20, 8, 8));
        // A white quad over the whole viewport shows what viewport and scissor are now.
        DrawWhite(kScreenQuad, kScreenQuadIndices, 6);
        // Turned off once the white quad has been drawn, so the narrow rectangle does not limit
        // later drawing.
        m_Device->DisableScissor();
        const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                // Pixel (45, 20) belongs to the blit and shows texel (2, 0). White fills the
                // overlap of viewport (x 2 to 21, y 3 to 12) and scissor (x 1 to 16, y 1 to 30),
                // which is x 2 to 16, y 3 to 12. If the blit had changed either one, the white
                // area would have another shape.
                uint32_t expected = RGBA(0, 0, 0, 255);
                if (x >= 40 && x < 48 && y >= 20 && y < 28)
                    expected = TexelGLES((x - 40) / 2, y - 20, 0, 0);
                else if (x >= 2 && x < 17 && y >= 3 && y < 13)
                    expected = RGBA(255, 255, 255, 255);
                ASSERT_EQ(expected, pixels[size_t(y * m_Width + x)]) << x << "," << y;
            }
    }

    // A depth surface held in render buffers gets a separate 8-bit stencil buffer only on a
    // device without packed depth-stencil storage.
    TEST_F(GLESSurfaceTest, ASeparateStencilBufferOnlyWithoutPackedDepthStencil)
    {
        // A reference to the shared capabilities, not a copy: changing the flag changes what the
        // device sees when it creates the next surface. The real value is kept so that it can be
        // put back after the loop.
        GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
        const bool packed = caps.hasPackedDepthStencil;
        for (bool withPacked : {true, false})
        {
            caps.hasPackedDepthStencil = withPacked;
            // The flag is read when the surface is created, so it has to be set before this call.
            // The surface itself is destroyed by TearDown like any other.
            const RenderSurfaceGLES* depth = static_cast<RenderSurfaceGLES*>(Depth(16, 16, 1).object);
            ASSERT_NE(0u, depth->renderBuffer);
            // With packed storage the stencil shares the depth render buffer and its own name
            // stays 0; without it a second render buffer must exist. Comparing the two booleans
            // covers both directions.
            EXPECT_EQ(withPacked, depth->stencilBuffer == 0) << (withPacked ? "packed" : "not packed");
            if (depth->stencilBuffer != 0)
            {
                // Starts at 0, so a query that fails leaves a value the check rejects.
                GLint stencilBits = 0;
                glBindRenderbuffer(GL_RENDERBUFFER, depth->stencilBuffer);
                glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &stencilBits);
                glBindRenderbuffer(GL_RENDERBUFFER, 0);
                EXPECT_EQ(8, stencilBits);
            }
        }
        caps.hasPackedDepthStencil = packed;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A shadow map's depth texture compares against the reference value (less or equal); a
    // plain depth texture does not compare.
    TEST_F(GLESSurfaceTest, AShadowMapDepthTextureComparesLessOrEqual)
    {
        for (bool shadow : {true, false})
        {
            const TextureID texture = NewTexture();
            // Both passes differ in the shadow map flag alone, so a difference in the compare mode
            // can be traced to it. The texture ID makes the depth a texture, whose parameters can
            // be queried.
            m_Surfaces.push_back(m_Device->CreateRenderDepthSurface(texture, 16, 16, 1, 1, kTexDim2D,
                                                                    kDepthFormatMin24bits_Stencil,
                                                                    shadow ? kSurfaceCreateShadowmap : 0u));
            ASSERT_NE(0u, Record(texture).name);
            glBindTexture(GL_TEXTURE_2D, Record(texture).name);
            // -1 is no valid mode or function; GL_NONE is 0, so a start value of 0 would make the
            // plain case pass even if the query failed.
            GLint mode = -1, function = -1;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &function);
            glBindTexture(GL_TEXTURE_2D, 0);
            EXPECT_EQ(shadow ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE, mode) << (shadow ? "shadow" : "plain");
            // The compare function has an effect only while comparison is on, so it is left
            // unchecked for the plain texture.
            if (shadow)
            {
                EXPECT_EQ(GL_LEQUAL, function);
            }
        }
        // The textures were bound directly through GL, so the device's cached bindings are dropped
        // before TearDown works with it.
        m_Device->InvalidateState();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // An alias shares its source's GL texture: destroying the source first takes only the
    // source's texture record; the texture goes with the last of the two.
    TEST_F(GLESSurfaceTest, TheGLTextureOfAnAliasedSurfaceGoesWithTheLastOfTheTwo)
    {
        const TextureID sourceTexture = NewTexture();
        // Created directly and not through Color, because the test destroys source and alias
        // itself and TearDown must not do it again.
        RenderSurfaceHandle source =
            m_Device->CreateRenderColorSurface(sourceTexture, 16, 16, 1, 1, -1, kTexDim2D, 0, kFormatRGBA8_UNorm);
        // Copied by value: the record disappears with the source surface, but the name is still
        // needed to ask GL about the texture.
        const uint32_t name = Record(sourceTexture).name;
        ASSERT_NE(0u, name);
        const TextureID aliasTexture = NewTexture();
        RenderSurfaceHandle alias = CreateAliasedRenderSurface(*m_Device, aliasTexture, source.object);
        ASSERT_TRUE(alias.IsValid());
        EXPECT_EQ(name, Record(aliasTexture).name);
        m_Device->DestroyRenderSurface(source);
        EXPECT_EQ(nullptr, TextureIdMapGLES::Query(sourceTexture.m_ID)) << "the source's record went";
        // glIsTexture asks GL itself. After the first destroy the name must still be a texture,
        // and after the second it must not be, which shows that the shared object is freed once
        // and at the end.
        EXPECT_EQ(GLboolean(GL_TRUE), glIsTexture(name)) << "the alias still holds the texture";
        m_Device->DestroyRenderSurface(alias);
        EXPECT_EQ(GLboolean(GL_FALSE), glIsTexture(name));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Setting the targets already set is no change (nothing counted) unless the setup asks
    // to be applied again.
    TEST_F(GLESSurfaceTest, TheCurrentTargetsSetAgainCountOnlyWhenForced)
    {
        RenderSurfaceHandle color = Color(NewTexture(), 16, 16, 1);
        RenderSurfaceHandle depth = Depth(16, 16, 1);
        Target(color, depth);
        // Names the same two surfaces that Target has just bound, in a separate setup object, so
        // the device has to compare the contents and cannot rely on the object's identity.
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        // The counter already includes the change made by Target, so the test compares against
        // this value and not against 0.
        const uint64_t before = m_Device->GetFrameStats().counters.renderTargetChanges;
        m_Device->SetRenderTargets(setup);
        EXPECT_EQ(before, m_Device->GetFrameStats().counters.renderTargetChanges);
        // This flag asks for the setup to be applied even though the targets are unchanged, and
        // the counter then rises by exactly one.
        setup.flags = 0x10;
        m_Device->SetRenderTargets(setup);
        EXPECT_EQ(before + 1, m_Device->GetFrameStats().counters.renderTargetChanges);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // The shell's surfaces named by a GL internal format: the first format row holding it,
    // three fixed fallbacks, RGBA8 for anything else.
    TEST_F(GLESSurfaceTest, ShellSurfacesTakeTheFormatOfTheirGLInternalFormat)
    {
        // Covers an ordinary format, two extension values, and with 0x1234 a number that belongs
        // to no format here and must fall back to RGBA8.
        const struct Case
        {
            uint32_t internalFormat;
            uint32_t format;
        } cases[] = {
            {GL_RGBA8, kFormatRGBA8_UNorm},
            {0x93A1 /* BGRA8_EXT */, kFormatBGRA8_UNorm},
            {0x8C42 /* SRGB_ALPHA_EXT */, kFormatRGBA8_SRGB},
            {0x1234, kFormatRGBA8_UNorm},
        };
        for (const Case& c : cases)
        {
            // The surface comes back as a raw pointer and without a texture ID, so it is not
            // entered in m_Surfaces and has to be released in the loop.
            RenderSurfaceBase* surface = m_Device->SetupExternalSurfaceFromGLFormatGLES(
                nullptr, true, kTexDim2D, TextureID(), 0, c.internalFormat, 0, 8, 8, 1, 1, false);
            ASSERT_NE(nullptr, surface);
            RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
            EXPECT_EQ(c.format, gles->format) << std::hex << c.internalFormat;
            // Released by hand in this order because the reference count is reached through the
            // surface; after the surface is gone its pointer would be lost.
            delete gles->refCount;
            m_Device->DeallocRenderSurface(surface);
        }
    }

    // A VR device with the native textures of a display plug-in's eyes to give, one each ask,
    // keeping every texture it gave when its surface goes.
    class PluginEyeTextures : public NullXRService
    {
      public:
        // Hands out the waiting GL names first in, first out, passing a name as a pointer-sized
        // value. The request is counted even when nothing waits; false then tells the device to
        // make its own storage.
        bool CreateEyeTextureResources(uint32_t, RenderSurfaceBase*, void** nativeTexture) override
        {
            ++asked;
            if (waiting.empty())
                return false;
            *nativeTexture = reinterpret_cast<void*>(uintptr_t(waiting.front()));
            waiting.erase(waiting.begin());
            return true;
        }
        bool DestroyEyeTextureResources(RenderSurfaceBase*) override
        {
            // The return value decides who owns the texture: true keeps it with the plug-in, so
            // the device must leave it alone, and false leaves it to the device.
            ++released;
            return keeps;
        }
        std::vector<uint32_t> waiting;
        int asked = 0;
        int released = 0;
        bool keeps = true;
    };

    // A render texture made to be allocated with the VR device renders into the plug-in's own
    // texture, which outlives the surface; without a texture waiting the surface makes its own
    // storage, deleted with it. Other surfaces never ask.
    TEST_F(GLESSurfaceTest, AnEyeSurfaceWrapsThePluginsTextureAndLeavesItToItsOwner)
    {
        // Declared before the scope object, so it is destroyed after it; the service is
        // unregistered while the object it points to still exists.
        PluginEyeTextures vr;
        ScopedService<XRService> scope(&vr);
        GLuint own = 0;
        glGenTextures(1, &own);
        glBindTexture(GL_TEXTURE_2D, own);
        // The storage matches the surface to be created, 16x16 in RGBA8 with one level, because
        // the surface will render into it as if it were its own.
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16);
        glBindTexture(GL_TEXTURE_2D, 0);
        vr.waiting.push_back(own);

        const TextureID wrappedTexture = NewTexture();
        RenderSurfaceHandle wrapped = m_Device->CreateRenderColorSurface(
            wrappedTexture, 16, 16, 1, 1, -1, kTexDim2D, kSurfaceCreateAllocateWithVRDevice, kFormatRGBA8_UNorm);
        // One request for the one surface made with the VR flag. The record then has to carry the
        // plug-in's GL name in place of a new one.
        EXPECT_EQ(1, vr.asked);
        EXPECT_EQ(own, Record(wrappedTexture).name);
        RenderSurfaceHandle depth = Depth(16, 16, 1);
        Target(wrapped, depth);
        ClearBackBuffer(0, 1, 0, 1);
        BackBuffer();
        // Read through the plug-in's name and not through the record, which proves that the clear
        // reached the plug-in's own texture.
        EXPECT_EQ(RGBA(0, 255, 0, 255), ReadTextureLevelGLES(own, GL_TEXTURE_2D, 0, 0, 16, 16)[0]);
        // Destroyed here, not in TearDown, because the checks concern what remains: the record is
        // gone, the plug-in was told once, and the GL texture still exists.
        m_Device->DestroyRenderSurface(wrapped);
        EXPECT_EQ(1, vr.released);
        EXPECT_EQ(GLboolean(GL_TRUE), glIsTexture(own)) << "the plug-in's texture stays its own";
        EXPECT_EQ(nullptr, TextureIdMapGLES::Query(wrappedTexture.m_ID));

        // Nothing waiting: storage of the surface's own, deleted with it.
        vr.keeps = false;
        const TextureID ownTexture = NewTexture();
        RenderSurfaceHandle allocated = m_Device->CreateRenderColorSurface(
            ownTexture, 16, 16, 1, 1, -1, kTexDim2D, kSurfaceCreateAllocateWithVRDevice, kFormatRGBA8_UNorm);
        // The device asked again and was turned down, as the list is empty. The surface must
        // nevertheless be usable and have a texture.
        EXPECT_EQ(2, vr.asked);
        const uint32_t name = Record(ownTexture).name;
        ASSERT_NE(0u, name);
        // The plug-in's texture is still alive, so GL cannot have given its name to the new one;
        // equal names would mean that the surface wrapped it again.
        EXPECT_NE(own, name);
        m_Device->DestroyRenderSurface(allocated);
        EXPECT_EQ(GLboolean(GL_FALSE), glIsTexture(name));

        // Made without the VR flag, so the count must stay at 2 even though the service is still
        // registered.
        Color(NewTexture(), 16, 16, 1);
        EXPECT_EQ(2, vr.asked) << "a surface of the engine's own does not ask";
        // The device left this texture to its owner, and here the test is the owner, so it deletes
        // the texture itself.
        glDeleteTextures(1, &own);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

} // namespace
