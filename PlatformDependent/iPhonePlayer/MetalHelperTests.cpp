// The shell's Metal surfaces with the Metal device over them: created, resized and
// presented through the layer.
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include "platform/hostkit/Device.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Present receives only frame statistics, so the platform object below finds its surface
    // through this pointer. SetUp fills it and TearDown clears it.
    KolviDisplaySurfaceMTL* s_PresentedSurface = nullptr;

    // Gives each test its own layer, device, display surface and graphics device. The layer's
    // counters therefore start afresh in each test, and a check such as presentCount() == 1 counts
    // only that test's presents.
    class MetalSurfaceTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Capabilities are global, so they are reset here and again in TearDown to keep one
            // test's device from colouring the next one's.
            ResetGraphicsCaps();
            m_PreviousMode = GetGfxThreadingMode();
            // The mode has to be set before the graphics device is created. The previous one is
            // kept in m_PreviousMode for TearDown to put back.
            SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
            m_Layer = mtl::Make<qc::MetalLayer>();
            m_Device = mtl::Make<mtl::Device>();
            surface = KolviCreateDisplaySurfaceMTL(m_Layer.get(), m_Device.get());
            // Read before the fixture's own platform replaces it, because TearDown reinstalls
            // exactly this pointer.
            m_PreviousPlatform = &MetalPlatformService::Get();
            InstallMetalDisplayHooks(surface);
            s_PresentedSurface = surface;
            // Installed before the graphics device exists, so that a PresentFrame on that device
            // ends in PresentingPlatform::Present.
            MetalPlatformService::Set(&m_Platform);
            device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
            ASSERT_NE(device, nullptr);
            // Both global pointers name the same object: in direct mode no threaded client device
            // stands in front of the real one.
            SetGfxDevice(device);
            SetRealGfxDevice(device);
        }
        void TearDown() override
        {
            // Comes first because the teardown ends up waiting for the GPU, which has to be
            // running for that wait to finish.
            mtl::ResumeGpu();
            KolviDestroyDisplaySurfaceMTL(surface);
            s_PresentedSurface = nullptr;
            // The globals are cleared before the object dies, so nothing can look up a device that
            // is already destroyed.
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            // The destructor and the release of the memory are separate steps, since the memory
            // belongs to the kMemGfxDevice label and a plain delete would hand it to the wrong
            // allocator.
            device->~GfxDeviceMetal();
            MemFree(device, kMemGfxDevice);
            // Work already submitted finishes here, while the fixture's platform and Metal device
            // are still the installed ones.
            mtl::WaitGpuIdle();
            MetalPlatformService::Set(m_PreviousPlatform);
            SetMetalDevice(nullptr);
            SetGfxThreadingMode(m_PreviousMode);
            ResetGraphicsCaps();
        }

        // Value initialisation leaves every other setting at zero, so a test switches on only what
        // it names. The tests pass -1 for both sizes to get the system size: with a 64x32 system
        // size, targetWidth becomes 64.
        RenderingSurfaceParams Params(int renderW, int renderH, int samples = 1)
        {
            RenderingSurfaceParams p{};
            p.msaaSampleCount = samples;
            p.renderW = renderW;
            p.renderH = renderH;
            return p;
        }

        // One frame: optionally clears the display's render target, then presents.
        void Frame(bool drawToScreen, const ColorRGBAf& color)
        {
            // The begin, draw, end and present order is that of a real frame. A failed ASSERT
            // inside this helper leaves only the helper, and the calling test carries on with its
            // next line.
            device->BeginFrame();
            if (drawToScreen)
            {
                // Binding the back buffer is what makes the frame need the screen. With
                // drawToScreen false nothing refers to it, and no drawable is taken.
                RenderTargetSetup setup;
                setup.color[0] = device->GetBackBufferColorSurface();
                setup.colorCount = 1;
                setup.depth = device->GetBackBufferDepthSurface();
                ASSERT_TRUE(ApplyRenderTargetSetup(*device, setup));
                // Only the colour flag is passed, so the depth value 1.0 and stencil value 0 have
                // no effect here.
                device->Clear(kGfxClearColor, color, 1.0f, 0);
            }
            device->EndFrame();
            device->PresentFrame();
            EndFrameRenderingMTL(surface);
            // The tests read the present count and pixels straight after Frame returns, so the GPU
            // has to be done by then.
            mtl::WaitGpuIdle();
        }

        KolviDisplaySurfaceMTL* surface = nullptr;
        GfxDeviceMetal* device = nullptr;

      private:
        // The surface is created from raw pointers to these two objects. As members they outlive
        // TearDown, which destroys the surface.
        mtl::Ref<qc::MetalLayer> m_Layer;
        mtl::Ref<mtl::Device> m_Device;
        // What the application controller's present does for the main display.
        class PresentingPlatform : public ShellMetalPlatform
        {
          public:
            void Present(const MetalFrameStats&) override
            {
                // The resolve goes first because it brings an off-screen or multisampled picture
                // onto the drawable. Presenting before it would show a drawable that lacks the
                // frame.
                ResolveForPresentMTL(s_PresentedSurface);
                PresentMTL(s_PresentedSurface);
            }
        };
        PresentingPlatform m_Platform;
        MetalPlatformService* m_PreviousPlatform = nullptr;
        GfxThreadingMode m_PreviousMode = kGfxThreadingModeDirectDevice;

      protected:
        // Test bodies are classes derived from the fixture and cannot reach the private m_Layer,
        // so they go through this.
        qc::MetalLayer& layer() { return *m_Layer; }
    };

    // Builds the same surface three times: at the system size, smaller with multisampling, and
    // without depth. Each build also has to drop what the previous one had and it no longer needs.
    TEST_F(MetalSurfaceTest, SurfacesAreBuiltForTheSizesAndSettings)
    {
        RecreateSurfaceMTL(surface, Params(-1, -1), 64, 32);
        EXPECT_EQ(layer().drawableWidth(), 64u);
        EXPECT_EQ(layer().pixelFormat(), mtl::PixelFormatBGRA8Unorm);
        ASSERT_TRUE(surface->drawableProxies[0]);
        EXPECT_EQ(surface->drawableProxies[0]->label(), "DrawableProxy");
        EXPECT_FALSE(surface->targetColorTexture) << "same size, no multisampling: no off-screen target";
        ASSERT_TRUE(surface->depthTexture);
        // Depth and stencil share one combined texture, so both references must name the same
        // object.
        EXPECT_EQ(surface->depthTexture.get(), surface->stencilTexture.get());
        ASSERT_NE(surface->renderColorSurface, nullptr);
        EXPECT_EQ(AsMetalSurface(surface->renderColorSurface)->drawableSource, surface)
            << "the screen surface waits for the drawable";

        // A smaller rendering size with 4 samples: a multisampled target resolving into
        // an off-screen texture of that size.
        RecreateSurfaceMTL(surface, Params(32, 16, 4), 64, 32);
        ASSERT_TRUE(surface->targetAAColorTexture);
        EXPECT_EQ(surface->targetAAColorTexture->sampleCount(), 4u);
        EXPECT_EQ(surface->targetAAColorTexture->label(), "targetAAColorRT");
        ASSERT_TRUE(surface->targetColorTexture);
        EXPECT_EQ(surface->targetColorTexture->width(), 32u);
        EXPECT_EQ(surface->depthTexture->sampleCount(), 4u);
        // With 4 samples the frame draws into the multisampled texture and resolves into the 32x16
        // one. Neither is the drawable, so drawableSource is null and rendering has nothing to
        // wait for.
        const RenderSurfaceMetal* color = AsMetalSurface(surface->renderColorSurface);
        EXPECT_EQ(color->textures.texture.get(), surface->targetAAColorTexture.get());
        EXPECT_EQ(color->textures.resolveTexture.get(), surface->targetColorTexture.get());
        EXPECT_EQ(color->drawableSource, nullptr);

        // No depth asked for: a placeholder depth surface.
        RenderingSurfaceParams noDepth = Params(-1, -1);
        noDepth.disableDepthAndStencil = 1;
        RecreateSurfaceMTL(surface, noDepth, 64, 32);
        EXPECT_FALSE(surface->depthTexture);
        // The depth surface object still exists although it has no texture. Code that binds colour
        // and depth together therefore needs no special case, and the flag tells it that the depth
        // is never used.
        EXPECT_NE(surface->renderDepthSurface->flags & kSurfaceCreateNeverUsed, 0u);
    }

    // Each buffer set is rebuilt only when what it depends on changed. The old textures are
    // held, so a rebuilt one cannot come back at the same address.
    TEST_F(MetalSurfaceTest, ARecreationRebuildsOnlyTheBuffersThatNoLongerFit)
    {
        // The result tells whether anything was rebuilt: true for the first build, false when the
        // same request comes again.
        EXPECT_TRUE(RecreateSurfaceMTL(surface, Params(-1, -1), 64, 32));
        const mtl::Ref<mtl::Texture> proxy = surface->drawableProxies[0];
        const mtl::Ref<mtl::Texture> depth = surface->depthTexture;
        ASSERT_TRUE(proxy);
        ASSERT_TRUE(depth);
        EXPECT_FALSE(RecreateSurfaceMTL(surface, Params(-1, -1), 64, 32)) << "the same again rebuilds nothing";
        EXPECT_EQ(surface->depthTexture.get(), depth.get());

        // A resolution of its own: a new target and depth, the same drawables.
        EXPECT_TRUE(RecreateSurfaceMTL(surface, Params(40, 20), 64, 32));
        // The drawables follow the system size, still 64x32, and so stay. Depth has to match the
        // 40x20 colour target it is bound with, and so is replaced.
        EXPECT_EQ(surface->drawableProxies[0].get(), proxy.get());
        EXPECT_NE(surface->depthTexture.get(), depth.get());
        const mtl::Ref<mtl::Texture> target = surface->targetColorTexture;
        ASSERT_TRUE(target);
        EXPECT_EQ(target->width(), 40u);
        EXPECT_FALSE(RecreateSurfaceMTL(surface, Params(40, 20), 64, 32));
        EXPECT_EQ(surface->targetColorTexture.get(), target.get());

        // Back to the system size: no off-screen target any more.
        EXPECT_TRUE(RecreateSurfaceMTL(surface, Params(-1, -1), 64, 32));
        EXPECT_FALSE(surface->targetColorTexture);
        EXPECT_EQ(surface->targetWidth, 64u);
        EXPECT_EQ(surface->drawableProxies[0].get(), proxy.get());

        // Depth settings rebuild the depth only.
        const mtl::Ref<mtl::Texture> depthBefore = surface->depthTexture;
        RenderingSurfaceParams memoryless = Params(-1, -1);
        // A Metal texture's storage mode is fixed when it is created, so switching to memoryless
        // depth cannot reuse the existing texture.
        memoryless.metalMemorylessDepth = 1;
        EXPECT_TRUE(RecreateSurfaceMTL(surface, memoryless, 64, 32));
        EXPECT_NE(surface->depthTexture.get(), depthBefore.get());
        EXPECT_EQ(surface->drawableProxies[0].get(), proxy.get());

        // A turn changes the system size: every set is rebuilt.
        EXPECT_TRUE(RecreateSurfaceMTL(surface, memoryless, 32, 64));
        EXPECT_NE(surface->drawableProxies[0].get(), proxy.get());
        EXPECT_EQ(layer().drawableWidth(), 32u);
    }

    // A view's new size reaches the drawables before the surface is rebuilt for it.
    TEST_F(MetalSurfaceTest, TheEngineViewSizesTheMainDisplaysDrawables)
    {
        RecreateSurfaceMTL(surface, Params(-1, -1), 64, 32);
        // The view's size is in points and the drawable's in pixels: 50x20 points at scale 2 give
        // 100x40 pixels. Constructing the view is enough to resize the layer, with no call to
        // RecreateSurfaceMTL.
        KolviView view(hk::MakeRect(0, 0, 50, 20), 2.0);
        EXPECT_EQ(layer().drawableWidth(), 100u);
        EXPECT_EQ(layer().drawableHeight(), 40u);
        view.setBounds(hk::MakeRect(0, 0, 20, 50));
        // Layout is run by hand after the bounds change. The 20x50 points then become 40x100
        // pixels.
        view.layoutSubviews();
        EXPECT_EQ(layer().drawableWidth(), 40u);
        EXPECT_EQ(layer().drawableHeight(), 100u);
    }

    // A requested resolution becomes the screen's size once the surface is built for it, as
    // on OpenGL ES, so the cameras follow it.
    TEST_F(MetalSurfaceTest, TheRebuiltSurfacesSizeBecomesTheReportedSize)
    {
        // The screen state is shared by the whole process. It is reset before the test, and again
        // once the values are read, so that 40x20 does not leak into other tests.
        iphone::ResetPlainScreenState();
        // The reported screen is deliberately larger than the requested 40x20, so the final checks
        // can tell the two sizes apart.
        KolviReportScreenSize(128, 64, 1);
        RecreateSurfaceMTL(surface, Params(40, 20), 128, 64);
        KolviUpdateBackBufferMTL(surface);
        int w = 0, h = 0;
        KolviRequestedRenderingSize(&w, &h);
        iphone::ResetPlainScreenState();
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 20);
    }

    // Follows a red clear from the back buffer to the image the layer presented, then checks how
    // presents are spaced in time.
    TEST_F(MetalSurfaceTest, AFrameThatClearsTheScreenPresentsTheDrawable)
    {
        RecreateSurfaceMTL(surface, Params(-1, -1), 8, 4);
        Frame(true, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(layer().presentCount(), 1u);
        std::vector<uint8_t> image;
        uint64_t width = 0, height = 0;
        ASSERT_TRUE(layer().copyPresentedImage(image, width, height));
        ASSERT_EQ(width, 8u);
        ASSERT_EQ(height, 4u);
        // Steps one pixel, four bytes, at a time. Opaque red is stored as 0, 0, 255, 255, so
        // offset 2 holds red and offset 0 holds blue.
        for (size_t i = 0; i < image.size(); i += 4)
        {
            // BGRA in memory.
            ASSERT_EQ(image[i + 2], 255) << i;
            ASSERT_EQ(image[i + 0], 0) << i;
        }
        EXPECT_FALSE(surface->drawable) << "the frame's end lets the drawable go";
        // Works out the expected rate on its own: a target of at least 1 counts, anything else
        // falls back to 30. A target of 60 gives a minimum duration of 1/60, about 0.0167 seconds.
        const double fps = GetTargetFrameRate() >= 1 ? double(GetTargetFrameRate()) : 30.0;
        EXPECT_DOUBLE_EQ(layer().lastMinimumDuration(), 1.0 / fps) << "presents are paced to the target frame rate";

        // Before system version 10.3 a present has no pacing.
        const hk::DeviceProfile saved = hk::Device::Current().profile();
        hk::DeviceProfile profile = saved;
        profile.systemVersion = "10.2";
        hk::Device::Current().setProfile(profile);
        Frame(true, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        hk::Device::Current().setProfile(saved);
        EXPECT_EQ(layer().presentCount(), 2u);
        EXPECT_DOUBLE_EQ(layer().lastMinimumDuration(), 0.0);
    }

    TEST_F(MetalSurfaceTest, TheScreenImageOfAFrameRenderedOffScreenIsItsResolvedTarget)
    {
        // Multisampled at the screen's size, multisampled or not at a smaller size, and at
        // another aspect (fitted, black beside it): the screen's picture is what the frame
        // drew, resolved, as the host's screenshot reads it.
        const struct
        {
            // The green columns form a half-open range. The square 4x4 target fits an 8x4 screen
            // at scale 1, which leaves (8 - 4) / 2 = 2 black columns on each side, so green runs
            // from 2 up to but not including 6. A 4x2 target scales by 2 and fills all 8 columns.
            int renderW, renderH, samples;
            uint64_t firstGreenColumn, endGreenColumn;
        } cases[] = {{-1, -1, 4, 0, 8}, {4, 2, 1, 0, 8}, {4, 2, 4, 0, 8}, {4, 4, 4, 2, 6}, {-1, -1, 1, 0, 8}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.renderW << "x" << c.renderH << " " << c.samples);
            RecreateSurfaceMTL(surface, Params(c.renderW, c.renderH, c.samples), 8, 4);
            // All cases share one layer whose count keeps rising, so each compares with the count
            // it started from.
            const uint64_t before = layer().presentCount();
            Frame(true, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
            EXPECT_EQ(layer().presentCount(), before + 1);
            std::vector<uint8_t> image;
            uint64_t width = 0, height = 0;
            ASSERT_TRUE(KolviCopyMainDisplayImage(image, width, height));
            ASSERT_EQ(width, 8u);
            ASSERT_EQ(height, 4u);
            for (uint64_t i = 0; i < width * height; ++i)
            {
                // Pixels are numbered row by row: with a width of 8, i = 10 is column 2 of the
                // second row. Only the column decides the colour, because the bars stand at the
                // sides.
                const uint64_t x = i % width;
                const bool green = x >= c.firstGreenColumn && x < c.endGreenColumn;
                // BGRA in memory.
                ASSERT_EQ(image[i * 4 + 1], green ? 255 : 0) << x;
                ASSERT_EQ(image[i * 4 + 2], 0) << x;
                ASSERT_EQ(image[i * 4 + 3], 255) << x;
            }
        }
    }

    struct RefreshingHeadset : IVRDevice
    {
        bool GetActive() const override { return active; }
        float GetRefreshRate() const override { return 90.0f; }
        bool active = false;
    };

    TEST_F(MetalSurfaceTest, PresentsArePacedToTheTargetRateElseAnActiveHeadsetsElse30)
    {
        // The target frame rate is global, so it is restored at the end of the test.
        const int32_t previous = GetTargetFrameRate();
        RefreshingHeadset headset;
        // Declared after the headset and therefore destroyed before it, so the installed pointer
        // never outlives the object it names.
        ScopedXRDevice installed(&headset);
        // A target of 1 or more wins even over an active headset. Both 0 and -1 mean that no
        // target is set, and then only the headset's active flag chooses between 90 and 30.
        const struct
        {
            int32_t target;
            bool headsetActive;
            double expected;
        } cases[] = {
            {60, true, 60.0}, {-1, true, 90.0}, {0, true, 90.0}, {-1, false, 30.0}, {0, false, 30.0},
        };
        for (const auto& c : cases)
        {
            // Folds both inputs into one number for the failure message. The five cases give 601,
            // -9, 1, -10 and 0, so each can be told from the rest.
            SCOPED_TRACE(c.target * 10 + int(c.headsetActive));
            SetTargetFrameRate(c.target);
            headset.active = c.headsetActive;
            EXPECT_DOUBLE_EQ(MetalPresentTargetFrameRate(), c.expected);
        }
        SetTargetFrameRate(previous);
    }

    // At the system size without multisampling a surface normally has no off-screen target and
    // draws to the drawable directly. The texture cache request alone must force a target, and the
    // frame must still reach the layer.
    TEST_F(MetalSurfaceTest, ACoreVideoCacheRequestAtTheSystemSizeStillRendersOffScreen)
    {
        RenderingSurfaceParams p = Params(-1, -1);
        p.useCVTextureCache = 1;
        RecreateSurfaceMTL(surface, p, 8, 4);
        ASSERT_TRUE(surface->targetColorTexture);
        EXPECT_EQ(surface->targetColorTexture->label(), "targetColorRT");
        EXPECT_EQ(surface->targetColorTexture->width(), 8u);
        EXPECT_EQ(AsMetalSurface(surface->renderColorSurface)->textures.texture.get(),
                  surface->targetColorTexture.get());
        Frame(true, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(layer().presentCount(), 1u);
    }

    TEST_F(MetalSurfaceTest, ASecondaryDisplayPresentsOnItsOwnQueueAtTheFrameEnd)
    {
        RecreateSurfaceMTL(surface, Params(-1, -1), 8, 4);
        // Marking the surface as not the main display is what sends its present through a command
        // buffer of its own.
        surface->mainDisplay = false;
        QueueDrawablePresentMTL(surface);
        EXPECT_FALSE(surface->presentCommandBuffer) << "nothing to present before a drawable was taken";
        // Asking for the texture is what takes a drawable from the layer, so the second
        // QueueDrawablePresentMTL has something to present.
        ASSERT_NE(KolviCurrentDrawableTexture(surface), nullptr);
        QueueDrawablePresentMTL(surface);
        ASSERT_TRUE(surface->presentCommandBuffer);
        // The end of the frame lets the queued command buffer go. The present is counted once the
        // GPU has run it, hence the wait before the last check.
        EndFrameRenderingMTL(surface);
        EXPECT_FALSE(surface->presentCommandBuffer);
        mtl::WaitGpuIdle();
        EXPECT_EQ(layer().presentCount(), 1u);
    }

    // Drawables are taken lazily. Frame still calls PresentFrame here, and with no drawable taken
    // that present must do nothing.
    TEST_F(MetalSurfaceTest, AFrameThatNeverDrawsToTheScreenTakesNoDrawable)
    {
        RecreateSurfaceMTL(surface, Params(-1, -1), 8, 4);
        Frame(false, ColorRGBAf(0, 0, 0, 1));
        EXPECT_EQ(layer().drawablesHandedOut(), 0u);
        EXPECT_EQ(layer().presentCount(), 0u);
    }

    TEST_F(MetalSurfaceTest, AnOffScreenTargetIsBlittedOntoTheDrawableAtPresent)
    {
        RecreateSurfaceMTL(surface, Params(4, 2), 8, 4);
        ASSERT_TRUE(surface->targetColorTexture);
        Frame(true, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        // The 4x2 frame never touches the screen while drawing, so the single drawable is the one
        // the present copies the target onto.
        EXPECT_EQ(layer().drawablesHandedOut(), 1u);
        EXPECT_EQ(layer().presentCount(), 1u);
        // The target itself holds the clear.
        std::vector<uint8_t> pixels(4 * 2 * 4);
        // A row is 4 pixels of 4 bytes, hence the stride of 16 and a buffer of 32 bytes. Index 1
        // is the green byte of the first pixel.
        surface->targetColorTexture->getBytes(pixels.data(), 16, mtl::Region::Make2D(0, 0, 4, 2), 0);
        EXPECT_EQ(pixels[1], 255);
        // A resize rebuilds the target at the new size.
        RecreateSurfaceMTL(surface, Params(6, 3), 8, 4);
        EXPECT_EQ(surface->targetColorTexture->width(), 6u);
        Frame(true, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
        EXPECT_EQ(layer().presentCount(), 2u);
    }

    TEST_F(MetalSurfaceTest, PlugInsReachTheDeviceAndTheSurfacesTexturesThroughBothInterfaces)
    {
        InitializePluginInterfaceRegistry();
        PublishMetalPluginInterfaces();
        // The tables are looked up here but used after the registry has been cleaned up, so they
        // have to outlive it.
        PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
        const auto* first = reinterpret_cast<const KolviMetalPluginInterface*>(
            registry->GetInterfaceSplit(kMetalPluginInterfaceGUID.high, kMetalPluginInterfaceGUID.low));
        const auto* second = reinterpret_cast<const KolviMetalPluginInterface*>(
            registry->GetInterfaceSplit(kMetalPluginInterfaceV2GUID.high, kMetalPluginInterfaceV2GUID.low));
        CleanupPluginInterfaceRegistry();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second) << "two tables";

        // Both tables go through identical steps, each in a frame of its own, which is why two
        // presents are expected at the end.
        for (const KolviMetalPluginInterface* table : {first, second})
        {
            RecreateSurfaceMTL(surface, Params(-1, -1), 8, 4);
            device->BeginFrame();
            EXPECT_EQ(table->MetalDevice(), surface->device.get());
            EXPECT_NE(table->CurrentCommandBuffer(), nullptr) << "made on demand";
            RenderSurfaceMetal* color = table->RenderBufferFromHandle(surface->renderColorSurface);
            RenderSurfaceMetal* depth = table->RenderBufferFromHandle(surface->renderDepthSurface);
            ASSERT_NE(color, nullptr);
            ASSERT_NE(depth, nullptr);
            // Asking for the screen's texture takes the frame's drawable, once.
            const uint64_t handedOut = layer().drawablesHandedOut();
            // The first request swaps the waiting screen surface for the drawable's real texture,
            // so drawableSource becomes null. A second request must return the same texture and
            // leave the count of drawables one higher, not two.
            mtl::Texture* screen = table->TextureFromRenderBuffer(color);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen, surface->systemColorTexture.get());
            EXPECT_EQ(table->TextureFromRenderBuffer(color), screen);
            EXPECT_EQ(layer().drawablesHandedOut(), handedOut + 1);
            EXPECT_EQ(color->drawableSource, nullptr);
            EXPECT_EQ(table->AATextureFromRenderBuffer(color), nullptr) << "no multisampling";
            EXPECT_EQ(table->StencilTextureFromRenderBuffer(color), nullptr);
            EXPECT_EQ(table->AATextureFromRenderBuffer(depth), nullptr);
            EXPECT_EQ(table->StencilTextureFromRenderBuffer(depth), surface->stencilTexture.get());
            EXPECT_EQ(table->RenderBufferFromHandle(nullptr), nullptr);

            // Inside a pass: the open encoder and a copy of the pass descriptor.
            RenderTargetSetup setup;
            setup.color[0] = RenderSurfaceHandle(surface->renderColorSurface);
            setup.colorCount = 1;
            setup.depth = RenderSurfaceHandle(surface->renderDepthSurface);
            ASSERT_TRUE(ApplyRenderTargetSetup(*device, setup));
            // Opens the render pass now instead of leaving it to a draw call, so there is an
            // encoder and a descriptor for the table to hand out.
            device->EnsureRenderEncoder();
            {
                // The descriptor copy is autoreleased, so it is used only inside this block and
                // goes when the pool drains.
                mtl::AutoreleasePool pool;
                mtl::RenderPassDescriptor* copy = table->CurrentRenderPassDescriptor();
                ASSERT_NE(copy, nullptr);
                // A plug-in gets its own descriptor, so changes it makes cannot reach the one the
                // device works with.
                EXPECT_NE(copy, device->GetContext().renderPassDescriptor.get());
                ASSERT_TRUE(copy->colorAttachments.object(0)->texture);
                EXPECT_EQ(copy->colorAttachments.object(0)->texture.get(), screen);
            }
            EXPECT_NE(table->CurrentCommandEncoder(), nullptr);
            table->EndCurrentCommandEncoder();
            // Unlike the command buffer, an encoder is not made on demand: once the plug-in has
            // ended it, the table reports null.
            EXPECT_EQ(table->CurrentCommandEncoder(), nullptr);
            device->EndFrame();
            device->PresentFrame();
            mtl::WaitGpuIdle();
        }
        EXPECT_EQ(layer().presentCount(), 2u);
    }

    // Versions become major * 10000 + minor * 100 + patch, so 12.1.3 gives 120103. Missing or
    // unreadable parts count as 0. A part above 99 is capped, so 1.250.7 gives 10000 + 9900 + 7 =
    // 19907 and the minor number cannot spill into the major one.
    TEST(MetalOSVersion, SystemVersionTexts)
    {
        const std::pair<const char*, int> cases[] = {
            {"12.1.3", 120103}, {"10.3", 100300}, {"9", 90000}, {"", 0}, {"11.x", 110000}, {"1.250.7", 19907},
        };
        for (const auto& c : cases)
            EXPECT_EQ(MetalOSVersionFromString(c.first), c.second) << c.first;
    }
} // namespace
