/*
 * Checks the capability detection, the per-format multisample bits, the framebuffer bit-count
 * query and the translation tables against expected values. The detection tests plant driver
 * answers in FakeDriver, whose two hooks sit in the device's GL function table, then call Detect
 * and read the process-wide capability records that it refilled. The multisample and framebuffer
 * tests swap single GL entry points themselves and put them back before they end. The table tests
 * need no context: Build makes a translation table from a local capability record. Planted answers
 * and question counts are static, so they must be reset between uses.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <map>

using namespace glestest;

namespace
{
    // A driver that answers chosen strings and integers; everything else comes from the
    // real context.
    struct FakeDriver
    {
        // The GL hooks are plain function pointers with no user argument, so the planted answers
        // live in function statics, returned by reference for a test to assign. An empty string
        // means that no answer is planted.
        static std::string& Renderer()
        {
            static std::string s;
            return s;
        }
        static std::string& Version()
        {
            static std::string s;
            return s;
        }
        // -1 marks "not planted" for the integers, because 0 is an answer that tests need: a
        // driver with 0 colour attachments or 0 vertex storage blocks.
        static int& MaxColorAttachments()
        {
            static int v = -1;
            return v;
        }
        static int& Major()
        {
            static int v = -1;
            return v;
        }
        static int& Minor()
        {
            static int v = -1;
            return v;
        }
        static int& MaxVertexStorageBlocks()
        {
            static int v = -1;
            return v;
        }
        // The driver's own entry points, saved by Install. They are null until then, so the hooks
        // must not run before Install has stored them.
        static decltype(GLFunctionsGLES::glGetString)& RealGetString()
        {
            static decltype(GLFunctionsGLES::glGetString) f = nullptr;
            return f;
        }
        static decltype(GLFunctionsGLES::glGetIntegerv)& RealGetIntegerv()
        {
            static decltype(GLFunctionsGLES::glGetIntegerv) f = nullptr;
            return f;
        }
        // The returned pointer refers to the static string's own buffer, so it stays valid only
        // until that string is next assigned or cleared.
        static const GLubyte* GetString(GLenum name)
        {
            if (name == GL_RENDERER && !Renderer().empty())
                return reinterpret_cast<const GLubyte*>(Renderer().c_str());
            if (name == GL_VERSION && !Version().empty())
                return reinterpret_cast<const GLubyte*>(Version().c_str());
            // The first call yields the saved pointer and the second calls the driver through it.
            return RealGetString()(name);
        }
        // Replaces only the four listed queries, and each only while its planted value is 0 or
        // more. Queries that return several integers therefore reach the driver unchanged.
        static void GetIntegerv(GLenum name, GLint* out)
        {
            if (name == GL_MAX_COLOR_ATTACHMENTS && MaxColorAttachments() >= 0)
                *out = MaxColorAttachments();
            else if (name == GL_MAJOR_VERSION && Major() >= 0)
                *out = Major();
            else if (name == GL_MINOR_VERSION && Minor() >= 0)
                *out = Minor();
            else if (name == GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS && MaxVertexStorageBlocks() >= 0)
                *out = MaxVertexStorageBlocks();
            else
                RealGetIntegerv()(name, out);
        }
        // Puts the hooks into this device's function table and keeps the previous entries for the
        // fallback.
        static void Install(ApiGLES& api)
        {
            // Detect calls Install on each run. Without this check the second run would save
            // GetString as the "real" function, and the fallback would then call itself without
            // end.
            if (api.gl.glGetString == &GetString)
                return;
            RealGetString() = api.gl.glGetString;
            RealGetIntegerv() = api.gl.glGetIntegerv;
            api.gl.glGetString = &GetString;
            api.gl.glGetIntegerv = &GetIntegerv;
        }
        // Drops the planted answers but leaves the hooks in place; with nothing planted they pass
        // each query on to the driver.
        static void Clear()
        {
            Renderer().clear();
            Version().clear();
            MaxColorAttachments() = Major() = Minor() = MaxVertexStorageBlocks() = -1;
        }
    };

    class GraphicsCapsGLESTest : public ApiTest
    {
      protected:
        // The planted answers are static and outlive the fixture object, so without the clear they
        // would reach the next test that runs the detection.
        void TearDown() override
        {
            FakeDriver::Clear();
            ApiTest::TearDown();
        }
        // Runs the detection again with the fake driver answers, at `level`.
        int Detect(int level, const std::vector<std::string_view>& extensions = {})
        {
            // The hooks must be in place before the detection asks its questions, and the
            // extension sets must be rebuilt from the same list that the detection receives.
            FakeDriver::Install(*m_Api);
            RebuildExtensionSets(extensions);
            LogCapture quiet;
            // The level is passed by reference and written back, so Detect returns the level after
            // lowering, which can differ from the one requested.
            InitGraphicsCapsGLES(*m_Api, GetGraphicsCaps(), GetGraphicsCapsGLES(), level, extensions);
            return level;
        }
    };

    // The requested level selects the family, and the version then sets a ceiling within it.
    // Version 3.2 gives level 5 when 5 is requested but level 6 when 13 is requested. A newer
    // driver does not raise the request: 2 on 3.2 stays 2, and 8 on 4.6 stays 8.
    TEST(GraphicsCapsGLESLevels, TheDriverVersionLowersTheRequestedLevel)
    {
        struct Case
        {
            int requested, major, minor, level;
        } cases[] = {
            {5, 3, 0, 2},  {5, 3, 1, 3},  {5, 3, 2, 5},  {5, 2, 0, 1},   {2, 3, 2, 2},
            {13, 3, 3, 7}, {13, 3, 2, 6}, {13, 4, 1, 9}, {13, 4, 5, 13}, {8, 4, 6, 8},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.level, LowerContextLevelGLES(c.requested, c.major, c.minor))
                << c.requested << " on " << c.major << "." << c.minor;
    }

    // There is no Detect call and no planted answer here: the records are read as the fixture's
    // setup left them.
    TEST_F(GraphicsCapsGLESTest, MesaAtLevel2)
    {
        const GraphicsCapsGLES& g = GetGraphicsCapsGLES();
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(2, g.level);
        EXPECT_EQ(4, g.maxSamples) << "the software rasteriser caps multisampling at 4";
        EXPECT_TRUE(caps.hasMSAA);
        EXPECT_TRUE(g.isPowerVR) << "every GPU counts as PowerVR";
        EXPECT_TRUE(caps.isTileBased);
        EXPECT_TRUE(g.clearAllDontCareAttachments);
        EXPECT_FALSE(g.invalidateDontCareAttachments);
        EXPECT_EQ(1, g.gpuProgramTypeCount);
        EXPECT_EQ(4, g.gpuProgramTypes[0]);
        EXPECT_EQ(3, g.versionStringMajor);
        EXPECT_EQ(uint32_t(GL_FRAMEBUFFER), g.drawFramebufferTarget);
        EXPECT_TRUE(g.hasSeparateReadDrawFramebuffers);
        EXPECT_FALSE(caps.shaderCaps & 0x4000) << "no compute at level 2";
        EXPECT_TRUE(caps.shaderCaps & 0x400);
        EXPECT_TRUE(g.hasUniformBuffers);
        EXPECT_EQ(2, g.bufferStagingTarget);
        // The minimum turns this into "at least 15": a driver with 16 attributes passes and one
        // with 8 fails with 8.
        EXPECT_EQ(15, std::min(g.maxVertexAttributes, 15));
        EXPECT_LE(caps.maxTextureUnits, 32);
        EXPECT_EQ(0x8058u, m_Api->translate().GetFormatDesc(kFormatRGBA8_UNorm).internalFormat);
        // Row 8 is sampleable, filterable, renderable and blendable, and multisampled 4 times.
        const uint32_t row8 = caps.formatUsage[kFormatRGBA8_UNorm];
        // The usage constants are bit numbers, not masks, hence the shift.
        for (int usage :
             {kUsageSample, kUsageLinear, kUsageRender, kUsageBlend, kUsageReadPixels, kUsageMSAA2x, kUsageMSAA4x})
            EXPECT_TRUE(row8 & (1u << usage)) << usage;
        // Follows from the limit of 4 samples checked above.
        EXPECT_FALSE(row8 & (1u << kUsageMSAA8x));
        EXPECT_EQ(kFormatRGBA8_UNorm, GraphicsFormat(caps.defaultFormats[kDefaultFormatLDR]));
        EXPECT_EQ(kFormatRGBA16_SFloat, GraphicsFormat(caps.defaultFormats[kDefaultFormatHDR]));
        EXPECT_EQ(0, caps.formatUsage[kFormatARGB32_SFloat]) << "row 89 is never usable";
        EXPECT_TRUE(caps.renderFormat29Allowed);
        EXPECT_TRUE(caps.hasTextureStreaming);
        EXPECT_TRUE(caps.hasGPUFences);
        EXPECT_FALSE(caps.canClearPartialViewport);
        EXPECT_EQ(5u, caps.builtinBufferFlags);
    }

    // Vertex programs read storage buffers only where programs are compiled as OpenGL ES 3.1 or
    // later and the driver gives vertex programs a storage block (OpenGL ES 3.1 may give none).
    TEST_F(GraphicsCapsGLESTest, VertexStructuredBuffersNeedALevelWithComputeAndAVertexStorageBlock)
    {
        // The rows vary one condition at a time: level 2 fails in spite of 4 blocks, level 3 fails
        // with 0 blocks, and level 3 with 4 blocks passes. A single block is enough, as the last
        // row shows.
        const struct
        {
            int level;
            int vertexBlocks;
            bool expected;
        } cases[] = {{2, 4, false}, {3, 0, false}, {3, 4, true}, {5, 1, true}};
        for (const auto& c : cases)
        {
            // Has to be planted before Detect, since the detection reads it through the hooked
            // integer query.
            FakeDriver::MaxVertexStorageBlocks() = c.vertexBlocks;
            Detect(c.level);
            EXPECT_EQ(c.expected, GetGraphicsCaps().hasVertexStructuredBuffers)
                << "level " << c.level << ", " << c.vertexBlocks << " vertex storage blocks";
        }
    }

    TEST_F(GraphicsCapsGLESTest, VersionStringDecidesTheMajorVersionAndTheDriverBuild)
    {
        // The major version is taken only after an "OpenGL ES" prefix, with repeated spaces
        // tolerated; other strings give 0. The build is the text after the version number, or
        // "n/a" when nothing follows or the prefix is missing. The fixed version string gains
        // "OpenGL " only if the driver's text does not already start with it, as the third and
        // fourth rows show.
        struct Case
        {
            const char* version;
            int major;
            const char* build;
            const char* api;
        } cases[] = {
            {"OpenGL ES 3.0 Vendor Build 1234 extra", 3, "Vendor Build 1234 extra",
             "OpenGL ES 3.0 Vendor Build 1234 extra"},
            {"OpenGL  ES   3.1", 3, "n/a", "OpenGL  ES   3.1"},
            {"3.2.0 NVIDIA 535", 0, "n/a", "OpenGL 3.2.0 NVIDIA 535"},
            {"OpenGL 4.5 core", 0, "n/a", "OpenGL 4.5 core"},
        };
        for (const Case& c : cases)
        {
            // Only the string is replaced. Major() and Minor() stay at -1, so the integer version
            // queries still answer from the real context.
            FakeDriver::Version() = c.version;
            Detect(2);
            EXPECT_EQ(c.major, GetGraphicsCapsGLES().versionStringMajor) << c.version;
            EXPECT_STREQ(c.build, GetGraphicsCaps().driverBuildString.c_str()) << c.version;
            EXPECT_STREQ(c.api, GetGraphicsCaps().fixedVersionString.c_str()) << c.version;
        }
    }

    TEST_F(GraphicsCapsGLESTest, RenderTargetCountsSetTheShaderBits)
    {
        // The attachment count is held to the range 1 to 8: 12 becomes 8 and 0 becomes 1, while 3
        // and 4 pass through. Bit 0x10 appears only in the row that reaches 8 targets.
        struct Case
        {
            int attachments, maxMRTs;
            uint32_t bits;
        } cases[] = {{4, 4, 0x8}, {12, 8, 0x18}, {0, 1, 0x8}, {3, 3, 0x8}}; // level 2 has 0x8 of its own
        for (const Case& c : cases)
        {
            FakeDriver::MaxColorAttachments() = c.attachments;
            Detect(2);
            EXPECT_EQ(c.maxMRTs, GetGraphicsCaps().maxRenderTargets) << c.attachments;
            // The mask keeps just the two bits that concern render targets, so the other
            // capabilities of the level do not affect the comparison.
            EXPECT_EQ(c.bits, GetGraphicsCaps().shaderCaps & 0x18u) << c.attachments;
        }
    }

    TEST_F(GraphicsCapsGLESTest, GPUFamilyWorkaroundsFromTheRendererString)
    {
        // Each renderer string needs its own Detect, because the flags are decided during
        // detection and not when they are read.
        FakeDriver::Renderer() = "Adreno (TM) 330";
        Detect(2);
        EXPECT_TRUE(GetGraphicsCapsGLES().isAdreno);
        EXPECT_EQ(128, GetGraphicsCapsGLES().instancingBatchLimit);
        EXPECT_EQ(128, GetGraphicsCapsGLES().instancingArraySize);
        EXPECT_FALSE(GetGraphicsCapsGLES().hasDisjointTimerQuery);

        FakeDriver::Renderer() = "AMD Radeon HD 4850";
        Detect(2);
        EXPECT_FALSE(GetGraphicsCapsGLES().hasTextureSwizzle);
        EXPECT_TRUE(GetGraphicsCapsGLES().isAMD);
        EXPECT_FALSE(GetGraphicsCaps().formatUsage[kFormatRGB_ETC2_UNorm] & 1u) << "no ETC on AMD";
        EXPECT_FALSE(GetGraphicsCaps().formatUsage[kFormatAlpha8_UNorm] & 1u) << "alpha 8 needs swizzle above level 1";

        FakeDriver::Renderer() = "Mali-T880";
        Detect(2);
        EXPECT_TRUE(GetGraphicsCapsGLES().bindBuffersToOwnTargets);
        // isPowerVR is true for a Mali string as well, so this flag cannot be used to tell the GPU
        // families apart.
        EXPECT_TRUE(GetGraphicsCapsGLES().isPowerVR);
    }

    // Depth comparison sampling is core from OpenGL ES 3.0 on: a driver that does not list the
    // ES 2 extension too keeps shadows; at ES 2 the extension alone decides.
    TEST_F(GraphicsCapsGLESTest, ShadowSamplersAreCoreAboveES2)
    {
        // The two level 1 rows differ only in the extension, which shows that it decides there.
        // The two level 2 rows differ in the same way and give the same result.
        struct Case
        {
            int level;
            std::vector<std::string_view> extensions;
            bool shadows;
        } cases[] = {
            {2, {}, true},
            {2, {"GL_EXT_shadow_samplers"}, true},
            {1, {}, false},
            {1, {"GL_EXT_shadow_samplers"}, true},
        };
        for (const Case& c : cases)
        {
            // Detect rebuilds the extension sets from this row's list, so the extension of one row
            // does not carry over into the next.
            Detect(c.level, c.extensions);
            const GraphicsCaps& caps = GetGraphicsCaps();
            EXPECT_EQ(c.shadows, caps.hasShadows) << c.level << " " << c.extensions.size();
            EXPECT_EQ(c.shadows, caps.hasShadowSamplers) << c.level;
            EXPECT_EQ(c.shadows, caps.hasNativeShadowMaps) << c.level;
        }
    }

    TEST_F(GraphicsCapsGLESTest, ClampedContextsKeepTheLevelButGainNothingFromExtensions)
    {
        const std::vector<std::string_view> extensions = {
            "GL_EXT_texture_sRGB_decode", "GL_EXT_texture_filter_anisotropic", "GL_EXT_multisampled_render_to_texture"};
        // The unclamped run comes first, to show that these extensions do switch features on at
        // level 2.
        Detect(2, extensions);
        EXPECT_TRUE(GetGraphicsCapsGLES().hasSRGBDecode);
        EXPECT_TRUE(GetGraphicsCaps().hasMultisampledRenderToTexture);
        // The same with "force-clamped": what level 2 grants by itself stays.
        GetGraphicsCapsGLES().forceClamped = true;
        RebuildExtensionSets(extensions);
        // The pair shows where the grant comes from: under clamping, level 1 has no texture
        // storage while level 2 has it from the level itself. The invalidation checks below follow
        // the same pattern.
        EXPECT_FALSE(HasTextureStorageGLES(GetGraphicsCapsGLES(), 1, true));
        EXPECT_TRUE(HasTextureStorageGLES(GetGraphicsCapsGLES(), 2, true));
        EXPECT_FALSE(HasInvalidateFramebufferGLES(1, true));
        EXPECT_TRUE(HasInvalidateFramebufferGLES(2, true));
        // Level 6 is a desktop level and gets no invalidation with this extension list, although
        // it is numerically above level 2 and not clamped. Comparing level numbers alone would
        // give the wrong result.
        EXPECT_FALSE(HasInvalidateFramebufferGLES(6, false));
        // This query takes no level, so no level can grant the feature: clamping is enough to turn
        // it off.
        EXPECT_FALSE(HasDisjointTimerQueryGLES(GetGraphicsCapsGLES(), true));
    }

    // ---- Translation tables, built from hand-made capability records ----

    TranslateGLES Build(int level, bool storage, bool swizzle, bool rg, bool srgb, bool packedDepth = true,
                        bool depth24 = true)
    {
        // A local record keeps the tables independent of the detected device. Fields that are not
        // set here keep their defaults, which are false or 0 for nearly all of them.
        GraphicsCapsGLES g;
        g.level = level;
        g.hasTextureStorage = storage;
        g.hasTextureSwizzle = swizzle;
        g.hasTextureRG = rg;
        g.hasPackedDepthStencil = packedDepth;
        g.hasDepth24 = depth24;
        // Only level 1 lacks separate read and draw targets, which is why a level 1 table answers
        // GL_FRAMEBUFFER where a level 2 table answers GL_DRAW_FRAMEBUFFER.
        g.hasSeparateReadDrawFramebuffers = level != 1;
        GraphicsCaps caps;
        caps.hasSRGBTextures = srgb;
        TranslateGLES t;
        t.Init(g, caps, level);
        return t;
    }

    // A driver whose sample counts are set per internal format, counting the questions.
    struct SampleCountDriver
    {
        static std::map<uint32_t, int>& Asked()
        {
            static std::map<uint32_t, int> asked;
            return asked;
        }
        // Holds at most one error between the query that raises it and the glGetError call that
        // collects it.
        static GLenum& PendingError()
        {
            static GLenum error = GL_NO_ERROR;
            return error;
        }
        // 2, 4, 8 or 16 samples by the internal format; every seventh one is refused.
        static bool Refused(uint32_t internalFormat) { return internalFormat % 7 == 0; }
        // The remainder by 4 picks the count. For 0x8058 it is 0, giving 2 samples; for 0x8C43 it
        // is 3, giving 16, which is above the limit of 8 used in the test.
        static GLint Samples(uint32_t internalFormat) { return GLint(2) << (internalFormat % 4); }
        static void GetInternalformativ(GLenum, GLenum internalFormat, GLenum, GLsizei, GLint* out)
        {
            // Counted before the refusal is decided, so a refused format that is asked about twice
            // would show up too.
            ++Asked()[internalFormat];
            // A refusal leaves the output untouched, as a GL error does, so the caller has to look
            // at the error and not at the number.
            if (Refused(internalFormat))
                PendingError() = GL_INVALID_ENUM;
            else
                *out = Samples(internalFormat);
        }
        static GLenum GetError()
        {
            const GLenum error = PendingError();
            // Reading clears the error, as in GL. If it stayed, one refusal would also seem to
            // refuse the formats asked about afterwards.
            PendingError() = GL_NO_ERROR;
            return error;
        }
    };

    // Formats sharing an internal format are asked about once, and each render format gets the
    // sample bits of its own internal format's answer; a refused one gets none.
    TEST_F(GraphicsCapsGLESTest, MultisampleUsageAsksEachInternalFormatOnceWithEachFormatsOwnAnswer)
    {
        if (m_Level == kLevelES20)
            GTEST_SKIP() << "the level asks no internal format";
        GraphicsCaps& caps = GetGraphicsCaps();
        GraphicsCapsGLES& g = GetGraphicsCapsGLES();
        const int32_t maxSamples = g.maxSamples;
        // The software rasteriser's own limit is 4, which would hide the difference between 4 and
        // 8 samples. The record is process-wide, so the old value is put back after the query.
        g.maxSamples = 8;
        // Clears bits 11 to 14, the multisample bits left by the earlier detection. Otherwise a
        // bit that AddMultisampleUsage failed to set could still be found set.
        for (uint32_t& usage : caps.formatUsage)
            usage &= ~0x7800u;
        ApiGLES& api = *m_Api;
        const auto realQuery = api.gl.glGetInternalformativ;
        const auto realGetError = api.gl.glGetError;
        api.gl.glGetInternalformativ = &SampleCountDriver::GetInternalformativ;
        api.gl.glGetError = &SampleCountDriver::GetError;
        SampleCountDriver::Asked().clear();
        AddMultisampleUsage(api, caps);
        // The real functions return before the first check, and nothing between the swap and this
        // line can leave the test early.
        api.gl.glGetInternalformativ = realQuery;
        api.gl.glGetError = realGetError;
        g.maxSamples = maxSamples;

        int renderFormats = 0, sharing = 0;
        std::map<uint32_t, int> formatsOf;
        for (uint32_t r = 0; r < kGraphicsFormatCount; ++r)
        {
            if ((caps.formatUsage[r] & (1u << kUsageRender)) == 0)
                continue;
            const uint32_t internalFormat = api.translate().GetFormatDesc(r).internalFormat;
            // A row without an internal format has nothing to ask the driver about.
            if (internalFormat == 0)
                continue;
            ++renderFormats;
            // Comparing with exactly 2 counts each shared internal format once, however many rows
            // use it: three rows on one format add 1, not 2.
            if (++formatsOf[internalFormat] == 2)
                ++sharing;
            // The expected count is the smaller of the driver's answer and the limit of 8, so an
            // answer of 16 counts as 8.
            const int n = SampleCountDriver::Refused(internalFormat)
                              ? 0
                              : std::min(int(SampleCountDriver::Samples(internalFormat)), 8);
            // The bits accumulate: 2 samples set 0x800, 4 add 0x1000 and 8 add 0x2000, so 8
            // samples give 0x3800. Bit 0x4000 is inside the mask but must stay clear under the
            // limit of 8.
            const uint32_t expected = n >= 8 ? 0x3800u : n >= 4 ? 0x1800u : n >= 2 ? 0x800u : 0u;
            EXPECT_EQ(expected, caps.formatUsage[r] & 0x7800u) << "format " << r;
        }
        EXPECT_GT(renderFormats, 0);
        // Without a shared internal format the "asked once" check would hold trivially and prove
        // nothing.
        EXPECT_GT(sharing, 0) << "no two render formats share an internal format here";
        // Together with the counts of 1 below, equal sizes mean one question for each distinct
        // internal format of the render formats and no further ones.
        EXPECT_EQ(formatsOf.size(), SampleCountDriver::Asked().size());
        for (const auto& entry : SampleCountDriver::Asked())
            EXPECT_EQ(1, entry.second) << "internal format " << entry.first;
    }

    // Counts the bit-count questions asked of the real driver.
    struct BitQueryCounter
    {
        static decltype(GLFunctionsGLES::glGetIntegerv)& Real()
        {
            static decltype(GLFunctionsGLES::glGetIntegerv) f = nullptr;
            return f;
        }
        static int& Asked()
        {
            static int n = 0;
            return n;
        }
        // Counts the six bit-count names and forwards every query, so the values compared in the
        // test are the driver's own.
        static void GetIntegerv(GLenum name, GLint* out)
        {
            if (name == GL_RED_BITS || name == GL_GREEN_BITS || name == GL_BLUE_BITS || name == GL_ALPHA_BITS ||
                name == GL_DEPTH_BITS || name == GL_STENCIL_BITS)
                ++Asked();
            Real()(name, out);
        }
    };

    // The bound framebuffer's bit counts: a default framebuffer that does not exist (this
    // context has no surface) answers 0 without a question to the driver; a framebuffer with
    // buffers answers what they hold.
    TEST_F(GraphicsCapsGLESTest, TheFramebufferFormatIsAskedOnlyOfAFramebufferThatExists)
    {
        if (m_Level == kLevelES20)
            GTEST_SKIP() << "the sized 16-bit and depth-stencil formats are ES 3";
        ApiGLES& api = *m_Api;
        GLFunctionsGLES& gl = api.gl;
        // The binding is remembered because the test binds its own framebuffers and must hand the
        // context back as it found it.
        GLint bound = 0;
        gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        GLuint renderbuffers[2] = {0, 0}, framebuffer = 0;
        gl.glGenRenderbuffers(2, renderbuffers);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 16, 16);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 16, 16);
        // Unbinding does not free the storage; the two renderbuffers keep it until they are
        // deleted.
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        // The combined attachment point sets depth and stencil together, so both bit counts come
        // from the one renderbuffer.
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));

        struct Case
        {
            const char* what;
            GLuint framebuffer;
            // In the order red, green, blue, alpha, depth, stencil: RGB565 has no alpha, which
            // gives 5, 6, 5, 0, and the depth-stencil buffer gives 24 and 8.
            int bits[6];
            int asked;
        };
        const Case cases[] = {
            {"the default framebuffer of a context without a surface", 0, {0, 0, 0, 0, 0, 0}, 0},
            {"a 565 colour and depth-stencil framebuffer", framebuffer, {5, 6, 5, 0, 24, 8}, 6},
        };
        // The real pointer is saved before the swap, because the counter forwards through it.
        BitQueryCounter::Real() = gl.glGetIntegerv;
        gl.glGetIntegerv = &BitQueryCounter::GetIntegerv;
        for (const Case& c : cases)
        {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffer);
            // Checks both directions: the default framebuffer must be undefined and the test's own
            // must not be. If the context had a surface, the expected zeros would not apply.
            ASSERT_EQ(c.framebuffer == 0, gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_UNDEFINED)
                << c.what << ": this context was expected to have no surface";
            BitQueryCounter::Asked() = 0;
            int out[10];
            // Filled with -1 so that an entry the query never wrote cannot pass for an expected 0.
            // Only the first six entries are compared.
            std::fill(std::begin(out), std::end(out), -1);
            api.QueryFramebufferFormat(out);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(c.bits[i], out[i]) << c.what << ", count " << i;
            EXPECT_EQ(c.asked, BitQueryCounter::Asked()) << c.what;
        }
        gl.glGetIntegerv = BitQueryCounter::Real();
        // The old binding returns before the deletion, since deleting the bound framebuffer would
        // make GL fall back to framebuffer 0.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteRenderbuffers(2, renderbuffers);
    }

    TEST(TranslateGLES, FormatRowsAndTheirVariants)
    {
        // Each row builds its own table, so one format can be looked up under different
        // capabilities: row 59 gives 0x93A1 on ES 3 without swizzle but 0x8058 on desktop, and row
        // 4 changes with storage and with sRGB support.
        struct Case
        {
            const char* what;
            TranslateGLES table;
            // In these cases flags is 1 only where the table was built with storage and the row
            // has a sized internal format. Rows 53 and 54 fall back to GL_LUMINANCE and GL_ALPHA
            // without swizzle, and so have 0 in spite of storage.
            uint32_t row, internalFormat, format, type, flags;
        } cases[] = {
            {"ES3 RGBA8", Build(2, true, true, true, true), 8, 0x8058, GL_RGBA, GL_UNSIGNED_BYTE, 1},
            {"ES2 sRGB without storage", Build(1, false, false, false, true), 4, 0x8C42, 0x8C42, GL_UNSIGNED_BYTE, 0},
            {"ES2 sRGB without sRGB textures", Build(1, false, false, false, false), 4, 0x8C42, GL_RGBA,
             GL_UNSIGNED_BYTE, 0},
            {"ES2 with storage keeps sized sRGB", Build(1, true, false, false, true), 4, 0x8C43, GL_RGBA,
             GL_UNSIGNED_BYTE, 1},
            {"ES3 without swizzle: BGRA8", Build(2, true, false, true, true), 59, 0x93A1, 0x80E1, GL_UNSIGNED_BYTE, 1},
            {"ES3 without swizzle: alpha 8", Build(2, true, false, true, true), 54, GL_ALPHA, GL_ALPHA,
             GL_UNSIGNED_BYTE, 0},
            {"desktop without swizzle: BGRA8", Build(6, true, false, true, true), 59, 0x8058, 0x80E1, GL_UNSIGNED_BYTE,
             1},
            {"ES2 without RG: R8 is luminance", Build(1, false, false, false, false), 5, GL_LUMINANCE, GL_LUMINANCE,
             GL_UNSIGNED_BYTE, 0},
            {"ES2 half floats", Build(1, false, false, true, false), 48, 0x881A, GL_RGBA, 0x8D61, 0},
            {"no packed depth-stencil", Build(1, false, false, false, false, false, false), 92, 0x81A5,
             GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0},
            {"ES2 ETC1", Build(1, false, false, false, false), 118, 0x8D64, 0, 0, 0},
            {"row 53 needs swizzle for storage", Build(2, true, false, true, true), 53, GL_LUMINANCE, GL_LUMINANCE,
             GL_UNSIGNED_BYTE, 0},
        };
        for (const Case& c : cases)
        {
            const GLFormatDescGLES& d = c.table.GetFormatDesc(c.row);
            EXPECT_EQ(c.internalFormat, d.internalFormat) << c.what;
            EXPECT_EQ(c.format, d.format) << c.what;
            EXPECT_EQ(c.type, d.type) << c.what;
            EXPECT_EQ(c.flags, d.flags) << c.what;
        }
        const TranslateGLES es3 = Build(2, true, true, true, true);
        // These rows must be empty even with every capability switched on. 4000 lies far above the
        // other row numbers and must give an empty description too.
        for (uint32_t zero : {0u, 77u, 80u, 81u, 82u, 83u, 84u, 85u, 86u, 89u, 141u, 144u, 151u, 4000u})
        {
            const GLFormatDescGLES& d = es3.GetFormatDesc(zero);
            // The bitwise OR is 0 only if all four fields are 0.
            EXPECT_EQ(0u, d.internalFormat | d.format | d.type | d.flags) << zero;
        }
    }

    TEST(TranslateGLES, DimensionsVertexFormatsAndTargets)
    {
        const TranslateGLES es3 = Build(2, true, true, true, true);
        // Sampler types and texture targets go through the same lookup, and the array forms of
        // both give 5. An enumeration it does not know gives -1, not 0.
        EXPECT_EQ(5, es3.GetTextureDimension(GL_SAMPLER_2D_ARRAY));
        EXPECT_EQ(2, es3.GetTextureDimension(GL_TEXTURE_2D_MULTISAMPLE));
        EXPECT_EQ(5, es3.GetTextureDimension(GL_TEXTURE_2D_MULTISAMPLE_ARRAY));
        EXPECT_EQ(4, es3.GetTextureDimension(GL_SAMPLER_CUBE_SHADOW));
        EXPECT_EQ(7, es3.GetTextureDimension(GL_INT_SAMPLER_BUFFER));
        EXPECT_EQ(-1, es3.GetTextureDimension(0x8D65 /* TEXTURE_EXTERNAL */));
        EXPECT_EQ(uint32_t(GL_DRAW_FRAMEBUFFER), es3.GetFramebufferTarget(0));
        EXPECT_EQ(uint32_t(GL_FRAMEBUFFER), Build(1, false, false, false, false).GetFramebufferTarget(1));
        EXPECT_EQ(1, es3.GetTargetCount(kTexDimCUBE));
        EXPECT_EQ(uint32_t(GL_TEXTURE_CUBE_MAP_ARRAY), es3.GetTarget(kTexDimCubeArray, 0));
        EXPECT_EQ(uint32_t(GL_HALF_FLOAT), es3.GetVertexFormatDesc(1).type);
        EXPECT_EQ(1u, es3.GetVertexFormatDesc(10).kind) << "integer attributes above level 1";
        const TranslateGLES es2 = Build(1, false, false, false, false);
        // Half floats have a different type value at level 1 than the GL_HALF_FLOAT used from ES 3
        // on, so the table has to be built for the right level.
        EXPECT_EQ(0x8D61u, es2.GetVertexFormatDesc(1).type);
        EXPECT_EQ(0u, es2.GetVertexFormatDesc(10).kind) << "integers are fed as floats on ES 2";
        EXPECT_EQ(2u, es2.GetVertexFormatDesc(2).kind);
        EXPECT_EQ(0x9151u, es3.GetObjectTypeEnum(0));
        EXPECT_EQ(uint32_t(GL_TEXTURE), es3.GetObjectTypeEnum(7));
    }

    TEST(TranslateGLES, RenderStateEnumerations)
    {
        EXPECT_EQ(uint32_t(GL_ALWAYS), TranslateCompareFunctionGLES(0));
        EXPECT_EQ(uint32_t(GL_LEQUAL), TranslateCompareFunctionGLES(4));
        EXPECT_EQ(uint32_t(GL_DECR_WRAP), TranslateStencilOpGLES(7));
        EXPECT_EQ(uint32_t(GL_ONE_MINUS_SRC_ALPHA), TranslateBlendFactorGLES(10));
        EXPECT_EQ(uint32_t(GL_MAX), TranslateBlendOpGLES(4));
        // The index rises by 14 from here to the next check while the GL value rises by 28, so the
        // translation cannot be a fixed offset.
        EXPECT_EQ(0x9294u, TranslateBlendOpGLES(21));
        EXPECT_EQ(0x92B0u, TranslateBlendOpGLES(35));
        // GL_POINTS is also 0 in OpenGL, so the result alone does not tell quads from points.
        EXPECT_EQ(0u, TranslateTopologyGLES(2)) << "quads have no GL mode";
        EXPECT_EQ(uint32_t(GL_SCISSOR_TEST), TranslateCapabilityGLES(13));
    }

} // namespace
