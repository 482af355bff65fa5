// Windowed mode: needs an X server ($DISPLAY); skipped without one.
#include "platform/hostkit/Application.h"
#include "platform/hostkit/DeviceProfile.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"
#include "platform/hostkit/X11Host.h"
#include "platform/hostkit/Geometry.h"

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
        // Records each touch callback as a pair of phase and point, in the order of arrival. The
        // four overrides all go through add, which looks at the first touch of the set only; that
        // is enough here, because the mouse stands in for a single finger.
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
            // The phase comes from the touch itself and not from which callback ran, and the point
            // is in this view's own coordinates, so the expectations below are in points and not
            // in window pixels.
            void add(const TouchSet& t) { events.push_back({t[0]->phase(), t[0]->locationInView(this)}); }
        };

        // Sends a made-up pointer event to the window, so the test needs no real mouse. The
        // coordinates are window pixels. XSendEvent only queues the request, so callers follow a
        // group of these with XSync before they turn the run loop.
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
            // The server hands a sent event to the clients that selected one of the mask's event
            // types on that window, so the mask has to match the type being sent.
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
        // These are set before launch so that they are in place when the GL driver starts. A last
        // argument of 0 keeps a value the caller's environment already has; software rendering is
        // forced with 1.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("LP_NUM_THREADS", "2", 0); // ctest runs tests side by side; pixels do not change

        ApplicationConfig config;
        config.window = true;
        ASSERT_TRUE(ApplyScreenSpec("64x48@2", config.device));
        Application app(config, nullptr);
        // DISPLAY may name a server that cannot be reached or that gives no usable window, so a
        // failed launch skips the test instead of failing it.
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
        // The layer must have the host's window surface by now: the swap count and the picture
        // rectangle below are read through it.
        ASSERT_NE(view.glLayer()->windowSurface(), nullptr);

        auto ctx = eagl::Context::Create(eagl::API::GLES3);
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(eagl::Context::SetCurrent(ctx.get()));
        GLuint rb = 0, fbo = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        // The storage comes from the view's layer and goes to the renderbuffer bound at this
        // moment, so rb has to be bound first. It stays bound for the rest of the test, and both
        // presents rely on that.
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
            // Reads the pixel as 0xRRGGBB: the clear to red gives 0xff in bits 16 to 23 and zero
            // in the green and blue bits below. Bits above 23 are ignored.
            unsigned long px = XGetPixel(img, 0, 0);
            EXPECT_EQ((px >> 16) & 0xff, 0xffu);
            EXPECT_EQ(px & 0xffff, 0u);
            XDestroyImage(img);
        }

        // The window is exactly the picture here, so a pixel is halved to give a point: the press
        // at (20, 40) is (10, 20) and the release at (30, 50) is (15, 25).
        SendButton(dpy, host->window(), ButtonPress, 20, 40);
        SendButton(dpy, host->window(), MotionNotify, 30, 40);
        SendButton(dpy, host->window(), ButtonRelease, 30, 50);
        XSync(dpy, False);
        // The dispatcher hands a finger one phase a turn.
        auto runUntilEvents = [&](size_t count)
        {
            // Stops after 20 turns, so a lost event fails the size check instead of hanging the
            // test.
            for (int turn = 0; turn < 20 && view.events.size() < count; ++turn)
                app.runTurns(1);
            // One more turn after the expected count gives a surplus event the chance to show up
            // in the size check that follows.
            app.runTurns(1);
        };
        runUntilEvents(3);
        ASSERT_EQ(view.events.size(), 3u);
        EXPECT_EQ(view.events[0].first, TouchPhase::Began);
        EXPECT_EQ(view.events[0].second, (Point{10, 20}));
        EXPECT_EQ(view.events[1].first, TouchPhase::Moved);
        EXPECT_EQ(view.events[2].first, TouchPhase::Ended);
        EXPECT_EQ(view.events[2].second, (Point{15, 25}));

        // A wider window: the picture keeps its aspect between black bars, the screen keeps its
        // size, and the pointer lands on the view's point through the letterbox (a press on a
        // bar touches nothing).
        XResizeWindow(dpy, host->window(), 192, 128);
        XSync(dpy, False);
        // The host learns its new size from events read while the run loop turns, and the server
        // or a window manager may take a while to send them, hence the repeated sync and turn with
        // an upper limit.
        for (int turn = 0; turn < 200 && host->pixelWidth() != 192; ++turn)
        {
            XSync(dpy, False);
            app.runTurns(1);
        }
        ASSERT_EQ(host->pixelWidth(), 192);
        EXPECT_EQ(Screen::Main()->bounds().size, (Size{48, 64}));
        ASSERT_TRUE(eagl::Context::SetCurrent(ctx.get()));
        // Nothing is drawn again: the renderbuffer still holds the red picture, and this presents
        // it into the resized window.
        ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER));
        eagl::WindowRect picture;
        int ww = 0, wh = 0;
        ASSERT_TRUE(view.glLayer()->windowSurface()->picture(picture, ww, wh));
        // The height still fits at scale 1, so the picture stays 96 wide and the remaining 192 -
        // 96 = 96 pixels are split into two bars of 48. The picture covers columns 48 to 143.
        EXPECT_EQ(picture, (eagl::WindowRect{48, 0, 96, 128}));
        XSync(dpy, False);
        // Gives the red part of one window pixel, or -1 when the image cannot be read, which
        // matches neither expected value and so fails the check.
        auto red = [&](int x, int y)
        {
            XImage* img = XGetImage(dpy, host->window(), x, y, 1, 1, AllPlanes, ZPixmap);
            if (!img)
                return -1;
            const unsigned long px = XGetPixel(img, 0, 0);
            XDestroyImage(img);
            return int((px >> 16) & 0xff);
        };
        EXPECT_EQ(red(10, 64), 0);    // left bar
        EXPECT_EQ(red(96, 64), 0xff); // picture
        EXPECT_EQ(red(180, 64), 0);   // right bar
        // Starts the log afresh, so the count below covers only the five events sent next.
        view.events.clear();
        SendButton(dpy, host->window(), ButtonPress, 10, 40); // on the bar: no touch
        SendButton(dpy, host->window(), ButtonRelease, 10, 40);
        // Column 68 is 20 pixels into the picture, which is point 10 at scale 2; row 40 is point
        // 20.
        SendButton(dpy, host->window(), ButtonPress, 68, 40);
        SendButton(dpy, host->window(), MotionNotify, 190, 40); // dragged onto the bar: the edge
        // Column 190 is past the picture, so it is held at the last column, 143. That is 95 pixels
        // in, or point 47.5.
        SendButton(dpy, host->window(), ButtonRelease, 190, 40);
        XSync(dpy, False);
        runUntilEvents(3);
        // Three of the five events are logged. The press on the bar and its release were sent
        // first, so had they counted they would stand at the front of the log.
        ASSERT_EQ(view.events.size(), 3u);
        EXPECT_EQ(view.events[0].first, TouchPhase::Began);
        EXPECT_EQ(view.events[0].second, (Point{10, 20}));
        EXPECT_EQ(view.events[2].first, TouchPhase::Ended);
        EXPECT_EQ(view.events[2].second, (Point{47.5, 20}));

        // The run gave the window no shape: it turns with the interface (a shape given by
        // --screen stays, e2e.window shows).
        app.setStatusBarOrientation(kInterfaceOrientationLandscapeRight);
        XSync(dpy, False);
        XWindowAttributes turned{};
        // Asks the server for the real window size, while the two checks on the host look at its
        // own record. No run loop turn comes in between, so that record has to change within the
        // orientation call.
        ASSERT_TRUE(XGetWindowAttributes(dpy, host->window(), &turned));
        EXPECT_EQ(turned.width, 128);
        EXPECT_EQ(turned.height, 96);
        EXPECT_EQ(host->pixelWidth(), 128);
        EXPECT_EQ(host->pixelHeight(), 96);

        // Deleting GL objects needs their context current, so it is released only afterwards. The
        // locals then go in reverse order: the context, the view, the window and last the
        // application.
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &rb);
        eagl::Context::SetCurrent(nullptr);
