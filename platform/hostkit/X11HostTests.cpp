// Windowed mode: needs an X server ($DISPLAY); skipped without one.
#include "platform/hostkit/Application.h"
#include "platform/hostkit/DeviceProfile.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"
#include "platform/hostkit/X11Host.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/Layer.h"
#include "platform/eagl/WindowSurface.h"

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#ifdef HK_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <cstdlib>
#include <vector>

namespace hk
{
#ifdef HK_HAVE_X11
    namespace
    {
        class TouchLog : public View
        {
          public:
            using View::View;
            std::vector<std::pair<TouchPhase, Point>> events;
            void touchesBegan(const TouchSet& t, const TouchEvent&) override { add(t); }
            void touchesMoved(const TouchSet& t, const TouchEvent&) override { add(t); }
            void touchesEnded(const TouchSet& t, const TouchEvent&) override { add(t); }
            void touchesCancelled(const TouchSet& t, const TouchEvent&) override { add(t); }

          private:
            void add(const TouchSet& t) { events.push_back({t[0]->phase(), t[0]->locationInView(this)}); }
        };

        void SendButton(::Display* dpy, ::Window win, int type, int x, int y)
        {
            XEvent e{};
            e.type = type;
            if (type == MotionNotify)
            {
                e.xmotion.window = win;
                e.xmotion.x = x;
                e.xmotion.y = y;
            }
            else
            {
                e.xbutton.window = win;
                e.xbutton.button = Button1;
                e.xbutton.x = x;
                e.xbutton.y = y;
            }
            long mask =
                type == MotionNotify ? PointerMotionMask : (type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
            XSendEvent(dpy, win, True, mask, &e);
        }
    } // namespace
#endif

    TEST(X11Host, WindowShowsTheLayerAndTheMouseIsFingerZero)
    {
#ifndef HK_HAVE_X11
        GTEST_SKIP() << "built without X11";
#else
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no DISPLAY";
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("LP_NUM_THREADS", "2", 0); // ctest runs tests side by side; pixels do not change

        ApplicationConfig config;
        config.window = true;
        ASSERT_TRUE(ApplyScreenSpec("64x48@2", config.device));
        Application app(config, nullptr);
        if (!app.launch())
            GTEST_SKIP() << "cannot open a window on " << display;
        X11Host* host = app.x11Host();
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->pixelWidth(), 96); // portrait 48 x 64 points at scale 2
        EXPECT_EQ(host->pixelHeight(), 128);

        Window window(Screen::Main()->bounds());
        TouchLog view(window.bounds());
        view.setContentScaleFactor(2);
        view.setLayerKind(LayerKind::GLES);
        window.addSubview(&view);
        window.makeKeyAndVisible();
        ASSERT_NE(view.glLayer()->windowSurface(), nullptr);

        auto ctx = eagl::Context::Create(eagl::API::GLES3);
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(eagl::Context::SetCurrent(ctx.get()));
        GLuint rb = 0, fbo = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        ASSERT_TRUE(ctx->renderbufferStorage(GL_RENDERBUFFER, view.glLayer()));
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER));
        EXPECT_EQ(view.glLayer()->windowSurface()->swapCount(), 1u);
        EXPECT_EQ(eagl::Context::Current(), ctx.get()); // still current, no surface

        ::Display* dpy = static_cast<::Display*>(host->display());
        XSync(dpy, False);
        if (XImage* img = XGetImage(dpy, host->window(), 10, 10, 1, 1, AllPlanes, ZPixmap))
        {
            unsigned long px = XGetPixel(img, 0, 0);
            EXPECT_EQ((px >> 16) & 0xff, 0xffu);
            EXPECT_EQ(px & 0xffff, 0u);
            XDestroyImage(img);
        }

        SendButton(dpy, host->window(), ButtonPress, 20, 40);
        SendButton(dpy, host->window(), MotionNotify, 30, 40);
        SendButton(dpy, host->window(), ButtonRelease, 30, 50);
        XSync(dpy, False);
        app.runTurns(1);
        ASSERT_EQ(view.events.size(), 3u);
        EXPECT_EQ(view.events[0].first, TouchPhase::Began);
        EXPECT_EQ(view.events[0].second, (Point{10, 20}));
        EXPECT_EQ(view.events[1].first, TouchPhase::Moved);
        EXPECT_EQ(view.events[2].first, TouchPhase::Ended);
        EXPECT_EQ(view.events[2].second, (Point{15, 25}));

        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &rb);
        eagl::Context::SetCurrent(nullptr);
#endif
    }
} // namespace hk
