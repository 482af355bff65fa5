#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"

#include <deque>
#include <functional>
#include <thread>

using namespace glestest;

namespace
{
    // Adds nothing to the shared fixture. The separate type gives these tests their own suite name
    // and runs them with the fixture's default API, level and options.
    class ApiGLESTest : public ApiTest
    {
    };

    class ApiGLESLevel3Test : public ApiTest
    {
      protected:
        void SetUp() override
        {
            // Assigned before the base SetUp because the api is built there; a value set
            // afterwards would come too late to choose the level.
            m_Level = 3;
            ApiTest::SetUp();
        }
    };

    class ApiGLESLevel1Test : public ApiTest
    {
      protected:
        void SetUp() override
        {
            // As with level 3, both values have to be in place before the base SetUp runs.
            m_API = 2;
            m_Level = 1;
            ApiTest::SetUp();
        }
    };

    // An api made with the device options of a "-no-extensions" launch.
    class ApiGLESNoExtensionsTest : public ApiTest
    {
      protected:
        void SetUp() override
        {
            // The option has to be set before the base SetUp creates the api, since the extension
            // list is read during that setup.
            m_Options.noExtensions = true;
            ApiTest::SetUp();
        }
    };

    // glGetError is a plain function pointer without user data, so its replacement needs a queue
    // with static lifetime. The contents outlive a test, which is why the user clears the queue
    // before filling it.
    std::deque<GLenum>& PendingErrors()
    {
        static std::deque<GLenum> errors;
        return errors;
    }
    // Hands out one queued error per call in order and GL_NO_ERROR once the queue is empty, the
    // same contract a loop around glGetError relies on to end.
    GLenum FakeGetError()
    {
        if (PendingErrors().empty())
            return GL_NO_ERROR;
        GLenum e = PendingErrors().front();
        PendingErrors().pop_front();
        return e;
    }

    TEST_F(ApiGLESTest, AnAbsentNameGivesNullAndASuffixedNameNeedsItsExtension)
    {
        struct Case
        {
            const char* name;
            bool found;
        } cases[] = {
            {"glThisDoesNotExist", false},
            {"glThisDoesNotExistEXT", false},
            {"glDrawBuffer", false},  // desktop only
            {"glPolygonMode", false}, // desktop only
            {"glClear", true},
            {"glBlitFramebuffer", true},
            {"glMultiDrawArraysEXT", false}, // suffixed, not in the loader's table
        };
        // Only null or non-null is compared, because the addresses themselves differ between
        // drivers. The name is streamed so that a failure tells which row broke.
        for (const Case& c : cases)
            EXPECT_EQ(c.found, GetProcAddressGLES(c.name) != nullptr) << c.name;

        // The label path: found exactly when the context advertises the extension.
        const bool advertised = m_Api->QueryExtension("GL_EXT_debug_label");
        // The driver query, the parsed flag, the loaded pointer and the capability bit must agree
        // in both directions. These checks come before the skip, so a driver without the extension
        // still proves that all of them are off.
        EXPECT_EQ(advertised, HasExtension(kGL_EXT_debug_label));
        EXPECT_EQ(advertised, m_Api->gl.glLabelObjectEXT != nullptr);
        EXPECT_EQ(advertised, GetGraphicsCapsGLES().hasDebugLabel);
        if (!advertised)
            GTEST_SKIP() << "this driver does not advertise GL_EXT_debug_label";
        // A generated name becomes a texture object at its first bind, and GL labels existing
        // objects, so the bind has to come before SetObjectLabel.
        GLuint texture = m_Api->CreateTextureName();
        m_Api->BindTexture(0, texture, GL_TEXTURE_2D);
        m_Api->SetObjectLabel(kObjectTexture, texture, "checker");
        char label[32] = {};
        int length = 0;
        m_Api->GetObjectLabel(kObjectTexture, texture, sizeof(label), &length, label);
        EXPECT_STREQ("checker", label);
        // The reported length leaves out the terminating zero: "checker" has 7 characters.
        EXPECT_EQ(7, length);
        m_Api->DeleteTexture(texture);
    }