#endif
    }

    TEST(X11Host, WindowPixelsMapThroughTheLetterboxOntoViewPoints)
    {
        // One row of the mapping: a pixel is held within the picture, taken relative to its corner
        // and scaled by view size over picture size. On the bottom bar, row 1100 is held at 1049,
        // the last row; 1049 - 150 = 899, and 899 * 1080 / 900 = 1078.8.
        struct Case
        {
            eagl::WindowRect picture;
            Size view;
            int x, y;
            bool inside;
            Point expected;
        } cases[] = {
            {{0, 0, 1920, 1080}, {1920, 1080}, 800, 425, true, {800, 425}},       // one to one
            {{0, 0, 1920, 1080}, {960, 540}, 800, 425, true, {400, 212.5}},       // scale 2
            {{0, 150, 1600, 900}, {1920, 1080}, 0, 150, true, {0, 0}},            // the picture's corner
            {{0, 150, 1600, 900}, {1920, 1080}, 800, 600, true, {960, 540}},      // its middle
            {{0, 150, 1600, 900}, {1920, 1080}, 800, 100, false, {960, 0}},       // on the top bar
            {{0, 150, 1600, 900}, {1920, 1080}, 800, 1100, false, {960, 1078.8}}, // on the bottom bar
            {{240, 0, 1920, 1080}, {1920, 1080}, 100, 540, false, {0, 540}},      // on the left bar
            {{240, 0, 1920, 1080}, {1920, 1080}, 2159, 540, true, {1919, 540}},   // its last column
            {{240, 0, 1920, 1080}, {1920, 1080}, 2300, 540, false, {1919, 540}},  // on the right bar
            {{}, {1920, 1080}, 10, 10, false, {0, 0}},                            // no picture
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
            // No row expects a negative coordinate, so a call that left the point unwritten would
            // be caught, also for pixels outside the picture.
            Point p{-1, -1};
            EXPECT_EQ(WindowPixelToViewPoint(c.picture, c.view, c.x, c.y, p), c.inside);
            EXPECT_NEAR(p.x, c.expected.x, 1e-9);
            EXPECT_NEAR(p.y, c.expected.y, 1e-9);
        }
    }
} // namespace hk
