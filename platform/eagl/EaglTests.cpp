#include "platform/eagl/Eagl.h"

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace eagl
{
    namespace
    {
        class EaglTest : public ::testing::Test
        {
          protected:
            static void SetUpTestSuite()
            {
                setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
                setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
                setenv("LP_NUM_THREADS", "2", 0); // ctest runs tests side by side; pixels do not change
            }
            void SetUp() override
            {
                UseSurfacelessDisplay();
                if (!IsAvailable())
                    GTEST_SKIP() << "no EGL display on this machine";
                m_Context = Context::Create(API::GLES3);
                if (!m_Context)
                    GTEST_SKIP() << "no GL ES 3 context on this machine";
                ASSERT_TRUE(Context::SetCurrent(m_Context.get()));
            }
            void TearDown() override { Context::SetCurrent(nullptr); }

            std::unique_ptr<Context> m_Context;
        };

        // Allocates layer storage on a fresh renderbuffer and clears it through an FBO.
        GLuint ClearLayer(Context& ctx, Layer& layer, float r, float g, float b, float a)
        {
            GLuint rb = 0, fbo = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            EXPECT_TRUE(ctx.renderbufferStorage(GL_RENDERBUFFER, &layer));
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
            EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            glViewport(0, 0, layer.pixelWidth(), layer.pixelHeight());
            glClearColor(r, g, b, a);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo);
            return rb;
        }

        // A new framebuffer drawing to renderbuffer `rb`, bound.
        GLuint BindFramebufferOf(GLuint rb)
        {
            GLuint fbo = 0;
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
            return fbo;
        }

        TEST_F(EaglTest, LayerStorageTakesThePixelSizeAndPresentCapturesTheColour)
        {
            Layer layer;
            layer.setBoundsSize(40, 30);
            layer.setContentsScale(2);
            GLuint rb = ClearLayer(*m_Context, layer, 0.2f, 0.4f, 0.6f, 1.0f);
            EXPECT_EQ(layer.renderbuffer(), rb);
            EXPECT_EQ(layer.storageWidth(), 80);
            EXPECT_EQ(layer.storageHeight(), 60);
            GLint w = 0, h = 0;
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
            EXPECT_EQ(w, 80);
            EXPECT_EQ(h, 60);

            // Without a request a present only counts.
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            ASSERT_TRUE(m_Context->presentRenderbuffer(GL_RENDERBUFFER));
            Image img;
            EXPECT_FALSE(layer.takeCapture(img));
            layer.requestCapture();
            ASSERT_TRUE(m_Context->presentRenderbuffer(GL_RENDERBUFFER));
            EXPECT_EQ(layer.presentCount(), 2u);
            ASSERT_TRUE(layer.takeCapture(img));
            ASSERT_EQ(img.width, 80);
            ASSERT_EQ(img.height, 60);
            EXPECT_EQ(img.pixel(0, 0), 0x336699FFu);
            EXPECT_EQ(img.pixel(79, 59), 0x336699FFu);
            EXPECT_FALSE(layer.takeCapture(img)); // handed over once

            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glDeleteRenderbuffers(1, &rb);
        }

        // A present waits until at most two presented frames are unfinished: when it returns,
        // the work of every frame before the last two is done. A driver's fences are asked
        // about; on the software rasteriser (these tests' driver) a present makes none, since a
        // query that finds one signalled frees it while a worker may still be inside its
        // signal: there a present past the limit finishes every frame instead.
        TEST_F(EaglTest, PresentLeavesAtMostTwoFramesUnfinished)
        {
            const struct
            {
                Context::FrameWait wait;
                bool asksFences;
                // Finishes over the eight frames: at the third present and every third after.
                uint64_t finishes;
            } cases[] = {
                {Context::FrameWait::kAskFences, true, 0},
                {Context::FrameWait::kFinish, false, 2},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.asksFences ? "asking fences" : "finishing");
                auto drawing = Context::Create(API::GLES3, m_Context.get());
                ASSERT_NE(drawing, nullptr);
                ASSERT_TRUE(Context::SetCurrent(drawing.get()));
                drawing->setFrameWait(c.wait);
                Layer layer;
                layer.setBoundsSize(512, 512);
                GLuint rb = ClearLayer(*drawing, layer, 0, 0, 0, 1);
                GLuint fbo = BindFramebufferOf(rb);
                std::vector<GLsync> frameEnds;
                for (int frame = 0; frame < 8; ++frame)
                {
                    for (int i = 0; i < 40; ++i)
                    {
                        glClearColor(float(i % 2), 0, float(frame % 2), 1);
                        glClear(GL_COLOR_BUFFER_BIT);
                    }
                    frameEnds.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
                    glBindRenderbuffer(GL_RENDERBUFFER, rb);
                    ASSERT_TRUE(drawing->presentRenderbuffer(GL_RENDERBUFFER));
                    // From the first throttling wait on, a fence its workers may still be
                    // signalling waits until a later wait before it is freed; finishing frames
                    // makes no fence to hold.
                    EXPECT_EQ(c.asksFences && frame >= Context::kMaxFramesInFlight, drawing->holdsRetiredFence())
                        << "frame " << frame;
                    for (int done = 0; done + Context::kMaxFramesInFlight <= frame; ++done)
                        EXPECT_EQ(glClientWaitSync(frameEnds[size_t(done)], 0, 0), GLenum(GL_ALREADY_SIGNALED))
                            << "frame " << done << " after the present of frame " << frame;
                }
                EXPECT_EQ(c.asksFences, drawing->fenceQueries() > 0) << drawing->fenceQueries();
                EXPECT_EQ(c.finishes, drawing->throttleFinishes());
                for (GLsync sync : frameEnds)
                    glDeleteSync(sync);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &fbo);
                glDeleteRenderbuffers(1, &rb);
                EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                ASSERT_TRUE(Context::SetCurrent(m_Context.get()));
            }
        }

        // The way a present waits is read from the renderer at the first present.
        TEST_F(EaglTest, PresentsOnTheSoftwareRasteriserFinishInsteadOfAskingFences)
        {
            const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            ASSERT_NE(renderer, nullptr);
            ASSERT_NE(std::strstr(renderer, "llvmpipe"), nullptr) << renderer;
            Layer layer;
            layer.setBoundsSize(64, 64);
            GLuint rb = ClearLayer(*m_Context, layer, 0, 0, 1, 1);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            EXPECT_EQ(m_Context->frameWait(), Context::FrameWait::kUnknown);
            ASSERT_TRUE(m_Context->presentRenderbuffer(GL_RENDERBUFFER));
            EXPECT_EQ(m_Context->frameWait(), Context::FrameWait::kFinish);
            for (int frame = 1; frame <= Context::kMaxFramesInFlight; ++frame)
                ASSERT_TRUE(m_Context->presentRenderbuffer(GL_RENDERBUFFER));
            EXPECT_FALSE(m_Context->holdsRetiredFence());
            EXPECT_EQ(0u, m_Context->fenceQueries());
            EXPECT_EQ(1u, m_Context->throttleFinishes());
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glDeleteRenderbuffers(1, &rb);
        }

        TEST_F(EaglTest, ReadBackRowsAreTopDown)
        {
            Layer layer;
            layer.setBoundsSize(8, 8);
            GLuint rb = ClearLayer(*m_Context, layer, 0, 0, 1, 1);
            GLuint fbo = BindFramebufferOf(rb);
            // Paint the GL bottom row red: in a top-down image that is the last row.
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 8, 1);
            glClearColor(1, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            Image img;
            ASSERT_TRUE(ReadRenderbufferPixels(rb, 8, 8, img));
            EXPECT_EQ(img.pixel(3, 7), 0xFF0000FFu);
            EXPECT_EQ(img.pixel(3, 0), 0x0000FFFFu);
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(1, &rb);
        }

        TEST_F(EaglTest, SharedContextsSeeTheSameLayerStorage)
        {
            auto shared = Context::Create(API::GLES3, m_Context.get());
            ASSERT_NE(shared, nullptr);
            EXPECT_EQ(shared->sharegroup(), m_Context->sharegroup());
            auto other = Context::Create(API::GLES3);
            ASSERT_NE(other, nullptr);
            EXPECT_NE(other->sharegroup(), m_Context->sharegroup());

            Layer layer;
            layer.setBoundsSize(4, 4);
            GLuint rb = ClearLayer(*m_Context, layer, 0, 1, 0, 1);
            glFinish();
            ASSERT_TRUE(Context::SetCurrent(shared.get()));
            EXPECT_EQ(Context::Current(), shared.get());
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            layer.requestCapture();
            ASSERT_TRUE(shared->presentRenderbuffer(GL_RENDERBUFFER));
            Image img;
            ASSERT_TRUE(layer.takeCapture(img));
            EXPECT_EQ(img.pixel(2, 2), 0x00FF00FFu);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            ASSERT_TRUE(Context::SetCurrent(m_Context.get()));
            glDeleteRenderbuffers(1, &rb);
        }

        // A texture made in the current context; its name, to look for in others of the group.
        GLuint MakeTexture()
        {
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBindTexture(GL_TEXTURE_2D, 0);
            glFinish();
            return texture;
        }

        // A partner that was never current gives its EGL context to the context shared with it,
        // and gets one of its own in the same group when it is first made current.
        TEST_F(EaglTest, APartnerNeverCurrentHandsItsEglContextOverAndGetsItsOwnOnFirstUse)
        {
            auto master = Context::Create(API::GLES3);
            ASSERT_NE(master, nullptr);
            void* made = master->eglContext();
            ASSERT_NE(made, nullptr);
            auto drawing = Context::Create(API::GLES3, master.get());
            ASSERT_NE(drawing, nullptr);
            EXPECT_EQ(drawing->eglContext(), made);
            EXPECT_EQ(master->eglContext(), nullptr);
            EXPECT_EQ(drawing->sharegroup(), master->sharegroup());

            ASSERT_TRUE(Context::SetCurrent(drawing.get()));
            const GLuint texture = MakeTexture();
            ASSERT_TRUE(Context::SetCurrent(master.get()));
            EXPECT_NE(master->eglContext(), nullptr);
            EXPECT_NE(master->eglContext(), made);
            EXPECT_TRUE(glIsTexture(texture)); // one share group
            // Once current, the master keeps its own: a later partner makes a new one.
            auto later = Context::Create(API::GLES3, master.get());
            ASSERT_NE(later, nullptr);
            EXPECT_NE(later->eglContext(), master->eglContext());
            EXPECT_NE(later->eglContext(), nullptr);
            Context::SetCurrent(nullptr);
        }

        // What may not be taken over: a partner that has been current, or one of another version.
        TEST_F(EaglTest, APartnerThatWasCurrentOrOfAnotherVersionKeepsItsEglContext)
        {
            void* fixture = m_Context->eglContext();
            auto shared = Context::Create(API::GLES3, m_Context.get());
            ASSERT_NE(shared, nullptr);
            EXPECT_EQ(m_Context->eglContext(), fixture);
            EXPECT_NE(shared->eglContext(), fixture);

            auto es2 = Context::Create(API::GLES2);
            ASSERT_NE(es2, nullptr);
            void* es2Made = es2->eglContext();
            auto es3 = Context::Create(API::GLES3, es2.get());
            ASSERT_NE(es3, nullptr);
            EXPECT_EQ(es2->eglContext(), es2Made);
            EXPECT_NE(es3->eglContext(), es2Made);
        }

        // The group's objects outlive its last EGL context's owner: a member still waiting for
        // its first current takes that context over.
        TEST_F(EaglTest, TheLastEglContextOfAGroupPassesToAMemberStillWaiting)
        {
            auto master = Context::Create(API::GLES3);
            ASSERT_NE(master, nullptr);
            auto drawing = Context::Create(API::GLES3, master.get());
            ASSERT_NE(drawing, nullptr);
            void* made = drawing->eglContext();
            ASSERT_TRUE(Context::SetCurrent(drawing.get()));
            const GLuint texture = MakeTexture();
            drawing.reset();
            EXPECT_EQ(Context::Current(), nullptr);
            EXPECT_EQ(master->eglContext(), made);
            ASSERT_TRUE(Context::SetCurrent(master.get()));
            EXPECT_TRUE(glIsTexture(texture));
            Context::SetCurrent(nullptr);
        }

        // A context is destroyed on a thread where it is not current: it deletes the fences of
        // its presented frames through itself, and the thread has the context it had before
        // (another, or none) current again.
        TEST_F(EaglTest, AContextDestroyedWhereItIsNotCurrentGivesTheThreadItsContextBack)
        {
            const GLuint texture = MakeTexture();
            for (const bool anotherCurrent : {true, false})
            {
                auto drawing = Context::Create(API::GLES3);
                ASSERT_NE(drawing, nullptr);
                ASSERT_TRUE(Context::SetCurrent(drawing.get()));
                Layer layer;
                layer.setBoundsSize(64, 64);
                GLuint rb = ClearLayer(*drawing, layer, 1, 0, 0, 1);
                glBindRenderbuffer(GL_RENDERBUFFER, rb);
                // Waited for by fences, as on a driver other than these tests', so that it
                // has fences to delete.
                drawing->setFrameWait(Context::FrameWait::kAskFences);
                for (int frame = 0; frame <= Context::kMaxFramesInFlight; ++frame)
                    ASSERT_TRUE(drawing->presentRenderbuffer(GL_RENDERBUFFER));
                ASSERT_TRUE(drawing->holdsRetiredFence());
                ASSERT_TRUE(Context::SetCurrent(anotherCurrent ? m_Context.get() : nullptr));
                drawing.reset();
                if (anotherCurrent)
                {
                    EXPECT_EQ(Context::Current(), m_Context.get());
                    EXPECT_EQ(eglGetCurrentContext(), static_cast<EGLContext>(m_Context->eglContext()));
                    EXPECT_TRUE(glIsTexture(texture));
                    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                }
                else
                {
                    EXPECT_EQ(Context::Current(), nullptr);
                    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
                }
            }
            ASSERT_TRUE(Context::SetCurrent(m_Context.get()));
            glDeleteTextures(1, &texture);
        }

        TEST_F(EaglTest, PresentWithoutLayerStorageFailsAndDetachingForgetsTheLayer)
        {
            GLuint rb = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            EXPECT_FALSE(m_Context->presentRenderbuffer(GL_RENDERBUFFER));
            Layer layer;
            layer.setBoundsSize(2, 2);
            ASSERT_TRUE(m_Context->renderbufferStorage(GL_RENDERBUFFER, &layer));
            EXPECT_TRUE(m_Context->presentRenderbuffer(GL_RENDERBUFFER));
            ASSERT_TRUE(m_Context->renderbufferStorage(GL_RENDERBUFFER, nullptr));
            EXPECT_EQ(layer.renderbuffer(), 0u);
            EXPECT_FALSE(m_Context->presentRenderbuffer(GL_RENDERBUFFER));
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            EXPECT_FALSE(m_Context->renderbufferStorage(GL_RENDERBUFFER, &layer)); // nothing bound
            glDeleteRenderbuffers(1, &rb);
        }

        TEST_F(EaglTest, DestroyingALayerUnhooksItsRenderbuffer)
        {
            GLuint rb = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            {
                Layer layer;
                layer.setBoundsSize(2, 2);
                ASSERT_TRUE(m_Context->renderbufferStorage(GL_RENDERBUFFER, &layer));
            }
            EXPECT_FALSE(m_Context->presentRenderbuffer(GL_RENDERBUFFER));
            glDeleteRenderbuffers(1, &rb);
        }

        TEST_F(EaglTest, GLES2ContextsCanBeCreated)
        {
            auto es2 = Context::Create(API::GLES2);
            ASSERT_NE(es2, nullptr);
            EXPECT_EQ(es2->api(), API::GLES2);
            ASSERT_TRUE(Context::SetCurrent(es2.get()));
            EXPECT_NE(glGetString(GL_VERSION), nullptr);
            es2.reset(); // destroying the current context leaves none current
            EXPECT_EQ(Context::Current(), nullptr);
        }

        TEST_F(EaglTest, LoaderAnswersCoreNamesAndOnlyAdvertisedExtensions)
        {
            EXPECT_NE(GetGLProcAddress("glClear"), nullptr);
            EXPECT_NE(GetGLProcAddress("glBlitFramebuffer"), nullptr);
            EXPECT_EQ(GetGLProcAddress("glThisDoesNotExist"), nullptr);
            EXPECT_EQ(GetGLProcAddress("glThisDoesNotExistEXT"), nullptr);
            EXPECT_EQ(GetGLProcAddress("eglGetDisplay"), nullptr);
            EXPECT_EQ(GetGLProcAddress(nullptr), nullptr);
            EXPECT_STREQ(ExtensionForEntryPoint("glLabelObjectEXT"), "GL_EXT_debug_label");
            if (CurrentContextHasExtension("GL_EXT_debug_label"))
                EXPECT_NE(GetGLProcAddress("glLabelObjectEXT"), nullptr);
            else
                EXPECT_EQ(GetGLProcAddress("glLabelObjectEXT"), nullptr);
            // Never advertised by this driver: must not come back as a stub.
            if (!CurrentContextHasExtension("GL_APPLE_framebuffer_multisample"))
            {
                EXPECT_EQ(GetGLProcAddress("glResolveMultisampleFramebufferAPPLE"), nullptr);
            }
            EXPECT_FALSE(CurrentContextHasExtension("GL_EXT_debug"));
        }

        TEST_F(EaglTest, ExtensionAnswersMatchTheIndexedListTokenForToken)
        {
            // The indexed list is an OpenGL ES 3 query.
            {
                auto context = Context::Create(API::GLES3);
                ASSERT_NE(context, nullptr);
                ASSERT_TRUE(Context::SetCurrent(context.get()));
                GLint count = 0;
                glGetIntegerv(GL_NUM_EXTENSIONS, &count);
                ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                ASSERT_GT(count, 0);
                std::set<std::string> listed;
                for (GLint i = 0; i < count; ++i)
                    listed.insert(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))));
                for (const std::string& name : listed)
                {
                    EXPECT_TRUE(CurrentContextHasExtension(name.c_str())) << name;
                    // A name cut short or run on is another token.
                    const std::string shorter = name.substr(0, name.size() - 1);
                    if (listed.count(shorter) == 0)
                    {
                        EXPECT_FALSE(CurrentContextHasExtension(shorter.c_str())) << shorter;
                    }
                    const std::string tail = name.substr(1);
                    if (listed.count(tail) == 0)
                    {
                        EXPECT_FALSE(CurrentContextHasExtension(tail.c_str())) << tail;
                    }
                    EXPECT_FALSE(CurrentContextHasExtension((name + "x").c_str())) << name << "x";
                }
                EXPECT_FALSE(CurrentContextHasExtension(""));
                EXPECT_FALSE(CurrentContextHasExtension(" "));
                context.reset();
            }
        }

        TEST(LetterboxRect, FitsThePictureWithItsAspectAndCentresIt)
        {
            struct Case
            {
                int pictureWidth, pictureHeight, windowWidth, windowHeight;
                WindowRect expected;
            } cases[] = {
                {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},   // same size
                {1920, 1080, 960, 540, {0, 0, 960, 540}},       // same aspect, smaller
                {1920, 1080, 1600, 1200, {0, 150, 1600, 900}},  // taller window: bars above and below
                {1920, 1080, 2400, 1080, {240, 0, 1920, 1080}}, // wider window: bars at the sides
                {1080, 1920, 1920, 1080, {656, 0, 608, 1080}},  // portrait picture in a landscape window
                {1920, 1080, 1601, 1200, {0, 149, 1601, 901}},  // rounded height; the odd bar pixel below
                {3, 2, 4, 4, {0, 0, 4, 3}},                     // 8/3 rounds to 3; the odd bar pixel below
                {4000, 10, 10, 10, {0, 4, 10, 1}},              // never thinner than a pixel
                {0, 1080, 1920, 1080, {}},
                {1920, 1080, 0, 1080, {}},
                {1920, -1, 1920, 1080, {}},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(::testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " in " << c.windowWidth
                                                  << "x" << c.windowHeight);
                const WindowRect r = LetterboxRect(c.pictureWidth, c.pictureHeight, c.windowWidth, c.windowHeight);
                EXPECT_EQ(r.x, c.expected.x);
                EXPECT_EQ(r.y, c.expected.y);
                EXPECT_EQ(r.width, c.expected.width);
                EXPECT_EQ(r.height, c.expected.height);
            }
        }
    } // namespace
} // namespace eagl