    TEST_F(ApiGLESTest, CoreEntryPointsLoadAndDesktopOnesStayNull)
    {
        EXPECT_NE(nullptr, m_Api->gl.glDrawElementsInstancedBaseVertex);
        EXPECT_NE(nullptr, m_Api->gl.glTexStorage3D);
        EXPECT_EQ(nullptr, m_Api->gl.glClearDepth);
        EXPECT_EQ(nullptr, m_Api->gl.glGetTextureParameteriv);
        // Below level 5 the blend barrier comes only from the advanced-blend extension.
        EXPECT_EQ(HasExtension(kGL_KHR_blend_equation_advanced) ? GetProcAddressGLES("glBlendBarrierKHR") : nullptr,
                  reinterpret_cast<void*>(m_Api->gl.glBlendBarrier));
        EXPECT_EQ(nullptr, m_Api->gl.glTexBuffer) << "level 2 takes no texture-buffer entry point";
    }

    TEST_F(ApiGLESLevel3Test, DebugEntryPointsComeFromTheSuffixedNamesBelowLevel5)
    {
        if (!HasExtension(kGL_KHR_debug))
            GTEST_SKIP() << "no GL_KHR_debug";
        // Comparing addresses shows more than a non-null check would: the unsuffixed member has to
        // hold what the loader returns for the KHR name.
        EXPECT_EQ(GetProcAddressGLES("glDebugMessageControlKHR"),
                  reinterpret_cast<void*>(m_Api->gl.glDebugMessageControl));
        EXPECT_NE(nullptr, m_Api->gl.glPushDebugGroup);
    }

    // Equal totals together with the presence of each expected flag prove that no other flag is
    // set. In the fourth row three names go in but one flag comes out: "GL_EXT_sRGB_extra" must
    // not match its prefix "GL_EXT_sRGB", and the empty name matches nothing.
    TEST(ExtensionSets, NamesSetExactlyTheirFlag)
    {
        struct Case
        {
            std::vector<std::string_view> list;
            std::vector<GLExtension> gl;
            std::vector<WebGLExtension> webgl;
        } cases[] = {
            {{"GL_OES_texture_float", "GL_EXT_texture_rg"}, {kGL_OES_texture_float, kGL_EXT_texture_rg}, {}},
            {{"GL_EXT_sRGB"}, {kGL_EXT_sRGB}, {}},
            {{"EXT_sRGB"}, {}, {kWebGL_EXT_sRGB}},
            {{"GLX_MESA_query_renderer", "GL_EXT_sRGB_extra", ""}, {kGLX_MESA_query_renderer}, {}},
            {{"WEBGL_draw_buffers", "GL_NV_draw_buffers"}, {kGL_NV_draw_buffers}, {kWebGL_WEBGL_draw_buffers}},
        };
        for (const Case& c : cases)
        {
            // A rebuild has to replace the earlier sets, not add to them; flags left from the
            // previous row would make the totals too high.
            RebuildExtensionSets(c.list);
            size_t glCount = 0, webCount = 0;
            for (uint32_t i = 0; i < kGLExtensionCount; ++i)
                glCount += HasExtension(GLExtension(i)) ? 1 : 0;
            for (uint32_t i = 0; i < kWebGLExtensionCount; ++i)
                webCount += HasWebGLExtension(WebGLExtension(i)) ? 1 : 0;
            EXPECT_EQ(c.gl.size(), glCount);
            EXPECT_EQ(c.webgl.size(), webCount);
            for (GLExtension e : c.gl)
                EXPECT_TRUE(HasExtension(e)) << GetGLExtensionName(e);
            for (WebGLExtension e : c.webgl)
                EXPECT_TRUE(HasWebGLExtension(e)) << GetWebGLExtensionName(e);
        }
        // The flags are read through free functions and not through an api object, so the last
        // row's names would otherwise stay visible after this test.
        RebuildExtensionSets({});
    }

    // A driver whose renderer string and single extension string the case chooses, with one
    // name in its indexed list.
    const char* s_ListRenderer = "";
    // Returned for any name other than GL_RENDERER, so a query for GL_EXTENSIONS gets this text.
    const char* s_ListSingle = "";
    const GLubyte* ListGetString(GLenum name)
    {
        return reinterpret_cast<const GLubyte*>(name == GL_RENDERER ? s_ListRenderer : s_ListSingle);
    }
    void ListGetIntegerv(GLenum name, GLint* value)
    {
        *value = name == GL_NUM_EXTENSIONS ? 1 : 0;
    }
    // Ignores the index, which is enough because ListGetIntegerv reports a count of one. The name
    // appears in neither single string, so a result shows which source was read.
    const GLubyte* ListGetStringi(GLenum, GLuint)
    {
        return reinterpret_cast<const GLubyte*>("GL_FROM_THE_INDEXED_LIST");
    }

