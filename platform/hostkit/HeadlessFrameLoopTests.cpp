// The whole headless road a shell takes: launch, a GL view in the key window, a
// context, a display link that draws and presents, a captured frame, the end sequence.
#include "platform/hostkit/Application.h"
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"
#include "platform/eagl/Layer.h"

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <memory>

namespace hk
{
    namespace
    {
        // Application delegate that draws into a layer and keeps what the test checks afterwards:
        // the captured image, the frame times and whether the end callback came.
        class MiniShell : public ApplicationDelegate
        {
          public:
            bool didFinishLaunching(Application&, const Value&) override
            {
                context = eagl::Context::Create(eagl::API::GLES3);
                // Without a context nothing below could draw, so the launch is reported as failed.
                if (!context)
                    return false;
                window = std::make_unique<Window>(Screen::Main()->bounds());
                view = std::make_unique<View>(window->bounds());
                // Points times this factor gives pixels, so a 90 x 160 point view at scale 2 is
                // expected to have 180 x 320 pixels of storage.
                view->setContentScaleFactor(Screen::Main()->scale());
                view->setLayerKind(LayerKind::GLES);
                controller.setView(view.get());
                window->setRootViewController(&controller);
                window->makeKeyAndVisible();
                return true;
            }

            void didBecomeActive(Application& app) override
            {
                // Once the link exists, a further activation must not create a second set of GL
                // objects.
                if (link)
                    return;
                app.runLoop().post(
                    [this, &app]
                    {
                        // The GL calls that follow act on the current context, so this has to come
                        // first.
                        eagl::Context::SetCurrent(context.get());
                        glGenRenderbuffers(1, &rb);
                        glBindRenderbuffer(GL_RENDERBUFFER, rb);
                        // Storage comes from the view's layer rather than from a plain size, which
                        // ties the renderbuffer to what is presented and captured.
                        context->renderbufferStorage(GL_RENDERBUFFER, view->glLayer());
                        glGenFramebuffers(1, &fbo);
                        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
                        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
                        // Made last, when the framebuffer that its callback draws into is
                        // complete.
                        link = std::make_unique<DisplayLink>([this](DisplayLink& l) { frame(l); });
                        link->setPreferredFramesPerSecond(30);
                        link->addToRunLoop(app.runLoop());
                    });
            }

            void willTerminate(Application&) override
            {
                terminated = true;
                // GL names are deleted while the context is still current; after
                // SetCurrent(nullptr) these calls would have no context to act on.
                glDeleteFramebuffers(1, &fbo);
                glDeleteRenderbuffers(1, &rb);
                eagl::Context::SetCurrent(nullptr);
            }

            void frame(DisplayLink& l)
            {
                // A different colour each frame: 10, 20, 30 in the red channel.
                glBindFramebuffer(GL_FRAMEBUFFER, fbo);
                glViewport(0, 0, view->glLayer()->storageWidth(), view->glLayer()->storageHeight());
                // The count is already 1 in the first callback, so the captured second frame has
                // red 20/255, or 0x14. Green 0.4 and blue 0.6 become 102 and 153, or 0x66 and
                // 0x99.
                glClearColor(float(l.frameCount() * 10) / 255.0f, 0.4f, 0.6f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                // The request goes in before the present and the result is fetched after it, so
                // the image is that of frame 2.
                if (l.frameCount() == 2)
                    view->glLayer()->requestCapture();
                glBindRenderbuffer(GL_RENDERBUFFER, rb);
                context->presentRenderbuffer(GL_RENDERBUFFER);
                if (l.frameCount() == 2)
                    view->glLayer()->takeCapture(captured);
                timestamps.push_back(l.timestamp());
            }

            std::unique_ptr<eagl::Context> context;
            std::unique_ptr<Window> window;
            std::unique_ptr<View> view;
            ViewController controller;
            std::unique_ptr<DisplayLink> link;
            GLuint rb = 0, fbo = 0;
            eagl::Image captured;
            std::vector<double> timestamps;
            bool terminated = false;
        };
    } // namespace

    TEST(HeadlessFrameLoop, DrawsPresentsAndCapturesOnTheVirtualClock)
    {
        // A last argument of 0 keeps a value the environment already has; 1 overrides it, so
        // software rendering is forced. These are set before the display is chosen so that the GL
        // library can see them when it starts.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("LP_NUM_THREADS", "2", 0); // ctest runs tests side by side; pixels do not change
        eagl::UseSurfacelessDisplay();
        if (!eagl::IsAvailable())
            GTEST_SKIP() << "no EGL display on this machine";

        MiniShell shell;
        ApplicationConfig config;
        // Ends the run by itself; the present count and the number of timestamps below rely on
        // this 3.
        config.maxFrames = 3;
        // 160 is the longer side, so the parser swaps the two, and the image is 90 * 2 by 160 * 2
        // pixels.
        ASSERT_TRUE(ApplyScreenSpec("160x90@2", config.device)); // portrait 90 x 160 points
        Application app(config, &shell);
        ASSERT_EQ(app.run(), 0);
        EXPECT_TRUE(shell.terminated);
        EXPECT_EQ(shell.view->glLayer()->presentCount(), 3u);
        ASSERT_EQ(shell.captured.width, 180);
        ASSERT_EQ(shell.captured.height, 320);
        EXPECT_EQ(shell.captured.pixel(0, 0), 0x146699FFu);
        // The opposite corner shows that the clear reached the full surface, not just its origin.
        EXPECT_EQ(shell.captured.pixel(179, 319), 0x146699FFu);
        // 30 frames per second on the virtual clock, the same on every run.
        ASSERT_EQ(shell.timestamps.size(), 3u);
        // The tolerance of one nanosecond leaves room for tick times cut to whole nanoseconds.
        EXPECT_NEAR(shell.timestamps[2] - shell.timestamps[1], 1.0 / 30, 1e-9);
    }
} // namespace hk
