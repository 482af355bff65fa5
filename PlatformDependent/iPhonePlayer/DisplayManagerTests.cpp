// Display connections and OpenGL ES display surfaces on Mesa's surfaceless EGL: the
// application controller picks the API and makes the views; no engine runs.
#include "Runtime/Core/Services/ScopedService.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"
#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/PlayerShellServices.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "PlatformDependent/iPhonePlayer/GlesHelper.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"
#include "PlatformDependent/iPhonePlayer/RenderingAPISelection.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Profiler/FrameTimingRecord.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"
#include "platform/eagl/Layer.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/Window.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/Value.h"
#include "platform/hostkit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace display_manager_tests
{
    // Stands in for a plug-in's render delegate. It writes into the same log as the controller
    // that attached it, so one string shows the order of calls across both objects. The override
    // leaves mainDisplaySurface to others, so the base call stays in front of the log entry.
    class InitedRecorder : public RenderPluginDelegate
    {
      public:
        explicit InitedRecorder(std::string& log) : m_Log(log) {}
        void mainDisplayInited(KolviDisplaySurfaceBase* surface) override
        {
            RenderPluginDelegate::mainDisplayInited(surface);
            m_Log += "inited;";
        }

      private:
        // A reference to the controller's hooks string, not a copy. With a copy the "inited;"
        // entry would not show up in the log that the launch test compares.
        std::string& m_Log;
    };

    // Attaches its render delegate from the hook, as a plug-in host would.
    class HookedController : public KolviAppController
    {
      public:
        void preStartKolvi() override { hooks += "preStart;"; }
        void shouldAttachRenderDelegate() override
        {
            // The delegate is created here, during launch, and not by the fixture, because the
            // main display reports its surface later in the same launch. The log then reads
            // "preStart;attach;inited;"; a delegate attached after the graphics step would miss
            // that first report.
            hooks += "attach;";
            renderDelegate = std::make_shared<InitedRecorder>(hooks);
        }
        std::string hooks;
    };

    class DisplayManagerTest : public ::testing::Test
    {
      protected:
        static void SetUpTestSuite()
        {
            // The last argument of setenv decides who wins: 0 keeps a value already in the
            // environment, so the shader cache and the thread count can be set from outside, while
            // 1 forces software rendering whatever was set. This runs once before the suite's
            // first SetUp, so the values are in place before the fixture asks for an EGL display.
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            setenv("LP_NUM_THREADS", "2", 0);
        }

        void SetUp() override
        {
            // The screen state and the display list are process-wide, so a test that ran earlier
            // may have left entries in them. They are cleared before the application exists, since
            // launching may fill them again.
            iphone::ScreenStateService::Set(nullptr);
            iphone::ResetPlainScreenState();
            iphone::ResetDisplayList();
            eagl::UseSurfacelessDisplay();
            if (!eagl::IsAvailable())
                GTEST_SKIP() << "no EGL display on this machine";
            // The controller is made first because the application below receives a plain pointer
            // to it. That order also fixes the teardown: the application goes first, then the
            // controller.
            m_Controller = std::make_unique<HookedController>();
            hk::ApplicationConfig config;
            // 512 x 384 points at scale 2: a 1024 x 768 landscape drawable.
            config.device.widthPoints = 384;
            config.device.heightPoints = 512;
            config.device.scale = config.device.nativeScale = 2;
            m_App = std::make_unique<hk::Application>(config, m_Controller.get());
            // The device is declared upright, 384 x 512 points, and this orientation turns it. It
            // has to be set before createViews, since the views take their size from it; without
            // the turn the drawable would be 768 x 1024 and the sizes and pixel positions expected
            // by the tests would not fit.
            m_App->setStatusBarOrientation(3);
            m_Controller->selectRenderingAPI();
            // 0 means that no rendering API could be chosen. The test is then skipped, not failed,
            // and TearDown still runs, with a controller and an application but no views.
            if (m_Controller->selectedRenderingAPI() == 0)
                GTEST_SKIP() << "no GL ES context on this machine";
            m_Controller->createViews();
            // This step gives the main display its surface, so m_Main is fetched and checked after
            // it. The two assertions end the test here if either is missing, which lets the test
            // bodies use the surface without a null check.
            m_Controller->callbackGfxInited();
            m_Main = m_Controller->mainDisplay();
            ASSERT_NE(m_Main, nullptr);
            ASSERT_NE(m_Main->surface(), nullptr);
        }

        void TearDown() override
        {
            // As the program's shutdown does: the engine surfaces and the screen copy's
            // texture record go before the displays.
            KolviDestroyDisplaySurfaces();
            // The application holds a plain pointer to the controller, so it is dropped first.
            // After an early skip both pointers can be null, and reset does nothing then. The
            // screens and the display list follow, so that the next test starts with neither.
            m_App.reset();
            m_Controller.reset();
            hk::Screen::RemoveAll();
            iphone::ResetDisplayList();
            eagl::Context::SetCurrent(nullptr);
        }

        // Recreating a surface changes this object in place and does not replace it, so tests keep
        // the returned pointer across recreations and read the new sizes through it. The buffers
        // it refers to do change, so those are read again after a rebuild.
        KolviDisplaySurfaceGLES* Surface() const { return m_Main->surfaceGLES(); }

        // Clears the engine's render target, presents every display and returns the main
        // layer's presented pixels.
        eagl::Image PresentCleared(float r, float g, float b)
        {
            KolviDisplaySurfaceGLES* s = Surface();
            {
                // The braces end the context scope before present is called. Present then starts
                // without the surface's context being current, as the delegate test needs: it
                // expects no current context while the resolved frame is reported.
                GLESContextScope scope(s);
                SetRenderTargetToDisplaySurfaces(s->renderColorBuffer, s->renderDepthBuffer);
                glClearColor(r, g, b, 1);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            // The capture is asked for before the present, because it is taken from the frame
            // being presented. A request made afterwards would wait for the next frame, and
            // takeCapture below would have nothing to hand over.
            s->layer->requestCapture();
            DisplayManager::Instance().present();
            eagl::Image image;
            EXPECT_TRUE(s->layer->takeCapture(image));
            return image;
        }

        std::unique_ptr<HookedController> m_Controller;
        std::unique_ptr<hk::Application> m_App;
        DisplayConnection* m_Main = nullptr;
    };

    TEST_F(DisplayManagerTest, LaunchAndGraphicsHooksRunInOrderAndTheDelegateGetsTheMainSurface)
    {
        // The string checks order as well as presence: the delegate is attached before the main
        // display announces its surface. If the two swapped, "inited;" would be missing, as there
        // would be no delegate to call.
        EXPECT_EQ(m_Controller->hooks, "preStart;attach;inited;");
        ASSERT_NE(m_Controller->renderDelegate, nullptr);
        EXPECT_EQ(m_Controller->renderDelegate->mainDisplaySurface, m_Main->surface());
    }

    TEST_F(DisplayManagerTest, SystemSizedTargetRendersStraightIntoTheLayer)
    {
        KolviDisplaySurfaceGLES* s = Surface();
        EXPECT_EQ(s->systemWidth, 1024u);
        EXPECT_EQ(s->systemHeight, 768u);
        EXPECT_EQ(s->targetWidth, 1024u);
        EXPECT_EQ(s->targetHeight, 768u);
        EXPECT_NE(s->systemFramebuffer, 0u);
        // With the target at the system size and one sample, no second framebuffer, texture or
        // multisample buffer is made. The engine's colour surface wraps the layer's own
        // renderbuffer, so a present has nothing to copy. The separate system surfaces stay null
        // for the same reason.
        EXPECT_EQ(s->targetFramebuffer, 0u);
        EXPECT_EQ(s->targetColorTexture, 0u);
        EXPECT_EQ(s->msaaFramebuffer, 0u);
        EXPECT_EQ(s->systemColorBuffer, nullptr);
        EXPECT_EQ(s->systemDepthBuffer, nullptr);
        ASSERT_NE(s->renderColorBuffer, nullptr);
        EXPECT_EQ(s->renderColorBuffer->renderBuffer, s->systemColorRenderbuffer);
        EXPECT_EQ(s->layer->renderbuffer(), s->systemColorRenderbuffer);
        EXPECT_EQ(s->captureEnabled, 1);
        EXPECT_EQ(s->depthFormat, uint32_t(GL_DEPTH24_STENCIL8));

        eagl::Image image = PresentCleared(0, 1, 0);
        ASSERT_EQ(image.width, 1024);
        ASSERT_EQ(image.height, 768);
        // A pixel reads as red, green, blue, alpha from the highest byte down, so 0x00ff00ff is
        // opaque green. The two corners, first and last pixel, show that the clear reached the
        // whole 1024 x 768 image.
        EXPECT_EQ(image.pixel(0, 0), 0x00ff00ffu);
        EXPECT_EQ(image.pixel(1023, 767), 0x00ff00ffu);
    }

    TEST_F(DisplayManagerTest, ResolutionRequestRebuildsTargetAndDepthButNotTheSystemBuffers)
    {
        const DisplayConnection::RebuildCounts before = m_Main->rebuildCounts();
        m_Main->requestRenderingResolution(hk::Size{640, 360});
        // The request is only stored at this point. The present inside PresentCleared shows the
        // old 1024-wide frame first and then rebuilds, which is why the first image is still red
        // and full size while the counts below have already moved.
        EXPECT_EQ(Surface()->targetWidth, 1024u) << "takes effect after the next present";
        eagl::Image first = PresentCleared(1, 0, 0);
        EXPECT_EQ(first.width, 1024);
        EXPECT_EQ(first.pixel(5, 5), 0xff0000ffu) << "the frame before the request";

        const DisplayConnection::RebuildCounts after = m_Main->rebuildCounts();
        // The layer kept its 1024 x 768 size, so its own buffers still fit and that count stays.
        // Target colour and depth depend on the 640 x 360 request and are rebuilt once each, and
        // the engine's surfaces that wrap them follow once.
        EXPECT_EQ(after.system, before.system);
        EXPECT_EQ(after.color, before.color + 1);
        EXPECT_EQ(after.depth, before.depth + 1);
        EXPECT_EQ(after.engine, before.engine + 1);
        KolviDisplaySurfaceGLES* s = Surface();
        EXPECT_EQ(s->targetWidth, 640u);
        EXPECT_EQ(s->targetHeight, 360u);
        EXPECT_NE(s->targetColorTexture, 0u);
        // Now that the engine draws into a texture, the layer's buffer needs an engine surface of
        // its own as the destination of the copy. Its depth partner is a placeholder, since
        // copying a finished frame needs no depth.
        ASSERT_NE(s->systemColorBuffer, nullptr);
        ASSERT_NE(s->systemDepthBuffer, nullptr);
        EXPECT_TRUE(IsPlaceholderDisplaySurfaceGLES(s->systemDepthBuffer));
        EXPECT_EQ(s->renderColorBuffer->width, 640);
        EXPECT_EQ(DisplaySurfaceTextureGLES(s->renderColorBuffer), s->targetColorTexture);

        // The smaller frame is copied over the whole drawable.
        eagl::Image copied = PresentCleared(0, 0, 1);
        // The image keeps the drawable's size although the frame was drawn at 640 x 360. Pixel
        // (1023, 767) lies outside 640 x 360, so it is blue only if the copy stretches the frame
        // and does not place it in a corner.
        ASSERT_EQ(copied.width, 1024);
        EXPECT_EQ(copied.pixel(0, 0), 0x0000ffffu);
        EXPECT_EQ(copied.pixel(1023, 767), 0x0000ffffu);
        EXPECT_EQ(copied.pixel(512, 384), 0x0000ffffu);
        ASSERT_NE(GetScreenCopyTextureID(), 0u);
        // The copy samples the target through an engine texture id. The record behind that id has
        // to name the current target texture and its width; a record left from an earlier target
        // would make the copy read a stale texture.
        const TextureGLES* blit = TextureIdMapGLES::Query(GetScreenCopyTextureID());
        ASSERT_NE(blit, nullptr);
        EXPECT_EQ(blit->name, s->targetColorTexture);
        EXPECT_EQ(blit->width, 640);

        // The same size again rebuilds nothing and only marks the display stale.
        DisplayManager::Instance().updateDisplayListCacheInKolvi();
        ASSERT_NE(iphone::GetDisplayRecord(0), nullptr);
        EXPECT_TRUE(iphone::IsDisplayActivated(0));
        m_Main->requestRenderingResolution(hk::Size{640, 360});
        PresentCleared(0, 0, 1);
        EXPECT_EQ(m_Main->rebuildCounts().engine, after.engine);
        // The activation flag is checked before GetDisplayRecord is called, because asking for the
        // record activates the display again and refreshes its sizes. In the other order the flag
        // would already be set and the check would fail.
        EXPECT_FALSE(iphone::IsDisplayActivated(0));
        iphone::DisplayRecord* record = iphone::GetDisplayRecord(0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->renderingWidth, 640);
        EXPECT_EQ(record->renderingHeight, 360);

        // (-1, -1) goes back to the system size: no off-screen target, no copy.
        m_Main->requestRenderingResolution(hk::Size{-1, -1});
        PresentCleared(0, 0, 1);
        EXPECT_EQ(s->targetWidth, 1024u);
        EXPECT_EQ(s->targetColorTexture, 0u);
        EXPECT_EQ(s->systemColorBuffer, nullptr);
        // The stored request does not stay at (-1, -1): once carried out it holds the size that
        // was really used, here the system size of 1024 x 768.
        EXPECT_EQ(m_Main->requestedRenderingSize(), (hk::Size{1024, 768}));
    }

    TEST_F(DisplayManagerTest, MultisampledFrameIsResolvedBeforePresent)
    {
        RenderingSurfaceParams p = KolviDefaultRenderingSurfaceParams(-1, -1);
        p.msaaSampleCount = 4;
        m_Main->recreateSurface(p);
        KolviDisplaySurfaceGLES* s = Surface();
        EXPECT_EQ(s->sampleCount, 4);
        EXPECT_NE(s->msaaFramebuffer, 0u);
        // With four samples the engine draws into a multisampled renderbuffer, even at the system
        // size. No target texture is needed there, because the samples can be resolved straight
        // into the layer's buffer, so resolvedColorBuffer stays null.
        EXPECT_EQ(s->renderColorBuffer->renderBuffer, s->msaaColorRenderbuffer);
        EXPECT_EQ(s->renderColorBuffer->samples, 4);
        EXPECT_EQ(s->resolvedColorBuffer, nullptr) << "no target texture at the system size";
        eagl::Image image = PresentCleared(1, 1, 0);
        EXPECT_EQ(image.pixel(100, 100), 0xffff00ffu);

        // Multisampled and smaller: resolved into the target texture, then copied.
        p.renderW = 512;
        p.renderH = 384;
        m_Main->recreateSurface(p);
        ASSERT_NE(s->resolvedColorBuffer, nullptr);
        EXPECT_EQ(DisplaySurfaceTextureGLES(s->resolvedColorBuffer), s->targetColorTexture);
        image = PresentCleared(0, 1, 1);
        // Pixel (1000, 700) lies outside the 512 x 384 target. It can only be cyan if the resolve
        // reached the target texture and the copy then stretched that texture over the drawable.
        EXPECT_EQ(image.pixel(1000, 700), 0x00ffffffu);

        // Shutting the surfaces down frees the screen copy's texture record too.
        const uint32_t copyID = GetScreenCopyTextureID();
        // The id is kept in a local because GetScreenCopyTextureID returns 0 after the shutdown.
        // With the old id the test can still look up the record and see that it is gone. TearDown
        // shuts the surfaces down a second time, so that call has to accept surfaces already
        // destroyed.
        ASSERT_NE(copyID, 0u);
        ASSERT_NE(TextureIdMapGLES::Query(copyID), nullptr);
        KolviDestroyDisplaySurfaces();
        EXPECT_EQ(TextureIdMapGLES::Query(copyID), nullptr);
        EXPECT_EQ(GetScreenCopyTextureID(), 0u);
    }

    // Records the messages in order; asks for multisampling on every recreation.
    class RecordingRenderDelegate : public RenderPluginDelegate
    {
      public:
        void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
        {
            log += "before;";
            // The parameters arrive by pointer before the surface is rebuilt, so a change made
            // here takes part in that rebuild. The engine view passes its own values, and the
            // surface ends up with four samples because of this line.
            params->msaaSampleCount = 4;
        }
        void onAfterMainDisplaySurfaceRecreate() override { log += "after;"; }
        void onFrameResolved() override
        {
            log += "resolved;";
            // Outside the surface's context scope: no surface context is current.
            contextWhenResolved = eagl::Context::Current();
        }
        std::string log;
        // Starts as a value that is neither null nor a real context. The test expects null, and
        // with null as the start it would pass even if onFrameResolved had not run. The pointer is
        // compared and not followed.
        eagl::Context* contextWhenResolved = reinterpret_cast<eagl::Context*>(1);
    };

    TEST_F(DisplayManagerTest, RenderDelegateSeesRecreationAndEveryResolvedFrame)
    {
        auto delegate = std::make_shared<RecordingRenderDelegate>();
        m_Controller->renderDelegate = delegate;
        // Goes through the engine view and not through the connection's recreateSurface, because
        // the delegate's before and after calls belong to the view's path. The log shows one call
        // of each around the rebuild.
        m_Controller->engineView()->recreateRenderingSurface();
        EXPECT_EQ(delegate->log, "before;after;");
        EXPECT_EQ(Surface()->sampleCount, 4) << "the delegate's change of the parameters is used";

        delegate->log.clear();
        eagl::Image image = PresentCleared(0, 1, 0);
        EXPECT_EQ(delegate->log, "resolved;");
        EXPECT_EQ(delegate->contextWhenResolved, nullptr);
        EXPECT_EQ(image.pixel(100, 100), 0x00ff00ffu);

        // The local shared pointer keeps the delegate alive after the controller lets go of it, so
        // its log can still be read. The log staying at a single "resolved;" shows that the second
        // present no longer reached it.
        m_Controller->renderDelegate.reset();
        PresentCleared(0, 0, 1);
        EXPECT_EQ(delegate->log, "resolved;");
    }

    TEST_F(DisplayManagerTest, NoDepthStencilLeavesAPlaceholderDepthSurface)
    {
        RenderingSurfaceParams p = KolviDefaultRenderingSurfaceParams(-1, -1);
        p.disableDepthAndStencil = 1;
        m_Main->recreateSurface(p);
        KolviDisplaySurfaceGLES* s = Surface();
        EXPECT_EQ(s->depthRenderbuffer, 0u);
        ASSERT_NE(s->renderDepthBuffer, nullptr);
        // The engine still gets a depth surface object with the target's size, so code that takes
        // a colour and depth pair needs no null case. No GL renderbuffer stands behind it, as the
        // 0 above shows.
        EXPECT_TRUE(IsPlaceholderDisplaySurfaceGLES(s->renderDepthBuffer));
        EXPECT_EQ(s->renderDepthBuffer->width, 1024);
    }

    TEST_F(DisplayManagerTest, RotatingTheLayerRebuildsEveryBufferSet)
    {
        const DisplayConnection::RebuildCounts before = m_Main->rebuildCounts();
        // The bounds are in points and the scale is 2, so 384 x 512 points give a 768 x 1024
        // drawable. Both the system size and the target that follows it change, and this time the
        // layer's buffers are rebuilt too.
        m_Main->view()->setBounds(hk::MakeRect(0, 0, 384, 512));
        m_Main->recreateSurface(KolviDefaultRenderingSurfaceParams(-1, -1));
        const DisplayConnection::RebuildCounts after = m_Main->rebuildCounts();
        EXPECT_EQ(after.system, before.system + 1);
        EXPECT_EQ(after.color, before.color + 1);
        EXPECT_EQ(after.depth, before.depth + 1);
        EXPECT_EQ(Surface()->systemWidth, 768u);
        EXPECT_EQ(Surface()->targetHeight, 1024u);
        eagl::Image image = PresentCleared(1, 0, 1);
        EXPECT_EQ(image.width, 768);
        // Row 1000 exists only in the taller image, as the drawable was 768 rows high before the
        // turn. The pixel shows that the new buffers were drawn and presented, not just that the
        // sizes were updated.
        EXPECT_EQ(image.pixel(10, 1000), 0xff00ffffu);
    }

    // Kept at namespace scope because the recording service in the test below is a local struct,
    // and a local struct cannot use the automatic variables of the function around it. The test
    // resets both values before it installs the service, so a repeated run starts from zero.
    RenderSurfaceGLES* s_ReleasedColor = nullptr;
    int s_Released = 0;

    TEST_F(DisplayManagerTest, ExternalScreenGetsAViewOnActivationAndLetsGoOfItsSurfaceOnDisconnect)
    {
        // Puts the main screen into the engine's display table first, which gives it slot 0. The
        // external screen connected next then takes slot 1, the index used in the rest of the
        // test.
        DisplayManager::Instance().updateDisplayListCacheInKolvi();
        EXPECT_EQ(KolviDisplayCount(), 1);
        hk::Screen* external = hk::Screen::Connect(std::make_unique<hk::Screen>(hk::Size{640, 360}, 1, 1, 60));
        ASSERT_NE(external, nullptr);
        EXPECT_EQ(KolviDisplayCount(), 2);
        EXPECT_EQ(iphone::GetDisplayCount(), 2);
        DisplayConnection* d = DisplayManager::Instance().display(external);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->view(), nullptr) << "no view until the engine activates it";

        // Asking for the record is what activates the display: before this line the connection had
        // no view, after it there are a view and a surface. The record's size is 640 x 360 because
        // the screen has that many points at scale 1.
        iphone::DisplayRecord* record = iphone::GetDisplayRecord(1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->renderingWidth, 640);
        EXPECT_EQ(record->renderingHeight, 360);
        ASSERT_NE(d->view(), nullptr);
        ASSERT_NE(d->surface(), nullptr);
        // Each of the two screens has its own GL context. Building the second surface has to
        // switch to the new context for a while, so the next check makes sure the main display's
        // context is put back; the engine would otherwise go on in the wrong one.
        EXPECT_NE(d->surfaceGLES()->context, Surface()->context);
        EXPECT_EQ(eagl::Context::Current(), Surface()->context) << "the main context is current again";
        // The sizes start at -1, a value no real screen reports. A null screen must leave them as
        // they are, so that the caller's own values survive, and the check on w relies on this
        // start.
        int w = -1, h = -1;
        KolviGetDisplaySystemResolution(nullptr, &w, &h);
        EXPECT_EQ(w, -1) << "a nil screen is ignored";
        KolviGetDisplaySystemResolution(external, &w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 360);

        s_ReleasedColor = nullptr;
        s_Released = 0;
        // The colour surface is noted before the disconnect, since the connection and its surface
        // are gone afterwards. The pointer is then only compared with the one handed to the
        // release service, not followed.
        RenderSurfaceGLES* color = d->surface()->renderColorBuffer;
        struct RecordingCameras : DisplaySurfaceReleaseService
        {
            void SurfaceReleased(RenderSurfaceGLES* c, RenderSurfaceGLES*) override
            {
                s_ReleasedColor = c;
                ++s_Released;
            }
        } cameras;
        {
            // The service is installed just around the disconnect, so the count of 1 covers that
            // event alone. It is also removed before `cameras` leaves its scope; TearDown destroys
            // further surfaces, and those must not reach a destroyed object.
            ScopedService<DisplaySurfaceReleaseService> installed(&cameras);
            EXPECT_TRUE(hk::Screen::Disconnect(external));
        }
        EXPECT_EQ(s_Released, 1);
        EXPECT_EQ(s_ReleasedColor, color);
        EXPECT_EQ(KolviDisplayCount(), 1);
        // Slot 1 is emptied while slot 0 stays. Engine code may hold a display index, so removing
        // one screen must not shift the others to new numbers.
        EXPECT_EQ(iphone::GetDisplayRecord(1), nullptr) << "the slot is freed, not moved";
        EXPECT_NE(iphone::GetDisplayRecord(0), nullptr);
    }

    TEST_F(DisplayManagerTest, SecondInitializeIsAnAssertionAndKeepsTheManager)
    {
        // Static because the handler is a plain function pointer, and only a lambda without
        // captures converts to one; it may still use a static variable. The reset to 0 on the next
        // line keeps a repeated run of the test from starting at 3.
        static int assertions = 0;
        assertions = 0;
        hk::AssertionHandler previous =
            hk::SetAssertionHandler([](const char*, const char*, int, const char*) { ++assertions; });
        DisplayManager* first = &DisplayManager::Instance();
        DisplayManager::Initialize();
        EXPECT_EQ(assertions, 1);
        EXPECT_EQ(&DisplayManager::Instance(), first);
        m_Main->createView(true);
        EXPECT_EQ(assertions, 2) << "the main screen's connection makes no view of its own";
        // Asking an OpenGL ES surface for its Metal form gives null and raises an assertion, so a
        // wrong request does not return a pointer of the wrong type. The handler here only counts,
        // which lets the test go on and read the result.
        EXPECT_EQ(m_Main->surfaceMTL(), nullptr);
        EXPECT_EQ(assertions, 3);
        // The handler is process-wide. Without this line, assertion failures in later tests would
        // be counted here without a sound and not reported.
        hk::SetAssertionHandler(previous);
    }

    TEST(DisplaySampleCount, TheQualityLevelsAntiAliasingAtMostFourAndOneBelowTwo)
    {
        const struct
        {
            // The pairs sit around both limits: -2, 0 and 1 all give 1, and 8 is cut to 4. The 3
            // shows that a value within the range passes unchanged and is not rounded to a power
            // of two.
            int antiAliasing, samples;
        } cases[] = {{-2, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 4}};
        for (const auto& c : cases)
            EXPECT_EQ(KolviScreenSampleCount(c.antiAliasing), c.samples) << c.antiAliasing;
        // The manager is taken out of the context to reach the case without quality settings, and
        // put back right after that single check. Later tests in the process share this context.
        Object* previous = GetManagerFromContext(kQualitySettings);
        SetManagerInContext(kQualitySettings, nullptr);
        EXPECT_EQ(KolviDefaultRenderingSurfaceParams(-1, -1).msaaSampleCount, 1) << "no quality settings";
        SetManagerInContext(kQualitySettings, previous);
        EXPECT_TRUE(KolviMultisamplingSupported(apiMetal));
    }

    TEST_F(DisplayManagerTest, BrightnessIsClampedAndOldSystemsRunAtThirtyFrames)
    {
        const struct
        {
            float in, out;
        } cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
        for (const auto& c : cases)
        {
            KolviSetScreenBrightness(c.in);
            EXPECT_FLOAT_EQ(KolviGetScreenBrightness(), c.out) << c.in;
        }
        // A copy of the whole profile, taken by value, so that setProfile cannot change it. The
        // versions 10.2 and 10.3 are the two sides of the limit: the first gives 30 frames, the
        // second the screen's 60.
        const hk::DeviceProfile saved = hk::Device::Current().profile();
        hk::DeviceProfile profile = saved;
        profile.systemVersion = "10.2";
        hk::Device::Current().setProfile(profile);
        EXPECT_EQ(KolviScreenMaximumFramesPerSecond(), 30);
        profile.systemVersion = "10.3";
        hk::Device::Current().setProfile(profile);
        EXPECT_EQ(KolviScreenMaximumFramesPerSecond(), 60);
        hk::Device::Current().setProfile(saved);
    }

    // Beside a landscape keyboard the main view's side insets (a notch) are kept clear: the
    // field is narrower by both and the text view starts after the left one; systems before
    // 11 have no insets.
    TEST_F(DisplayManagerTest, TheKeyboardsEditViewKeepsClearOfTheMainViewsSideInsets)
    {
        // An instance left by an earlier test may hold text, frames or observers, so it is dropped
        // before a new one is made. The test drops its own at the end as well.
        KeyboardDelegate::DestroyInstance();
        KeyboardDelegate::Initialize();
        hk::View* view = m_Controller->kolviView();
        ASSERT_NE(view, nullptr);
        // The left and right insets differ, 44 and 30, so using one side twice or swapping the two
        // gives wrong numbers below. The order of the values is top, left, bottom, right.
        view->setSafeAreaInsets(hk::EdgeInsets{0, 44, 21, 30});
        const hk::Rect kb = hk::MakeRect(0, view->frame().size.height - 160, view->frame().size.width, 160);
        const double y = kb.origin.y;
        // Plays the part of the system, which announces the keyboard through this notification
        // with its final frame in the user info as four numbers. It is posted after every
        // KolviKeyboardCreate, because the edit view's frame is worked out from the keyboard's
        // frame.
        auto willShow = [&kb]
        {
            hk::NotificationCenter::Default().post(
                hk::kKeyboardWillShowNotification, nullptr,
                hk::Value::Dictionary(
                    {{hk::kKeyboardFrameEndUserInfoKey,
                      hk::Value::Array({hk::Value::Real(kb.origin.x), hk::Value::Real(kb.origin.y),
                                        hk::Value::Real(kb.size.width), hk::Value::Real(kb.size.height)})}}));
        };
        const hk::DeviceProfile saved = hk::Device::Current().profile();
        const struct
        {
            // 11.0 is the first version that has insets and 10.3 lies just below it. The view
            // keeps its insets of 44 and 30 in all three cases, so the zeros in the last row come
            // from the version check and not from the view.
            const char* version;
            double left, right;
        } cases[] = {{"13.3", 44, 30}, {"11.0", 44, 30}, {"10.3", 0, 0}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.version);
            hk::DeviceProfile profile = saved;
            profile.systemVersion = c.version;
            hk::Device::Current().setProfile(profile);
            KeyboardDelegate* k = KeyboardDelegate::Instance();
            KolviKeyboardCreate(0, 1, false, false, false, "abc", "", 0);
            willShow();
            // For a keyboard 512 points wide this gives 512 - 44 - 30 - 174 = 264 with insets and
            // 338 without. Only the text field shrinks; the frame checked next still has the
            // keyboard's full width and sits 40 points above its top edge.
            EXPECT_EQ(k->textFieldWidth(), kb.size.width - c.left - c.right - 174);
            EXPECT_EQ(k->editViewFrame(), hk::MakeRect(0, y - 40, kb.size.width, 40));
            KolviKeyboardCreate(0, 1, true, false, false, "abc", "", 0);
            willShow();
            // The multi-line text view has no bar around it, so here the frame itself starts after
            // the left inset and is narrower by both. Its height depends on the pixel density,
            // which is why it is worked out from the device and not written as one number.
            const double h = KolviDeviceDPI() > 300 ? 75 : 100;
            EXPECT_EQ(k->editViewFrame(), hk::MakeRect(c.left, y - h, kb.size.width - c.left - c.right, h));
        }
        hk::Device::Current().setProfile(saved);
        KeyboardDelegate::DestroyInstance();
    }

    TEST_F(DisplayManagerTest, StateCacheSkipsRepeatedBindsAndHonoursNoExtensions)
    {
        GLESContextScope scope(Surface());
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        // The counter runs for the whole process, so the test compares differences. Three binds
        // are asked for and one reaches GL: the second repeats the first, and the third names the
        // draw target, which a bind of the plain framebuffer target has already set along with the
        // read target.
        const uint64_t before = gles::IssuedFramebufferBinds();
        KolviGLESBindFramebuffer(kGLESFramebuffer, fbo);
        KolviGLESBindFramebuffer(kGLESFramebuffer, fbo);
        KolviGLESBindFramebuffer(kGLESDrawFramebuffer, fbo);
        EXPECT_EQ(gles::IssuedFramebufferBinds(), before + 1);
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), fbo);
        // Unbinds through the cache before the name is deleted. GL drops a deleted framebuffer
        // from its binding by itself, but the cache would not hear of it and could skip a later
        // bind if GL handed out the same name again.
        KolviGLESBindFramebuffer(kGLESFramebuffer, 0);
        glDeleteFramebuffers(1, &fbo);

        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        ASSERT_GT(count, 0);
        // Takes a name that the running driver reports, so the check does not depend on a
        // particular extension being present. The count is asserted to be above zero first,
        // because index 0 would otherwise be out of range.
        const char* some = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0));
        EXPECT_TRUE(KolviGLESHasExtension(some));
        EXPECT_FALSE(KolviGLESHasExtension("GL_KOLVI_not_an_extension"));

        // The pointer does not refer to a context object. The call has to refuse it and leave the
        // cached context as it was; a cache updated before the switch succeeded would name a
        // context that is not current.
        EXPECT_FALSE(KolviGLESSetCurrentContext(reinterpret_cast<eagl::Context*>(uintptr_t(0xdeaddeaddeaddeadull))));
        EXPECT_EQ(gles::CachedCurrentContext(), Surface()->context);

        GLuint texture = 0;
        glGenTextures(1, &texture);
        // Bound through the cache, so that cache and GL agree on the binding before the unbind.
        // The result is then read from GL itself, with -1 as the start value, so 0 must come from
        // the query.
        gles::BindTexture(GL_TEXTURE_2D, texture);
        KolviGLESUnbindTexture(texture);
        GLint boundTexture = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        EXPECT_EQ(boundTexture, 0);
        glDeleteTextures(1, &texture);
    }

    TEST_F(DisplayManagerTest, EngineViewRecreatesItsSurfaceWhenItsSizeChanges)
    {
        KolviView* view = m_Controller->engineView();
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->renderingSurfaceNeedsRecreation());
        // The first root controller is portrait-only: installing it turns the interface,
        // and the rotation's end rebuilds the surface at the new size.
        m_Controller->transitionToViewController(m_Controller->rootViewController());
        EXPECT_EQ(m_App->statusBarOrientation(), 1);
        EXPECT_EQ(view->contentOrientation(), 1);
        // The rotation's end has already rebuilt the surface, so the flag is clear again. 384 x
        // 512 points at scale 2 now give 768 x 1024 pixels, the reverse of the size the fixture
        // starts with.
        EXPECT_FALSE(view->shouldRecreateView());
        EXPECT_EQ(Surface()->systemWidth, 768u);
        EXPECT_EQ(Surface()->targetHeight, 1024u);
        int w = 0, h = 0;
        KolviRequestedRenderingSize(&w, &h);
        EXPECT_EQ(w, 768);
        EXPECT_EQ(h, 1024);
        EXPECT_FALSE(view->renderingSurfaceNeedsRecreation());

        // A size change outside a rotation waits for the frame's check.
        view->setBounds(hk::MakeRect(0, 0, 192, 256));
        // Changing the bounds does not rebuild at once. The layout pass notices the new size and
        // sets the flag, and the frame's own check then does the work: 192 points at scale 2
        // become 384 pixels.
        m_Controller->window()->layoutIfNeeded();
        EXPECT_TRUE(view->shouldRecreateView());
        view->recreateRenderingSurfaceIfNeeded();
        EXPECT_FALSE(view->shouldRecreateView());
        EXPECT_EQ(Surface()->systemWidth, 384u);
        EXPECT_EQ(Surface()->targetWidth, 384u);
    }
    TEST_F(DisplayManagerTest, DeviceHooksUseTheMainDisplaysContext)
    {
        // Starts with no current context, so the check after CreateMasterContextGLES shows that
        // the call itself made the main display's context current and did not just find it so.
        eagl::Context::SetCurrent(nullptr);
        EXPECT_TRUE(CreateMasterContextGLES());
        EXPECT_EQ(eagl::Context::Current(), Surface()->context);
        EXPECT_EQ(CurrentContextGLES(), Surface()->context);
        ReleaseThreadOwnershipGLES();
        EXPECT_EQ(eagl::Context::Current(), nullptr);
        AcquireThreadOwnershipGLES();
        EXPECT_EQ(eagl::Context::Current(), Surface()->context);
        // Starts as true, the opposite of the expected answer, so the final check shows that
        // HandleInvalidStateGLES wrote the value.
        bool needsReset = true;
        EXPECT_TRUE(IsValidStateGLES());
        EXPECT_TRUE(HandleInvalidStateGLES(&needsReset));
        EXPECT_FALSE(needsReset);

        // A frame of the shell leaves the context that was current before it.
        eagl::Context::SetCurrent(nullptr);
        KolviRepaint();
        EXPECT_EQ(eagl::Context::Current(), nullptr);
    }

    TEST_F(DisplayManagerTest, DeviceStartLetsCamerasTakeTheScreenAndForgetsAnEarlierScreenCopy)
    {
        // A copy from an off-screen target leaves a blitter and a screen-copy record behind (the
        // request takes effect at the first present, the second one copies).
        m_Main->requestRenderingResolution(hk::Size{640, 360});
        PresentCleared(0, 0, 1);
        PresentCleared(0, 0, 1);
        ASSERT_NE(Surface()->targetColorTexture, 0u);
        const uint32_t copyID = GetScreenCopyTextureID();
        ASSERT_NE(copyID, 0u);
        ASSERT_NE(TextureIdMapGLES::Query(copyID), nullptr);

        // Derives from the null service so that only the one notification of interest needs a
        // body. It is installed just around the device start, which ties the single call to that
        // step.
        struct RecordingCameras : NullReportedScreenSizeService
        {
            int calls = 0;
            void ReportedSizeChanged() override { ++calls; }
        } cameras;
        {
            ScopedService<ReportedScreenSizeService> installed(&cameras);
            EXPECT_TRUE(CreateMasterContextGLES());
        }
        EXPECT_EQ(cameras.calls, 1) << "cameras with an automatic aspect recompute it at device start";
        // The texture id and the record behind it are both checked: clearing just the id would
        // leave a record in the map that nothing frees. A copy made before the device start must
        // not be used with the new device.
        EXPECT_EQ(GetScreenCopyTextureID(), 0u);
        EXPECT_EQ(TextureIdMapGLES::Query(copyID), nullptr);

        // The next copy makes them anew and still fills the drawable.
        eagl::Image copied = PresentCleared(0, 0, 1);
        ASSERT_EQ(copied.width, 1024);
        EXPECT_EQ(copied.pixel(512, 384), 0x0000ffffu);
        EXPECT_NE(GetScreenCopyTextureID(), 0u);
    }

    TEST_F(DisplayManagerTest, MainDisplayEntryPointsHandOutItsEngineSurfaces)
    {
        EXPECT_NE(KolviMainDisplayColorSurface(), nullptr);
        // These entry points hand out the connection's current engine surfaces themselves. After a
        // rebuild the surfaces can be different objects, so a caller has to ask again and not keep
        // the pointers.
        EXPECT_EQ(KolviMainDisplayColorSurface(), Surface()->renderColorBuffer);
        EXPECT_EQ(KolviMainDisplayDepthSurface(), Surface()->renderDepthBuffer);
        EXPECT_EQ(KolviSelectedRenderingAPI(), m_Controller->renderingAPI());
        EXPECT_EQ(KolviGetMetalDevice(), nullptr);
    }

    TEST_F(DisplayManagerTest, RecreationDuringARotationRendersTwoFramesWithoutPresentingThem)
    {
        // Each engine frame of KolviRepaint starts by finishing an input frame; the legacy
        // touch back end counts them once InitInput started it, as the engine's graphics
        // start does (the hooked controller skips that start).
        iphone::InitInput();
        m_Controller->showGameUI();
        ASSERT_TRUE(m_Controller->engineReady());
        KolviView* view = m_Controller->engineView();
        eagl::Layer* layer = Surface()->layer;

        uint32_t frame = iphone::GetInputFrameNumber();
        uint64_t presents = layer->presentCount();
        // The order sets up a rotation in progress: the start is announced, the rebuild is marked
        // as needed, and didRotate then rebuilds and draws. The input frame number goes up by two
        // while the layer's present count stays, so both frames were run and neither was shown.
        view->willRotateToOrientation(3, 1);
        view->setShouldRecreateView(true);
        view->didRotate();
        EXPECT_EQ(iphone::GetInputFrameNumber(), frame + 2);
        EXPECT_EQ(layer->presentCount(), presents);
        EXPECT_FALSE(view->viewIsRotating());

        frame = iphone::GetInputFrameNumber();
        view->setShouldRecreateView(true);
        // The same rebuild outside a rotation runs one frame and not two. It is not presented
        // either, since the frame loop presents its own frame later.
        view->recreateRenderingSurfaceIfNeeded();
        EXPECT_EQ(iphone::GetInputFrameNumber(), frame + 1);
        EXPECT_EQ(layer->presentCount(), presents);

        // Presents of the shell's own frames stay suppressed; the loop's are not.
        EXPECT_FALSE(m_Controller->suppressPresent);
        PresentFrameHookGLES();
        EXPECT_EQ(layer->presentCount(), presents + 1);
    }

    // Hears "OnApplicationPause" with its argument.
    class PauseProbe : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(PauseProbe, Kolvi::Component)
      public:
        PauseProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    IMPLEMENT_REGISTER_CLASS(PauseProbe, "PauseProbe", 95131)

    std::vector<bool> s_PauseMessages;

    // Class and callback registration are process-wide, and two tests below need the probe, so a
    // static flag lets the first caller do the work. The callback has no captures and therefore
    // writes to the namespace-scope vector, which each test clears before it starts counting.
    void RegisterPauseProbeOnce()
    {
        static bool s_ProbeRegistered = false;
        if (s_ProbeRegistered)
            return;
        s_ProbeRegistered = true;
        RegisterClass_PauseProbe();
        GetMessageHandler().RegisterMessageCallback(TypeOf<PauseProbe>(), kApplicationPause,
                                                    [](void*, int32_t, MessageData& data)
                                                    { s_PauseMessages.push_back(data.GetData<bool>()); });
    }

    // A second will-resign-active before the next frame (the system may send one for a
    // banner and another for the app switcher) must not pause the game twice.
    TEST_F(DisplayManagerTest, TwoResignsBeforeTheNextFrameSendOnePauseMessage)
    {
        RegisterObjectModelClasses();
        RegisterTransformModule();
        RegisterPauseProbeOnce();
        // Pausing needs the build settings of a started player.
        Object* savedBuildSettings = GetManagerFromContext(kBuildSettings);
        // Made for this test alone and placed in the manager context. The manager that was there
        // before is kept, because other tests in the process share the context.
        BuildSettings* buildSettings = Object::Produce<BuildSettings>();
        SetManagerInContext(kBuildSettings, buildSettings);
        m_Controller->showGameUI();
        ASSERT_TRUE(m_Controller->engineReady());
        // The probe is created after showGameUI and the log is cleared after that, so messages
        // sent while the engine starts are not counted. The probe must be active, as the assertion
        // checks, for the expected messages to reach it.
        GameObject* probe = GameObjectUtility::CreateGameObject("Probe", "Transform", "PauseProbe", nullptr);
        ASSERT_TRUE(probe->IsActive());
        s_PauseMessages.clear();

        // The player is paused as soon as these calls return, but the message to the scripts waits
        // in a queue until the platform events are delivered. Two resigns must leave a single
        // entry there, so the log holds one true and not two.
        m_Controller->willResignActive(*m_App);
        m_Controller->willResignActive(*m_App);
        EXPECT_TRUE(iphone::IsPlayerPaused());
        // The next frame's platform step delivers what the shell queued.
        iphone::DeliverPlatformEvents();
        EXPECT_EQ(s_PauseMessages, std::vector<bool>({true}));

        m_Controller->didBecomeActive(*m_App);
        iphone::DeliverPlatformEvents();
        EXPECT_EQ(s_PauseMessages, std::vector<bool>({true, false}));
        EXPECT_FALSE(iphone::IsPlayerPaused());

        // The probe goes first, while the managers are still in place. The saved manager is put
        // back before the test's own settings are freed, so the context does not point to a freed
        // object in between.
        GameObjectUtility::DestroyObjectHighLevel(probe);
        SetManagerInContext(kBuildSettings, savedBuildSettings);
        Object::DestroyAndFree(buildSettings);
    }

    // Plug-ins and subclasses pause the engine through the controller's property: the
    // scripts hear it as they hear the shell's own pause.
    TEST_F(DisplayManagerTest, PausedPropertyPausesAndResumesTheEngine)
    {
        RegisterObjectModelClasses();
        RegisterTransformModule();
        RegisterPauseProbeOnce();
        Object* savedBuildSettings = GetManagerFromContext(kBuildSettings);
        BuildSettings* buildSettings = Object::Produce<BuildSettings>();
        SetManagerInContext(kBuildSettings, buildSettings);
        GameObject* probe = GameObjectUtility::CreateGameObject("Probe", "Transform", "PauseProbe", nullptr);
        s_PauseMessages.clear();

        ASSERT_FALSE(m_Controller->paused());
        // Unlike the shell's pause above, no platform events are delivered in this test. The probe
        // must have heard both messages by the time setPaused returns, so the property sends them
        // directly.
        m_Controller->setPaused(true);
        EXPECT_TRUE(iphone::IsPlayerPaused());
        EXPECT_TRUE(m_Controller->paused());
        m_Controller->setPaused(false);
        EXPECT_FALSE(iphone::IsPlayerPaused());
        EXPECT_FALSE(m_Controller->paused());
        EXPECT_EQ(s_PauseMessages, std::vector<bool>({true, false}));

        GameObjectUtility::DestroyObjectHighLevel(probe);
        SetManagerInContext(kBuildSettings, savedBuildSettings);
        Object::DestroyAndFree(buildSettings);
    }

    TEST(FrameStats, TimingRecordIsCopiedAndDeviceCountersAreZero)
    {
        FrameTimingRecord* timing = GetFrameTimingRecord();
        // A copy by value of the shared record, put back before the first check, so that a failing
        // expectation cannot leave the test's numbers behind.
        const FrameTimingRecord saved = *timing;
        for (int i = 0; i < 7; ++i)
            timing->values[i] = 0x100000000ull * (i + 1) + i;
        // The top bit is set on purpose. The field has 32 bits and is copied into a 64-bit slot,
        // so a sign extension would fill the upper half with ones; the check on values[7] expects
        // zeros there. The seven values before it differ in both halves, for example 0x300000002
        // for i = 2, which shows a cut or a swap.
        timing->value32 = 0xfedcba98u;

        KolviFrameStats stats;
        // Fills the struct with a pattern that is not zero, so the fields expected to be 0 pass
        // only if the function writes them.
        std::memset(&stats, 0xcd, sizeof(stats));
        CollectFrameStatsGLES(&stats);
        *timing = saved;

        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(stats.values[i], 0x100000000ull * (i + 1) + i) << i;
        EXPECT_EQ(stats.values[7], 0xfedcba98u);
        EXPECT_EQ(stats.values[8], 0u);
        EXPECT_EQ(stats.ints0[0], 0);
        EXPECT_EQ(stats.value9, 0u);
        EXPECT_EQ(stats.value10, 0u);
        for (int32_t v : stats.ints2)
            EXPECT_EQ(v, 0);
    }

    // The OpenGL ES device on the main display's context: the display's surfaces are its
    // back buffer, what it draws is what the layer presents.
    class DisplayWithGLESDeviceTest : public DisplayManagerTest
    {
      protected:
        void SetUp() override
        {
            DisplayManagerTest::SetUp();
            // A skip or a fatal failure in the base SetUp leaves that function but not this one,
            // so it has to be checked here. Without the check the code below would create a device
            // with no context or main display.
            if (IsSkipped() || HasFatalFailure())
                return;
            m_SavedBackEnds = InstalledGfxBackEnds();
            // The back-end hooks in use before are saved on the line above and put back in
            // TearDown. The hooks, the shell services and the thread id have to be in place before
            // the device is created, as creating it uses the display's context.
            InstallGLESDeviceHooks();
            iphone::InstallShellServices();
            SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
            m_Device = static_cast<GfxDeviceGLES*>(GfxDeviceCreateGLES(kGfxRendererOpenGLES3x));
            ASSERT_NE(m_Device, nullptr);
            SetRealGfxDevice(m_Device);
            SetGfxDevice(m_Device);
            // The graphics-initialised step builds the surfaces again, now on the device.
            m_Controller->callbackGfxInited();
            // Fetched again after the second graphics step. The base SetUp ran the same step
            // before a device existed, so the surfaces it made were not yet registered with one.
            m_Main = m_Controller->mainDisplay();
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // Programs, parameter records and buffers belong to the device and are freed
                // through it, so they go before it is deleted. The global device pointers are
                // cleared before the delete as well. The base TearDown comes last, because it
                // removes the display whose context the device needs until then. After a skip
                // m_Device is null and this block is passed over.
                for (GpuProgram* p : m_Programs)
                    m_Device->DestroyGpuProgram(p);
                for (GpuProgramParamRecord* r : m_Records)
                    m_Device->DestroyGpuProgramParameters(r);
                for (GfxBuffer* b : m_Buffers)
                    m_Device->DeleteBuffer(b);
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
                delete m_Device;
                m_Device = nullptr;
            }
            ShellServices::Set(nullptr);
            m_SavedBackEnds.Reinstall();
            DisplayManagerTest::TearDown();
        }

        // The lower-left half of the target in white, through the device.
        void DrawWhiteTriangle()
        {
            // Both stages sit in one string, split by the VERTEX and FRAGMENT macros, so one
            // program object is built from it. Each part carries its own version line, which GLSL
            // wants at the start of a shader.
            static const char* const source = "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n"
                                              "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                              "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                              "layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n"
                                              "#endif\n";
            static const float corners[] = {-1, -1, 1, -1, 1, 1, -1, 1};
            // The indices 0, 3, 1 pick the corners (-1, -1), (-1, 1) and (1, -1), which cover the
            // lower-left half of the target. Corner 2 is in the buffer but is not drawn. With only
            // half covered, a test can tell a drawn pixel from a cleared one and also notice an
            // image that is upside down.
            static const uint16_t triangle[] = {0, 3, 1};
            GpuProgramCreationOutput output;
            output.messageText = "display test";
            GlslGpuProgramGLES* program = new GlslGpuProgramGLES(m_Device->GetApi(), source, output);
            m_Programs.push_back(program);
            m_Records.push_back(output.parameters);
            const GpuProgramParamRecord* record = output.parameters;
            // m_Records now holds the record and TearDown destroys it through the device. Clearing
            // the pointer means `output` no longer refers to it when it goes out of scope here.
            output.parameters = nullptr;
            GfxBufferDesc desc;
            desc.target = kGfxBufferTargetVertex;
            desc.size = sizeof(corners);
            desc.stride = 8;
            GfxBuffer* vertices = m_Device->CreateBuffer(desc);
            m_Device->InitializeBuffer(vertices, corners, 0);
            desc.target = kGfxBufferTargetIndex;
            desc.size = sizeof(triangle);
            desc.stride = 2;
            GfxBuffer* indices = m_Device->CreateBuffer(desc);
            m_Device->InitializeBuffer(indices, triangle, 0);
            m_Buffers.push_back(vertices);
            m_Buffers.push_back(indices);
            // The arrays are indexed by shader type. The single program stands in one slot, as it
            // carries both stages, and its parameter record has to stand in the same slot. The
            // other slots stay null.
            GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
            const GpuProgramParamRecord* params[kShaderTypeCount] = {nullptr, record};
            const uint8_t* values[kShaderTypeCount] = {};
            m_Device->SetShadersThreadable(programs, params, values);
            VertexChannelsInfo channels;
            channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 2};
            DrawBuffersRange range;
            range.indexCount = 3;
            range.vertexCount = 4;
            GfxBuffer* streams[1] = {vertices};
            const uint32_t strides[1] = {8};
            m_Device->DrawBuffers(indices, 0, streams, strides, 1, &range, 1, m_Device->GetVertexDeclaration(channels));
        }

        InstalledGfxBackEnds m_SavedBackEnds;
        GfxDeviceGLES* m_Device = nullptr;
        std::vector<GpuProgram*> m_Programs;
        std::vector<GpuProgramParamRecord*> m_Records;
        std::vector<GfxBuffer*> m_Buffers;
    };

    TEST_F(DisplayWithGLESDeviceTest, TheDisplaySurfacesAreTheDevicesBackBuffer)
    {
        KolviDisplaySurfaceGLES* s = Surface();
        ASSERT_NE(s->renderColorBuffer, nullptr);
        EXPECT_EQ(s->renderColorBuffer->renderBuffer, s->systemColorRenderbuffer);
        EXPECT_TRUE(s->renderColorBuffer->backBuffer);
        EXPECT_EQ(m_Device->GetBackBufferColorSurface().object->width, 1024);
        const GLESFramebufferRecord* record =
            gles::FindRegisteredFramebuffer(s->renderColorBuffer, s->renderDepthBuffer);
        ASSERT_NE(record, nullptr);

        // The device's default framebuffer must be the one registered for the display's colour and
        // depth pair. The device then draws to the screen by selecting its default target, and the
        // external mark checked next tells such a framebuffer from those the device made itself.
        EXPECT_EQ(m_Device->GetCurrentFrameBuffer().GetDefaultFramebuffer().name, record->framebuffer);
        EXPECT_TRUE(m_Device->GetCurrentFrameBuffer().IsExternalFramebuffer(
            m_Device->GetCurrentFrameBuffer().GetDefaultFramebuffer()));
    }

    TEST_F(DisplayWithGLESDeviceTest, WhatTheDeviceDrawsIsWhatTheLayerPresents)
    {
        KolviDisplaySurfaceGLES* s = Surface();
        // The cases share one device, and without a delegate the GL state carries over from one to
        // the next, so their order is part of the test. The last one repeats an earlier colour
        // after a black frame, which would show a clear colour wrongly kept from the frame before.
        struct Case
        {
            float r, g, b;
            bool triangle;
            bool delegate; // a render delegate attached: the device's GL state is set anew
        } cases[] = {{0, 0, 1, false, true},         {0.2f, 0.4f, 0.6f, true, true},  {0, 0, 0, true, true},
                     {0, 0, 1, false, false},        {0.2f, 0.4f, 0.6f, true, false}, {0, 0, 0, true, false},
                     {0.2f, 0.4f, 0.6f, true, false}};
        const std::shared_ptr<RenderPluginDelegate> delegate = m_Controller->renderDelegate;
        ASSERT_NE(delegate, nullptr);
        for (const Case& c : cases)
        {
            m_Controller->renderDelegate = c.delegate ? delegate : nullptr;
            SetRenderTargetToDisplaySurfaces(s->renderColorBuffer, s->renderDepthBuffer);
            m_Device->Clear(kGfxClearAll, ColorRGBAf(c.r, c.g, c.b, 1), 1.0f, 0);
            if (c.triangle)
                DrawWhiteTriangle();
            s->layer->requestCapture();
            // The shell may have left presents suppressed, and the present hook would then show
            // nothing. The capture would stay empty and takeCapture would fail.
            m_Controller->suppressPresent = false;
            PresentFrameHookGLES();
            eagl::Image image;
            ASSERT_TRUE(s->layer->takeCapture(image));
            ASSERT_EQ(image.width, 1024);
            ASSERT_EQ(image.height, 768);
            // Adding 0.5 rounds to the nearest byte: 0.2, 0.4 and 0.6 become 51, 102 and 153. The
            // comparison below is exact, so these have to match the rounding of the 8-bit buffer.
            const uint8_t clear[4] = {uint8_t(c.r * 255 + 0.5f), uint8_t(c.g * 255 + 0.5f), uint8_t(c.b * 255 + 0.5f),
                                      255};
            // Rows of the image run top first: the triangle holds the bottom-left corner.
            const uint8_t* topRight = &image.rgba[size_t(4 * (2 * 1024 + 1021))];
            // Row 765, column 2, so four bytes times (765 * 1024 + 2). The other sample is row 2,
            // column 1021. Both stay a few pixels away from the image's edges and far from the
            // triangle's slanted side, where coverage would depend on the rasteriser.
            const uint8_t* bottomLeft = &image.rgba[size_t(4 * (765 * 1024 + 2))];
            EXPECT_EQ(0, std::memcmp(topRight, clear, 4))
                << int(topRight[0]) << "," << int(topRight[1]) << "," << int(topRight[2]);
            const uint8_t white[4] = {255, 255, 255, 255};
            EXPECT_EQ(0, std::memcmp(bottomLeft, c.triangle ? white : clear, 4))
                << int(bottomLeft[0]) << "," << int(bottomLeft[1]) << "," << int(bottomLeft[2]);
        }
        m_Controller->renderDelegate = delegate;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Without a render delegate a present leaves the GL state the device set (nothing is
    // sent again) and the device's caches true to it; a new frame still starts unscissored.
    TEST_F(DisplayWithGLESDeviceTest, APresentKeepsTheDevicesGLStateAndStartsTheFrameUnscissored)
    {
        KolviDisplaySurfaceGLES* s = Surface();
        const std::shared_ptr<RenderPluginDelegate> delegate = m_Controller->renderDelegate;
        m_Controller->suppressPresent = false;
        for (const bool attached : {false, true})
        {
            m_Controller->renderDelegate = attached ? delegate : nullptr;
            SetRenderTargetToDisplaySurfaces(s->renderColorBuffer, s->renderDepthBuffer);
            m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            DrawWhiteTriangle();
            // The 16 x 16 scissor is left on when the frame is presented. The present has to
            // switch it off in GL and in the device's record alike; if the two differed, the
            // device could skip a later change that GL still needs.
            m_Device->SetScissorRect(RectInt(0, 0, 16, 16));
            // A capture reads the frame behind the device's back, and puts back what it bound.
            s->layer->requestCapture();
            PresentFrameHookGLES();
            GLint program = 0, draw = 0, read = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
            // With a delegate attached the state is set anew and no program is bound; without one
            // the triangle's program must still be bound. Writing it as one comparison checks both
            // directions.
            EXPECT_EQ(attached, program == 0) << "the program stays bound unless the state was set anew";
            // GL's real bindings are compared with what the device believes is bound. A difference
            // would let the device skip a bind it needs and draw into the wrong framebuffer in a
            // later frame.
            EXPECT_EQ(GLuint(draw), m_Device->GetApi().GetFramebufferBinding(kFramebufferDraw).name) << attached;
            EXPECT_EQ(GLuint(read), m_Device->GetApi().GetFramebufferBinding(kFramebufferRead).name) << attached;
            EXPECT_FALSE(m_Device->IsScissorEnabled()) << attached;
            EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << attached;
            // The next frame's clear covers the whole target.
            SetRenderTargetToDisplaySurfaces(s->renderColorBuffer, s->renderDepthBuffer);
            m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
            s->layer->requestCapture();
            PresentFrameHookGLES();
            eagl::Image image;
            ASSERT_TRUE(s->layer->takeCapture(image));
            ASSERT_EQ(image.width, 1024);
            size_t blue = 0;
            // Counts the blue pixels of the whole image and does not sample a few. All 786432 must
            // match; had the old scissor survived, the clear would have coloured 256 of them.
            for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
                blue += image.rgba[i] == 0 && image.rgba[i + 1] == 0 && image.rgba[i + 2] == 255 ? 1 : 0;
            EXPECT_EQ(size_t(1024 * 768), blue) << attached;
        }
        m_Controller->renderDelegate = delegate;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // The player draws through a device client without a render thread: the frame's clear
    // owed to the screen is still left to a first camera clearing all of it (one clear a
    // frame, where the screen was cleared black and then again by the camera), and not owed
    // while calls are recorded for later.
    TEST_F(DisplayWithGLESDeviceTest, AFrameDrawnThroughAClientWithoutARenderThreadIsClearedOnce)
    {
        KolviDisplaySurfaceGLES* s = Surface();
        GfxDeviceClient client(kMemGfxDevice, 1);
        client.AdoptRealDevice(m_Device);
        ASSERT_FALSE(client.IsThreaded());
        SetGfxDevice(&client);
        // While a list is being recorded, calls do not reach the device at once. A clear owed to
        // the device would then be settled at the wrong time, so the function has to return false
        // and leave nothing owed, which the check after the recording confirms.
        ASSERT_TRUE(client.BeginRecording());
        EXPECT_FALSE(SetClearedRenderTargetToDisplaySurfaces(s->renderColorBuffer, s->renderDepthBuffer));
        GfxDisplayList* list = nullptr;
        client.EndRecording(&list, nullptr);
        if (list != nullptr)
            list->Release();
        EXPECT_FALSE(m_Device->GetCurrentFrameBuffer().OwesClear());

        // As in the player, a target of its own was drawn into before the frames (the
        // device's first choice of the screen is what it has at its start, with nothing owed).
        RenderSurfaceHandle other =
            m_Device->CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
        RenderTargetSetup otherSetup;
        otherSetup.depth = other;
        // Moves the device away from the screen by drawing into another target. Choosing the
        // screen below is then a real change of target, and that change is what makes the clear
        // owed.
        client.SetRenderTargets(otherSetup);
        client.Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Controller->suppressPresent = false;
        for (const bool cameraClearsAll : {true, false})
        {
            ASSERT_TRUE(SetClearedRenderTargetToDisplaySurfaces(s->renderColorBuffer, s->renderDepthBuffer));
            uint64_t clears = 0;
            {
                // Counts the GL calls that go through the device's function table while it lives.
                // The inner scope ends the counting before the present, so GL calls made for
                // presenting are not mixed in.
                glestest::GLCallCounter calls(m_Device->GetApi());
                calls.InstallAll();
                client.Clear(cameraClearsAll ? kGfxClearAll : kGfxClearDepth, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
                // Issues the owed clear if it is still open, so the count is final. A camera that
                // clears everything replaces the owed clear, which gives 1. A camera that clears
                // depth alone leaves the black clear to be done as well, which gives 2, and the
                // picture is then black and not blue.
                m_Device->GetCurrentFrameBuffer().SettleOwedClear();
                clears = calls.Count("glClear");
            }
            EXPECT_EQ(cameraClearsAll ? 1u : 2u, clears) << cameraClearsAll;
            s->layer->requestCapture();
            PresentFrameHookGLES();
            eagl::Image image;
            ASSERT_TRUE(s->layer->takeCapture(image));
            const uint8_t blue[4] = {0, 0, 255, 255}, black[4] = {0, 0, 0, 255};
            size_t expected = 0;
            for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
                expected += std::memcmp(&image.rgba[i], cameraClearsAll ? blue : black, 4) == 0 ? 1 : 0;
            EXPECT_EQ(size_t(image.width) * size_t(image.height), expected) << cameraClearsAll;
        }
        // The extra target is released while its device still exists, and the device is made
        // current again before `client` goes out of scope, so the global pointer does not outlive
        // the client.
        m_Device->DestroyRenderSurface(other);
        SetGfxDevice(m_Device);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    // The shell on Metal, opted in as the player's -force-metal does; no engine runs.
    class MetalDisplayTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            iphone::ScreenStateService::Set(nullptr);
            iphone::ResetPlainScreenState();
            iphone::ResetDisplayList();
            // The key has to be in the boot configuration before selectRenderingAPI reads it. The
            // configuration is shared by the process, so TearDown clears it; otherwise the OpenGL
            // ES tests that follow would select Metal.
            GetBootConfig().Append("force-metal", "", 0);
            m_Controller = std::make_unique<KolviAppController>();
            hk::ApplicationConfig config;
            config.device.widthPoints = 384;
            config.device.heightPoints = 512;
            config.device.scale = config.device.nativeScale = 2;
            m_App = std::make_unique<hk::Application>(config, m_Controller.get());
            m_Controller->selectRenderingAPI();
            ASSERT_EQ(m_Controller->selectedRenderingAPI(), apiMetal);
            m_Controller->createViews();
            m_Controller->callbackGfxInited();
            m_Main = m_Controller->mainDisplay();
            ASSERT_NE(m_Main, nullptr);
            ASSERT_NE(m_Main->surface(), nullptr);
            // Later tests cast the surface to its Metal form with static_cast, which does no check
            // at run time. This assertion is what makes that cast valid.
            ASSERT_EQ(m_Main->surface()->api, apiMetal);
        }
        void TearDown() override
        {
            KolviDestroyDisplaySurfaces();
            m_App.reset();
            m_Controller.reset();
            // The hooks and the device factory are process-wide and were set up when Metal was
            // selected. They are removed after the controller is gone, so that nothing still alive
            // in the shell needs them.
            RemoveMetalDisplayHooks();
            KolviSetMetalDeviceFactory(nullptr);
            GetBootConfig().Clear();
            hk::Screen::RemoveAll();
            iphone::ResetDisplayList();
        }

        std::unique_ptr<KolviAppController> m_Controller;
        std::unique_ptr<hk::Application> m_App;
        DisplayConnection* m_Main = nullptr;
    };

    // Asking a built display for its sizes does not build it again from the defaults: a
    // script reading the main display's size would undo its requested resolution.
    TEST_F(MetalDisplayTest, ReadingADisplaysSizesKeepsItsRequestedResolution)
    {
        KolviDisplaySurfaceBase* s = m_Main->surface();
        const uint32_t systemWidth = s->systemWidth;
        ASSERT_GT(systemWidth, 320u);
        m_Main->requestRenderingResolution(hk::Size{320, 240});
        // Carries out the stored request, so the target is 320 wide from here on. The rebuild
        // count is read afterwards and has to stay the same through both queries below.
        m_Main->present();
        ASSERT_EQ(s->targetWidth, 320u);
        const int rebuilds = m_Main->rebuildCounts().engine;
        int w = 0, h = 0;
        KolviGetDisplaySystemResolution(hk::Screen::Main(), &w, &h);
        EXPECT_EQ(w, int(systemWidth));
        // For a display that already has its surface, this call reports the target size, 320 x
        // 240, while the query above it reports the system size. Only a display without a surface
        // is built by it.
        KolviActivateScreenForRendering(hk::Screen::Main(), &w, &h);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        EXPECT_EQ(s->targetWidth, 320u);
        EXPECT_EQ(m_Main->rebuildCounts().engine, rebuilds);
    }
    // The device's frame start starts the frame of every Metal display: another screen's
    // surface takes its first drawable proxy again after the last frame's end dropped it.
    TEST_F(MetalDisplayTest, TheFrameStartsOnEveryMetalDisplay)
    {
        hk::Screen* external = hk::Screen::Connect(std::make_unique<hk::Screen>(hk::Size{640, 360}, 1, 1, 60));
        int w = 0, h = 0;
        KolviActivateScreenForRendering(external, &w, &h);
        EXPECT_EQ(w, 640);
        DisplayConnection* other = DisplayManager::Instance().display(external);
        ASSERT_NE(other, nullptr);
        ASSERT_NE(other->surface(), nullptr);
        auto* surface = static_cast<KolviDisplaySurfaceMTL*>(other->surface());
        auto* main = static_cast<KolviDisplaySurfaceMTL*>(m_Main->surface());
        // Ending the frame on both surfaces drops their colour textures, the state they are in
        // between two frames. The assertion below makes sure of that, as the test would otherwise
        // pass without the frame start doing anything.
        EndFrameRenderingMTL(surface);
        EndFrameRenderingMTL(main);
        ASSERT_FALSE(surface->systemColorTexture);
        GetShellMetalPlatform().StartFrameRendering();
        // Compares identity: the texture has to be the first drawable proxy itself. The next line
        // rules out the case where both are null, which would also compare equal.
        EXPECT_EQ(surface->systemColorTexture.get(), surface->drawableProxies[0].get());
        EXPECT_TRUE(surface->systemColorTexture);
        EXPECT_EQ(main->systemColorTexture.get(), main->drawableProxies[0].get());
        EXPECT_TRUE(hk::Screen::Disconnect(external));
    }

    // At shutdown the engine's records of every display's surfaces go, Metal ones too.
    TEST_F(MetalDisplayTest, ShutdownDestroysTheMetalEngineSurfaces)
    {
        auto* main = static_cast<KolviDisplaySurfaceMTL*>(m_Main->surface());
        const GfxThreadingMode mode = GetGfxThreadingMode();
        // The mode is set before the device is created, because it decides what kind of device
        // CreateMetalGfxDevice returns. In direct mode this is the device itself, which the cast
        // to GfxDeviceMetal needs. The old mode is put back at the end.
        SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
        auto* device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        // The device's first frame start gives the surfaces their engine records.
        GetShellMetalPlatform().StartFrameRendering();
        // Kept in a variable and checked after the shutdown. The null checks that follow would
        // mean nothing if the records had never been made, and a plain expectation lets the
        // cleanup below run even when this fails.
        const bool built = main->renderColorSurface != nullptr;
        KolviDestroyDisplaySurfaces();
        EXPECT_TRUE(built);
        EXPECT_EQ(main->renderColorSurface, nullptr);
        EXPECT_EQ(main->renderDepthSurface, nullptr);
        EXPECT_EQ(main->systemColorSurface, nullptr);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        // The destructor is called by hand and the memory returned with MemFree under the graphics
        // device label, in place of a plain delete. The global pointers are cleared first, so
        // nothing can reach the device while it is taken down, and the wait for the GPU comes
        // before the old threading mode is restored.
        device->~GfxDeviceMetal();
        MemFree(device, kMemGfxDevice);
        mtl::WaitGpuIdle();
        SetGfxThreadingMode(mode);
    }
} // namespace display_manager_tests