    // Old Adreno drivers list their extensions wrongly by index: on them, as on a level-1
    // context, the list is the single string split at blanks, every part kept.
    TEST(DriverExtensionList, SingleStringOnLevel1AndOnAdreno3OfTheESLevels)
    {
        // The reader takes its entry points from this table, so three fakes are enough and the
        // results do not depend on the real driver.
        GLFunctionsGLES gl;
        gl.glGetString = &ListGetString;
        gl.glGetIntegerv = &ListGetIntegerv;
        gl.glGetStringi = &ListGetStringi;
        s_ListSingle = "GL_OES_texture_float GL_EXT_texture_rg";
        const std::vector<std::string_view> single = {"GL_OES_texture_float", "GL_EXT_texture_rg"};
        const std::vector<std::string_view> indexed = {"GL_FROM_THE_INDEXED_LIST"};
        struct Case
        {
            // Level and renderer decide together. Adreno 330 reads the single string at kLevelES32
            // but the indexed list at kLevelCore43, while at kLevelES30 Adreno 320 reads the
            // single string and Adreno 430 the indexed list. Mali-400 gets the single string from
            // its level alone.
            int level;
            const char* renderer;
            const std::vector<std::string_view>& expected;
        } cases[] = {
            {kLevelES20, "Mali-400", single},        {kLevelES30, "Adreno (TM) 320", single},
            {kLevelES32, "Adreno (TM) 330", single}, {kLevelES30, "Adreno (TM) 430", indexed},
            {kLevelES30, "Mali-G72", indexed},       {kLevelCore43, "Adreno (TM) 330", indexed},
        };
        for (const Case& c : cases)
        {
            s_ListRenderer = c.renderer;
            EXPECT_EQ(ReadDriverExtensionsGLES(gl, c.level), c.expected) << c.level << " " << c.renderer;
        }
        s_ListRenderer = "Adreno (TM) 320";
        // Two blanks in a row enclose an empty part, so the split gives three entries: "GL_A", ""
        // and "GL_B". The empty one does no harm later, since an empty name sets no flag.
        s_ListSingle = "GL_A  GL_B";
        EXPECT_EQ(ReadDriverExtensionsGLES(gl, kLevelES30), (std::vector<std::string_view>{"GL_A", "", "GL_B"}));
    }

    TEST_F(ApiGLESLevel1Test, TheLevel1ListComesFromTheSingleString)
    {
        EXPECT_EQ(1, m_Level);
        // The single string holds what the indexed list holds.
        EXPECT_EQ(m_Api->QueryExtension("GL_EXT_texture_format_BGRA8888"),
                  HasExtension(kGL_EXT_texture_format_BGRA8888));
        EXPECT_TRUE(HasExtension(kGL_OES_texture_float) == m_Api->QueryExtension("GL_OES_texture_float"));
    }

    // Twelve errors are queued. The check logs until its count passes 10, which happens at the
    // eleventh, and leaves one in the queue. The limit keeps the loop finite even when a driver
    // returns an error on each call.
    TEST_F(ApiGLESTest, ErrorCheckReportsElevenErrorsThenStops)
    {
        PendingErrors().clear();
        for (int i = 0; i < 12; ++i)
            PendingErrors().push_back(i == 0 ? 0x0500 : 0x0501);
        // The real entry is kept and put back at the end, so that later error checks through this
        // api ask the driver again and not the fake queue.
        auto saved = m_Api->gl.glGetError;
        m_Api->gl.glGetError = &FakeGetError;
        LogCapture log;
        EXPECT_FALSE(CheckErrorGLES(m_Api.get(), "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/X", 7));
        EXPECT_EQ(11u, log.entries().size());
        EXPECT_EQ("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range", log.entries()[0].message);
        EXPECT_EQ(kLogMessageFlagAssert, log.entries()[0].mode);
        EXPECT_NE(std::string::npos, log.console().find("GLES: error count exceeds 10, stop reporting errors\n"));
        EXPECT_EQ(1u, PendingErrors().size()) << "the twelfth stays pending";

        log.Clear();
        // The assignment also drops the twelfth error left from above. With a null prefix the
        // message starts at the error name without a leading ": ", and a code missing from the
        // known ones, such as 0x1234, still counts as an error.
        PendingErrors() = {0x0506, 0x1234};
        EXPECT_FALSE(CheckErrorGLES(m_Api.get(), nullptr, "f", 1));
        ASSERT_EQ(2u, log.entries().size());
        EXPECT_EQ("GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command",
                  log.entries()[0].message);
        EXPECT_EQ("Unknown error", log.entries()[1].message);
        // Both errors were consumed by the call before, so the queue is empty and the check now
        // succeeds.
        EXPECT_TRUE(CheckErrorGLES(m_Api.get(), nullptr, "f", 1));
        m_Api->gl.glGetError = saved;
    }

    TEST_F(ApiGLESTest, TextureTargetQueryOfANativeTexture)
    {
        // names[0] is generated but not bound, so GL itself has no target for it. Getting
        // GL_TEXTURE_2D back shows that the answer comes from the dimension alone.
        GLuint names[2] = {};
        glGenTextures(2, names);
        // The first bind fixes the target of names[1]. These direct calls bypass the api's cached
        // bindings, so the 3D target is set back to 0 before the api is used.
        glBindTexture(GL_TEXTURE_3D, names[1]);
        glTexStorage3D(GL_TEXTURE_3D, 1, GL_RGBA8, 2, 2, 2);
        glBindTexture(GL_TEXTURE_3D, 0);
        // Single candidates answer the dimension's primary target without asking GL.
        EXPECT_EQ(uint32_t(GL_TEXTURE_2D), m_Api->QueryTextureTarget(kTexDim2D, names[0]));
        EXPECT_EQ(uint32_t(GL_TEXTURE_3D), m_Api->QueryTextureTarget(kTexDim3D, names[1]));
        // 9 is not a dimension with a candidate target, and the query reports that as 0.
        EXPECT_EQ(0u, m_Api->QueryTextureTarget(9, names[0]));
        glDeleteTextures(2, names);
    }

    // ---- The state-tracking wrappers ----

    TEST_F(ApiGLESTest, FramebufferBindingsSkipRepeatsAndRefuseForeignNames)
    {
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        const ContextHandleGLES self = m_Api->GetCurrentContext();
        // Name 0 over a cached 0 issues nothing, whatever context the handle names.
        m_Api->BindFramebuffer(kFramebufferDraw, HandleGLES{0, 12345});
        EXPECT_EQ(0u, calls.Count("glBindFramebuffer"));

        HandleGLES fb = m_Api->CreateFramebuffer();
        EXPECT_EQ(self, fb.context);
        m_Api->BindFramebuffer(kFramebufferDraw, fb);
        m_Api->BindFramebuffer(kFramebufferDraw, fb);
        EXPECT_EQ(1u, calls.Count("glBindFramebuffer"));
        // The call count shows that the repeat was skipped; asking the driver shows that the one
        // call issued bound the right name.
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLint(fb.name), bound);

        // A framebuffer of another context reaches GL as 0xFFFFFFFF, never as the name it
        // has in this context.
        m_Api->BindFramebuffer(kFramebufferRead, HandleGLES{fb.name, self + 1});
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLint(kDeletedNameGLES), bound);
        // In GLES, binding an unused framebuffer name creates an object under it, so the bind
        // above left one at 0xFFFFFFFF. It is unbound and deleted here directly.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        const GLuint strayName = kDeletedNameGLES;
        glDeleteFramebuffers(1, &strayName);

        // Deleting what is bound as draw and read binds the fallback on both first; deleting
        // the fallback itself falls back to the default framebuffer.
        HandleGLES other = m_Api->CreateFramebuffer();
        // fb is still bound for drawing from the earlier call. Binding it for reading too makes
        // the delete below replace both bindings.
        m_Api->BindFramebuffer(kFramebufferRead, fb);
        m_Api->DeleteFramebuffer(fb, other);
        // The delete writes the deleted sentinel into the caller's handle, which is what turns a
        // later delete of the same handle into a no-op.
        EXPECT_TRUE(fb.IsDeleted());
        EXPECT_EQ(other, m_Api->GetFramebufferBinding(kFramebufferDraw));
        EXPECT_EQ(other, m_Api->GetFramebufferBinding(kFramebufferRead));
        m_Api->DeleteFramebuffer(other, other);
        EXPECT_EQ(0u, m_Api->GetFramebufferBinding(kFramebufferDraw).name);
        EXPECT_EQ(0u, m_Api->GetFramebufferBinding(kFramebufferRead).name);
        const uint64_t deletes = calls.Count("glDeleteFramebuffers");
        m_Api->DeleteFramebuffer(other, HandleGLES()); // deleted sentinel: nothing
        EXPECT_EQ(deletes, calls.Count("glDeleteFramebuffers"));
    }

    TEST_F(ApiGLESTest, CachedWrappersIssueOnceAndEveryTimeWithCachingOff)
    {
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        // Each row names the GL entry to count and the wrapper call that should reach it.
        struct Case
        {
            const char* entry;
            std::function<void(ApiGLES&)> call;
        } cases[] = {
            {"glActiveTexture", [](ApiGLES& a) { a.ActiveTexture(3); }},
            {"glEnable", [](ApiGLES& a) { a.Enable(kGLCapBlend); }},
            {"glUseProgram",
             [](ApiGLES& a)
             {
                 a.UseProgram(0);
                 a.UseProgram(0);
             }},
            {"glCullFace", [](ApiGLES& a) { a.SetCullMode(1); }},
            {"glBindSampler", [](ApiGLES& a) { a.BindSampler(2, 0); }},
        };
        for (const Case& c : cases)
        {
            calls.Reset();
            c.call(*m_Api);
            c.call(*m_Api);
            // At most one call, not exactly one: when the cache already holds the requested value,
            // the first call is a repeat as well and zero is correct.
            EXPECT_LE(calls.Count(c.entry), 1u) << c.entry;
        }
        // A fresh object has caching off: it issues every call.
        ApiGLES fresh;
        // Copying the table carries the counting entries along, so calls made through the fresh
        // object land in the same counter.
        fresh.gl = m_Api->gl;
        calls.Reset();
        fresh.ActiveTexture(0);
        fresh.ActiveTexture(0);
        EXPECT_EQ(2u, calls.Count("glActiveTexture"));
        // The fresh object moved the driver to unit 0 behind m_Api's back, while m_Api last asked
        // for unit 3. Requesting 0 through m_Api brings its cached unit and the driver together
        // again.
        m_Api->ActiveTexture(0);
    }

    TEST_F(ApiGLESTest, ConstantVertexAttributesDisableTheArray)
    {
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        GLuint buffer = m_Api->CreateBuffer(kBufferTargetArray, 64, nullptr, GL_STATIC_DRAW);
        m_Api->SetVertexAttrib(2, buffer, 0, 3, 12, 0);
        GLint enabled = 0;
        glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(1, enabled);
        calls.Reset();
        // Buffer 0 selects a constant value instead of an array. The array must be disabled, since
        // an enabled one would be used in place of the current attribute value, and a single
        // glVertexAttrib4fv then supplies the constant.
        m_Api->SetVertexAttrib(2, 0, 2, 4, 0, 4);
        glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(0, enabled);
        GLfloat value[4] = {};
        glGetVertexAttribfv(2, GL_CURRENT_VERTEX_ATTRIB, value);
        EXPECT_EQ(1.0f, value[0]);
        EXPECT_EQ(1.0f, value[3]);
        EXPECT_EQ(1u, calls.Count("glVertexAttrib4fv"));
        calls.Reset();
        m_Api->SetVertexAttrib(2, 0, 2, 4, 0, 4);
        EXPECT_EQ(0u, calls.Total()) << "an identical call issues nothing";
        m_Api->DeleteBuffer(buffer);
    }

    // The last argument is the divisor, 0 when left out. Setting 1 issues one call, moving only
    // the offset to 16 issues none, and dropping the argument returns to 0 with a second call.
    // Leaving the old divisor in place would make a per-vertex attribute advance per instance.
    TEST_F(ApiGLESTest, AttributeDivisorsAreSetOnlyWhenTheyChange)
    {
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        GLuint buffer = m_Api->CreateBuffer(kBufferTargetArray, 64, nullptr, GL_STATIC_DRAW);
        const auto divisorOf = [](GLuint attribute)
        {
            // Starts at -1 so that a query that writes nothing cannot pass for a divisor of 0.
            GLint divisor = -1;
            glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
            return divisor;
        };
        calls.Reset();
        m_Api->SetVertexAttrib(3, buffer, 0, 4, 16, 0, 1);
        EXPECT_EQ(1, divisorOf(3));
        m_Api->SetVertexAttrib(3, buffer, 0, 4, 16, 16, 1);
        EXPECT_EQ(1u, calls.Count("glVertexAttribDivisor")) << "an unchanged divisor issues nothing";
        m_Api->SetVertexAttrib(3, buffer, 0, 4, 16, 16);
        EXPECT_EQ(0, divisorOf(3));
        EXPECT_EQ(2u, calls.Count("glVertexAttribDivisor"));
        calls.Reset();
        // Attribute 4 has not been given a divisor here, so it still has GL's initial 0 and the
        // default needs no call.
        m_Api->SetVertexAttrib(4, buffer, 0, 4, 16, 0);
        EXPECT_EQ(0u, calls.Count("glVertexAttribDivisor")) << "a per-vertex attribute stays as it was";
        m_Api->DeleteBuffer(buffer);
    }

    TEST_F(ApiGLESTest, DrawElementsRefusesWideIndicesWithoutSupportAndInstancesOnlyAboveOne)
    {
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        LogCapture log;
        // Forces the unsupported path whatever the driver offers. The flag is global, so it is set
        // to true again before the draws that must go through.
        GetGraphicsCaps().hasIndex32 = false;
        m_Api->DrawElements(0, 0, 3, 0, 1, 4);
        EXPECT_EQ(1u, log.CountContaining("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call"));
        EXPECT_EQ(0u, calls.Count("glDrawElements"));
        GetGraphicsCaps().hasIndex32 = true;
        // Indices of 2 bytes do not depend on the 32-bit capability. The two draws differ in the
        // instance count alone: 1 takes the plain entry point, 2 the instanced one.
        m_Api->DrawElements(0, 0, 0, 0, 1, 2);
        EXPECT_EQ(1u, calls.Count("glDrawElements"));
        EXPECT_EQ(0u, calls.Count("glDrawElementsInstanced"));
        m_Api->DrawElements(0, 0, 0, 0, 2, 2);
        EXPECT_EQ(1u, calls.Count("glDrawElementsInstanced"));
    }

    TEST_F(ApiGLESTest, CreateTextureClampsMipsToTheChainAndFiltersWithoutMipsLinearly)
    {
        GLuint texture = m_Api->CreateTextureName();
        // Four levels are requested, but a 4x4 texture has the chain 4, 2, 1, so 3 are created and
        // returned. The highest level index is therefore 2.
        EXPECT_EQ(3, m_Api->CreateTexture(texture, GL_TEXTURE_2D, 8, 4, 1, 4, 4, 1));
        m_Api->BindTexture(0, texture, GL_TEXTURE_2D);
        GLint maxLevel = -1, immutableLevels = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &immutableLevels);
        EXPECT_EQ(2, maxLevel);
        EXPECT_EQ(3, immutableLevels);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        // A second creation on immutable storage only binds and restores.
        GLCallCounter calls(*m_Api);
        calls.InstallAll();
        // GL rejects a second glTexStorage2D on immutable storage with an error, so the existing
        // levels have to be kept. The return value is still the level count, 3.
        EXPECT_EQ(3, m_Api->CreateTexture(texture, GL_TEXTURE_2D, 8, 3, 1, 4, 4, 1));
        EXPECT_EQ(0u, calls.Count("glTexStorage2D"));

        GfxSamplerDescGLES trilinear;
        trilinear.filter = 2;
        // The same trilinear filter is applied twice with just this flag changed. Without mipmaps
        // the minification filter must not be one that reads further levels, so it drops to
        // GL_LINEAR.
        trilinear.hasMipmaps = false;
        m_Api->SetTextureSamplerState(8, GL_TEXTURE_2D, trilinear, 1);
        GLint minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(GL_LINEAR, minFilter);
        trilinear.hasMipmaps = true;
        m_Api->SetTextureSamplerState(8, GL_TEXTURE_2D, trilinear, 1);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, minFilter);
        m_Api->DeleteTexture(texture);
        EXPECT_EQ(kDeletedNameGLES, texture);
    }

    // Slot 5 is read from the driver before and after the delete. GL may hand out a deleted name
    // again, so a binding remembered past the delete could make binding a new buffer look like a
    // repeat and be skipped.
    TEST_F(ApiGLESTest, DeletingABufferClearsItsUniformBinding)
    {
        GLuint buffer = m_Api->CreateBuffer(kBufferTargetCopyWrite, 256, nullptr, GL_DYNAMIC_DRAW);
        m_Api->BindUniformBuffer(5, buffer);
        GLint bound = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 5, &bound);
        EXPECT_EQ(GLint(buffer), bound);
        m_Api->DeleteBuffer(buffer);
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 5, &bound);
        EXPECT_EQ(0, bound);
        EXPECT_EQ(kDeletedNameGLES, buffer);
        m_Api->DeleteBuffer(buffer); // a second delete is harmless
    }

    // A refusal must leave the current context as it was, and the api must still accept a valid
    // context afterwards.
    TEST_F(ApiGLESTest, TheDeletedContextIsRefused)
    {
        const ContextHandleGLES before = m_Api->GetCurrentContext();
        EXPECT_FALSE(m_Api->SetCurrentContext(kDeletedContextGLES));
        EXPECT_EQ(before, m_Api->GetCurrentContext());
        EXPECT_TRUE(m_Api->SetCurrentContext(before));
    }

    TEST_F(ApiGLESNoExtensionsTest, NoExtensionIsReadNorAnsweredWithTheOption)
    {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        // Index 0 is valid only for a non-empty list. The count also shows that the driver does
        // have extensions, so the refusals below come from the option and not from an empty
        // driver.
        ASSERT_GT(count, 0);
        const char* listed = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0));
        EXPECT_FALSE(m_Api->QueryExtension(listed));
        EXPECT_FALSE(KolviGLESHasExtension(listed));
        for (int e = 0; e < int(kGLExtensionCount); ++e)
            EXPECT_FALSE(HasExtension(GLExtension(e))) << GetGLExtensionName(GLExtension(e));
    }

    TEST_F(ApiGLESTest, ExtensionsAreReadWithoutTheOption)
    {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        ASSERT_GT(count, 0);
        const char* listed = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0));
        // The counterpart to the test with the option: the same first listed name must now be
        // found by both the member query and the exported function.
        EXPECT_TRUE(m_Api->QueryExtension(listed));
        EXPECT_TRUE(KolviGLESHasExtension(listed));
    }

    TEST_F(ApiGLESLevel1Test, ExtensionQueryNeedsTheWholeName)
    {
        if (!m_Api->QueryExtension("GL_OES_texture_float"))
            GTEST_SKIP() << "no GL_OES_texture_float";
        // Both names are beginnings of an extension that is present, so a plain substring search
        // in the single string would wrongly find them. Without that extension the refusals would
        // prove nothing, hence the skip.
        EXPECT_FALSE(m_Api->QueryExtension("GL_OES_texture"));
        EXPECT_FALSE(m_Api->QueryExtension("GL_OES_texture_flo"));
    }

    // A threaded device's render thread owns the GL context: a registration from any other
    // thread borrows the device for the call and gives it back; the owning thread borrows nothing.
    TEST(GLESStateCacheThreads, RegisteringAFramebufferBorrowsAThreadedDeviceFromItsRenderThread)
    {
        struct BorrowCountingClient : GfxDeviceRecorder
        {
            // Marks the recorder as a threaded device's client, the case in which a call from
            // another thread has to borrow the device.
            BorrowCountingClient() { m_IsDeviceClient = true; }
        };
        BorrowCountingClient client;
        // GetGfxDevice returns a reference, so its existence is checked first and a missing device
        // is remembered as null.
        GfxDevice* previous = HasGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&client);
        std::thread other([] { KolviGLESRegisterFramebuffer(nullptr, nullptr, 7); });
        // Joining before the log is read makes sure that both operations have been recorded and
        // that no other thread is still writing to it.
        other.join();
        EXPECT_EQ(client.GetOperations(),
                  (std::vector<std::string>{"AcquireThreadOwnership()", "ReleaseThreadOwnership()"}));
        client.ClearLog();
        // The thread running the test need not be the device thread, so the case without borrowing
        // is checked only when it is.
        if (IsRealGfxDeviceThread())
        {
            KolviGLESRegisterFramebuffer(nullptr, nullptr, 7);
            EXPECT_TRUE(client.GetOperations().empty());
        }
        // client lives on this stack frame, so the global device pointer has to be moved off it
        // before the test returns.
        SetGfxDevice(previous);
    }

} // namespace
