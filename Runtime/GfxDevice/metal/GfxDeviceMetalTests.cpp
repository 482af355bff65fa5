// The Metal device run directly over the CPU-memory GPU layer: clears and read-backs,
// uploads, copies, blits and mips, MSAA resolves, draws through the pipeline cache,
// frames in flight, scratch reuse, the final blit and the draw counts of a small scene.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/Allocator/FixedSizeAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDrawBuffersBatch.h"

#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/ScratchMemoryMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/FramebufferDepthMemoryless.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Profiler/FrameTimingRecord.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/Thread.h"

#include "platform/metal/Metal.h"

#include <functional>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Holds the raw pointer through which the fixture and its platform service share one
    // mtl::Device. SetUp stores the device here before CreateMetalGfxDevice runs,
    // TestMetalPlatform::MetalDevice hands it on, the tests use it to make textures of their own,
    // and TearDown nulls it. The slot owns nothing: m_MetalDevice in the fixture keeps the object
    // alive. Returning a reference to a function-local static lets callers assign through the call
    // and avoids any dependence on static initialisation order.
    mtl::Device*& TestMetalDevice()
    {
        static mtl::Device* device = nullptr;
        return device;
    }

    // The drawable the test shell hands out for a display surface, or null.
    mtl::Texture*& TestDrawable()
    {
        // The slot takes no reference. A test that fills it has to keep its texture alive for as
        // long as the device may ask for the drawable, and has to null the slot before its own Ref
        // goes, because the platform service returns whatever pointer is found here.
        static mtl::Texture* drawable = nullptr;
        return drawable;
    }

    // A vertex and fragment program pair in the layer's source form.
    const char kProgramSource[] = "#include <metal_stdlib>\n"
                                  "using namespace metal;\n"
                                  "struct VIn { float4 pos [[ attribute(0) ]]; };\n"
                                  "vertex float4 vmain(VIn input [[ stage_in ]]) { return input.pos; }\n"
                                  "fragment half4 fmain() { return half4(1.0); }\n";

    // Gives each test a fresh GfxDeviceMetal installed as both the current and the real device in
    // direct mode, and puts the process back as it was afterwards. The helpers create surfaces
    // that TearDown destroys, bind them, and read them back. Tests usually record work, end it
    // with FinishRendering, and then look either at texture bytes or at the encoders, draws and
    // dispatches that the CPU-memory layer recorded.
    class GfxDeviceMetalTest : public ::testing::Test
    {
      protected:
        // The order matters here. The caps are reset and old validation errors drained first, so
        // nothing from an earlier test is counted against this one. The previous mode, devices and
        // platform are saved before they are replaced. The Metal device and the platform service
        // are in place before CreateMetalGfxDevice is called.
        void SetUp() override
        {
            ResetGraphicsCaps();
            // The returned list is thrown away on purpose: taking the errors empties the layer's
            // store, so the check at the end of TearDown sees just what this test caused.
            mtl::TakeValidationErrors();
            m_PreviousMode = GetGfxThreadingMode();
            SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
            m_PreviousDevice = GetGfxDeviceUnchecked();
            m_PreviousReal = GetRealGfxDeviceAlt();
            m_MetalDevice = mtl::Make<mtl::Device>();
            TestMetalDevice() = m_MetalDevice.get();
            m_PreviousPlatform = &MetalPlatformService::Get();
            MetalPlatformService::Set(&m_Platform);
            device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
            ASSERT_NE(device, nullptr);
            SetGfxDevice(device);
            SetRealGfxDevice(device);
            // Drops whatever creating the device logged, so the exact counts that tests expect
            // from the log start at zero.
            log.Clear();
        }
        // Undoes SetUp in an order that keeps each thing alive while something still needs it:
        // surfaces go while the device is still registered, the global pointers are cleared before
        // the device is destroyed, and the saved devices, mode and platform return only after the
        // GPU is idle. The two checks, on the native texture cache and on validation errors,
        // therefore cover the destruction of the device as well as the test body.
        void TearDown() override
        {
            // Some tests pause the GPU. Resuming it first lets the waits that follow come to an
            // end even if a test left while it was paused.
            mtl::ResumeGpu();
            for (RenderSurfaceHandle& surface : m_Surfaces)
                device->DestroyRenderSurface(surface);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            // The destructor is called by hand and the block then freed under kMemGfxDevice, so
            // the memory goes back through the engine's labelled allocator and not through the
            // global operator delete.
            device->~GfxDeviceMetal();
            MemFree(device, kMemGfxDevice);
            mtl::WaitGpuIdle();
            // Checked after the device is gone, since dropping the handed-out textures is part of
            // its destruction. AHandedOutNativeTextureFollowsSameShapeUploads ends with one ID
            // still handed out and depends on this line for its last check.
            EXPECT_EQ(GetNativeTextureCacheCount(), 0u) << "the destroyed device left handed-out textures behind";
            SetGfxDevice(m_PreviousDevice);
            SetRealGfxDevice(m_PreviousReal);
            SetGfxThreadingMode(m_PreviousMode);
            MetalPlatformService::Set(m_PreviousPlatform);
            TestMetalDevice() = nullptr;
            SetMetalDevice(nullptr);
            ResetGraphicsCaps();
            // Comparing with an empty list, and not just testing for emptiness, makes a failure
            // print the text of each validation message.
            EXPECT_EQ(mtl::TakeValidationErrors(), std::vector<std::string>()) << "unexpected validation errors";
        }

        // Creates a colour surface under a new texture ID and remembers its handle for TearDown. A
        // test must not destroy such a surface itself, because m_Surfaces keeps a copy of the
        // handle and TearDown would destroy the same surface again. Tests that need another
        // dimension, a depth or an earlier destruction call CreateRenderColorSurface directly.
        RenderSurfaceHandle ColorTarget(int width, int height, int samples = 1, uint32_t flags = 0,
                                        GraphicsFormat format = kFormatRGBA8_UNorm, int mips = 1)
        {
            RenderSurfaceHandle s = device->CreateRenderColorSurface(device->CreateTextureID(), width, height, samples,
                                                                     1, mips, kTexDim2D, flags, format);
            m_Surfaces.push_back(s);
            return s;
        }
        // Differs from ColorTarget in passing an empty TextureID: no ID is reserved for the depth
        // surface. It is tracked the same way, so TearDown destroys it too.
        RenderSurfaceHandle DepthTarget(int width, int height, int samples = 1)
        {
            RenderSurfaceHandle s = device->CreateRenderDepthSurface(TextureID(), width, height, samples, 1, kTexDim2D,
                                                                     kDepthFormatMin24bits_Stencil, 0);
            m_Surfaces.push_back(s);
            return s;
        }
        // Binds one colour target, and optionally a depth target, with the default level, face,
        // slice and actions of RenderTargetSetup. The fatal assertion returns only from this
        // helper; the calling test goes on unless it looks at HasFatalFailure.
        void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth = RenderSurfaceHandle())
        {
            RenderTargetSetup setup;
            setup.color[0] = color;
            setup.colorCount = 1;
            setup.depth = depth;
            ASSERT_TRUE(ApplyRenderTargetSetup(*device, setup));
        }
        // Reads the active target as tightly packed RGBA8, four bytes a pixel. The buffer starts
        // out as 0xCD, so pixels that the read-back did not write stand out from a black or
        // cleared result. EXPECT is used because a function that returns a value cannot contain
        // gtest's fatal assertions.
        std::vector<uint8_t> ReadTarget(int width, int height)
        {
            std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xCD);
            EXPECT_TRUE(device->ReadbackRenderTargetRGBA8(0, 0, width, height, pixels.data()));
            return pixels;
        }
        static mtl::Texture* SurfaceTexture(RenderSurfaceHandle s)
        {
            // Borrowed from the surface without a reference. Code that replaces the surface's
            // texture, such as a grab into a private destination, makes an earlier result stale,
            // so tests ask again after such a call.
            return AsMetalSurface(s.object)->textures.texture.get();
        }
        // The render encoders of the command buffers committed so far (and the open one).
        static std::vector<const mtl::RenderCommandEncoder*> RenderEncoders(mtl::CommandBuffer* buffer)
        {
            // The kind is compared before the cast, which is what makes the static_cast to a
            // render encoder valid. The pointers are borrowed from the command buffer's own list
            // and last no longer than that buffer.
            std::vector<const mtl::RenderCommandEncoder*> out;
            for (const mtl::Ref<mtl::CommandEncoder>& e : buffer->encoders())
                if (e->kind() == mtl::CommandEncoder::Render)
                    out.push_back(static_cast<const mtl::RenderCommandEncoder*>(e.get()));
            return out;
        }

        // The record the last present handed the shell, and how many presents there were.
        const MetalFrameStats& PresentedStats() const { return m_Platform.presented; }
        int PresentCount() const { return m_Platform.presentCount; }

        // Created in SetUp and destroyed by hand in TearDown, so no smart pointer may hold it.
        GfxDeviceMetal* device = nullptr;
        // Captures what the device logs. Count and CountPrints look for a piece of a message, and
        // tests that run several cases call Clear between them so that each case is counted alone.
        GfxLogCapture log;

      private:
        // The owning reference to the Metal device. As a fixture member it is released only when
        // the fixture object is destroyed, which is after TearDown has destroyed the
        // GfxDeviceMetal that uses it.
        mtl::Ref<mtl::Device> m_MetalDevice;
        // Copies of the handles made by ColorTarget and DepthTarget, destroyed at the start of
        // TearDown.
        std::vector<RenderSurfaceHandle> m_Surfaces;
        // Stands between the device and the test: it supplies the Metal device and the drawable
        // from the two slots above, and records presents. The argument of CurrentDrawableTexture
        // is ignored, so one drawable serves whichever display surface asks.
        class TestMetalPlatform : public NullMetalPlatformService
        {
          public:
            mtl::Device* MetalDevice() override { return TestMetalDevice(); }
            mtl::Texture* CurrentDrawableTexture(void*) override { return TestDrawable(); }
            void Present(const MetalFrameStats& stats) override
            {
                // Kept by value, so the record can be examined after the frame that produced it is
                // over.
                presented = stats;
                ++presentCount;
            }
            MetalFrameStats presented = {};
            int presentCount = 0;
        };
        // Installed by address in MetalPlatformService, hence a member: it has to outlive the
        // device, and TearDown puts the previous service back before the fixture goes.
        TestMetalPlatform m_Platform;
        MetalPlatformService* m_PreviousPlatform = nullptr;
        GfxThreadingMode m_PreviousMode = kGfxThreadingModeDirectDevice;
        GfxDevice* m_PreviousDevice = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
    };

    TEST_F(GfxDeviceMetalTest, ClearingARenderTextureAndReadingItBackGivesTheClearColour)
    {
        RenderSurfaceHandle target = ColorTarget(8, 4);
        Bind(target);
        // With nothing drawn after it, a clear can stay pending until a pass is opened, as
        // PassesClearTheReversedDepth shows. The read-back therefore has to carry the clear out
        // before it copies the pixels.
        device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
        const std::vector<uint8_t> pixels = ReadTarget(8, 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            ASSERT_EQ(pixels[i + 0], 255) << i;
            // A clear value of 0.5 becomes 0.5 * 255 = 127.5 in an 8-bit channel, and the layer
            // rounds that up to 128.
            ASSERT_EQ(pixels[i + 1], 128) << i;
            ASSERT_EQ(pixels[i + 2], 0) << i;
            ASSERT_EQ(pixels[i + 3], 255) << i;
        }
    }
    // The default depth-stencil format is one the device can make: 24-bit depth with stencil
    // has no Metal pixel format here, so the device names 32-bit float depth with stencil.
    TEST_F(GfxDeviceMetalTest, TheDefaultDepthStencilFormatIsOneTheDeviceCanMake)
    {
        const GraphicsFormat chosen = GraphicsFormat(GetGraphicsCaps().defaultFormats[kDefaultFormatDepthStencil]);
        EXPECT_EQ(chosen, kFormatD32_SFloat_S8_UInt);
        // A pixel format of zero means that Metal has no counterpart. The chosen default has to
        // map to something, while the 24-bit format has to map to zero; if the second line ever
        // changed, the reason for preferring 32-bit float depth would be gone.
        EXPECT_NE(GetMetalPixelFormat(chosen), 0u);
        EXPECT_EQ(GetMetalPixelFormat(kFormatD24_UNorm_S8_UInt), 0u);
    }

    // Giving up a bound surface's contents stores nothing of it at the end of the pass and
    // leaves the surface to be set up for its next pass without loading them.
    TEST_F(GfxDeviceMetalTest, GivingUpASurfacesContentsNeitherStoresNorLoadsThem)
    {
        RenderSurfaceHandle target = ColorTarget(8, 4);
        Bind(target);
        // Set to load first, so that the change to don't-care made by SetSurfaceFlags can be seen.
        target.object->loadAction = kLoadActionLoad;
        device->SetSurfaceFlags(target);
        EXPECT_EQ(target.object->loadAction, kLoadActionDontCare);
        // Two places have to agree: the surface's own load action governs its next pass, and the
        // active setup's store action governs the end of the pass it is bound in now.
        const RenderTargetSetup& active = device->GetContext().renderTargetSetup;
        EXPECT_EQ(active.colorStoreAction[0], kStoreActionDontCare);
        // A handle without a surface has to be accepted and do nothing; reaching the end of the
        // test is the check.
        device->SetSurfaceFlags(RenderSurfaceHandle());
    }

    // Bytes of one level of a texture (waits for the GPU first).
    std::vector<uint8_t> TextureBytes(mtl::Texture* t, int level = 0, int slice = 0)
    {
        // Waiting covers work that has been committed. Commands still being encoded are not on the
        // GPU yet, so tests that want them included call FinishRendering before asking for bytes.
        mtl::WaitGpuIdle();
        // Each side is halved per level but never falls below one texel. Level 5 of a 64 x 16
        // texture is 64 >> 5 = 2 wide, while 16 >> 5 = 0 is raised to 1.
        const mtl::NSUInteger w = std::max<mtl::NSUInteger>(t->width() >> level, 1);
        const mtl::NSUInteger h = std::max<mtl::NSUInteger>(t->height() >> level, 1);
        // Rows are packed without padding, so the result can be compared directly with the bytes
        // that were uploaded.
        const size_t row = mtl::BytesPerRowFor(t->pixelFormat(), w);
        std::vector<uint8_t> out(row * h);
        t->getBytes(out.data(), row, row * h, mtl::Region::Make2D(0, 0, w, h), mtl::NSUInteger(level),
                    mtl::NSUInteger(slice));
        return out;
    }

    // Byte i holds seed + 7 * i modulo 256; seed 3 gives 3, 10, 17 and so on. As 7 is odd, the
    // values do not repeat within 256 bytes, so a shifted row or column shows up, and two patterns
    // with different seeds differ at every index. Longer runs repeat with a period of 256.
    std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(seed + i * 7);
        return bytes;
    }

    TEST_F(GfxDeviceMetalTest, ClearingTheBackBufferAndReadingItBackGivesTheClearColour)
    {
        // The shell's drawable: a shared texture the back buffer renders into.
        static mtl::Ref<mtl::Texture> drawable;
        mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
        d->pixelFormat = mtl::PixelFormatBGRA8Unorm;
        d->width = 6;
        d->height = 3;
        d->usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
        drawable = TestMetalDevice()->newTextureWithDescriptor(*d);
        // The back buffer's colour record is reached through a global accessor and not created by
        // the fixture, so the test fills in size and texture by hand and has to take the texture
        // out again at the end.
        RenderSurfaceMetal& color = GetMetalBackBufferColor();
        color.width = 6;
        color.height = 3;
        color.textures.texture = drawable;
        Bind(RenderSurfaceHandle(&color));
        device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        std::vector<uint8_t> pixels(6 * 3 * 4);
        ASSERT_TRUE(device->ReadbackTexture(0, 0, 6, 3, pixels.data()));
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            // The drawable stores BGRA, but the read-back promises RGBA: blue has to arrive at
            // index 2 with nothing at index 0. Without the channel swap the two would change
            // places.
            ASSERT_EQ(pixels[i + 0], 0) << i;
            ASSERT_EQ(pixels[i + 2], 255) << i;
            ASSERT_EQ(pixels[i + 3], 255) << i;
        }
        // Both references are dropped so that no texture of this test's Metal device stays in the
        // global record or in the function's static variable once the device is gone.
        color.textures.texture = mtl::Ref<mtl::Texture>();
        drawable = mtl::Ref<mtl::Texture>();
    }

    // The screen capture reads the back buffer bottom-up and converts any of its formats into
    // 8-bit RGBA: the destination's first row is the back buffer's last.
    TEST_F(GfxDeviceMetalTest, ScreenCaptureGivesEveryBackBufferFormatAsRGBA8RowsFromTheBottom)
    {
        // Rows of the back buffer, top to bottom: red, green, blue (RGBA).
        const uint8_t rows[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        // One 8-bit format that needs a channel swap and one half-float format that needs a real
        // conversion. Both start from the same three rows and have to give the same RGBA8 bytes.
        for (const mtl::PixelFormat format : {mtl::PixelFormatBGRA8Unorm, mtl::PixelFormatRGBA16Float})
        {
            SCOPED_TRACE(testing::Message() << "Metal format " << int(format));
            mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
            d->pixelFormat = format;
            d->width = 2;
            d->height = 3;
            d->usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
            mtl::Ref<mtl::Texture> drawable = TestMetalDevice()->newTextureWithDescriptor(*d);
            const bool half = format == mtl::PixelFormatRGBA16Float;
            for (int y = 0; y < 3; ++y)
            {
                // Both encodings of the row are built, and the upload below picks the one that
                // suits the format.
                std::vector<uint8_t> row8;
                std::vector<uint16_t> row16;
                for (int x = 0; x < 2; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        // For the BGRA texture, the byte at position c comes from channel 2 - c:
                        // position 0 takes blue (2), 1 takes green, 2 takes red (0), and alpha
                        // stays at 3. The half-float texture stores its channels in RGBA order, so
                        // c is used unchanged.
                        const int channel = half ? c : (c == 3 ? 3 : 2 - c); // BGRA in memory
                        row8.push_back(rows[y][channel]);
                        row16.push_back(FloatToHalf(rows[y][c] / 255.0f));
                    }
                // A row is two pixels: 2 * 8 = 16 bytes for half floats, 2 * 4 = 8 for BGRA. The
                // cast to const void* gives both branches of the conditional a common pointer
                // type.
                drawable->replaceRegion(mtl::Region::Make2D(0, mtl::NSUInteger(y), 2, 1), 0,
                                        half ? static_cast<const void*>(row16.data()) : row8.data(), half ? 16 : 8);
            }
            // No target is bound in this test. Filling the back buffer's record is enough for the
            // capture to find its texture.
            RenderSurfaceMetal& color = GetMetalBackBufferColor();
            color.width = 2;
            color.height = 3;
            color.textures.texture = drawable;
            std::vector<uint8_t> pixels(2 * 3 * 4, 0xCD);
            ASSERT_TRUE(device->ReadbackTexture(0, 0, 2, 3, pixels.data()));
            // Row y of the capture is compared with row 2 - y of the back buffer: the first row
            // captured has to be blue, the bottom row, and the last has to be red.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 2; ++x)
                    for (int c = 0; c < 4; ++c)
                        EXPECT_EQ(pixels[size_t((y * 2 + x) * 4 + c)], rows[2 - y][c]) << x << "," << y << "," << c;
            // The local drawable dies at the end of this iteration. The global record's reference
            // is dropped as well, so the next format starts without a texture.
            color.textures.texture = mtl::Ref<mtl::Texture>();
        }
    }

    // The drawable takes the place of whatever the pass was to render into: the resolve
    // target of a multisampled pass, or the render texture of a pass drawn single-sampled
    // straight into the back buffer's resolve texture (no memoryless targets).
    TEST_F(GfxDeviceMetalTest, TheDrawableTakesTheRoleOfThePassesTargetNotOfTheSurfacesTexture)
    {
        struct Case
        {
            const char* name;
            uint32_t useFlags;
            bool drawableRendered; // else resolved into
        };
        const Case cases[] = {
            {"multisampled pass", 0, false},
            {"single-sampled into the resolve texture", kMetalSurfaceRenderSingleSampled, true},
        };
        // With memoryless targets available, a surface flagged as single-sampled still counts its
        // four samples, as RenderPassFormatsAreNumberedByTheirFormats shows. Switching the
        // capability off is what lets the second case render straight into the resolve texture.
        GetGraphicsCapsMetal().memorylessRenderTargets = false;
        auto texture = [](int samples)
        {
            mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
            d->pixelFormat = mtl::PixelFormatBGRA8Unorm;
            d->width = 4;
            d->height = 4;
            d->sampleCount = mtl::NSUInteger(samples);
            // A sample count above one is only valid with the multisample texture type, so the
            // type has to follow the count.
            d->textureType = samples > 1 ? mtl::TextureType2DMultisample : mtl::TextureType2D;
            d->usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
            return TestMetalDevice()->newTextureWithDescriptor(*d);
        };
        // Only its address matters: it marks the back buffer as having a display surface to ask
        // for a drawable. The test's platform service ignores the value.
        int displaySurface = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Three separate textures of the same size, so that comparing pointers tells which of
            // them ended up in which role.
            mtl::Ref<mtl::Texture> multisampled = texture(4);
            mtl::Ref<mtl::Texture> resolve = texture(1);
            mtl::Ref<mtl::Texture> drawable = texture(1);
            TestDrawable() = drawable.get();
            RenderSurfaceMetal& color = GetMetalBackBufferColor();
            color.width = 4;
            color.height = 4;
            color.samples = 4;
            color.useFlags = c.useFlags;
            color.textures.texture = multisampled;
            color.textures.resolveTexture = resolve;
            color.drawableSource = &displaySurface;
            Bind(RenderSurfaceHandle(&color));
            // CreateRenderPassDescriptor returns a reference the caller owns, and the Ref built
            // from the raw pointer takes one more. The release on the next line gives back the
            // returned one, leaving the Ref as the single owner; without it the descriptor would
            // leak. The other tests that ask for a pass descriptor follow the same pattern.
            mtl::Ref<mtl::RenderPassDescriptor> pass(device->CreateRenderPassDescriptor());
            pass->release();
            const mtl::RenderPassColorAttachmentDescriptor* attachment = pass->colorAttachments.existing(0);
            ASSERT_NE(attachment, nullptr);
            // In the single-sampled pass the drawable is the texture rendered into and nothing is
            // left to resolve. In the multisampled pass the four-sample texture stays the render
            // target and the drawable receives the resolve.
            if (c.drawableRendered)
            {
                EXPECT_EQ(attachment->texture.get(), drawable.get());
                EXPECT_EQ(attachment->resolveTexture.get(), nullptr);
            }
            else
            {
                EXPECT_EQ(attachment->texture.get(), multisampled.get());
                EXPECT_EQ(attachment->resolveTexture.get(), drawable.get());
            }
            // True for both cases: even when the drawable is rendered into directly, the surface's
            // resolve slot has to point at it and no longer at the texture the test put there.
            EXPECT_EQ(color.textures.resolveTexture.get(), drawable.get())
                << "the surface's resolve texture is replaced";
            // The drawable and the other textures die with this iteration, so the slot and the
            // shared back buffer record are cleared. Samples and use flags go back as well,
            // because later users of the same record expect a plain single-sampled surface.
            TestDrawable() = nullptr;
            color.samples = 1;
            color.useFlags = 0;
            color.textures.texture = mtl::Ref<mtl::Texture>();
            color.textures.resolveTexture = mtl::Ref<mtl::Texture>();
        }
    }

    // ReadPixels' path: the active target's rectangle lands in a CPU image at the
    // destination offset, in the image's own format, rows in the same order as the
    // screen capture gives them; nothing outside the rectangle is touched.
    TEST_F(GfxDeviceMetalTest, ReadbackImageMatchesTheScreenCaptureAndConvertsIntoTheImageFormat)
    {
        static mtl::Ref<mtl::Texture> drawable;
        mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
        d->pixelFormat = mtl::PixelFormatBGRA8Unorm;
        d->width = 4;
        d->height = 3;
        d->usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
        drawable = TestMetalDevice()->newTextureWithDescriptor(*d);
        // Every pixel of the 4 x 3 target differs from its neighbours, so a rectangle read from a
        // wrong offset cannot match by accident.
        const std::vector<uint8_t> pattern = Pattern(4 * 3 * 4, 11);
        drawable->replaceRegion(mtl::Region::Make2D(0, 0, 4, 3), 0, pattern.data(), 4 * 4);
        RenderSurfaceMetal& color = GetMetalBackBufferColor();
        color.width = 4;
        color.height = 3;
        color.textures.texture = drawable;
        Bind(RenderSurfaceHandle(&color));

        // The screen capture serves as the reference for the rest of the test: it already has the
        // row order and RGBA channel order that ReadbackImage is expected to give.
        std::vector<uint8_t> capture(4 * 3 * 4);
        ASSERT_TRUE(device->ReadbackTexture(0, 0, 4, 3, capture.data()));

        Image whole(4, 3, kTexFormatRGBA32);
        ASSERT_TRUE(device->ReadbackImage(whole, 0, 0, 4, 3, 0, 0));
        // One memcmp over all rows works because a row of four RGBA32 pixels is 16 bytes in the
        // capture and has to be the same in the image.
        EXPECT_EQ(0, std::memcmp(whole.GetImageData(), capture.data(), capture.size()));

        // A 2x2 rectangle from (1,1) into an RGB24 image at (1,2); the rest keeps its fill.
        Image part(3, 5, kTexFormatRGB24);
        // The fill covers whole rows by GetRowBytes, which may be longer than three pixels of
        // three bytes, so the image starts in a known state wherever its rows begin.
        std::memset(part.GetImageData(), 0x5A, size_t(part.GetRowBytes()) * 5);
        ASSERT_TRUE(device->ReadbackImage(part, 1, 1, 2, 2, 1, 2));
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const uint8_t* got = part.GetImageData() + row * part.GetRowBytes() + column * 3;
                // The rectangle is two pixels wide and high and lands at column 1, row 2: rows 2
                // and 3, and columns 1 and 2, the last two of three.
                const bool inside = row >= 2 && row < 4 && column >= 1;
                for (int c = 0; c < 3; ++c)
                {
                    // Destination (column, row) maps back to capture position (column, row - 1).
                    // Destination (1, 2) takes capture pixel (1, 1), which is pixel 1 * 4 + 1 = 5
                    // and byte 20. Only three channels are compared; the conversion to RGB24 drops
                    // alpha.
                    const uint8_t expected =
                        inside ? capture[size_t((row - 2 + 1) * 4 + (column - 1 + 1)) * 4 + size_t(c)] : 0x5A;
                    ASSERT_EQ(got[c], expected) << row << "," << column << "," << c;
                }
            }

        // A rectangle larger than what fits from the destination is cut to it: nothing is
        // written past the image's rows (the bytes after them keep their fill).
        std::vector<uint8_t> backing(2 * 8 + 64, 0x5A);
        ImageReference tiny(2, 2, 8, kTexFormatRGBA32, backing.data());
        // The request is 4 x 3 pixels at (1, 1) of a 2 x 2 image, so just one pixel fits. It sits
        // at byte 1 * 8 + 1 * 4 = 12 and occupies bytes 12 to 15, which take the first four bytes
        // of the capture.
        ASSERT_TRUE(device->ReadbackImage(tiny, 0, 0, 4, 3, 1, 1));
        for (size_t i = 0; i < backing.size(); ++i)
        {
            const bool readPixel = i >= 12 && i < 16; // (1, 1) takes the target's (0, 0)
            ASSERT_EQ(backing[i], readPixel ? capture[i - 12] : uint8_t(0x5A)) << i;
        }

        // Past the target: refused with the error; a destination outside the image: refused.
        Image small(2, 2, kTexFormatRGBA32);
        // Columns 3 and 4 are asked of a target with columns 0 to 3, so the read is refused as a
        // whole and not cut. That differs from the case before, where the destination was too
        // small and the rectangle was shortened.
        EXPECT_FALSE(device->ReadbackImage(small, 3, 0, 2, 2, 0, 0));
        EXPECT_EQ(log.Count("Reading pixels out of bounds of the current active render texture"), 1);
        // Column 2 is already outside a two-pixel-wide image, so no pixel could land in it.
        EXPECT_FALSE(device->ReadbackImage(small, 0, 0, 2, 2, 2, 0));

        color.textures.texture = mtl::Ref<mtl::Texture>();
        drawable = mtl::Ref<mtl::Texture>();
    }

    // The grab pass copies a rectangle of the active target into a render texture on the GPU
    // (flipped: y counts from the bottom), and leaves the interrupted pass able to go on.
    // A pass's attachments are addressed by the setup's level, face and slice; a setup that
    // names a level, face or slice the texture lacks must still give a valid attachment.
    TEST_F(GfxDeviceMetalTest, PassAttachmentsTakeTheirLevelSliceAndViewportFromTheSetup)
    {
        // Each case names the surface to make, the level, face and slice asked for, and then the
        // attachment values and viewport expected. The viewport is the surface size shifted by the
        // level as asked: 256 x 128 at level 3 gives 32 x 16. A 4 x 4 surface at level 3 gives 0 x
        // 0, although the attachment's level is held at 2, the last of its chain. A slice goes to
        // depthPlane for a volume and to the attachment's slice for an array.
        const struct
        {
            const char* name;
            int width, height, depth, mips, dim;
            int mipLevel, face, slice;
            unsigned level, attachedSlice, depthPlane;
            int viewportWidth, viewportHeight;
        } cases[] = {
            {"mip 3 of 256 x 128", 256, 128, 1, 4, kTexDim2D, 3, -1, 0, 3, 0, 0, 32, 16},
            {"a level past the last of 4 x 4 clamps to it", 4, 4, 1, 2, kTexDim2D, 3, -1, 0, 2, 0, 0, 0, 0},
            {"cube face 7 clamps to slice 5", 8, 8, 1, 1, kTexDimCUBE, 0, 7, 0, 0, 5, 0, 8, 8},
            {"a negative slice of a 3D target is plane 0", 8, 8, 4, 1, kTexDim3D, 0, -1, -2, 0, 0, 0, 8, 8},
            {"slice 2 of a 3D target is plane 2", 8, 8, 4, 1, kTexDim3D, 0, -1, 2, 0, 0, 2, 8, 8},
            {"slice 1 of an array is slice 1", 8, 8, 3, 1, kTexDim2DArray, 0, -1, 1, 0, 1, 0, 8, 8},
        };
        std::vector<RenderSurfaceHandle> made;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Made directly and not through ColorTarget, which has no parameter for depth or
            // dimension. The test keeps the handles itself and destroys them at the end.
            RenderSurfaceHandle s =
                device->CreateRenderColorSurface(device->CreateTextureID(), c.width, c.height, 1, c.depth, c.mips,
                                                 c.dim, c.mips > 1 ? kSurfaceCreateMipmap : 0u, kFormatRGBA8_UNorm);
            ASSERT_TRUE(s.IsValid());
            made.push_back(s);
            RenderTargetSetup setup;
            setup.color[0] = s;
            setup.colorCount = 1;
            setup.mipLevel = c.mipLevel;
            setup.cubemapFace = c.face;
            setup.depthSlice = c.slice;
            // The two null pointers stand for no clear colour and no clear depth, so the setup
            // changes targets without asking for a clear.
            device->ApplyRenderTargetSetup(setup, nullptr, nullptr);
            // Viewport and scissor have to change together with the targets; a scissor left over
            // from a larger level would cut or exceed the new one.
            EXPECT_EQ(device->GetContext().viewport, RectInt(0, 0, c.viewportWidth, c.viewportHeight));
            EXPECT_EQ(device->GetContext().scissorRect, RectInt(0, 0, c.viewportWidth, c.viewportHeight));
            mtl::Ref<mtl::RenderPassDescriptor> pass(device->CreateRenderPassDescriptor());
            pass->release();
            mtl::RenderPassColorAttachmentDescriptor* a = pass->colorAttachments.existing(0);
            ASSERT_NE(a, nullptr);
            // The three values are checked together because they exclude each other by dimension:
            // a volume uses the plane with slice 0, while cubes and arrays use the slice with
            // plane 0.
            EXPECT_EQ(a->level, c.level);
            EXPECT_EQ(a->slice, c.attachedSlice);
            EXPECT_EQ(a->depthPlane, c.depthPlane);
        }
        // Another target is bound before the surfaces are destroyed, so the last one is no longer
        // part of the active setup when it goes.
        Bind(ColorTarget(4, 4));
        for (RenderSurfaceHandle& s : made)
            device->DestroyRenderSurface(s);
    }

    // Setting targets while stereo is on starts the stereo support over at the first eye,
    // so a pass after an eye switch does not begin with the second eye's state.
    TEST_F(GfxDeviceMetalTest, SettingTargetsInStereoStartsAgainAtTheFirstEye)
    {
        RenderSurfaceHandle first = ColorTarget(4, 4);
        RenderSurfaceHandle second = ColorTarget(4, 4);
        // The mode is passed to SetSinglePassStereo. Mode 2 is instanced, mode 3 multi-view and 0
        // off. The expected eye index after setting targets is 0 for the first eye, while 2 is the
        // index that stands for both eyes when stereo is off.
        const struct
        {
            const char* name;
            int mode;
            bool sameTargets;
            int eyeAfter;
        } cases[] = {
            {"instanced stereo, new targets", 2, false, 0},
            {"instanced stereo, the same targets", 2, true, 0},
            {"multi-view stereo, new targets", 3, false, 0},
            {"stereo off keeps both eyes", 0, false, 2},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Bind(first);
            device->SetSinglePassStereo(c.mode);
            if (c.mode != 0)
            {
                // Moves on to the second eye and confirms it, so that a return to 0 after the next
                // Bind can only come from setting the targets.
                device->GetStereoSupport().NextEye();
                ASSERT_EQ(device->GetStereoSupport().GetActiveEyeIndex(), 1);
            }
            // Setting the same targets again is a case of its own: even when nothing about the
            // targets changes, the stereo support has to start over.
            Bind(c.sameTargets ? first : second);
            EXPECT_EQ(device->GetStereoSupport().GetActiveEyeIndex(), c.eyeAfter);
            // Stereo is switched off before the next case, whose Bind of the first target would
            // otherwise run in the old mode.
            device->SetSinglePassStereo(0);
        }
    }

    // The depth buffer is reversed: a clear to 0.25 asks the pass for 0.75, whether the clear
    // came with the targets or was folded into the next pass.
    TEST_F(GfxDeviceMetalTest, PassesClearTheReversedDepth)
    {
        RenderSurfaceHandle color = ColorTarget(4, 4);
        RenderSurfaceHandle depth = DepthTarget(4, 4);
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        // The first value is the depth to clear to, given in the engine's convention. The pass has
        // to hold 1 - 0.25 = 0.75.
        const float withTargets[2] = {0.25f, 0.0f};
        device->ApplyRenderTargetSetup(setup, nullptr, withTargets);
        mtl::Ref<mtl::RenderPassDescriptor> first(device->CreateRenderPassDescriptor());
        first->release();
        EXPECT_DOUBLE_EQ(first->depthAttachment->clearDepth, 0.75);

        // With targets set and nothing drawn, the clear is kept as pending. Making the next pass
        // descriptor consumes it: the depth attachment gets the clear load action and the mirrored
        // value, and the pending flag falls. If the flag stayed set, the following pass would
        // clear again and lose what this one drew.
        device->Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 0.25f, 0);
        EXPECT_TRUE(device->GetContext().pendingClear);
        mtl::Ref<mtl::RenderPassDescriptor> folded(device->CreateRenderPassDescriptor());
        folded->release();
        EXPECT_DOUBLE_EQ(folded->depthAttachment->clearDepth, 0.75);
        EXPECT_EQ(folded->depthAttachment->loadAction, mtl::LoadActionClear);
        EXPECT_FALSE(device->GetContext().pendingClear);
    }

    TEST_F(GfxDeviceMetalTest, GrabCopiesTheRectangleAndKeepsTheTargetsContents)
    {
        RenderSurfaceHandle target = ColorTarget(4, 4);
        RenderSurfaceHandle depth = DepthTarget(4, 4);
        RenderSurfaceHandle grab = ColorTarget(2, 2);
        Bind(target, depth);
        mtl::Texture* source = SurfaceTexture(target);
        const std::vector<uint8_t> pattern = Pattern(4 * 4 * 4, 3);
        // Written straight into the texture's memory, with no pass involved, so the contents exist
        // before the device has rendered anything to this target.
        source->replaceRegion(mtl::Region::Make2D(0, 0, 4, 4), 0, pattern.data(), 16);
        // Don't-care on purpose. After the grab, both attachments have to be marked for loading,
        // since the pass that was interrupted will be reopened and must find its pixels and depth
        // again.
        target.object->loadAction = depth.object->loadAction = kLoadActionDontCare;

        device->GrabIntoRenderTexture(grab, RenderSurfaceHandle(), 1, 0, 2, 2);
        EXPECT_EQ(target.object->loadAction, kLoadActionLoad);
        EXPECT_EQ(depth.object->loadAction, kLoadActionLoad);
        EXPECT_EQ(grab.object->loadAction, kLoadActionLoad);
        device->FinishRendering();
        // Rows 2 and 3 of the texture (the bottom two), columns 1 and 2.
        const std::vector<uint8_t> got = TextureBytes(SurfaceTexture(grab));
        for (int row = 0; row < 2; ++row)
            for (int byte = 0; byte < 8; ++byte)
                ASSERT_EQ(got[size_t(row * 8 + byte)], pattern[size_t((row + 2) * 16 + 4 + byte)]) << row << byte;
    }

    TEST_F(GfxDeviceMetalTest, GrabFromAMultisampledTargetStoresWhatTheGpuCanStore)
    {
        GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
        // The whole caps record is copied, so the changes made per case can be undone with one
        // assignment at the end.
        const GraphicsCapsMetal saved = caps;
        // A grab ends the pass of a multisampled target, which raises the question of what to
        // keep. With late store actions the grab can still change them: colour is stored and
        // resolved where the GPU allows both, otherwise just resolved, and depth is stored.
        // Without them the actions stay as they were, and the warning is due only when
        // store-and-resolve is also out of reach.
        const struct
        {
            const char* name;
            bool deferred, memoryless;
            uint8_t colorStore;
            int warnings;
        } cases[] = {
            {"late store actions with store-and-resolve", true, true, kStoreActionStoreAndResolve, 0},
            {"late store actions, resolve only", true, false, kStoreActionResolve, 0},
            {"no late store actions, no store-and-resolve", false, false, kStoreActionDontCare, 1},
            {"no late store actions with store-and-resolve", false, true, kStoreActionDontCare, 0},
        };
        std::vector<RenderSurfaceHandle> made;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            caps.deferredStoreActions = c.deferred;
            // The memoryless-target capability is what the device reads here to decide whether
            // store-and-resolve is possible, which is why this field drives the cases named after
            // store-and-resolve.
            caps.memorylessRenderTargets = c.memoryless;
            RenderSurfaceHandle target = ColorTarget(4, 4, 4);
            RenderSurfaceHandle depth = DepthTarget(4, 4, 4);
            RenderSurfaceHandle grab = ColorTarget(4, 4);
            Bind(target, depth);
            device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
            // Both actions start at don't-care, so any other value afterwards was set by the grab.
            target.object->storeAction = depth.object->storeAction = kStoreActionDontCare;
            // Clearing the surfaces and binding them may log as well; only messages from the grab
            // itself count for this case.
            log.Clear();
            device->GrabIntoRenderTexture(grab, RenderSurfaceHandle(), 0, 0, 4, 4);
            EXPECT_EQ(target.object->storeAction, c.colorStore);
            EXPECT_EQ(depth.object->storeAction, c.deferred ? kStoreActionStore : kStoreActionDontCare);
            EXPECT_EQ(log.Count("Metal: GrabPass was requested with MSAA RenderTarget"), c.warnings);
            // The resolved pixels are grabbed in every case.
            device->FinishRendering();
            const std::vector<uint8_t> got = TextureBytes(SurfaceTexture(grab));
            // 4 * 4 pixels of four bytes. The clear colour is green, so the first pixel has 0 in
            // red and 255 in green, which an untouched or black destination would not have.
            ASSERT_EQ(got.size(), 64u);
            EXPECT_EQ(got[1], 255);
            EXPECT_EQ(got[0], 0);
        }
        caps = saved;
    }

    TEST_F(GfxDeviceMetalTest, GrabWithMemorylessDepthCopiesNothingAndStopsAutomaticMemorylessDepth)
    {
        RenderSurfaceHandle target = ColorTarget(4, 4);
        // DepthTarget always passes zero as its flags, so the memoryless depth surface is created
        // directly and destroyed at the end of the test.
        RenderSurfaceHandle depth = device->CreateRenderDepthSurface(
            TextureID(), 4, 4, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, kSurfaceCreateMemoryless);
        RenderSurfaceHandle grab = ColorTarget(4, 4);
        Bind(target, depth);
        device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        // The grab is expected to switch this process-wide flag off, so it has to be on
        // beforehand.
        ASSERT_TRUE(IsFramebufferDepthMemorylessAllowed());
        // What the destination holds before the grab is the reference: the grab must leave exactly
        // these bytes.
        const std::vector<uint8_t> before = TextureBytes(SurfaceTexture(grab));
        device->GrabIntoRenderTexture(grab, RenderSurfaceHandle(), 0, 0, 4, 4);
        EXPECT_FALSE(IsFramebufferDepthMemorylessAllowed());
        EXPECT_EQ(TextureBytes(SurfaceTexture(grab)), before);
        // Without the "always memoryless" setting nothing is logged.
        EXPECT_EQ(log.Count("Cannot grab pixels into RenderTexture"), 0);
        // The flag is global, so it is switched on again for later tests. Binding the colour
        // target alone takes the memoryless depth out of the active setup before it is destroyed.
        SetFramebufferDepthMemorylessAllowed(true);
        Bind(target);
        device->DestroyRenderSurface(depth);
    }

    // A grab that no blit can reinterpret goes through the CPU into 16-bit floats; a private
    // destination ends up with a shared texture holding the pixels.
    TEST_F(GfxDeviceMetalTest, GrabIntoHalfFloatsConvertsOnTheCpu)
    {
        RenderSurfaceHandle target = ColorTarget(4, 4);
        Bind(target);
        device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
        // The source is an 8-bit target, so the half clear value arrives as 128 / 255, about
        // 0.502, and not as 0.5. The comparison below allows 0.001, which tells the two apart.
        const float expected[4] = {1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
        for (const bool makePrivate : {false, true})
        {
            SCOPED_TRACE(makePrivate ? "private destination" : "shared destination");
            RenderSurfaceHandle grab = ColorTarget(2, 2, 1, 0, kFormatRGBA16_SFloat);
            RenderSurfaceMetal* destination = static_cast<RenderSurfaceMetal*>(grab.object);
            if (makePrivate)
            {
                // The new texture is put into both the surface and the record of its texture ID.
                // The two have to name the same texture: the surface is what the grab writes to,
                // the record is what shaders bind.
                mtl::Ref<mtl::Texture> hidden =
                    CreateTextureLike(SurfaceTexture(grab), 0, mtl::ResourceStorageModePrivate);
                ASSERT_EQ(hidden->storageMode(), mtl::StorageModePrivate);
                destination->textures.texture = hidden;
                TexturesMetal::GetRecord(grab.object->textureID)->texture = hidden;
            }
            mtl::Texture* before = SurfaceTexture(grab);
            device->GrabIntoRenderTexture(grab, RenderSurfaceHandle(), 1, 1, 2, 2);
            device->FinishRendering();
            mtl::Texture* after = SurfaceTexture(grab);
            // The CPU can write into a shared texture directly, so that one stays. A private
            // texture is not reachable from the CPU and has to be replaced by a shared one, in the
            // surface and in the ID's record alike.
            EXPECT_EQ(after != before, makePrivate);
            EXPECT_EQ(after->storageMode(), mtl::StorageModeShared);
            EXPECT_EQ(TexturesMetal::GetRecord(grab.object->textureID)->texture.get(), after);
            const std::vector<uint8_t> bytes = TextureBytes(after);
            // Eight bytes a pixel: four channels of 16 bits. The loop walks the 16 values, and i %
            // 4 picks the channel.
            ASSERT_EQ(bytes.size(), 2u * 2u * 8u);
            for (size_t i = 0; i < bytes.size() / 2; ++i)
            {
                uint16_t half;
                // Copied through memcpy, since a byte vector may not be read through a uint16_t
                // pointer under the aliasing rules.
                std::memcpy(&half, bytes.data() + i * 2, 2);
                ASSERT_NEAR(HalfToFloat(half), expected[i % 4], 1e-3f) << i;
            }
        }

        // A destination the CPU path does not serve is left alone, with a warning.
        RenderSurfaceHandle other = ColorTarget(2, 2, 1, 0, kFormatRGBA8_SNorm);
        log.Clear();
        device->GrabIntoRenderTexture(other, RenderSurfaceHandle(), 1, 1, 2, 2);
        EXPECT_EQ(log.Count("GrabPass cannot convert"), 1);
    }

    // The device answers whether a texture is registered under an id (kind 2, also behind
    // IsTextureCreated) and no other kind, leaving the result alone then.
    TEST_F(GfxDeviceMetalTest, TextureResourceQueryTellsWhetherAnIdHoldsATexture)
    {
        const TextureID made = device->CreateTextureID();
        // An ID that was reserved but never uploaded to. It has to be answered with "not
        // registered", which is different from refusing the question.
        const TextureID empty = device->CreateTextureID();
        const std::vector<uint8_t> pixels = Pattern(4 * 4 * 4, 5);
        device->UploadTexture2D(made, kTexDim2D, pixels.data(), pixels.size(), 4, 4, kFormatRGBA8_UNorm, 1, 0);
        const TextureDimension dim = kTexDim2D;
        struct Case
        {
            TextureID id;
            int kind;
            bool answered;
            uint8_t registered;
        } cases[] = {
            {made, kTextureResourceQueryRegistered, true, 1},
            {empty, kTextureResourceQueryRegistered, true, 0},
            {made, 1, false, 9},
            {made, 3, false, 9},
        };
        for (const Case& c : cases)
        {
            // Both bytes start at 9, a value no answer uses. A refused kind has to leave both
            // alone. An answered one writes 0 or 1 into the first byte and 1 into the second,
            // whether or not the texture exists.
            uint8_t result[2] = {9, 9};
            EXPECT_EQ(device->QueryTextureResource(c.id, c.kind, &dim, result), c.answered) << c.kind;
            EXPECT_EQ(result[0], c.registered) << c.kind;
            EXPECT_EQ(result[1], c.answered ? 1 : 9) << c.kind;
        }
        EXPECT_TRUE(device->IsTextureCreated(made, kTexDim2D));
        EXPECT_FALSE(device->IsTextureCreated(empty, kTexDim2D));
    }

    // An empty 2D upload leaves the ID's texture alone; registering over a record drops its
    // resolved texture; a resolved texture needs a record; a swap replaces only the texture
    // the record holds.
    // A writable texture bound at a mip level is bound as a view of that level over all its
    // slices: a cube array's view takes every face of every cube (one slice would be no cube
    // array at all).
    TEST_F(GfxDeviceMetalTest, AWritableCubeArrayViewTakesEveryFace)
    {
        mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
        d->textureType = mtl::TextureTypeCubeArray;
        d->width = d->height = 4;
        d->mipmapLevelCount = 2;
        // Two cubes of six faces each give the 12 slices that the view has to cover.
        d->arrayLength = 2;
        d->usage = mtl::TextureUsageShaderRead | mtl::TextureUsageShaderWrite;
        mtl::Ref<mtl::Texture> cubes = TestMetalDevice()->newTextureWithDescriptor(*d);
        ASSERT_TRUE(cubes);
        const TextureID id = device->CreateTextureID();
        TexturesMetal& textures = device->GetTextures();
        textures.RegisterNativeTexture(id, cubes.get(), 0);
        textures.SetTexture(kMetalStageCompute, 0, -1, 1, id);
        const mtl::Texture* bound = textures.GetBoundTexture(kMetalStageCompute, 0);
        ASSERT_NE(bound, nullptr);
        // The texture has two levels and the view one, so binding the texture itself would give
        // the shader the wrong level; the pointers must differ.
        EXPECT_NE(bound, cubes.get()) << "a view, not the texture";
        EXPECT_EQ(bound->textureType(), mtl::TextureTypeCubeArray);
        EXPECT_EQ(bound->sliceCount(), 12u);
        EXPECT_EQ(bound->mipmapLevelCount(), 1u);
        // The compute slot is emptied before the ID is deleted, so the view does not stay bound
        // after its texture's record has gone.
        textures.ResetBindings(0, 2);
        device->DeleteTexture(id);
    }

    TEST_F(GfxDeviceMetalTest, TextureRecordsKeepOnlyTheTexturesTheirIdStandsFor)
    {
        const TextureID id = device->CreateTextureID();
        const std::vector<uint8_t> pixels = Pattern(4 * 4 * 4, 7);
        device->UploadTexture2D(id, kTexDim2D, pixels.data(), pixels.size(), 4, 4, kFormatRGBA8_UNorm, 1, 0);
        ASSERT_NE(TexturesMetal::GetRecord(id), nullptr);
        // Remembered as a pointer so that the empty uploads can be shown to keep the very same
        // texture object and not an equal copy.
        const mtl::Texture* uploaded = TexturesMetal::GetRecord(id)->texture.get();
        // Covers both ways of being empty: 0 x 4 on the first round and 4 x 0 on the second.
        for (const int side : {0, 1})
        {
            device->UploadTexture2D(id, kTexDim2D, pixels.data(), pixels.size(), side * 4, (1 - side) * 4,
                                    kFormatRGBA8_UNorm, 1, 0);
            ASSERT_NE(TexturesMetal::GetRecord(id), nullptr) << "an empty upload deleted the texture";
            EXPECT_EQ(TexturesMetal::GetRecord(id)->texture.get(), uploaded);
        }

        TexturesMetal& textures = device->GetTextures();
        mtl::Ref<mtl::TextureDescriptor> d =
            MakeTextureDescriptor(kTexDim2D, 70, 4, 4, 1, 1, 1, mtl::TextureUsageShaderRead, 0);
        mtl::Ref<mtl::Texture> surface = NewMetalTexture(*d, false);
        mtl::Ref<mtl::Texture> resolved = NewMetalTexture(*d, false);
        mtl::Ref<mtl::Texture> other = NewMetalTexture(*d, false);
        textures.SetResolvedTexture(id, resolved.get());
        ASSERT_EQ(TexturesMetal::GetRecord(id)->resolvedTexture.get(), resolved.get());
        // Registering a texture starts the record afresh. A resolved texture belonged to the
        // previous texture, and keeping it would let a copy read pixels of something the ID no
        // longer stands for.
        textures.RegisterNativeTexture(id, surface.get(), 0);
        EXPECT_EQ(TexturesMetal::GetRecord(id)->texture.get(), surface.get());
        EXPECT_EQ(TexturesMetal::GetRecord(id)->resolvedTexture.get(), nullptr);

        const TextureID unknown = device->CreateTextureID();
        // This ID has no record, and a resolved texture alone must not create one.
        textures.SetResolvedTexture(unknown, resolved.get());
        EXPECT_EQ(TexturesMetal::GetRecord(unknown), nullptr);

        textures.SetResolvedTexture(id, resolved.get());
        // The second argument is the texture expected in the record, the third its replacement.
        // Here the record holds surface and resolved, not other, so nothing changes. The next call
        // matches the resolved slot and the last one the main slot, and each swaps only the slot
        // that matched.
        textures.ReplaceTexture(id, other.get(), resolved.get());
        EXPECT_EQ(TexturesMetal::GetRecord(id)->texture.get(), surface.get()) << "a texture the record lacks";
        EXPECT_EQ(TexturesMetal::GetRecord(id)->resolvedTexture.get(), resolved.get());
        textures.ReplaceTexture(id, resolved.get(), other.get());
        EXPECT_EQ(TexturesMetal::GetRecord(id)->texture.get(), surface.get());
        EXPECT_EQ(TexturesMetal::GetRecord(id)->resolvedTexture.get(), other.get());
        textures.ReplaceTexture(id, surface.get(), resolved.get());
        EXPECT_EQ(TexturesMetal::GetRecord(id)->texture.get(), resolved.get());
        EXPECT_EQ(TexturesMetal::GetRecord(id)->resolvedTexture.get(), other.get());
        device->DeleteTexture(id);
        EXPECT_EQ(TexturesMetal::GetRecord(id), nullptr);
    }

    // A copy pair counts only the slices and mips both textures have (a cube is six
    // slices), refuses a plain blit into a convertible format of another kind unless
    // forced, takes a multisampled source's resolved texture, and stays empty when either
    // identifier names no texture.
    TEST_F(GfxDeviceMetalTest, CopyPairsKeepWhatBothTexturesShareAndTheResolvedSource)
    {
        const auto make = [](int dimension, uint32_t format, uint32_t depth, uint32_t mips)
        {
            // Descriptor and texture are made in one expression. The returned Ref keeps the
            // texture alive, while the temporary descriptor goes at the end of the statement.
            return NewMetalTexture(
                *MakeTextureDescriptor(dimension, format, 16, 16, depth, mips, 1, mtl::TextureUsageShaderRead, 0),
                false);
        };
        const mtl::Ref<mtl::Texture> cube = make(kTexDimCUBE, 70, 1, 3);
        const mtl::Ref<mtl::Texture> array = make(kTexDim2DArray, 70, 4, 2);
        // The cube offers six slices and three mips, the array four slices and two mips. The pair
        // takes the smaller of each: 4 and 2. Copying more would address slices or levels that one
        // side lacks.
        const MetalCopyTexturePair shared(cube.get(), array.get(), false);
        EXPECT_EQ(shared.sliceCount, 4u);
        EXPECT_EQ(shared.mipCount, 2u);
        EXPECT_TRUE(shared.plainCopy);
        // Built from textures and not from IDs, so there is no destination ID to report.
        EXPECT_EQ(shared.destinationId, 0u);
        EXPECT_EQ(shared.minimumMipSize, GetMetalMinimumMipSize(70));
        EXPECT_EQ(MetalCopyTexturePair(cube.get(), cube.get(), false).sliceCount, 6u);
        // A volume's depth does not count as slices: with a depth of 4 against an array of 4, one
        // slice is shared.
        EXPECT_EQ(MetalCopyTexturePair(make(kTexDim3D, 70, 4, 1).get(), array.get(), false).sliceCount, 1u);
        EXPECT_EQ(MetalCopyTexturePair(make(kTexDim2D, 160, 1, 1).get(), array.get(), false).minimumMipSize, 16u);

        struct Case
        {
            uint32_t source, destination;
            bool force, plain;
        } const cases[] = {
            {80, 70, false, false}, // BGRA into RGBA: the copy loop converts
            {80, 70, true, true},   // forced (region copies)
            {70, 70, false, true},  // same format
            {70, 113, false, true}, // the destination's format converts nothing
        };
        for (const Case& c : cases)
        {
            const MetalCopyTexturePair pair(make(kTexDim2D, c.source, 1, 1).get(),
                                            make(kTexDim2D, c.destination, 1, 1).get(), c.force);
            EXPECT_EQ(pair.plainCopy, c.plain) << c.source << " -> " << c.destination << " force " << c.force;
        }
        // One missing side is enough for an empty pair, yet the source given stays readable. The
        // three counts are unsigned, so their sum is zero only if each of them is.
        const MetalCopyTexturePair missing(cube.get(), nullptr, false);
        EXPECT_EQ(missing.source.get(), cube.get());
        EXPECT_EQ(missing.sliceCount + missing.mipCount + missing.minimumMipSize, 0u);
        EXPECT_FALSE(missing.plainCopy);

        const TextureID from = device->CreateTextureID();
        const TextureID to = device->CreateTextureID();
        const TextureID nothing = device->CreateTextureID();
        const mtl::Ref<mtl::Texture> surface = make(kTexDim2D, 70, 1, 1);
        const mtl::Ref<mtl::Texture> resolved = make(kTexDim2D, 70, 1, 1);
        const mtl::Ref<mtl::Texture> target = make(kTexDim2D, 70, 1, 1);
        TexturesMetal& textures = device->GetTextures();
        textures.RegisterNativeTexture(from, surface.get(), 0);
        // With a resolved texture in the record, a copy by ID has to read from it, since a
        // multisampled texture cannot be the source of an ordinary copy into a single-sampled one.
        textures.SetResolvedTexture(from, resolved.get());
        textures.RegisterNativeTexture(to, target.get(), 0);
        const MetalCopyTexturePair byId(from, to, false);
        EXPECT_EQ(byId.source.get(), resolved.get());
        EXPECT_EQ(byId.destination.get(), target.get());
        EXPECT_EQ(byId.destinationId, to.m_ID);
        EXPECT_EQ(byId.sliceCount, 1u);
        // The first absent ID was created but holds nothing. The second is 1048576, beyond the
        // range of the ID table.
        for (const TextureID absent : {nothing, TextureID(0x100000)})
        {
            const MetalCopyTexturePair empty(from, absent, false);
            EXPECT_EQ(empty.source.get(), nullptr);
            EXPECT_EQ(empty.destination.get(), nullptr);
            EXPECT_EQ(empty.destinationId, 0u);
            EXPECT_EQ(MetalCopyTexturePair(absent, to, true).destination.get(), nullptr);
        }
        // Looking up the out-of-range ID logs the message. It is used twice in the loop, once as
        // destination and once as source, hence two messages; the reserved but empty ID adds none.
        EXPECT_EQ(log.Count("Resource ID out of range in GetResource: 1048576"), 2);
        device->DeleteTexture(from);
        device->DeleteTexture(to);
    }

    // A declaration is one per layout down to the dimension's high bits, knows its streams
    // and keeps the layout's exact bytes for the pipeline; destroying none does nothing.
    TEST_F(GfxDeviceMetalTest, VertexDeclarationsKeepTheirExactLayoutOnePerLayout)
    {
        static_assert(sizeof(VertexChannelsInfo) == 56, "the pipeline key reads 56 layout bytes");
        VertexChannelsInfo channels;
        // The first field is the stream and the last the dimension: positions come from stream 0
        // and normals from stream 2, both with three components. The stream mask therefore has
        // bits 0 and 2 set, 0b101, with stream 1 absent.
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        channels.channels[kShaderChannelNormal] = ChannelInfo{2, 4, 0, 3};
        VertexChannelsInfo high = channels;
        // 0x13 has the same low four bits as 3. A cache that looked only at the low bits would
        // return the first declaration for this layout too.
        high.channels[kShaderChannelNormal].dimension = 0x13;
        VertexDeclaration* first = device->GetVertexDeclaration(channels);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(device->GetVertexDeclaration(channels), first);
        EXPECT_EQ(first->GetStreamMask(), 0b101u);
        // The comparison covers the raw bytes, high bits of the dimension included, because the
        // layout bytes take part in the pipeline key.
        EXPECT_EQ(std::memcmp(&static_cast<VertexDeclarationMetal*>(first)->GetChannels(), &channels, 56), 0);
        VertexDeclaration* second = device->GetVertexDeclaration(high);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(std::memcmp(&static_cast<VertexDeclarationMetal*>(second)->GetChannels(), &high, 56), 0);

        // A local subclass whose using-declaration makes DestroyVertexDeclaration callable from
        // the test, with a cache separate from the device's.
        struct OpenCache : VertexDeclarationCacheMetal
        {
            OpenCache() : VertexDeclarationCacheMetal(false) {}
            using VertexDeclarationCacheMetal::DestroyVertexDeclaration;
        } cache;
        // The cache has to go on working after being asked to destroy nothing, which the lookup on
        // the next line confirms.
        cache.DestroyVertexDeclaration(nullptr);
        EXPECT_EQ(cache.GetVertexDeclaration(channels)->GetStreamMask(), 0b101u);
    }

    // Levels smaller than a compressed block are dropped (cube maps in 4-bit PVRTC need 16
    // pixels a side), and never more levels than the size allows.
    TEST_F(GfxDeviceMetalTest, CompressedUploadsDropTheLevelsSmallerThanABlock)
    {
        // A level survives while its side is at least the smallest size allowed. From 256 with a
        // minimum of 4: 256, 128, 64, 32, 16, 8, 4, seven levels. With 16 there are five, ending
        // at 16, and with 8 there are six. The uncompressed 8 x 8 case has 8, 4, 2, 1, four
        // levels, although nine were asked for. A request below the limit, such as 1, is kept.
        struct Case
        {
            const char* what;
            TextureDimension dim;
            GraphicsFormat format;
            int size, requested;
            mtl::NSUInteger levels;
        } const cases[] = {
            {"4x4 blocks, 9 asked", kTexDim2D, kFormatRGB_ETC2_UNorm, 256, 9, 7},
            {"4x4 blocks, 1 asked", kTexDim2D, kFormatRGB_ETC2_UNorm, 256, 1, 1},
            {"PVRTC 4bpp cube, 9 asked", kTexDimCUBE, kFormatRGBA_PVRTC_4BPP_UNorm, 256, 9, 5},
            // The format table gives 4-bit PVRTC 8 x 8 blocks.
            {"PVRTC 4bpp 2D, 9 asked", kTexDim2D, kFormatRGBA_PVRTC_4BPP_UNorm, 256, 9, 6},
            {"uncompressed, more than the size allows", kTexDim2D, kFormatRGBA8_UNorm, 8, 9, 4},
        };
        // One buffer large enough for every case: the 256 x 256 base at four bytes a pixel,
        // doubled to hold a mip chain, for six faces.
        const std::vector<uint8_t> pixels(256 * 256 * 4 * 2 * 6, 0x5A);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            const TextureID id = device->CreateTextureID();
            // A cube upload takes the size of one face's data, so the total is divided by six.
            if (c.dim == kTexDimCUBE)
                device->UploadTextureCube(id, pixels.data(), pixels.size() / 6, c.size, c.format, c.requested, 0);
            else
                device->UploadTexture2D(id, c.dim, pixels.data(), pixels.size(), c.size, c.size, c.format, c.requested,
                                        0);
            ASSERT_NE(TexturesMetal::GetRecord(id), nullptr);
            EXPECT_EQ(TexturesMetal::GetRecord(id)->texture->mipmapLevelCount(), c.levels);
            device->DeleteTexture(id);
        }
    }

    // A texture's mip chain is capped by its largest side, the depth counting only for a
    // volume: an array's slice count is no side (a 4 x 4 array of 16 slices has 3 levels).
    TEST_F(GfxDeviceMetalTest, OnlyAVolumesDepthCapsItsMipChain)
    {
        const std::vector<uint8_t> pixels(4 * 4 * 4 * 16 * 2, 0x5A);
        const TextureID array = device->CreateTextureID();
        // The size passed is that of one slice. 2048 / 16 = 128 bytes, enough for a 4 x 4 chain of
        // 64 + 16 + 4 = 84 bytes.
        device->UploadTexture2DArray(array, pixels.data(), pixels.size() / 16, 4, 4, 16, kFormatRGBA8_UNorm, 9, 0);
        ASSERT_NE(TexturesMetal::GetRecord(array), nullptr);
        EXPECT_EQ(TexturesMetal::GetRecord(array)->texture->mipmapLevelCount(), 3u);
        const TextureID volume = device->CreateTextureID();
        device->UploadTexture3D(volume, pixels.data(), pixels.size(), 4, 4, 16, kFormatRGBA8_UNorm, 9, 0);
        ASSERT_NE(TexturesMetal::GetRecord(volume), nullptr);
        // A volume halves its depth along with its sides, so the largest side is 16: 16, 8, 4, 2,
        // 1 are five levels. The array above stops after 4, 2, 1.
        EXPECT_EQ(TexturesMetal::GetRecord(volume)->texture->mipmapLevelCount(), 5u);
        device->DeleteTexture(array);
        device->DeleteTexture(volume);
    }

    // A rectangle in a three-channel format reaches its four-channel texture converted, on
    // shared and on private storage alike, and nothing outside the rectangle changes.
    TEST_F(GfxDeviceMetalTest, SubDataInAThreeChannelFormatIsConvertedIntoTheStoredLayout)
    {
        for (const bool makePrivate : {false, true})
        {
            SCOPED_TRACE(makePrivate ? "private" : "shared");
            const TextureID id = device->CreateTextureID();
            const std::vector<uint8_t> zeros(4 * 4 * 3, 0);
            device->UploadTexture2D(id, kTexDim2D, zeros.data(), zeros.size(), 4, 4, kFormatRGB8_UNorm, 1, 0);
            ASSERT_NE(TexturesMetal::GetRecord(id), nullptr);
            if (makePrivate)
            {
                // Uploads give a shared texture here, so the private case is built by hand: a
                // private texture of the same shape takes its place in the record, then the GPU
                // copies the converted contents over. Pixels outside the later rectangle thus
                // start out equal in both cases.
                mtl::Ref<mtl::Texture> shared = TexturesMetal::GetRecord(id)->texture;
                TexturesMetal::GetRecord(id)->texture =
                    CreateTextureLike(shared.get(), 0, uint64_t(mtl::ResourceStorageModePrivate));
                ASSERT_EQ(TexturesMetal::GetRecord(id)->texture->storageMode(), mtl::StorageModePrivate);
                device->CopyTextureWhole(shared.get(), TexturesMetal::GetRecord(id)->texture.get());
            }
            // A 2 x 1 rectangle at (1, 2): red, then green; exactly six bytes of pixels.
            const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0};
            // The data has no slack after its six bytes. If the device read rows or pixels at four
            // bytes each, it would run past the end of the vector.
            device->UploadTextureSubData2D(id, rgb.data(), rgb.size(), 0, 1, 2, 2, 1, kFormatRGB8_UNorm);
            // A private texture is read through a shared copy.
            mtl::Ref<mtl::Texture> readable = TexturesMetal::GetRecord(id)->texture;
            if (makePrivate)
            {
                // The CPU cannot read private storage with getBytes, so the GPU copies it into a
                // shared texture of the same shape.
                readable = CreateTextureLike(readable.get(), 0, 0);
                device->CopyTextureWhole(TexturesMetal::GetRecord(id)->texture.get(), readable.get());
            }
            // The uploads and copies may still be in an open command buffer; they have to be
            // committed before TextureBytes waits and reads.
            device->FinishRendering();
            const std::vector<uint8_t> got = TextureBytes(readable.get());
            ASSERT_EQ(got.size(), 4u * 4u * 4u);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    const uint8_t* p = &got[size_t((y * 4 + x) * 4)];
                    const bool red = x == 1 && y == 2, green = x == 2 && y == 2;
                    EXPECT_EQ(p[0], red ? 255 : 0) << x << "," << y;
                    EXPECT_EQ(p[1], green ? 255 : 0) << x << "," << y;
                    EXPECT_EQ(p[2], 0) << x << "," << y;
                    // The source has no alpha channel, so the conversion has to supply 255, for
                    // the zero pixels of the first upload as well as for the rectangle.
                    EXPECT_EQ(p[3], 255) << x << "," << y;
                }
            device->DeleteTexture(id);
        }
    }

    // A texture made in steps: the record keeps the creation values, the texture made from it
    // is the caller's until it frees it, and only completion registers it under its id.
    TEST_F(GfxDeviceMetalTest, TextureCreationRecordsMakeATextureThatCompletionRegisters)
    {
        struct Case
        {
            const char* what;
            TextureDimension dim;
            int width, height, depth;
            bool complete;
        } const cases[] = {
            {"2D, completed", kTexDim2D, 8, 4, 1, true},
            {"3D, completed", kTexDim3D, 4, 4, 2, true},
            {"2D, abandoned before completion", kTexDim2D, 8, 4, 1, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // The ID is reserved up front, so the third case can show that abandoning the creation
            // leaves it without a record.
            const TextureID id = device->CreateTextureID();
            GfxTextureCreationRecord* record =
                device->NewTextureCreationRecord(id, c.dim, c.width, c.height, c.depth, kFormatRGBA8_UNorm, 1, 0);
            ASSERT_NE(record, nullptr);
            void* created = nullptr;
            ASSERT_TRUE(device->CreateTextureFromRecord(record, &created));
            ASSERT_NE(created, nullptr);
            const mtl::Texture* texture = static_cast<const mtl::Texture*>(created);
            EXPECT_EQ(texture->width(), mtl::NSUInteger(c.width));
            EXPECT_EQ(texture->height(), mtl::NSUInteger(c.height));
            // The depth given in the creation values is taken as the texture's depth for a volume
            // alone; a 2D texture has depth 1.
            EXPECT_EQ(texture->depth(), mtl::NSUInteger(c.dim == kTexDim3D ? c.depth : 1));
            EXPECT_FALSE(device->IsTextureCreated(id, kTexDim2D)) << "nothing is registered before completion";
            if (c.complete)
                device->CompleteTextureCreation(record);
            // The caller gives up its reference after completion. For a completed case the record
            // must by then hold one of its own, since the width is read from the registered
            // texture further down. The pointer is passed by address so that it can be nulled.
            device->FreeCreatedTexture(&created);
            EXPECT_EQ(created, nullptr);
            device->DeleteTextureCreationRecord(record);
            EXPECT_EQ(TexturesMetal::GetRecord(id) != nullptr, c.complete);
            if (c.complete)
            {
                EXPECT_EQ(TexturesMetal::GetRecord(id)->texture->width(), mtl::NSUInteger(c.width));
            }
            device->DeleteTexture(id);
        }
        // Without a record nothing is made, and the result is cleared all the same.
        int sentinel = 0;
        // Starts as a non-null address, so clearing the result can be told from leaving it alone.
        void* created = &sentinel;
        EXPECT_FALSE(device->CreateTextureFromRecord(nullptr, &created));
        EXPECT_EQ(created, nullptr);
        // Completing, freeing and deleting nothing all have to be accepted, so that callers can
        // clean up in one way after a failed creation.
        device->CompleteTextureCreation(nullptr);
        device->FreeCreatedTexture(&created);
        device->DeleteTextureCreationRecord(nullptr);
    }

    TEST_F(GfxDeviceMetalTest, UploadsCopiesRegionsAndMipsGiveExactBytes)
    {
        const TextureID a = device->CreateTextureID();
        const TextureID b = device->CreateTextureID();
        const TextureID c = device->CreateTextureID();
        // Two mips: 8x8 then 4x4, RGBA8.
        const std::vector<uint8_t> pixels = Pattern(8 * 8 * 4 + 4 * 4 * 4, 3);
        device->UploadTexture2D(a, kTexDim2D, pixels.data(), pixels.size(), 8, 8, kFormatRGBA8_UNorm, 2, 0);
        mtl::Texture* ta = TexturesMetal::GetRecord(a)->texture.get();
        // The upload holds the levels one after another without gaps: 8 * 8 * 4 = 256 bytes for
        // level 0, then 4 * 4 * 4 = 64 for level 1.
        EXPECT_EQ(TextureBytes(ta, 0), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 256));
        EXPECT_EQ(TextureBytes(ta, 1), std::vector<uint8_t>(pixels.begin() + 256, pixels.end()));

        // A whole copy carries both levels.
        const std::vector<uint8_t> zeros(pixels.size(), 0);
        // Uploaded as zeros with the same two levels, so the destination has matching storage and
        // any level the copy left out would still read as zero.
        device->UploadTexture2D(b, kTexDim2D, zeros.data(), zeros.size(), 8, 8, kFormatRGBA8_UNorm, 2, 0);
        device->CopyTexture(a, b);
        device->FinishRendering();
        mtl::Texture* tb = TexturesMetal::GetRecord(b)->texture.get();
        EXPECT_EQ(TextureBytes(tb, 0), TextureBytes(ta, 0));
        EXPECT_EQ(TextureBytes(tb, 1), TextureBytes(ta, 1));

        // A region copy: a 2x2 block from (4, 2) of a to (1, 5) of c.
        device->UploadTexture2D(c, kTexDim2D, zeros.data(), 8 * 8 * 4, 8, 8, kFormatRGBA8_UNorm, 1, 0);
        device->CopyTextureRegion(a, 0, 0, 4, 2, 2, 2, c, 0, 0, 1, 5);
        device->FinishRendering();
        const std::vector<uint8_t> tc = TextureBytes(TexturesMetal::GetRecord(c)->texture.get(), 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // The block goes to columns 1 and 2 and rows 5 and 6.
                const bool inside = x >= 1 && x < 3 && y >= 5 && y < 7;
                for (int k = 0; k < 4; ++k)
                {
                    // Destination (1, 5) takes source (4, 2), which is pixel 2 * 8 + 4 = 20 and
                    // starts at byte 80. Every position outside the block has to keep the zero it
                    // was uploaded with.
                    const uint8_t expected = inside ? pixels[((y - 5 + 2) * 8 + (x - 1 + 4)) * 4 + k] : 0;
                    ASSERT_EQ(tc[(y * 8 + x) * 4 + k], expected) << x << "," << y;
                }
            }
    }

    // A handed-out texture object stays the one handed out across a same-shape upload and gets
    // the new contents, every level, once a render encoder has ended; another shape reports
    // that the old object is left behind and hands out the new one.
    TEST_F(GfxDeviceMetalTest, AHandedOutNativeTextureFollowsSameShapeUploads)
    {
        const TextureID id = device->CreateTextureID();
        // 64 x 16 with 7 levels: 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1.
        const size_t pixelCount = 64 * 16 + 32 * 8 + 16 * 4 + 8 * 2 + 4 + 2 + 1;
        const std::vector<uint8_t> first = Pattern(pixelCount * 4, 1);
        const std::vector<uint8_t> second = Pattern(pixelCount * 4, 90);
        device->UploadTexture2D(id, kTexDim2D, first.data(), first.size(), 64, 16, kFormatRGBA8_UNorm, 7, 0);
        const intptr_t handed = device->GetNativeTexturePointer(id);
        ASSERT_NE(handed, 0);
        // Asking twice gives the same object and does not add a second entry to the cache.
        EXPECT_EQ(device->GetNativeTexturePointer(id), handed);
        EXPECT_EQ(GetNativeTextureCacheCount(), 1u);

        device->UploadTexture2D(id, kTexDim2D, second.data(), second.size(), 64, 16, kFormatRGBA8_UNorm, 7, 0);
        EXPECT_EQ(device->GetNativeTexturePointer(id), handed);
        // The upload made a new texture for the record, while callers still hold the old one. The
        // device therefore has to answer with the handed-out object and bring it up to date later.
        EXPECT_NE(reinterpret_cast<intptr_t>(TexturesMetal::GetRecord(id)->texture.get()), handed);
        // The clear forces a render pass and FinishRendering ends it. The end of a render encoder
        // is the point at which the new contents are carried over into the handed-out texture, so
        // without a pass the bytes read below would still be the old ones.
        Bind(ColorTarget(2, 2));
        device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        device->FinishRendering();
        mtl::Texture* held = reinterpret_cast<mtl::Texture*>(handed);
        size_t offset = 0;
        for (int level = 0; level < 7; ++level)
        {
            // Size of the level in bytes: level 2 is 16 x 4, 256 bytes; level 6 is 1 x 1, 4 bytes.
            // The running offset then points at the next level in the upload.
            const size_t bytes = size_t(std::max(64 >> level, 1) * std::max(16 >> level, 1) * 4);
            EXPECT_EQ(TextureBytes(held, level),
                      std::vector<uint8_t>(second.begin() + offset, second.begin() + offset + bytes))
                << "level " << level;
            offset += bytes;
        }
        // A same-shape upload keeps the promise made to the holder of the pointer, so it must not
        // warn.
        EXPECT_EQ(log.Count("You are reformatting texture"), 0);

        const std::vector<uint8_t> other = Pattern(32 * 16 * 4, 5);
        // Half the width and a single level: the old object cannot take these contents. The link
        // is cut, with a warning and an emptied cache, and the next request hands out the record's
        // own texture.
        device->UploadTexture2D(id, kTexDim2D, other.data(), other.size(), 32, 16, kFormatRGBA8_UNorm, 1, 0);
        EXPECT_EQ(log.Count("You are reformatting texture, after you got pointer to it"), 1);
        EXPECT_EQ(GetNativeTextureCacheCount(), 0u);
        const intptr_t renewed = device->GetNativeTexturePointer(id);
        EXPECT_EQ(renewed, reinterpret_cast<intptr_t>(TexturesMetal::GetRecord(id)->texture.get()));
        EXPECT_NE(renewed, handed);

        // Deleting the ID forgets the handed-out object; a re-created ID hands out its own.
        device->DeleteTexture(id);
        EXPECT_EQ(GetNativeTextureCacheCount(), 0u);
        // The same ID again after its deletion: the handed-out object must be the new texture,
        // with nothing remembered from before.
        device->UploadTexture2D(id, kTexDim2D, other.data(), other.size(), 32, 16, kFormatRGBA8_UNorm, 1, 0);
        EXPECT_EQ(device->GetNativeTexturePointer(id),
                  reinterpret_cast<intptr_t>(TexturesMetal::GetRecord(id)->texture.get()));
        EXPECT_EQ(GetNativeTextureCacheCount(), 1u);
        // The device is destroyed with the ID still handed out: the fixture checks the cache.
    }

    TEST_F(GfxDeviceMetalTest, GeneratedMipsOfAClearedRenderTextureHoldTheClearColour)
    {
        // The mipmap flag and the four levels go together: 8, 4, 2 and 1 are the full chain for
        // this size.
        RenderSurfaceHandle target = ColorTarget(8, 8, 1, kSurfaceCreateMipmap, kFormatRGBA8_UNorm, 4);
        Bind(target);
        device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        // The clear is still pending at this point. It has to reach level 0 before the lower
        // levels are made from it, or they would hold whatever the texture had before.
        device->GenerateMips(target);
        device->FinishRendering();
        mtl::Texture* t = SurfaceTexture(target);
        ASSERT_EQ(t->mipmapLevelCount(), 4u);
        // Level 0 is left out: only the generated levels are the subject here.
        for (int level = 1; level < 4; ++level)
        {
            const std::vector<uint8_t> bytes = TextureBytes(t, level);
            for (size_t i = 0; i < bytes.size(); i += 4)
                ASSERT_EQ((std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + 4)),
                          (std::vector<uint8_t>{0, 255, 0, 255}))
                    << "level " << level;
        }
    }

    TEST_F(GfxDeviceMetalTest, AMultisampledSurfaceResolvesIntoItsTarget)
    {
        RenderSurfaceHandle msaa = ColorTarget(4, 4, 4);
        RenderSurfaceHandle resolved = ColorTarget(4, 4, 1);
        ASSERT_EQ(SurfaceTexture(msaa)->sampleCount(), 4u);
        Bind(msaa);
        device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        // As with the mips, the pending clear has to be carried out on the four-sample texture
        // first. A resolve that ran ahead of it would average undefined samples.
        device->ResolveColorSurface(msaa, resolved);
        device->FinishRendering();
        const std::vector<uint8_t> bytes = TextureBytes(SurfaceTexture(resolved));
        for (size_t i = 0; i < bytes.size(); i += 4)
            ASSERT_EQ((std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + 4)),
                      (std::vector<uint8_t>{255, 0, 255, 255}))
                << i;
    }

    // Programs made from source (vertex entry `vertexEntry`, fragment "fmain") and bound as
    // the current programs, one stream of positions (three floats) holding a triangle,
    // and its 16-bit indices.
    struct DrawFixture
    {
        // The pointers start null, and the destructor checks each of them, so a Create that stops
        // halfway still cleans up what it made. The parameter records are members because their
        // addresses are given to the device when the programs are bound.
        GpuProgramMetal* vertex = nullptr;
        GpuProgramMetal* fragment = nullptr;
        GpuProgramParamRecord vertexParameters;
        GpuProgramParamRecord fragmentParameters;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* declaration = nullptr;
        GfxDeviceMetal* device = nullptr;

        // Called after the test has bound its target. The assertions inside return from Create
        // alone, so each test asks HasFatalFailure before it uses the members. Compiling, binding,
        // buffers and declaration follow in that order.
        void Create(GfxDeviceMetal& owner, const char* source, const char* vertexEntry = "vmain")
        {
            device = &owner;
            vertex = new GpuProgramMetal();
            ASSERT_TRUE(vertex->CreateFromSourceAndEntry(1, source, std::strlen(source), vertexEntry));
            // A program made from bare source carries no reflected attribute table, so it is
            // filled in by hand: no channel has a location except the position, which goes to
            // attribute 0 and sets bit 0 of the input mask. This has to match attribute(0) in the
            // shader source.
            for (int c = 0; c < kShaderChannelCount; ++c)
                vertex->m_AttributeLocations[c] = -1;
            vertex->m_AttributeLocations[kShaderChannelVertex] = 0;
            vertex->m_VertexInputChannelMask = 1;
            fragment = new GpuProgramMetal();
            ASSERT_TRUE(fragment->CreateFromSourceAndEntry(2, source, std::strlen(source), "fmain"));
            // The records are finalized empty: the test shaders take no parameters, but the device
            // is given a record for each bound stage.
            vertexParameters.Finalize();
            fragmentParameters.Finalize();
            Bind(true);

            const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            const uint16_t indexData[3] = {0, 1, 2};
            GfxBufferDesc vd;
            vd.size = sizeof(positions);
            // Three floats of four bytes a vertex; the tests pass the same 12 as the stream's
            // stride when they draw.
            vd.stride = 12;
            vd.target = 1;
            vertices = device->CreateBuffer(vd);
            device->InitializeBuffer(vertices, positions, 0);
            GfxBufferDesc id;
            id.size = sizeof(indexData);
            id.stride = 2;
            id.target = 2;
            indices = device->CreateBuffer(id);
            device->InitializeBuffer(indices, indexData, 0);
            VertexChannelsInfo channels;
            channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
            declaration = device->GetVertexDeclaration(channels);
            ASSERT_NE(declaration, nullptr);
        }
        // Hands the device one table entry per shader type. The arrays are zero-initialised, so
        // stages without a program are passed as null, and calling with false clears every stage.
        void Bind(bool bound)
        {
            GpuProgram* programs[kShaderTypeCount] = {};
            const GpuProgramParamRecord* parameters[kShaderTypeCount] = {};
            const uint8_t* values[kShaderTypeCount] = {};
            if (bound)
            {
                programs[kShaderVertex] = vertex;
                programs[kShaderFragment] = fragment;
                parameters[kShaderVertex] = &vertexParameters;
                parameters[kShaderFragment] = &fragmentParameters;
            }
            device->SetShadersThreadable(programs, parameters, values);
        }
        // Ends the GPU work before deleting the buffers that encoded draws refer to, and unbinds
        // the programs before destroying them, so the device keeps no pointer to a destroyed
        // program. Declared after the target in each test, the object goes first and the surface
        // is still there when its pass ends. A fixture on which Create was never called has
        // nothing to undo.
        ~DrawFixture()
        {
            if (device == nullptr)
                return;
            device->FinishRendering();
            if (vertices != nullptr)
                device->DeleteBuffer(vertices);
            if (indices != nullptr)
                device->DeleteBuffer(indices);
            Bind(false);
            if (vertex != nullptr)
                device->DestroyGpuProgram(vertex);
            if (fragment != nullptr)
                device->DestroyGpuProgram(fragment);
        }
    };

    TEST_F(GfxDeviceMetalTest, AnIndexedTriangleIsRecordedThroughACachedPipelineState)
    {
        RenderSurfaceHandle target = ColorTarget(4, 4);
        Bind(target);
        DrawFixture f;
        f.Create(*device, kProgramSource);
        ASSERT_FALSE(HasFatalFailure());

        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 3;
        range.vertexCount = 3;
        const uint32_t stride = 12;
        // Two equal draws: the first has to build a pipeline and the second has to find it in the
        // cache.
        for (int i = 0; i < 2; ++i)
            device->DrawBuffers(f.indices, 2, &f.vertices, &stride, 1, &range, 1, f.declaration);

        // With false, the call returns the open command buffer or null and does not create one, so
        // this also shows that the draws are still being recorded.
        mtl::CommandBuffer* buffer = device->GetContext().GetCommandBuffer(false);
        ASSERT_NE(buffer, nullptr);
        const mtl::RenderCommandEncoder* encoder = device->GetContext().renderEncoder.get();
        ASSERT_NE(encoder, nullptr);
        ASSERT_EQ(encoder->draws().size(), 2u);
        const mtl::DrawRecord& draw = encoder->draws()[0];
        EXPECT_EQ(draw.kind, mtl::DrawRecord::IndexedPrimitives);
        EXPECT_EQ(draw.primitiveType, mtl::PrimitiveTypeTriangle);
        EXPECT_EQ(draw.indexCount, 3u);
        EXPECT_EQ(draw.indexType, mtl::IndexTypeUInt16);
        EXPECT_EQ(draw.indexBuffer.get(), static_cast<BufferMetal*>(f.indices)->GetMetalBuffer());
        EXPECT_EQ(draw.instanceCount, 1u);
        ASSERT_TRUE(draw.pipeline);
        // The pipeline carries the vertex layout: position at attribute 0 from the first stream.
        const mtl::RenderPipelineDescriptor& pd = draw.pipeline->descriptor();
        ASSERT_TRUE(pd.vertexDescriptor);
        // The vertex streams start at an argument index that the program decides, so the test asks
        // for it and expects no fixed number.
        const uint16_t streamIndex = f.vertex->GetFirstVertexBufferIndex();
        const mtl::VertexAttributeDescriptor* attribute = pd.vertexDescriptor->attributes.existing(0);
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->bufferIndex, streamIndex);
        EXPECT_EQ(attribute->offset, 0u);
        ASSERT_NE(pd.vertexDescriptor->layouts.existing(streamIndex), nullptr);
        EXPECT_EQ(pd.vertexDescriptor->layouts.existing(streamIndex)->stride, 12u);
        // The pipeline's colour format is taken from the bound target; a mismatch would be
        // rejected when the pipeline is used in the pass.
        EXPECT_EQ(pd.colorAttachments.existing(0)->pixelFormat, SurfaceTexture(target)->pixelFormat());
        bool vertexStreamBound = false;
        // The draw may bind other buffers as well, so the list is searched for the one entry with
        // the right index and the right Metal buffer.
        for (const mtl::BoundBuffer& b : draw.vertexBuffers)
            vertexStreamBound |=
                b.index == streamIndex && b.buffer.get() == static_cast<BufferMetal*>(f.vertices)->GetMetalBuffer();
        EXPECT_TRUE(vertexStreamBound);
        // The second, identical draw reuses the pipeline.
        EXPECT_EQ(encoder->draws()[1].pipeline.get(), draw.pipeline.get());
        // One pipeline for two draws, while the frame's counters still count each draw and each
        // triangle.
        EXPECT_EQ(f.vertex->GetPipelineCount(), 1u);
        EXPECT_EQ(device->GetFrameStats().counters.drawCalls, 2u);
        EXPECT_EQ(device->GetFrameStats().counters.triangles, 2u);
    }

    // The buffer bound at a vertex-stage argument index when a draw was encoded.
    const mtl::BoundBuffer* VertexBufferAt(const mtl::DrawRecord& draw, uint32_t index)
    {
        // The result points into the draw's own list and is valid for as long as that record is.
        // Null means that nothing was bound at the index.
        for (const mtl::BoundBuffer& b : draw.vertexBuffers)
            if (b.index == index)
                return &b;
        return nullptr;
    }

    TEST_F(GfxDeviceMetalTest, ABatchDrawsEachItemWithItsConstantsOwnBufferAndInstances)
    {
        RenderSurfaceHandle target = ColorTarget(4, 4);
        Bind(target);
        DrawFixture f;
        f.Create(*device, kProgramSource);
        ASSERT_FALSE(HasFatalFailure());
        GfxBufferDesc ownDesc;
        ownDesc.size = 64;
        ownDesc.stride = 0;
        // Target 1 makes it a vertex buffer; its contents only fill the space, since the test
        // checks the binding and not the pixels.
        ownDesc.target = 1;
        GfxBuffer* own = device->CreateBuffer(ownDesc);
        ASSERT_NE(own, nullptr);
        const std::vector<uint8_t> ownBytes(64, 0x33);
        device->InitializeBuffer(own, ownBytes.data(), 0);

        // Three items: the first takes the program set; the second has its own buffer, a
        // flipped front face and two ranges; the third draws five instances.
        const int kItems = 3;
        // DrawBuffersBatch takes over the item array and frees it, so it has to come from MemAlloc
        // under the temporary job label and not from a vector. The other arrays stay with the
        // caller.
        GfxBatchItem* items =
            static_cast<GfxBatchItem*>(MemAlloc(sizeof(GfxBatchItem) * kItems, alignof(GfxBatchItem), kMemTempJobAlloc,
                                                kAllocateOptionNone, __FILE__, __LINE__));
        // The memory is raw, so each item is constructed in place to give its fields their
        // defaults.
        for (int i = 0; i < kItems; ++i)
            new (&items[i]) GfxBatchItem();
        // The flag makes the first item take the next entry of programSets; the other two carry on
        // with the same programs, buffers and declaration.
        items[0].flags = kBatchItemNextProgramSet;
        items[0].rangeCount = 1;
        items[1].flags = kBatchItemHasOwnBuffer | kBatchItemFrontFaceFlip;
        items[1].buffer = own;
        items[1].rangeCount = 2;
        items[2].rangeCount = 1;
        DrawBuffersRange ranges[4];
        // Ranges form one flat list that the items use up in order by rangeCount: item 0 takes
        // range 0, item 1 ranges 1 and 2, item 2 range 3. That makes 1 + 2 + 1 = 4 draws.
        for (DrawBuffersRange& r : ranges)
        {
            r.indexCount = 3;
            r.vertexCount = 3;
        }
        // Starts two bytes in, one 16-bit index further, and leaves the last two indices. Both the
        // count and the offset can then be told apart from the neighbouring draws.
        ranges[2].firstIndexByte = 2;
        ranges[2].indexCount = 2;
        GfxBatchProgramSet set;
        set.vertexDeclaration = f.declaration;
        set.indexBuffer = f.indices;
        set.streamCount = 1;
        set.vertexBuffers[0] = f.vertices;
        const uint32_t kConstantSize = 80;
        std::vector<uint8_t> constants(kConstantSize * kItems);
        // Each item's 80 bytes are filled with its number plus one: bytes 0 to 79 hold 1, 80 to
        // 159 hold 2, 160 to 239 hold 3.
        for (size_t i = 0; i < constants.size(); ++i)
            constants[i] = uint8_t(i / kConstantSize + 1);
        std::vector<uint8_t> elements(5 * 16, 0x5A);
        GfxBatchInstanceData* instanced = CreateBatchInstanceData(5, 16, elements.data());
        ASSERT_NE(instanced, nullptr);
        // The device releases one reference after drawing. With a second one held here, the object
        // survives and its count can be read; exactly 1 has to remain.
        instanced->refCount.fetch_add(1); // the test's own reference
        GfxBatchInstanceData* const instanceData[kItems] = {nullptr, nullptr, instanced};

        GfxDrawBuffersBatch batch;
        batch.itemCount = kItems;
        batch.items = items;
        batch.instanceData = instanceData;
        batch.ranges = ranges;
        batch.programSets = &set;
        batch.constants = constants.data();
        batch.constantSize = kConstantSize;
        // The shader-visible window is as large as one item's block, so each draw has to move the
        // window to its own block.
        batch.windowSize = kConstantSize;
        // Argument indices well above the vertex stream's.
        batch.constantsBinding = MakeBatchBinding(true, 12, true, 12);
        batch.bufferBinding = MakeBatchBinding(true, 13, false, 0);
        batch.instanceBinding = MakeBatchBinding(true, 14, false, 0);
        device->DrawBuffersBatch(batch);

        EXPECT_EQ(instanced->refCount.load(), 1) << "the device gave back its reference";
        ReleaseBatchInstanceData(instanced);
        const mtl::RenderCommandEncoder* encoder = device->GetContext().renderEncoder.get();
        ASSERT_NE(encoder, nullptr);
        ASSERT_EQ(encoder->draws().size(), 4u);
        const uint32_t expectedCounts[4] = {3, 3, 2, 3};
        const uint32_t expectedInstances[4] = {1, 1, 1, 5};
        // The first draw's window is the base from which the offsets of the others are measured,
        // because the block's place in scratch memory is not fixed.
        const mtl::BoundBuffer* firstWindow = VertexBufferAt(encoder->draws()[0], 12);
        ASSERT_NE(firstWindow, nullptr);
        for (int d = 0; d < 4; ++d)
        {
            SCOPED_TRACE(d);
            const mtl::DrawRecord& draw = encoder->draws()[d];
            EXPECT_EQ(draw.indexCount, expectedCounts[d]);
            EXPECT_EQ(draw.instanceCount, expectedInstances[d]);
            EXPECT_EQ(draw.pipeline.get(), encoder->draws()[0].pipeline.get()) << "one pipeline for the batch";
            // Each item reads its own 64-byte aligned constant block through the window.
            const int item = d == 0 ? 0 : d <= 2 ? 1 : 2;
            const mtl::BoundBuffer* window = VertexBufferAt(draw, 12);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->buffer.get(), firstWindow->buffer.get());
            // 80 bytes are rounded up to the next multiple of 64, which is 128, so the blocks lie
            // at offsets 0, 128 and 256. Reading the first and the last byte of each block shows
            // that all 80 bytes were copied.
            EXPECT_EQ(window->offset, firstWindow->offset + 128u * item);
            EXPECT_EQ(static_cast<const uint8_t*>(window->buffer->contents())[window->offset], uint8_t(item + 1));
            EXPECT_EQ(static_cast<const uint8_t*>(window->buffer->contents())[window->offset + kConstantSize - 1],
                      uint8_t(item + 1));
        }
        // Both draws use the same index buffer, so the difference is exactly the two bytes of
        // firstIndexByte.
        EXPECT_EQ(encoder->draws()[2].indexBufferOffset, encoder->draws()[1].indexBufferOffset + 2)
            << "the second item's second range";
        const mtl::BoundBuffer* ownBinding = VertexBufferAt(encoder->draws()[1], 13);
        ASSERT_NE(ownBinding, nullptr);
        EXPECT_EQ(ownBinding->buffer.get(), static_cast<BufferMetal*>(own)->GetMetalBuffer());
        const mtl::BoundBuffer* instanceBinding = VertexBufferAt(encoder->draws()[3], 14);
        ASSERT_NE(instanceBinding, nullptr);
        EXPECT_EQ(
            std::memcmp(static_cast<const uint8_t*>(instanceBinding->buffer->contents()) + instanceBinding->offset,
                        elements.data(), elements.size()),
            0)
            << "the instance data was copied where the draw reads it";
        // The second item flips the front face and the third does not. The state left behind has
        // to be the third item's; a flip that stuck would turn the culling of later draws around.
        EXPECT_FALSE(device->GetContext().frontFaceFlip) << "the last item's winding";
        EXPECT_EQ(device->GetFrameStats().counters.drawCalls, 4u);
        device->DeleteBuffer(own);
    }

    TEST_F(GfxDeviceMetalTest, ABatchWithNothingToDrawStillGivesBackItsItemsAndInstances)
    {
        // No program set: nothing is drawn, nothing leaks.
        Bind(ColorTarget(4, 4));
        GfxBatchInstanceData* instances = CreateBatchInstanceData(2, 8, nullptr);
        // The extra reference lets the count be read after the call, as in the test before.
        instances->refCount.fetch_add(1);
        GfxBatchInstanceData* const instanceData[1] = {instances};
        GfxDrawBuffersBatch batch;
        batch.itemCount = 1;
        // The item array belongs to the device once the batch is handed over, even if nothing is
        // drawn. It is therefore allocated as the device expects to free it.
        batch.items = static_cast<GfxBatchItem*>(MemAlloc(sizeof(GfxBatchItem), alignof(GfxBatchItem), kMemTempJobAlloc,
                                                          kAllocateOptionNone, __FILE__, __LINE__));
        new (batch.items) GfxBatchItem();
        batch.items[0].rangeCount = 1;
        // No program set, ranges or constants are given. The device has to notice that before it
        // reads any of them, and still release the instance data.
        batch.instanceData = instanceData;
        batch.instanceBinding = MakeBatchBinding(false, 0, true, 1);
        device->DrawBuffersBatch(batch);
        EXPECT_EQ(instances->refCount.load(), 1);
        EXPECT_EQ(device->GetFrameStats().counters.drawCalls, 0u);
        ReleaseBatchInstanceData(instances);
        // The pass the batch opened ends while its target still exists.
        device->FinishRendering();
    }

    // A post-tessellation vertex function with its patch kernel.
    const char kTessellatedSource[] = "#include <metal_stdlib>\n"
                                      "using namespace metal;\n"
                                      "struct VIn { float4 pos [[ attribute(0) ]]; };\n"
                                      "[[patch(triangle, 3)]]\n"
                                      "vertex float4 vmain(VIn input [[ stage_in ]]) { return input.pos; }\n"
                                      "kernel void patchKernel() {}\n"
                                      "fragment half4 fmain() { return half4(1.0); }\n";

    TEST_F(GfxDeviceMetalTest, TessellatedDrawsDispatchThePatchKernelThenDrawThePatches)
    {
        if (!GetGraphicsCapsMetal().tessellationSupport)
            GTEST_SKIP() << "the layer's device offers no tessellation";
        struct Case
        {
            // The display mode selects how the patches are shown: 0 filled, 1 as lines, 2 filled
            // with a line overlay drawn in a second pass. Indices that do not complete a patch are
            // dropped: 8 / 3 gives 2 patches and leaves two indices unused.
            uint32_t displayMode;
            uint32_t indexCount;
            uint32_t patches; // whole patches of three control points
            std::vector<mtl::TriangleFillMode> passes;
        };
        const Case cases[] = {
            {0, 3, 1, {mtl::TriangleFillModeFill}},
            {0, 8, 2, {mtl::TriangleFillModeFill}},
            {1, 6, 2, {mtl::TriangleFillModeLines}},
            {2, 3, 1, {mtl::TriangleFillModeFill, mtl::TriangleFillModeLines}},
        };
        for (const Case& c : cases)
        {
            // A number to tell the cases apart in failure output: mode 2 with 3 indices shows as
            // 203.
            SCOPED_TRACE(c.displayMode * 100 + c.indexCount);
            RenderSurfaceHandle target = ColorTarget(4, 4);
            Bind(target);
            DrawFixture f;
            f.Create(*device, kTessellatedSource);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_NE(f.vertex->GetFunction(GpuProgramMetal::kNoRemap), nullptr);
            // The patch kernel is found by name in the same source as the vertex function. Without
            // it the draws below could not be tessellated.
            ASSERT_NE(f.vertex->GetPatchKernel(), nullptr);
            // The second byte of the header's further word holds the display mode, hence the shift
            // by 8. Writing the header directly saves compiling a blob for each mode.
            f.vertex->GetHeader().further = c.displayMode << 8;
            // Remembered to check that the overlay pass puts back the state it replaces. Either
            // pointer may be null when no state was set before.
            const DeviceBlendState* blendBefore = device->GetContext().blendState;
            const DeviceDepthState* depthBefore = device->GetContext().depthState;
            // Indices 0, 1, 2 repeated: enough for every case.
            std::vector<uint16_t> indexData(c.indexCount);
            // Longer index lists repeat the one triangle, as the fixture's vertex buffer holds
            // three vertices.
            for (uint32_t i = 0; i < c.indexCount; ++i)
                indexData[i] = uint16_t(i % 3);
            GfxBufferDesc id;
            id.size = indexData.size() * 2;
            id.stride = 2;
            id.target = 2;
            GfxBuffer* indices = device->CreateBuffer(id);
            device->InitializeBuffer(indices, indexData.data(), 0);

            DrawBuffersRange range;
            range.indexCount = c.indexCount;
            range.vertexCount = 3;
            const uint32_t stride = 12;
            device->DrawBuffers(indices, 2, &f.vertices, &stride, 1, &range, 1, f.declaration);

            const mtl::RenderCommandEncoder* encoder = device->GetContext().renderEncoder.get();
            ASSERT_NE(encoder, nullptr);
            // One recorded draw per pass, each of kind Patches with three control points, so the
            // vertex data went through the patch path and not through an ordinary indexed draw.
            ASSERT_EQ(encoder->draws().size(), c.passes.size());
            for (size_t p = 0; p < c.passes.size(); ++p)
            {
                const mtl::DrawRecord& draw = encoder->draws()[p];
                EXPECT_EQ(draw.kind, mtl::DrawRecord::Patches);
                EXPECT_EQ(draw.patchControlPoints, 3u);
                EXPECT_EQ(draw.patchCount, c.patches);
                EXPECT_EQ(draw.fillMode, c.passes[p]) << p;
                ASSERT_TRUE(draw.pipeline);
            }
            if (c.passes.size() == 2)
            {
                EXPECT_NE(encoder->draws()[1].pipeline.get(), encoder->draws()[0].pipeline.get())
                    << "the overlay blends additively: a pipeline of its own";
            }
            // The compute pass ran the kernel over the patches first.
            mtl::ComputeCommandEncoder* compute = device->GetContext().computeEncoder.get();
            ASSERT_NE(compute, nullptr);
            ASSERT_EQ(compute->dispatches().size(), c.passes.size());
            const mtl::DispatchRecord& dispatch = compute->dispatches()[0];
            ASSERT_TRUE(dispatch.pipeline);
            // The header word was zero in the source program and was settled when the patch
            // function was found: 32 divided by 3 control points, rounded down, is 10 patches a
            // group.
            const uint32_t perGroup = f.vertex->GetHeader().patchesPerThreadgroup;
            EXPECT_EQ(perGroup, 10u) << "32 / 3 control points";
            // Groups are rounded up: 2 patches at 10 a group give (2 + 9) / 10 = 1. Each group
            // runs one thread per control point, 3 * 10 = 30, and the stage-in region limits the
            // work to the 3 * patches points that exist.
            EXPECT_EQ(dispatch.threadgroups.width, (c.patches + perGroup - 1) / perGroup);
            EXPECT_EQ(dispatch.threadsPerThreadgroup.width, 3u * perGroup);
            EXPECT_EQ(dispatch.stageInRegion.size.width, 3u * c.patches);
            EXPECT_EQ(dispatch.stageInRegion.size.height, 1u);
            // The fence between kernel and draw is made only where the device has fences, does not
            // use heap fences instead, and runs on a system of at least version 10. Elsewhere
            // there is nothing to check.
            if (GetGraphicsCapsMetal().metalFences && !device->GetContext().usesHeapFences && MetalOSAtLeast(10))
            {
                ASSERT_TRUE(device->GetContext().tessellationFences.current);
                EXPECT_NE(device->GetContext().tessellationFences.current->label.find("TessFence"), std::string::npos);
            }
            // The overlay's states are undone, and the fill mode with them.
            EXPECT_FALSE(device->GetWireframe());
            if (c.displayMode == 2)
            {
                ASSERT_NE(device->GetContext().blendState, nullptr);
                // With no blend state set before the draw, what has to come back is a default one,
                // so the comparison falls back to a default-constructed record.
                const GfxBlendState before = blendBefore != nullptr ? blendBefore->sourceState : GfxBlendState();
                EXPECT_EQ(std::memcmp(&device->GetContext().blendState->sourceState, &before, sizeof(before)), 0);
                ASSERT_NE(device->GetContext().depthState, nullptr);
                EXPECT_EQ(device->GetContext().depthState->sourceState.depthFunc,
                          depthBefore != nullptr ? depthBefore->sourceState.depthFunc : GfxDepthState().depthFunc);
            }
            EXPECT_EQ(device->GetFrameStats().counters.drawCalls, c.passes.size());
            // The passes end before the index buffer they use is deleted, and the counters start
            // again from zero, since each case compares the draw count with its own number of
            // passes.
            device->FinishRendering();
            device->ResetFrameStats();
            device->DeleteBuffer(indices);
        }
    }

    TEST_F(GfxDeviceMetalTest, AProgramWhoseSourceLacksItsEntryPointIsRefused)
    {
        GpuProgramMetal program;
        // One less than sizeof, because the array includes the terminating zero, which is not part
        // of the source.
        EXPECT_FALSE(program.CreateFromSourceAndEntry(1, kProgramSource, sizeof(kProgramSource) - 1, "missing"));
        EXPECT_EQ(log.CountPrints("Metal: Failed to get shader entry point 'missing'"), 1);

        // From a blob: the program is made but unsupported.
        const std::string source = kProgramSource;
        std::vector<uint8_t> blob(36, 0);
        // The leading words are the magic, the name offset 36, the version 2 and the source
        // offset. The last is not known yet, so it is zero here and written at byte 12 afterwards.
        const uint32_t header[4] = {0xF00DCAFEu, 36, 2, 0};
        const std::string name = "nowhere";
        blob.insert(blob.end(), name.begin(), name.end());
        blob.push_back(0);
        // The name and its terminator take 8 bytes after the 36-byte header, so the source starts
        // at 44.
        uint32_t sourceOffset = uint32_t(blob.size());
        blob.insert(blob.end(), source.begin(), source.end());
        std::memcpy(blob.data(), header, sizeof(header));
        std::memcpy(blob.data() + 12, &sourceOffset, 4);
        GpuProgram* fromBlob = CreateGpuProgramMetal(1, blob.data(), blob.size());
        ASSERT_NE(fromBlob, nullptr);
        // A blob with an entry point that cannot be found still gives a program object. Callers
        // have to look at m_Unsupported and cannot rely on a null result alone.
        EXPECT_TRUE(fromBlob->m_Unsupported);
        EXPECT_EQ(log.CountPrints("Metal: Failed to get shader entry point 'nowhere'"), 1);
        delete fromBlob;
    }

    // An entry name that runs to the blob's end without its terminator is read as no name,
    // not past the blob: the program is made, unsupported, and says which entry it missed.
    TEST_F(GfxDeviceMetalTest, AnEntryNameWithoutItsEndInsideTheBlobIsNoName)
    {
        const std::string source = kProgramSource;
        std::vector<uint8_t> blob(36, 0);
        // The name starts where the source does, and the source has no zero byte.
        const uint32_t header[4] = {0xF00DCAFEu, 36, 2, 36};
        std::memcpy(blob.data(), header, sizeof(header));
        blob.insert(blob.end(), source.begin(), source.end());
        GpuProgram* program = CreateGpuProgramMetal(1, blob.data(), blob.size());
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->m_Unsupported);
        // The empty quotes show that the name was taken as empty, not as the text of the source.
        EXPECT_EQ(log.CountPrints("Metal: Failed to get shader entry point ''"), 1);
        delete program;
    }

    // A program blob: the header words, then the entry name and the source where the words say.
    std::vector<uint8_t> MakeProgramBlob(const std::vector<uint32_t>& words, uint32_t nameOffset, const char* name,
                                         uint32_t sourceOffset, const std::string& source)
    {
        // The first size has room for the header words and for everything before the source. A
        // name that lies in front of the source therefore fits: with words {40}, name offset 4 and
        // source offset 40, "vmain" and its zero take bytes 4 to 9. A name that reached past
        // sourceOffset would be written over or cut.
        std::vector<uint8_t> blob(std::max<size_t>(sourceOffset, words.size() * 4), 0);
        std::memcpy(blob.data(), words.data(), words.size() * 4);
        std::memcpy(blob.data() + nameOffset, name, std::strlen(name) + 1);
        // Makes the source start at exactly sourceOffset, even if the words alone were longer.
        blob.resize(sourceOffset);
        blob.insert(blob.end(), source.begin(), source.end());
        return blob;
    }

    TEST_F(GfxDeviceMetalTest, ProgramBlobsAreReadInTheirCurrentAndOlderForms)
    {
        const std::string source = kProgramSource;
        struct Case
        {
            const char* what;
            std::vector<uint8_t> blob;
            int programType;
            GpuProgramMetal::Header expected;
            bool hasSource;
            int stage;
        };
        // Builds the header expected for the current forms. The last two tessellation words are
        // the 3 and 4 that the blobs below carry.
        auto header = [](uint32_t nameOffset, uint32_t version, uint32_t sourceOffset, uint32_t further)
        {
            GpuProgramMetal::Header h;
            h.nameOffset = nameOffset;
            h.version = version;
            h.sourceOffset = sourceOffset;
            h.maxTessellationFactor = 3;
            h.patchesPerThreadgroup = 4;
            h.further = further;
            return h;
        };
        // In the older form the first word is the source offset itself and not the magic; the name
        // follows at byte 4. The remaining fields keep their defaults, as such a blob has no words
        // for them.
        GpuProgramMetal::Header older;
        older.nameOffset = 4;
        older.version = 0;
        older.sourceOffset = 40;
        // The two middle blobs differ in just the version word, and both carry 7 as their last
        // word. Version 1 has to report 0 for it, version 2 has to report 7. The last blob is 48
        // bytes long with its source offset at 48, so no source is left: the header stays at its
        // defaults, nothing is compiled, and the stage stays at -1.
        const Case cases[] = {
            {"older blob: source offset first, name at 4", MakeProgramBlob({40}, 4, "vmain", 40, source), 23, older,
             true, 1},
            {"version 1 ignores the further word",
             MakeProgramBlob({0xF00DCAFEu, 36, 1, 48, 0, 0, 3, 4, 7}, 36, "fmain", 48, source), 24,
             header(36, 1, 48, 0), true, 2},
            {"version 2 reads the further word",
             MakeProgramBlob({0xF00DCAFEu, 36, 2, 48, 0, 0, 3, 4, 7}, 36, "fmain", 48, source), 24,
             header(36, 2, 48, 7), true, 2},
            {"source offset at the blob's end",
             MakeProgramBlob({0xF00DCAFEu, 36, 2, 48, 0, 0, 3, 4, 7}, 36, "vmain", 48, ""), 23,
             GpuProgramMetal::Header(), false, -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            GpuProgramMetal* program =
                static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(c.programType, c.blob.data(), c.blob.size()));
            ASSERT_NE(program, nullptr);
            const GpuProgramMetal::Header& h = program->GetHeader();
            // Holds for the older blob as well, which contains no magic: the header in memory is
            // always in the current form, whatever form was read.
            EXPECT_EQ(h.magic, 0xF00DCAFEu);
            EXPECT_EQ(h.nameOffset, c.expected.nameOffset);
            EXPECT_EQ(h.version, c.expected.version);
            EXPECT_EQ(h.sourceOffset, c.expected.sourceOffset);
            EXPECT_EQ(h.maxTessellationFactor, c.expected.maxTessellationFactor);
            EXPECT_EQ(h.patchesPerThreadgroup, c.expected.patchesPerThreadgroup);
            EXPECT_EQ(h.further, c.expected.further);
            EXPECT_EQ(std::string(program->GetSource().c_str(), program->GetSource().size()),
                      c.hasSource ? source : std::string());
            EXPECT_EQ(program->GetFunctionCount(), c.hasSource ? 1u : 0u) << "the no-remap function is made at once";
            // An empty source is not an error. The program is just without functions, so the flag
            // stays off and no message is printed.
            EXPECT_FALSE(program->m_Unsupported);
            EXPECT_EQ(program->GetStage(), c.stage);
            delete program;
        }
        // One check for all cases together: a wrongly read name or source offset would show up as
        // a failed entry point lookup.
        EXPECT_EQ(log.CountPrints("Metal: Failed to get shader entry point"), 0);
    }

    TEST_F(GfxDeviceMetalTest, RemapKeysPrependTheirAttachmentMapsOnceEach)
    {
        const std::string source = kProgramSource;
        struct Case
        {
            uint64_t key;
            const char* definitions; // null: the source exactly as stored
        };
        // Each hexadecimal digit of the key maps one attachment, lowest digit first. The low eight
        // digits give the input map and the high eight the output map. For the last key, 01234510
        // read from the right gives 0, 1, 5, 4, 3, 2, 1, 0 and 01234567 gives 7 down to 0.
        const Case cases[] = {
            {GpuProgramMetal::kNoRemap, nullptr},
            {0x7654321076543210ull, "#define XLT_REMAP_I {0,1,2,3,4,5,6,7}\n#define XLT_REMAP_O {0,1,2,3,4,5,6,7}\n"},
            {0x0123456701234510ull, "#define XLT_REMAP_I {0,1,5,4,3,2,1,0}\n#define XLT_REMAP_O {7,6,5,4,3,2,1,0}\n"},
        };
        for (const Case& c : cases)
        {
            mtl::Ref<mtl::Library> library = CompileMetalLibrary(source.c_str(), source.size(), c.key);
            ASSERT_TRUE(library) << std::hex << c.key;
            // The definitions go in front of the source, which itself stays unchanged. The key for
            // no remap has to give the stored text without any prefix.
            EXPECT_EQ(library->source(), c.definitions != nullptr ? c.definitions + source : source);
            EXPECT_TRUE(library->fastMathEnabled());
        }
        // A comment line with this marker in the source turns fast math off for the whole library.
        // Sources without it compile with fast math on, as the loop above checks.
        const std::string slow = "// KOLVI_DISABLE_FASTMATH\n" + source;
        mtl::Ref<mtl::Library> library = CompileMetalLibrary(slow.c_str(), slow.size(), GpuProgramMetal::kNoRemap);
        ASSERT_TRUE(library);
        EXPECT_FALSE(library->fastMathEnabled());

        GpuProgramMetal program;
        ASSERT_TRUE(program.CreateFromSourceAndEntry(2, source.c_str(), source.size(), "fmain"));
        mtl::Function* plain = program.GetFunction(GpuProgramMetal::kNoRemap);
        mtl::Function* remapped = program.GetFunction(cases[2].key);
        ASSERT_NE(remapped, nullptr);
        EXPECT_NE(remapped, plain) << "each key is a compilation of its own";
        EXPECT_EQ(program.GetFunction(cases[2].key), remapped) << "a variant is compiled once";
        // The function without remap was made with the program and the remapped one on first
        // request. Asking again for the same key must not add a third.
        EXPECT_EQ(program.GetFunctionCount(), 2u);
    }

    TEST_F(GfxDeviceMetalTest, PostTessellationVertexProgramsSettleTheirTessellationWords)
    {
        if (!GetGraphicsCapsMetal().tessellationSupport)
            GTEST_SKIP() << "the layer's device offers no tessellation";
        const std::string source = kTessellatedSource;
        struct Case
        {
            int programType;
            uint32_t maxFactor, perGroup;
            uint32_t expectedMax, expectedPerGroup;
            bool tessellated;
        };
        // A factor of zero becomes 64, 15 becomes 16, and 16 stays. A group size of zero becomes
        // 32 / 3 = 10, while a given 6 is kept. The last row uses type 24 with the same vertex
        // entry point: its words stay as read and it has no patch data, showing that the program
        // type decides and not the function found.
        const Case cases[] = {
            {23, 0, 0, 64, 10, true},
            {23, 15, 0, 16, 10, true},
            {23, 16, 6, 16, 6, true},
            // A fragment program never looks for the patch kernel, whatever its function is.
            {24, 15, 0, 15, 0, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.programType << " " << c.maxFactor << " " << c.perGroup);
            const std::vector<uint8_t> blob =
                MakeProgramBlob({0xF00DCAFEu, 36, 2, 48, 0, 0, c.maxFactor, c.perGroup, 0}, 36, "vmain", 48, source);
            GpuProgramMetal* program =
                static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(c.programType, blob.data(), blob.size()));
            ASSERT_NE(program, nullptr);
            EXPECT_EQ(program->GetHeader().maxTessellationFactor, c.expectedMax);
            EXPECT_EQ(program->GetHeader().patchesPerThreadgroup, c.expectedPerGroup);
            EXPECT_EQ(program->GetPatchType() != 0, c.tessellated);
            // -1 stands for no patch function at all, which differs from a patch with zero control
            // points.
            EXPECT_EQ(program->GetPatchControlPointCount(), c.tessellated ? 3 : -1);
            EXPECT_EQ(program->GetPatchKernel() != nullptr, c.tessellated);
            EXPECT_EQ(program->GetTessFactorStepPerPatch(), c.tessellated ? 1u : 0u);
            delete program;
        }
    }

    TEST_F(GfxDeviceMetalTest, AtMostFourFramesAreInFlight)
    {
        RenderSurfaceHandle target = ColorTarget(2, 2);
        auto frame = [&]
        {
            device->BeginFrame();
            Bind(target);
            device->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
            device->EndFrame();
            device->PresentFrame();
        };
        // With the GPU paused, no committed frame can complete, so each frame begun stays in
        // flight.
        mtl::PauseGpu();
        for (int i = 0; i < 4; ++i)
            frame();
        std::atomic<bool> fifthDone{false};
        // The fifth frame is expected to block, so it runs on a thread of its own; on the main
        // thread the test would wait for itself. The flag is atomic because both threads use it.
        std::thread fifth(
            [&]
            {
                frame();
                fifthDone = true;
            });
        // Gives the thread time to go through if nothing held it back. On a slow machine the wait
        // could let a mistake slip by, but it cannot make a correct device fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(fifthDone.load()) << "a fifth frame went ahead while four were in flight";
        // Once the GPU runs again, the older frames complete and the blocked one can go on.
        // Joining before the last check makes sure that the flag has been written.
        mtl::ResumeGpu();
        fifth.join();
        EXPECT_TRUE(fifthDone.load());
    }

    // The base's render-state flag: set when the device is made, by the culling, winding and
    // depth-bias switches when they change something, and at the frame's edges; wireframe
    // marks only the encoder's own raster state.
    TEST_F(GfxDeviceMetalTest, RasterSwitchesAndFrameEdgesMarkTheBaseRenderStateChanged)
    {
        EXPECT_TRUE(device->IsRenderStateDirty()) << "a new device";
        RenderSurfaceHandle target = ColorTarget(2, 2);
        struct Case
        {
            const char* name;
            std::function<void()> call;
            // The cases run in order on one device, and each starts from the state the one before
            // left. Setting the back-face mode to false first is no change on a new device, and
            // setting it to true next is one; the forced cull mode goes from its initial -1 to 0
            // in the same way. Reordering them would change which calls count as changes.
            bool dirty;
        } cases[] = {
            {"same backface mode", [&] { device->SetUserBackfaceMode(false); }, false},
            {"backface mode", [&] { device->SetUserBackfaceMode(true); }, true},
            {"same forced cull", [&] { device->SetForceCullMode(-1); }, false},
            {"forced cull", [&] { device->SetForceCullMode(0); }, true},
            {"depth bias", [&] { device->SetGlobalDepthBias(1.0f, 2.0f); }, true},
            {"wireframe", [&] { device->SetWireframe(true); }, false},
            {"projection flip", [&] { device->SetInvertProjectionMatrix(!device->GetInvertProjectionMatrix()); }, true},
            {"frame start", [&] { device->BeginFrame(); }, true},
            {"frame end",
             [&]
             {
                 Bind(target);
                 device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
                 device->EndFrame();
             },
             true},
        };
        for (const Case& c : cases)
        {
            // The flag is lowered before each call, so the result shows what that one call did.
            device->SetRenderStateDirty(false);
            c.call();
            EXPECT_EQ(device->IsRenderStateDirty(), c.dirty) << c.name;
        }
        // Completes the frame that the last two cases began and ended.
        device->PresentFrame();
    }

    // The shell's present record starts with the process's frame timing record: its seven
    // 64-bit values, then its 32-bit value after the two further totals.
    TEST_F(GfxDeviceMetalTest, ThePresentRecordCarriesTheFrameTimingRecord)
    {
        FrameTimingRecord* record = GetFrameTimingRecord();
        ASSERT_NE(record, nullptr);
        // The record belongs to the process, so it is copied here and put back as soon as the
        // frame has been presented.
        const FrameTimingRecord saved = *record;
        // The values lie above 32 bits, so a copy that cut them to 32 bits would lose the high
        // part and be noticed. Each slot gets its own value so that a shifted copy shows too.
        for (int i = 0; i < 7; ++i)
            record->values[i] = 0x100000000ull + uint64_t(i);
        record->value32 = 77;
        RenderSurfaceHandle target = ColorTarget(2, 2);
        device->BeginFrame();
        Bind(target);
        device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        device->EndFrame();
        device->PresentFrame();
        *record = saved;
        // A single present means that the stored stats are those of this frame.
        ASSERT_EQ(PresentCount(), 1);
        const MetalFrameStats& stats = PresentedStats();
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(stats.timing[i], 0x100000000ull + uint64_t(i)) << i;
        EXPECT_EQ(stats.timingTail, 77);
    }

    TEST_F(GfxDeviceMetalTest, ScratchMemoryIsReusedOnlyAfterItsFrameCompleted)
    {
        RenderSurfaceHandle target = ColorTarget(2, 2);
        // The device's general scratch buffer, shared by everything that needs short-lived memory
        // in a frame, so the test asks it for memory in the same way the device does.
        MetalScratchBuffer* scratch = device->GetGeneralScratch();
        auto frameAllocating = [&]() -> const mtl::Buffer*
        {
            device->BeginFrame();
            Bind(target);
            device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            MetalBufferSlice slice;
            scratch->Allocate(256, &slice, 16);
            // Kept only to be compared. The slice with its reference goes at the end of the
            // lambda, and the pointer is not read through afterwards.
            const mtl::Buffer* used = slice.buffer.get();
            device->EndFrame();
            device->PresentFrame();
            return used;
        };
        mtl::PauseGpu();
        // This frame and the three that follow make four in flight, the most the device allows. A
        // fifth one before ResumeGpu would block the test.
        const mtl::Buffer* first = frameAllocating();
        // While the first frame has not completed, later frames never get its chunk.
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(frameAllocating(), first) << "frame " << i + 2 << " reused memory the GPU may still read";
        mtl::ResumeGpu();
        mtl::WaitGpuIdle();
        bool reused = false;
        // Another finished chunk may come back before this one, so several frames are tried before
        // the test gives up.
        for (int i = 0; i < 8 && !reused; ++i)
            reused = frameAllocating() == first;
        EXPECT_TRUE(reused) << "completed frames' chunks come back";
    }

    // A scratch buffer's chunks: sizes, labels, alignment, one frame per chunk, reuse only once
    // the GPU is past the chunk's frame, and the retired list's pace.
    TEST_F(GfxDeviceMetalTest, ScratchChunksAreSizedLabelledAndReusedByFrame)
    {
        // The completed frame index is global and the test moves it by hand, so it is restored at
        // the end.
        const int32_t savedCompleted = GetMetalCompletedFrameIndex();
        // Declared outside the inner scope: the scratch buffer's destructor puts its in-flight
        // chunk here, so the list has to outlive it.
        MetalRetiredChunks retired;
        {
            MetalScratchBuffer scratch(0, 4194304, 16, 4, 0, &retired);
            EXPECT_FALSE(scratch.HasCurrentChunk());
            MetalBufferSlice slice;
            // The first allocation creates a chunk of the full 4194304 bytes, whatever the
            // request. The label joins the buffer's number with the chunk's number.
            ASSERT_NE(scratch.Allocate(100, &slice, 64), nullptr);
            const mtl::Buffer* first = slice.buffer.get();
            EXPECT_EQ(first->length(), 4194304u);
            EXPECT_EQ(first->label(), "ScratchBuffer0_0");
            scratch.Allocate(16, &slice, 64);
            EXPECT_EQ(slice.offset, 128u) << "100 bytes used, aligned to 64";
            EXPECT_EQ(slice.buffer.get(), first);
            // Too big for the chunk: the next power of two, numbered on.
            scratch.Allocate(5 * 1048576, &slice, 64);
            EXPECT_EQ(slice.buffer->length(), 8388608u);
            EXPECT_EQ(slice.buffer->label(), "ScratchBuffer0_1");

            // A new frame takes another chunk although this one has room; the GPU still has the
            // first frame, so its chunks are not reused while the completed index equals it.
            const int32_t frame = GetMetalCurrentFrameIndex();
            // The completed index now equals the first chunks' stamp, and that does not count as
            // finished: the index has to be past the stamp. Advancing the current index then
            // starts a new frame.
            SetMetalCompletedFrameIndex(frame);
            AdvanceMetalCurrentFrameIndex();
            scratch.Allocate(16, &slice, 64);
            EXPECT_NE(slice.buffer.get(), first);
            EXPECT_EQ(slice.frameIndex, uint32_t(frame + 1));
            // Now the first frame is behind the completed index while the second, stamped frame +
            // 1, is not. The next allocation may therefore take back the oldest chunk, and starts
            // again at its offset 0.
            SetMetalCompletedFrameIndex(frame + 1);
            AdvanceMetalCurrentFrameIndex();
            scratch.Allocate(16, &slice, 64);
            EXPECT_EQ(slice.buffer.get(), first) << "the oldest finished chunk comes back first";
            EXPECT_EQ(slice.offset, 0u);
            // Sets the clock back so that the current chunk counts as in flight when the scope
            // ends. It has to be retired and not freed at once.
            SetMetalCompletedFrameIndex(frame);
        }
        // The in-flight current chunk went to the retired list; it waits for a frame index that
        // is a multiple of 10 unless forced.
        ASSERT_EQ(retired.size(), 1u);
        if (GetMetalCurrentFrameIndex() % 10 != 0)
        {
            // The frame is well past now, so only the pace of the list can hold the chunk back. At
            // an index that is a multiple of 10 the unforced release would go through, which is
            // why the check is skipped there.
            SetMetalCompletedFrameIndex(GetMetalCurrentFrameIndex() + 1);
            ReleaseRetiredScratchChunks(retired, false);
            EXPECT_EQ(retired.size(), 1u);
        }
        ReleaseRetiredScratchChunks(retired, true);
        EXPECT_TRUE(retired.empty());
        SetMetalCompletedFrameIndex(savedCompleted);
    }

    TEST_F(GfxDeviceMetalTest, TheFinalBlitAspectFitsTheSourceIntoTheTarget)
    {
        auto texture = [](mtl::NSUInteger w, mtl::NSUInteger h)
        {
            mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
            d->pixelFormat = mtl::PixelFormatBGRA8Unorm;
            d->width = w;
            d->height = h;
            d->usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
            return TestMetalDevice()->newTextureWithDescriptor(*d);
        };
        mtl::Ref<mtl::Texture> source = texture(1920, 1080);
        mtl::Ref<mtl::Texture> target = texture(1024, 1024);
        MetalFinalBlit& blit = GetMetalFinalBlit();
        ASSERT_TRUE(PrepareFinalBlit(blit, target.get(), false));
        // The blit outlives devices; whatever the first preparation built is the count from here.
        const int builds = blit.pipelineBuilds;
        EXPECT_GE(builds, 1);
        // The last argument asks for the aspect to be kept. The fitted image leaves bars above and
        // below, so the pass has to clear the target first; the next test passes false and expects
        // no clear.
        FinalBlitTexture(blit, *device, source.get(), 0, 0, 0, 0, true);
        mtl::CommandBuffer* buffer = device->GetContext().GetCommandBuffer(false);
        ASSERT_NE(buffer, nullptr);
        const std::vector<const mtl::RenderCommandEncoder*> encoders = RenderEncoders(buffer);
        ASSERT_FALSE(encoders.empty());
        // The blit's pass is the last one recorded on the command buffer.
        const mtl::RenderCommandEncoder* pass = encoders.back();
        ASSERT_EQ(pass->draws().size(), 1u);
        // The source is scaled by 1024 / 1920, which makes 1080 lines into 576. The remaining 1024
        // - 576 = 448 lines are split evenly, so the image starts at 224.
        const mtl::Viewport& v = pass->draws()[0].viewport;
        EXPECT_EQ(v.originX, 0.0);
        EXPECT_EQ(v.originY, 224.0);
        EXPECT_EQ(v.width, 1024.0);
        EXPECT_EQ(v.height, 576.0);
        const mtl::RenderPassColorAttachmentDescriptor* color = pass->descriptor().colorAttachments.existing(0);
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(color->loadAction, mtl::LoadActionClear);
        EXPECT_EQ(color->clearColor.alpha, 1.0);
        // A second blit onto a target of the same format builds no new pipeline.
        mtl::Ref<mtl::Texture> other = texture(64, 64);
        ASSERT_TRUE(PrepareFinalBlit(blit, other.get(), false));
        EXPECT_EQ(blit.pipelineBuilds, builds);
        // The blit record outlives this test's device, so the reference to its target is dropped
        // here.
        blit.target = mtl::Ref<mtl::Texture>();
        device->FinishRendering();
    }

    // A descriptor class whose objects are counted as they are made.
    template <class T> struct CountedDescriptorClass
    {
        // Used as the factory of a test class in the class table. The count rises once per object,
        // and each descriptor type has a counter of its own because the template is instantiated
        // per type.
        static mtl::Object* Create()
        {
            ++made;
            return new T();
        }
        inline static int made = 0;
    };

    TEST_F(GfxDeviceMetalTest, TheFinalBlitMakesItsDescriptorsThroughTheClassTable)
    {
        // Ties together a global class pointer, the counter of the matching type and the factory
        // that raises it.
        struct Slot
        {
            mtl::Class** slot;
            const int* made;
            mtl::Class::Factory factory;
        } const slots[] = {
            {&g_MTLRenderPipelineDescriptorClass, &CountedDescriptorClass<mtl::RenderPipelineDescriptor>::made,
             &CountedDescriptorClass<mtl::RenderPipelineDescriptor>::Create},
            {&g_MTLRenderPipelineColorAttachmentDescriptorClass,
             &CountedDescriptorClass<mtl::RenderPipelineColorAttachmentDescriptor>::made,
             &CountedDescriptorClass<mtl::RenderPipelineColorAttachmentDescriptor>::Create},
            {&g_MTLRenderPassDescriptorClass, &CountedDescriptorClass<mtl::RenderPassDescriptor>::made,
             &CountedDescriptorClass<mtl::RenderPassDescriptor>::Create},
            {&g_MTLRenderPassColorAttachmentDescriptorClass,
             &CountedDescriptorClass<mtl::RenderPassColorAttachmentDescriptor>::made,
             &CountedDescriptorClass<mtl::RenderPassColorAttachmentDescriptor>::Create},
            {&g_MTLVertexDescriptorClass, &CountedDescriptorClass<mtl::VertexDescriptor>::made,
             &CountedDescriptorClass<mtl::VertexDescriptor>::Create},
            {&g_MTLVertexAttributeDescriptorClass, &CountedDescriptorClass<mtl::VertexAttributeDescriptor>::made,
             &CountedDescriptorClass<mtl::VertexAttributeDescriptor>::Create},
            {&g_MTLVertexBufferLayoutDescriptorClass, &CountedDescriptorClass<mtl::VertexBufferLayoutDescriptor>::made,
             &CountedDescriptorClass<mtl::VertexBufferLayoutDescriptor>::Create},
        };
        // Owns the replacement classes. It has to live until the original pointers are back, since
        // the global slots hold plain pointers.
        std::vector<mtl::Ref<mtl::Class>> classes;
        std::vector<mtl::Class*> previous;
        std::vector<int> before;
        for (const Slot& s : slots)
        {
            classes.push_back(mtl::Make<mtl::Class>("counted", s.factory, std::vector<std::string>()));
            previous.push_back(*s.slot);
            *s.slot = classes.back().get();
            // The counters are static and may have been raised before, so the test compares with
            // the value at this point.
            before.push_back(*s.made);
        }
        mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
        d->pixelFormat = mtl::PixelFormatBGRA8Unorm;
        d->width = 32;
        d->height = 32;
        d->usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
        mtl::Ref<mtl::Texture> source = TestMetalDevice()->newTextureWithDescriptor(*d);
        mtl::Ref<mtl::Texture> target = TestMetalDevice()->newTextureWithDescriptor(*d);
        // From scratch, so that the first use builds the vertex descriptor again.
        MetalFinalBlit& blit = GetMetalFinalBlit();
        // Puts the process-wide blit back to its initial state. With a pipeline left from another
        // test, the pipeline and vertex descriptors would not be made again and their counts would
        // stay put.
        blit = MetalFinalBlit();
        ASSERT_TRUE(PrepareFinalBlit(blit, target.get(), false));
        FinalBlitTexture(blit, *device, source.get(), 0, 0, 0, 0, false);
        for (size_t i = 0; i < std::size(slots); ++i)
        {
            // Exactly one object of each kind: zero would mean that a descriptor was made around
            // the table, two that it was made needlessly often. The original class goes back into
            // its slot in the same loop.
            EXPECT_EQ(before[i] + 1, *slots[i].made) << "slot " << i;
            *slots[i].slot = previous[i];
        }
        mtl::CommandBuffer* buffer = device->GetContext().GetCommandBuffer(false);
        ASSERT_NE(buffer, nullptr);
        const std::vector<const mtl::RenderCommandEncoder*> encoders = RenderEncoders(buffer);
        ASSERT_FALSE(encoders.empty());
        EXPECT_EQ(1u, encoders.back()->draws().size());
        const mtl::RenderPassColorAttachmentDescriptor* color =
            encoders.back()->descriptor().colorAttachments.existing(0);
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(target.get(), color->texture.get());
        // The image fills the whole target when the aspect is not kept, so the old contents need
        // neither loading nor clearing.
        EXPECT_EQ(mtl::LoadActionDontCare, color->loadAction);
        blit.target = mtl::Ref<mtl::Texture>();
        device->FinishRendering();
    }

    // The blit fits with the device layer's shared routine.
    TEST(MetalFitKeepingAspect, Table)
    {
        struct Case
        {
            int sw, sh, tw, th;
            RectInt expected;
        };
        // The smaller of the two scales is used and the rest is split evenly. For 100 x 100 into
        // 300 x 200 the scales are 3 and 2, so the result is 200 x 200 with (300 - 200) / 2 = 50
        // on the left. A source without width gives an empty rectangle and no division by zero.
        const Case cases[] = {
            {1920, 1080, 1024, 1024, RectInt(0, 224, 1024, 576)},
            {1080, 1920, 1024, 1024, RectInt(224, 0, 576, 1024)},
            {100, 100, 300, 200, RectInt(50, 0, 200, 200)},
            {640, 480, 640, 480, RectInt(0, 0, 640, 480)},
            {0, 10, 32, 32, RectInt(0, 0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            const RectInt r = FitRectKeepAspect(c.sw, c.sh, c.tw, c.th);
            EXPECT_EQ(r.x, c.expected.x) << c.sw << "x" << c.sh;
            EXPECT_EQ(r.y, c.expected.y) << c.sw << "x" << c.sh;
            EXPECT_EQ(r.width, c.expected.width) << c.sw << "x" << c.sh;
            EXPECT_EQ(r.height, c.expected.height) << c.sw << "x" << c.sh;
        }
    }

    // Every dispatch recorded so far on the frame's command buffers.
    std::vector<mtl::DispatchRecord> Dispatches(GfxDeviceMetal& device)
    {
        std::vector<mtl::DispatchRecord> out;
        // Compute work can sit on the frame's own command buffer or on the separate compute one,
        // and either may be absent. Dispatches on buffers that were already finished are not
        // counted. The records are copied, so the list stays valid after the buffers go.
        for (mtl::CommandBuffer* buffer :
             {device.GetContext().commandBuffer.get(), device.GetContext().computeCommandBuffer.get()})
            if (buffer != nullptr)
                for (const mtl::Ref<mtl::CommandEncoder>& e : buffer->encoders())
                    if (e->kind() == mtl::CommandEncoder::Compute)
                        for (const mtl::DispatchRecord& d :
                             static_cast<const mtl::ComputeCommandEncoder*>(e.get())->dispatches())
                            out.push_back(d);
        return out;
    }

    std::vector<uint8_t> ComputeBlob(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
    {
        std::vector<uint8_t> blob(source.begin(), source.end());
        // The blob is the plain source text followed by three 32-bit words, the threads per
        // threadgroup in x, y and z. The text has no terminator; its length is the blob's size
        // less these 12 bytes.
        const uint32_t trailer[3] = {x, y, z};
        const uint8_t* t = reinterpret_cast<const uint8_t*>(trailer);
        blob.insert(blob.end(), t, t + sizeof(trailer));
        return blob;
    }

    GfxBuffer* ComputeBuffer(GfxDeviceMetal& device, uint32_t id, const void* data, uint32_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.stride = 4;
        desc.target = 0x10; // compute-type: a counter word precedes the contents
        // Compute programs refer to buffers by this ID, so the tests pick numbers that differ
        // between buffers alive at the same time, except where sharing one is the point.
        desc.bufferID = id;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        device.InitializeBuffer(buffer, data, 0);
        return buffer;
    }

    // Handing out a buffer's native Metal buffer takes no reference: a retained and
    // autoreleased one would pile up on the main thread, whose pool drains only when the
    // thread ends.
    TEST_F(GfxDeviceMetalTest, HandingOutANativeBufferTakesNoReference)
    {
        const uint32_t words[4] = {1, 2, 3, 4};
        GfxBuffer* buffer = ComputeBuffer(*device, 72, words, sizeof(words));
        const mtl::Buffer* native = static_cast<const mtl::Buffer*>(device->GetNativeBufferPointer(buffer));
        ASSERT_NE(native, nullptr);
        // Read after the first request, then compared after three more: a reference taken on each
        // call would raise the count by three.
        const int references = native->retainCount();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(device->GetNativeBufferPointer(buffer), native);
        EXPECT_EQ(native->retainCount(), references);
        EXPECT_EQ(device->GetNativeBufferPointer(nullptr), nullptr);
        device->DeleteBuffer(buffer);
    }

    TEST_F(GfxDeviceMetalTest, ComputeProgramsAreMadeFromBlobsAndRefusedAsTheyShouldBe)
    {
        struct Case
        {
            const char* name;
            std::string source;
            uint32_t x, y, z;
            bool made;
            const char* print;
        };
        // 32 * 32 * 2 = 2048 threads exceed the limit of 1024, yet the program is still made and
        // only a message is printed. 16 * 16 * 1 = 256 fits and prints nothing. An empty source
        // and a source without the expected entry point give no program.
        const Case cases[] = {
            {"empty source", "", 8, 8, 1, false, "Metal: Failed to create compute library"},
            {"no entry point", "kernel void other() {}\n", 8, 8, 1, false, "Metal: Failed to get shader entry point"},
            {"too many threads", "kernel void computeMain() {}\n", 32, 32, 2, true,
             "has 2048 threads in a threadgroup which is more than the supported max of 1024"},
            {"fits", "kernel void computeMain() {}\n", 16, 16, 1, true, nullptr},
        };
        for (const Case& c : cases)
        {
            log.Clear();
            const std::vector<uint8_t> blob = ComputeBlob(c.source, c.x, c.y, c.z);
            GfxComputeProgram* program = device->CreateComputeProgram(blob.data(), blob.size(), "CS");
            EXPECT_EQ(program != nullptr, c.made) << c.name;
            if (c.print != nullptr)
            {
                EXPECT_EQ(log.CountPrints(c.print), 1) << c.name;
            }
            // Also called for the refused cases, where the pointer is already null. The call takes
            // the pointer by reference and leaves it null.
            device->DestroyComputeProgram(program);
            EXPECT_EQ(program, nullptr) << c.name;
        }
        EXPECT_EQ(device->GetComputePipelineCount(), 0u) << "destroyed programs leave no pipeline behind";
    }

    // Destroying the current compute program leaves no program current (the context kept
    // the freed program, and the next resource update read it); another program stays.
    TEST_F(GfxDeviceMetalTest, ADestroyedComputeProgramIsNoLongerCurrent)
    {
        const std::vector<uint8_t> blob = ComputeBlob("kernel void computeMain() {}\n", 8, 4, 1);
        GfxComputeProgram* current = device->CreateComputeProgram(blob.data(), blob.size(), nullptr);
        // Made from the same blob as the first, so the two programs differ only in identity. The
        // context has to compare the program objects and not what they contain.
        GfxComputeProgram* other = device->CreateComputeProgram(blob.data(), blob.size(), nullptr);
        ASSERT_NE(current, nullptr);
        ASSERT_NE(other, nullptr);
        device->SetComputeProgram(current);
        ASSERT_NE(device->GetContext().computeProgram, nullptr);
        device->DestroyComputeProgram(other);
        EXPECT_NE(device->GetContext().computeProgram, nullptr) << "destroying another program";
        device->DestroyComputeProgram(current);
        EXPECT_EQ(device->GetContext().computeProgram, nullptr);
    }

    TEST_F(GfxDeviceMetalTest, DispatchesAreRecordedDirectlyAndFromArgumentBuffers)
    {
        const std::vector<uint8_t> blob = ComputeBlob("kernel void computeMain() {}\n", 8, 4, 1);
        GfxComputeProgram* program = device->CreateComputeProgram(blob.data(), blob.size(), nullptr);
        ASSERT_NE(program, nullptr);
        // Empty bindings: the kernel uses no resources, but the update is still part of the
        // sequence of program, resources, dispatch that the test repeats before each dispatch.
        const ComputeResourceBindings noResources;
        device->SetComputeProgram(program);
        device->UpdateComputeResources(noResources);
        device->DispatchComputeProgram(program, 3, 2, 1);
        std::vector<mtl::DispatchRecord> dispatches = Dispatches(*device);
        ASSERT_EQ(dispatches.size(), 1u);
        EXPECT_EQ(dispatches[0].threadgroups.width, 3u);
        EXPECT_EQ(dispatches[0].threadgroups.height, 2u);
        EXPECT_EQ(dispatches[0].threadsPerThreadgroup.width, 8u);
        EXPECT_EQ(dispatches[0].threadsPerThreadgroup.height, 4u);

        // Without indirect support the group counts are read on the CPU; all zero: nothing.
        GetGraphicsCapsMetal().indirectDraws = false;
        // Two sets of group counts, each 12 bytes: (0, 0, 0) at offset 0 and (0, 5, 1) at offset
        // 12.
        const uint32_t args[6] = {0, 0, 0, 0, 5, 1};
        GfxBuffer* argsBuffer = ComputeBuffer(*device, 41, args, sizeof(args));
        device->SetComputeProgram(program);
        device->UpdateComputeResources(noResources);
        device->DispatchComputeProgramIndirect(program, argsBuffer, 0);
        EXPECT_EQ(Dispatches(*device).size(), 1u) << "(0, 0, 0) dispatches nothing";
        device->SetComputeProgram(program);
        device->UpdateComputeResources(noResources);
        device->DispatchComputeProgramIndirect(program, argsBuffer, 12);
        dispatches = Dispatches(*device);
        ASSERT_EQ(dispatches.size(), 2u);
        // One zero among the counts is not enough to skip the dispatch; only all three together
        // are.
        EXPECT_EQ(dispatches[1].threadgroups.width, 0u);
        EXPECT_EQ(dispatches[1].threadgroups.height, 5u);
        EXPECT_EQ(dispatches[1].threadgroups.depth, 1u);
        // Arguments that would end past the buffer are not read: nothing is dispatched.
        for (uint32_t offset : {16u, 24u, 0xFFFFFFF0u})
        {
            // Three words are needed. From 16 they would end at 28 of 24 bytes, and 24 is already
            // the end. For 0xFFFFFFF0, adding the 4-byte counter word and the 12 bytes comes to
            // 2^32, which wraps to 0 in 32 bits, so the range has to be checked without that
            // overflow.
            device->SetComputeProgram(program);
            device->UpdateComputeResources(noResources);
            device->DispatchComputeProgramIndirect(program, argsBuffer, offset);
            EXPECT_EQ(Dispatches(*device).size(), 2u) << offset;
        }
        GetGraphicsCapsMetal().indirectDraws = true;
        device->SetComputeProgram(program);
        device->UpdateComputeResources(noResources);
        device->DispatchComputeProgramIndirect(program, argsBuffer, 12);
        dispatches = Dispatches(*device);
        ASSERT_EQ(dispatches.size(), 3u);
        // On this path the zero check cannot be made by the CPU; the encoder just refers to the
        // buffer.
        EXPECT_TRUE(dispatches[2].indirectBuffer) << "with indirect support the GPU reads the arguments";

        // The recorded dispatch still refers to the argument buffer, so the work is finished
        // before the buffer is deleted.
        device->FinishRendering();
        device->DeleteBuffer(argsBuffer);
        device->DestroyComputeProgram(program);
    }

    // A read of a buffer's contents waits for the command buffer of a dispatch that may write
    // them, counter or not; a counter alone changed by a read-only use keeps reads waiting-free.
    TEST_F(GfxDeviceMetalTest, ReadsOfABufferWaitForTheWorkThatMayWriteIt)
    {
        struct Case
        {
            const char* name;
            uint32_t target;
            bool writable;
            bool readWaits;
        };
        // Target 0x10 is the compute type, and 0x40 adds a counter. Waiting depends on whether the
        // dispatch could write the contents: a writable binding does so with or without a counter,
        // a read-only one does not.
        const Case cases[] = {
            {"writable", 0x10, true, true},
            {"writable with a counter", 0x10 | 0x40, true, true},
            {"read-only with a counter", 0x10 | 0x40, false, false},
        };
        const std::vector<uint8_t> blob = ComputeBlob("kernel void computeMain() {}\n", 8, 1, 1);
        GfxComputeProgram* program = device->CreateComputeProgram(blob.data(), blob.size(), nullptr);
        ASSERT_NE(program, nullptr);
        uint32_t id = 60;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GfxBufferDesc desc;
            desc.size = 32;
            desc.stride = 4;
            desc.target = c.target;
            // A new ID per case, so the bindings of one case cannot find a buffer of another.
            desc.bufferID = ++id;
            GfxBuffer* buffer = device->CreateBuffer(desc);
            device->InitializeBuffer(buffer, std::vector<uint8_t>(32, 0).data(), 0);
            // Opens the command buffer and keeps a reference, so its status can still be read
            // after the device has let it go.
            mtl::Ref<mtl::CommandBuffer> current(device->GetContext().GetCommandBuffer(true));
            ComputeResourceBindings bindings;
            if (c.writable)
            {
                bindings.randomWriteCount = 1;
                bindings.randomWriteBufferIDs[0] = id;
            }
            else
            {
                bindings.bufferCount = 1;
                bindings.bufferIDs[0] = id;
            }
            device->SetComputeProgram(program);
            device->UpdateComputeResources(bindings);
            device->DispatchComputeProgram(program, 1, 1, 1);
            // The dispatch has to be still uncommitted here. Otherwise the later status would say
            // nothing about whether the read made the device commit.
            ASSERT_LT(current->status(), mtl::CommandBufferStatusCommitted);
            std::vector<uint8_t> read(32, 0xCD);
            device->GetComputeBufferData(buffer, read.data(), read.size(), 0);
            // To wait for the dispatch, the device first has to commit its command buffer. An
            // unchanged status therefore means that the contents were read without waiting.
            EXPECT_EQ(current->status() >= mtl::CommandBufferStatusCommitted, c.readWaits);
            device->FinishRendering();
            device->DeleteBuffer(buffer);
        }
        device->DestroyComputeProgram(program);
    }

    TEST_F(GfxDeviceMetalTest, ComputeBesideAPassInHeapsFencesBothStagesOfThePass)
    {
        GetGraphicsCapsMetal().metalFences = true;
        MetalCommandContext& context = device->GetContext();
        RenderSurfaceHandle color = ColorTarget(4, 4);
        // The pass is put together by hand and given to the context directly, so the test controls
        // the state in which the encoder is opened.
        mtl::Ref<mtl::RenderPassDescriptor> pass = mtl::RenderPassDescriptor::renderPassDescriptor();
        pass->colorAttachments.object(0)->texture = mtl::Ref<mtl::Texture>(SurfaceTexture(color));
        // Has to be set before the encoder is opened. With heap fences, hazards between encoders
        // are not tracked for the context and have to be covered by explicit fences.
        context.usesHeapFences = true;
        context.BeginRenderEncoder(pass.get());
        ASSERT_TRUE(context.renderEncoder);
        // Compute work is started while the render encoder is open. It goes beside the pass, so
        // the pass needs a fence to see its results.
        ASSERT_NE(context.GetAsyncComputeEncoder(), nullptr);
        ASSERT_TRUE(context.computeFences.current);
        const mtl::Command* wait = nullptr;
        // Looks through the recorded commands for a wait on exactly the fence that the compute
        // work updates; waits for other fences do not count.
        for (const mtl::Command& command : context.renderEncoder->commands())
            if (command.name == "waitForFence:beforeStages:" && !command.objects.empty() &&
                command.objects[0].get() == context.computeFences.current.get())
                wait = &command;
        ASSERT_NE(wait, nullptr) << "the pass does not wait for the compute work";
        // The wait has to name both stages. Naming the fragment stage alone would let vertices be
        // read before the compute work has written them.
        EXPECT_EQ(wait->args, (std::vector<int64_t>{int64_t(mtl::RenderStageVertex | mtl::RenderStageFragment)}));
        context.EndRenderEncoder();
        device->FinishRendering();
    }

    // The process-wide debug-group stack keeps its names under the DynamicArray label. Earlier
    // tests may have left it room to spare, so push until it has to grow: only a stack under
    // that label makes the label's count rise while nothing else is made.
    TEST_F(GfxDeviceMetalTest, TheDebugGroupStackLivesUnderTheDynamicArrayLabel)
    {
        const size_t depth = GetMetalDebugGroupDepth();
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemDynamicArray);
        // An upper limit for the loop, so that a stack which never grows under this label ends in
        // a failed check and not in an endless test.
        const int kMostGroups = 1 << 16;
        int pushed = 0;
        while (pushed < kMostGroups && MemoryManager::GetAllocatedBytes(kMemDynamicArray) <= before)
        {
            // With no context, only the process-wide stack is changed and no encoder is told about
            // the group.
            MetalCommandContext::PushDebugGroup(nullptr, "Group");
            ++pushed;
        }
        EXPECT_GT(MemoryManager::GetAllocatedBytes(kMemDynamicArray), before)
            << "the stack grew " << pushed << " names without the label counting it";
        EXPECT_EQ(GetMetalDebugGroupDepth(), depth + size_t(pushed));
        // As many pops as pushes bring the stack back to the depth it had, so later tests do not
        // inherit the names.
        for (int i = 0; i < pushed; ++i)
            MetalCommandContext::PopDebugGroup(nullptr);
        EXPECT_EQ(GetMetalDebugGroupDepth(), depth);
    }

    TEST_F(GfxDeviceMetalTest, AskingAgainForTheOpenComputeEncoderPushesNoMoreDebugGroups)
    {
        MetalCommandContext& context = device->GetContext();
        MetalCommandContext::PushDebugGroup(&context, "Outer");
        mtl::ComputeCommandEncoder* first = context.GetComputeEncoder();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(context.GetComputeEncoder(), first);
        // The open groups are pushed onto an encoder when it is created. Asking again returns the
        // same encoder, so the name must be there once.
        EXPECT_EQ(first->debugGroups(), (std::vector<std::string>{"Outer"}));
        // The blit encoder, by contrast, takes the names on every call.
        context.EndComputeEncoder();
        mtl::BlitCommandEncoder* blit = context.GetBlitEncoder();
        ASSERT_NE(blit, nullptr);
        context.GetBlitEncoder();
        EXPECT_EQ(blit->debugGroups(), (std::vector<std::string>{"Outer", "Outer"}));
        context.EndBlitEncoder();
        MetalCommandContext::PopDebugGroup(&context);
        device->FinishRendering();
    }

    // A patch function the device cannot make a compute pipeline of: nothing is dispatched on
    // whatever pipeline the encoder had, and no patches are drawn from outputs never written.
    TEST_F(GfxDeviceMetalTest, ATessellatedDrawWithoutAPatchPipelineDrawsNothing)
    {
        if (!GetGraphicsCapsMetal().tessellationSupport)
            GTEST_SKIP() << "the layer's device offers no tessellation";
        const char source[] = "#include <metal_stdlib>\n"
                              "using namespace metal;\n"
                              "struct VIn { float4 pos [[ attribute(0) ]]; };\n"
                              "[[patch(triangle, 3)]]\n"
                              "vertex float4 vmain(VIn input [[ stage_in ]]) { return input.pos; }\n"
                              "vertex float4 patchKernel() { return float4(0.0); }\n"
                              "fragment half4 fmain() { return half4(1.0); }\n";
        RenderSurfaceHandle target = ColorTarget(4, 4);
        Bind(target);
        DrawFixture f;
        f.Create(*device, source);
        ASSERT_FALSE(HasFatalFailure());
        // The function exists under the expected name, so the program counts as tessellated. It is
        // a vertex function, however, and the compute pipeline can only fail when the draw asks
        // for it.
        ASSERT_NE(f.vertex->GetPatchKernel(), nullptr);
        DrawBuffersRange range;
        range.indexCount = 3;
        range.vertexCount = 3;
        const uint32_t stride = 12;
        device->DrawBuffers(f.indices, 2, &f.vertices, &stride, 1, &range, 1, f.declaration);
        EXPECT_EQ(log.CountPrints("Metal: Error creating compute pipeline state"), 1);
        const mtl::RenderCommandEncoder* encoder = device->GetContext().renderEncoder.get();
        // Either no render encoder was opened, or it was and stayed empty; both are acceptable as
        // long as no draw was recorded.
        EXPECT_TRUE(encoder == nullptr || encoder->draws().empty());
        EXPECT_TRUE(Dispatches(*device).empty());
    }

    // The arguments of an indirect draw are on the GPU, so instanced stereo cannot double
    // their instance count: both single-pass stereo modes draw once per enabled eye.
    TEST_F(GfxDeviceMetalTest, IndirectDrawsInSinglePassStereoDrawOncePerEnabledEye)
    {
        struct Case
        {
            int mode;
            int eyeMask;
            size_t draws;
        };
        // Each row gives the stereo mode, the mask of enabled eyes and the draws expected. Modes 1
        // and 2 draw once for each bit of the mask: 3 gives two draws, 1 gives one. Without
        // stereo, and in multi-view mode 3, a single draw is recorded whatever the mask.
        const Case cases[] = {{0, 3, 1}, {1, 3, 2}, {2, 3, 2}, {2, 1, 1}, {3, 3, 1}};
        const uint32_t args[5] = {3, 1, 0, 0, 0};
        GfxBuffer* argsBuffer = ComputeBuffer(*device, 71, args, sizeof(args));
        // The eye mask is state of the device, so the original value is kept and put back after
        // each case, as is the stereo mode.
        const int previousMask = device->GetStereoActiveEye();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.mode * 10 + c.eyeMask);
            RenderSurfaceHandle target = ColorTarget(4, 4);
            Bind(target);
            DrawFixture f;
            f.Create(*device, kProgramSource);
            ASSERT_FALSE(HasFatalFailure());
            device->SetSinglePassStereo(c.mode);
            device->SetStereoActiveEye(c.eyeMask);
            const uint32_t stride = 12;
            // The offset is 0 and all five argument words are in the buffer, so a missing draw
            // could not be blamed on the range check.
            device->DrawBuffersIndirect(f.indices, &f.vertices, &stride, 1, kPrimitiveTriangles, argsBuffer, 0,
                                        f.declaration);
            const mtl::RenderCommandEncoder* encoder = device->GetContext().renderEncoder.get();
            ASSERT_NE(encoder, nullptr);
            EXPECT_EQ(encoder->draws().size(), c.draws);
            device->SetSinglePassStereo(0);
            device->SetStereoActiveEye(previousMask);
        }
        device->FinishRendering();
        device->DeleteBuffer(argsBuffer);
    }

    // Indirect arguments come from the arguments buffer's own region (after its header),
    // wherever that lies in its Metal buffer; without indirect draws the CPU reads them there,
    // and arguments that would end past the buffer draw nothing.
    // An indexed draw without vertex buffers reads its indices from the index buffer's own
    // region (its storage offset and header, then the first index), not from byte 0 of the
    // Metal buffer that region lies in.
    TEST_F(GfxDeviceMetalTest, AnIndexedNullGeometryDrawReadsFromTheIndexBuffersRegion)
    {
        RenderSurfaceHandle target = ColorTarget(4, 4);
        Bind(target);
        DrawFixture f;
        f.Create(*device, kProgramSource);
        ASSERT_FALSE(HasFatalFailure());
        MetalScratchBuffer* scratch = device->GetGeneralScratch();
        ASSERT_NE(scratch, nullptr);
        MetalBufferSlice before, region;
        // Takes the first bytes of the scratch memory so that the region allocated next cannot
        // start at 0. At offset 0 a draw that ignored the storage offset would look correct.
        ASSERT_NE(scratch->Allocate(64, &before, 64), nullptr);
        ASSERT_NE(scratch->Allocate(32, &region, 64), nullptr);
        ASSERT_NE(region.offset, 0u);
        BufferMetal* indices = static_cast<BufferMetal*>(f.indices);
        // Points the fixture's index buffer at the scratch region. From here on, its offset and
        // its Metal buffer are those of the region.
        indices->SetExternalStorage(region);
        device->DrawIndexedNullGeometry(kPrimitiveTriangles, f.indices, 3, 1, 2);
        const mtl::RenderCommandEncoder* encoder = device->GetContext().renderEncoder.get();
        ASSERT_NE(encoder, nullptr);
        ASSERT_EQ(encoder->draws().size(), 1u);
        const mtl::DrawRecord& draw = encoder->draws()[0];
        EXPECT_EQ(draw.kind, mtl::DrawRecord::IndexedPrimitives);
        // The first index to draw is 2, and 16-bit indices take two bytes each, so 4 bytes are
        // added to the storage offset and the header.
        EXPECT_EQ(draw.indexBufferOffset, indices->GetStorageOffset() + indices->GetHeaderSize() + 2 * 2);
        EXPECT_EQ(indices->GetStorageOffset(), region.offset);
        device->FinishRendering();
    }

    TEST_F(GfxDeviceMetalTest, IndirectDrawsReadTheirArgumentsFromTheBuffersCurrentRegion)
    {
        struct Case
        {
            bool indirectDraws;
            bool indexed;
            uint32_t offset;
            bool draws;
        };
        // The buffer holds 20 bytes of arguments. Read on the CPU, an indexed draw needs two words
        // and a plain one three. At offset 8 they end at 16 and 20 and fit; indexed at 16 and
        // plain at 12 would both end at 24, past the buffer. The last two rows make sure that a
        // huge offset is refused as well.
        const Case cases[] = {
            {true, true, 4, true},
            {true, false, 4, true},
            {false, true, 8, true},
            {false, false, 8, true},
            {false, true, 16, false},
            {false, false, 12, false},
            {false, true, 0xFFFFFFF0u, false},
            {false, false, 0xFFFFFFF0u, false},
        };
        const bool previousIndirect = GetGraphicsCapsMetal().indirectDraws;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.indirectDraws << c.indexed << " offset " << c.offset);
            GetGraphicsCapsMetal().indirectDraws = c.indirectDraws;
            RenderSurfaceHandle target = ColorTarget(4, 4);
            Bind(target);
            DrawFixture f;
            f.Create(*device, kProgramSource);
            ASSERT_FALSE(HasFatalFailure());
            // The buffer's first storage holds only zeros. If a draw read its arguments from there
            // and not from the region set later, the counts checked below would be 0.
            const uint32_t stale[5] = {0, 0, 0, 0, 0};
            GfxBuffer* argsBuffer = ComputeBuffer(*device, 72, stale, sizeof(stale));
            BufferMetal* args = static_cast<BufferMetal*>(argsBuffer);
            // The arguments in a region of the general scratch buffer past its start, after
            // the counter word.
            MetalScratchBuffer* scratch = device->GetGeneralScratch();
            ASSERT_NE(scratch, nullptr);
            MetalBufferSlice before, region;
            ASSERT_NE(scratch->Allocate(64, &before, 64), nullptr);
            uint8_t* bytes = static_cast<uint8_t*>(scratch->Allocate(24, &region, 64));
            ASSERT_NE(bytes, nullptr);
            ASSERT_NE(region.offset, 0u);
            // The first word is the counter; the arguments follow it. Offset 0 is the 6, offset 8
            // the first 3, then 2 and 0.
            const uint32_t current[6] = {0, 6, 2, 3, 2, 0};
            std::memcpy(bytes, current, sizeof(current));
            args->SetExternalStorage(region);

            const uint32_t stride = 12;
            device->DrawBuffersIndirect(c.indexed ? f.indices : nullptr, &f.vertices, &stride, 1, kPrimitiveTriangles,
                                        argsBuffer, c.offset, f.declaration);
            const mtl::RenderCommandEncoder* encoder = device->GetContext().renderEncoder.get();
            ASSERT_NE(encoder, nullptr);
            // Even a refused draw leaves an open encoder, just without a draw in it.
            ASSERT_EQ(encoder->draws().size(), c.draws ? 1u : 0u);
            if (c.draws)
            {
                const mtl::DrawRecord& draw = encoder->draws()[0];
                const BufferMetal* vertices = static_cast<BufferMetal*>(f.vertices);
                const mtl::BoundBuffer* stream = VertexBufferAt(draw, f.vertex->GetFirstVertexBufferIndex());
                ASSERT_NE(stream, nullptr);
                // The vertex stream has to respect its buffer's region too, by the same sum of
                // storage offset and header.
                EXPECT_EQ(stream->offset, vertices->GetStorageOffset() + vertices->GetHeaderSize());
                if (c.indirectDraws)
                {
                    EXPECT_EQ(draw.kind, c.indexed ? mtl::DrawRecord::IndexedPrimitivesIndirect
                                                   : mtl::DrawRecord::PrimitivesIndirect);
                    EXPECT_EQ(draw.indirectBuffer.get(), args->GetMetalBuffer());
                    // The GPU is given an offset into the Metal buffer, so the start of the region
                    // and the 4 bytes of the counter word are added to the caller's offset.
                    EXPECT_EQ(draw.indirectBufferOffset, args->GetStorageOffset() + 4u + c.offset);
                }
                else if (c.indexed)
                {
                    // {index count, instance count} at offset 8: the words 3 and 2.
                    EXPECT_EQ(draw.kind, mtl::DrawRecord::IndexedPrimitives);
                    EXPECT_EQ(draw.indexCount, 3u);
                    EXPECT_EQ(draw.instanceCount, 2u);
                }
                else
                {
                    // {vertex count, instance count, first vertex} at offset 8, ending with the
                    // buffer: 3, 2, 0.
                    EXPECT_EQ(draw.kind, mtl::DrawRecord::Primitives);
                    EXPECT_EQ(draw.vertexCount, 3u);
                    EXPECT_EQ(draw.instanceCount, 2u);
                    EXPECT_EQ(draw.vertexStart, 0u);
                }
            }
            device->FinishRendering();
            device->DeleteBuffer(argsBuffer);
        }
        // The capability was changed for each case and returns to what the layer reported.
        GetGraphicsCapsMetal().indirectDraws = previousIndirect;
    }

    TEST_F(GfxDeviceMetalTest, RandomWriteTargetsKeepOneKindPerIndex)
    {
        GfxBufferDesc desc;
        desc.size = 16;
        desc.target = 0x10;
        desc.bufferID = 9;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        // A texture is put at index 3 and then a buffer at the same index. The buffer has to clear
        // the texture's entry, since one index can serve only one kind in the shader.
        device->SetRandomWriteTargetTexture(3, TextureID(12));
        device->SetRandomWriteTargetBuffer(3, buffer);
        EXPECT_EQ(device->GetContext().randomWriteTextures[3], 0);
        EXPECT_EQ(device->GetContext().randomWriteTargetMax, 3);
        log.Clear();
        // Index 8 is past the last slot. It has to be refused with a message before the highest
        // used index is raised, which therefore stays at 3.
        device->SetRandomWriteTargetTexture(8, TextureID(12));
        EXPECT_EQ(log.Count("Random write target index out of bounds"), 1);
        EXPECT_EQ(device->GetContext().randomWriteTargetMax, 3);
        EXPECT_TRUE(device->HasActiveRandomWriteTarget());
        device->ClearRandomWriteTargets();
        EXPECT_FALSE(device->HasActiveRandomWriteTarget());
        device->DeleteBuffer(buffer);
    }

    // Buffer storage: a zero size still gets one byte; a compute-type buffer's counter word
    // precedes its contents; a write renames only while the GPU may read the region, carrying
    // the contents over; two buffers of one id register the first, and either removes it.
    TEST_F(GfxDeviceMetalTest, BufferWritesRenameOnlyWhileTheGpuMayReadAndKeepTheirContents)
    {
        GfxBufferDesc empty;
        empty.size = 0;
        empty.target = 0x1;
        empty.mode = kGfxBufferModeDynamic;
        GfxBuffer* zero = device->CreateBuffer(empty);
        device->InitializeBuffer(zero, nullptr, 0);
        EXPECT_EQ(log.CountPrints("Metal: buffer with 0 size was requested"), 1);
        // The size of one byte keeps the storage real: a zero-sized Metal buffer could not be made
        // or bound.
        EXPECT_EQ(static_cast<BufferMetal*>(zero)->GetStorage().size, 1u);
        EXPECT_NE(static_cast<BufferMetal*>(zero)->GetStorage().Data(), nullptr);
        device->DeleteBuffer(zero);

        const std::vector<uint8_t> first = Pattern(16, 3);
        GfxBuffer* buffer = ComputeBuffer(*device, 61, first.data(), 16);
        BufferMetal* metal = static_cast<BufferMetal*>(buffer);
        ASSERT_EQ(metal->GetHeaderSize(), 4u);
        // Starts at a value other than zero, so the 0 expected below has to have come from the
        // buffer.
        uint32_t counter = 0xFFFFFFFFu;
        std::memcpy(&counter, metal->GetStorage().Data(), 4);
        EXPECT_EQ(counter, 0u) << "made with data: the counter word is 0 and the data follows it";
        EXPECT_EQ(std::memcmp(metal->GetStorage().Data() + 4, first.data(), 16), 0);

        // Stamped this frame: each write takes a fresh region that starts as the last one.
        const std::vector<uint8_t> second = Pattern(16, 5);
        metal->Update(second.data(), 0);
        const uint8_t* regionA = metal->GetStorage().Data();
        EXPECT_EQ(std::memcmp(regionA + 4, second.data(), 16), 0)
            << "size 0 writes the descriptor size after the header";
        // The offset counts from the start of the region with the 4-byte header included, so 8 is
        // byte 4 of the contents. The write below changes content bytes 4 to 7, and the other 12
        // have to be carried over into the new region.
        uint8_t* p = static_cast<uint8_t*>(metal->BeginWrite(8, 4, false));
        ASSERT_NE(p, nullptr);
        const uint8_t* regionB = metal->GetStorage().Data();
        EXPECT_NE(regionB, regionA) << "the GPU may read the region written this frame";
        EXPECT_EQ(p, regionB + 8);
        std::memset(p, 0xEE, 4);
        metal->EndWrite(4);
        std::vector<uint8_t> expected = second;
        std::memset(expected.data() + 4, 0xEE, 4);
        EXPECT_EQ(std::memcmp(regionB + 4, expected.data(), 16), 0) << "a partial write keeps the rest";

        // Once the GPU has finished that frame the region is written in place.
        const int32_t completed = GetMetalCompletedFrameIndex();
        // Moves the completed index one past the region's stamp, the first value at which the
        // frame counts as finished. The next write may then reuse the region, so its address stays
        // the same.
        SetMetalCompletedFrameIndex(int32_t(metal->GetStorage().frameIndex) + 1);
        void* again = metal->BeginWrite(0, 0, false);
        EXPECT_EQ(again, static_cast<void*>(const_cast<uint8_t*>(regionB)));
        metal->EndWrite(0);
        SetMetalCompletedFrameIndex(completed);

        // A second buffer of the same id leaves the first registered; deleting it removes the id.
        GfxBuffer* twin = ComputeBuffer(*device, 61, first.data(), 16);
        EXPECT_EQ(device->FindComputeBuffer(61), metal);
        device->DeleteBuffer(twin);
        EXPECT_EQ(device->FindComputeBuffer(61), nullptr);
        device->DeleteBuffer(buffer);
    }

    TEST_F(GfxDeviceMetalTest, BufferOperationsCountUploadsRenameUsedStorageAndCopyOnTheGpu)
    {
        GfxBufferDesc desc;
        desc.size = 64;
        desc.stride = 4;
        // With both bits set, one upload counts as a vertex upload and as an index upload, 64
        // bytes in each counter.
        desc.target = 0x3; // vertex and index
        desc.mode = kGfxBufferModeDynamic;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->ResetFrameStats();
        device->InitializeBuffer(buffer, nullptr, 0);
        EXPECT_EQ(device->GetFrameStats().counters.vertexBufferUploads, 0u) << "no data, no upload";
        const std::vector<uint8_t> bytes = Pattern(64, 1);
        device->InitializeBuffer(buffer, bytes.data(), 0);
        EXPECT_EQ(device->GetFrameStats().counters.vertexBufferBytes, 64u);
        EXPECT_EQ(device->GetFrameStats().counters.indexBufferBytes, 64u);

        // Handed to the GPU this frame: the next write goes to fresh storage.
        BufferMetal* metal = static_cast<BufferMetal*>(buffer);
        const mtl::Buffer* before = metal->GetMetalBuffer();
        const uint64_t beforeOffset = metal->GetStorageOffset();
        // Giving out the native pointer counts as use by the GPU in this frame, because the device
        // cannot know what the holder does with it.
        ASSERT_NE(device->GetNativeBufferPointer(buffer), nullptr);
        void* p = device->BeginBufferWrite(buffer, 0, 64);
        ASSERT_NE(p, nullptr);
        std::memcpy(p, bytes.data(), 64);
        device->EndBufferWrite(buffer, 64);
        // Fresh storage may be another Metal buffer or another part of the same one, so either
        // change is accepted.
        EXPECT_TRUE(metal->GetMetalBuffer() != before || metal->GetStorageOffset() != beforeOffset)
            << "a buffer the GPU may read is renamed, not overwritten";

        // A GPU copy between compute buffers, read back after the frame's work completed.
        const std::vector<uint8_t> source = Pattern(32, 9);
        GfxBuffer* a = ComputeBuffer(*device, 51, source.data(), 32);
        // Filled with zeros, so the result can only match the source pattern if the copy ran.
        GfxBuffer* b = ComputeBuffer(*device, 52, std::vector<uint8_t>(32, 0).data(), 32);
        device->CopyBuffer(a, b);
        device->FinishRendering();
        std::vector<uint8_t> copied(32, 0);
        device->GetComputeBufferData(b, copied.data(), 32, 0);
        EXPECT_EQ(copied, source);

        device->DeleteBuffer(a);
        device->DeleteBuffer(b);
        device->DeleteBuffer(buffer);
    }
    // The render thread runs each command through this: what the command autoreleased is
    // gone when it returns, and its answer comes back.
    TEST_F(GfxDeviceMetalTest, ACallRunInItsOwnAutoreleasePoolLeavesNothingAutoreleased)
    {
        // Carries results out of the callback, which is a plain function with one context pointer
        // and cannot capture anything.
        struct Call
        {
            mtl::Ref<mtl::TextureDescriptor> kept;
            size_t insideCount = 0;
        } call;
        const size_t before = mtl::AutoreleasedObjectCount();
        const bool answer = device->RunInAutoreleasePool(
            [](void* context)
            {
                Call& c = *static_cast<Call*>(context);
                mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::Make<mtl::TextureDescriptor>();
                descriptor->autorelease();
                // A reference of the test's own keeps the object alive after the pool has been
                // emptied, so that its count can be read.
                c.kept = descriptor;
                c.insideCount = mtl::AutoreleasedObjectCount();
                return true;
            },
            &call);
        EXPECT_TRUE(answer);
        // One more object inside the call and none more afterwards: the descriptor went into the
        // pool made for this call and not into an outer one that is emptied later.
        EXPECT_EQ(call.insideCount, before + 1);
        EXPECT_EQ(mtl::AutoreleasedObjectCount(), before);
        // The pool gave its reference back: the test's own is the only one left.
        EXPECT_EQ(call.kept->retainCount(), 1);
    }

    // A bound group may already be read by an encoded draw: a small write of the bytes it
    // already holds must neither copy the group nor rebind it, even when the group as a
    // whole is larger than the write; any other write moves the group to a fresh copy.
    TEST_F(GfxDeviceMetalTest, AnUnchangedSmallWriteToALargeBoundGroupCostsNoCopy)
    {
        MetalBufferBindings& b = device->GetContext().bufferBindings;
        // Starts with no buffers registered, so the two added below make up the whole of group 0.
        b.ResetConstantBuffers();
        // A constant buffer's key holds its size in the upper 32 bits and a name number in the
        // lower. The small one is 16 bytes, the large one 112.
        const uint64_t small = (uint64_t(16) << 32) | 0x71;
        const uint64_t large = (uint64_t(112) << 32) | 0x72;
        b.AddConstantBuffer(small, 16, false, kMetalStageVertex, 3);
        b.AddConstantBuffer(large, 112, false, kMetalStageVertex, 4);
        const int item = b.FindConstantBuffer(small);
        ASSERT_GE(item, 0);
        const uint32_t values[4] = {1, 2, 3, 4};
        EXPECT_TRUE(b.WriteConstants(item, 0, values, 16));
        // Each item starts on a 64-byte boundary and the group's length is rounded up in the same
        // way, so both items together take 64 + 112 = 176, rounded to 192 bytes.
        EXPECT_EQ(b.GetGroup(0).length, 192u); // 16 -> 64, then 64 + 112 -> 192
        b.BindGroups();
        ASSERT_EQ(b.GetGroup(0).state, kGroupBound);
        const uint32_t usedBound = b.GetGroup(0).used;

        // False means that nothing changed, so the caller need not bind anything again. The
        // comparison covers the 16 bytes written and not the whole 192 of the group.
        EXPECT_FALSE(b.WriteConstants(item, 0, values, 16));
        EXPECT_EQ(b.GetGroup(0).state, kGroupBound);
        EXPECT_EQ(b.GetGroup(0).used, usedBound);

        // One word differs from what the group holds. The bound copy may belong to a draw already
        // encoded, so the write goes to a new copy of the whole group and the used size rises by
        // 192.
        const uint32_t other[4] = {1, 2, 3, 5};
        EXPECT_TRUE(b.WriteConstants(item, 0, other, 16));
        EXPECT_EQ(b.GetGroup(0).state, kGroupWritten);
        EXPECT_EQ(b.GetGroup(0).used, usedBound + 192);
        EXPECT_EQ(std::memcmp(b.GetItemData(item), other, 16), 0);
        b.ResetConstantBuffers();
    }

    // A target set is its surfaces, level, face and slice: a setup that differs only in its
    // flags or actions is no change of targets, yet its flags and actions reach the context.
    TEST_F(GfxDeviceMetalTest, OnlyTheIdentifyingMembersMakeATargetChange)
    {
        RenderSurfaceHandle color = ColorTarget(8, 8);
        RenderSurfaceHandle depth = DepthTarget(8, 8);
        Bind(color, depth);
        // A baseline, since binding the targets has already counted as a change.
        const uint32_t changes = device->GetFrameStats().counters.renderTargetChanges;
        RenderTargetSetup same;
        same.color[0] = color;
        same.colorCount = 1;
        same.depth = depth;
        same.flags = 0x20;
        same.colorLoadAction[0] = kLoadActionClear;
        same.depthStoreAction = kStoreActionDontCare;
        // The surfaces, level, face and slice are those bound already, so the counter stays. The
        // flags and actions differ, and the next pass has to see them, which is why they are still
        // copied into the context.
        device->SetRenderTargets(same);
        EXPECT_EQ(device->GetFrameStats().counters.renderTargetChanges, changes);
        EXPECT_EQ(device->GetContext().renderTargetSetup.flags, 0x20u);
        EXPECT_EQ(device->GetContext().renderTargetSetup.colorLoadAction[0], kLoadActionClear);
        EXPECT_EQ(device->GetContext().renderTargetSetup.depthStoreAction, kStoreActionDontCare);
        // The level is one of the identifying members, so the same surfaces at another level count
        // as a new set of targets.
        same.mipLevel = 1;
        device->SetRenderTargets(same);
        EXPECT_EQ(device->GetFrameStats().counters.renderTargetChanges, changes + 1);
    }

    // Pipelines name their pass's formats by a small identifier: equal formats on other
    // textures share it, a new combination takes the next one, and a multisampled target
    // rendered single-sampled counts one sample where targets cannot be memoryless.
    TEST_F(GfxDeviceMetalTest, RenderPassFormatsAreNumberedByTheirFormats)
    {
        // Asks for the identifier without binding the targets, so no pass or other device state
        // takes part.
        auto idOf = [&](RenderSurfaceHandle color, RenderSurfaceHandle depth)
        {
            RenderTargetSetup setup;
            setup.color[0] = color;
            setup.colorCount = 1;
            setup.depth = depth;
            return device->UpdateRenderPassFormatId(setup);
        };
        RenderSurfaceHandle a = ColorTarget(8, 8), b = ColorTarget(16, 16);
        RenderSurfaceHandle depth = DepthTarget(8, 8);
        const uint16_t first = idOf(a, depth);
        // Another texture of another size but with the same formats: a pipeline works with either,
        // so they must share the identifier.
        EXPECT_EQ(idOf(b, depth), first);
        const uint16_t withoutDepth = idOf(a, RenderSurfaceHandle());
        EXPECT_NE(withoutDepth, first);
        EXPECT_EQ(idOf(b, RenderSurfaceHandle()), withoutDepth);

        RenderSurfaceHandle msaa = ColorTarget(8, 8, 4);
        ASSERT_EQ(msaa.object->samples, 4);
        const bool memoryless = GetGraphicsCapsMetal().memorylessRenderTargets;
        GetGraphicsCapsMetal().memorylessRenderTargets = false;
        // Set on the record directly. PrepareSurfaceForUse may refuse the flag, and here only its
        // effect on the key matters.
        AsMetalSurface(msaa.object)->useFlags = kMetalSurfaceRenderSingleSampled;
        const MetalRenderPassFormatKey* key = device->GetRenderPassFormat(idOf(msaa, RenderSurfaceHandle()));
        ASSERT_NE(key, nullptr);
        // With no memoryless targets, the surface is drawn straight into its resolve texture, so a
        // pipeline made for four samples would not fit the pass. With them, the four-sample
        // texture is used after all and the key has to say 4.
        EXPECT_EQ(key->sampleCount, 1);
        GetGraphicsCapsMetal().memorylessRenderTargets = true;
        key = device->GetRenderPassFormat(idOf(msaa, RenderSurfaceHandle()));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->sampleCount, 4);
        GetGraphicsCapsMetal().memorylessRenderTargets = memoryless;
    }

    // A depth-only set-up (a shadow map) takes its viewport and scissor from the depth
    // surface; colour 0's, which it has none of, would give 0 x 0.
    TEST_F(GfxDeviceMetalTest, ADepthOnlySetupTakesItsViewportFromTheDepthSurface)
    {
        RenderTargetSetup setup;
        // No colour target at all, which has to keep the device from looking at colour slot 0 for
        // the size.
        setup.colorCount = 0;
        setup.depth = DepthTarget(64, 32);
        device->ApplyRenderTargetSetup(setup, nullptr, nullptr);
        EXPECT_EQ(device->GetContext().viewport, RectInt(0, 0, 64, 32));
        EXPECT_EQ(device->GetContext().scissorRect, RectInt(0, 0, 64, 32));
    }

    // A pass with only a depth target takes the depth's sample count, so its pipelines are
    // made for the samples the pass really has.
    TEST_F(GfxDeviceMetalTest, ADepthOnlyPassTakesItsDepthsSampleCount)
    {
        RenderTargetSetup setup;
        setup.colorCount = 0;
        setup.depth = DepthTarget(8, 8, 4);
        // Confirms that the layer gave the four samples asked for, since the key is compared with
        // that number.
        ASSERT_EQ(setup.depth.object->samples, 4);
        const MetalRenderPassFormatKey* key = device->GetRenderPassFormat(device->UpdateRenderPassFormatId(setup));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->sampleCount, 4);
    }

    // A bound surface keeps its sampling mode: rendering single-sampled into the resolve
    // texture is refused for the current depth target unless targets can be memoryless.
    TEST_F(GfxDeviceMetalTest, ABoundSurfaceKeepsItsSamplingMode)
    {
        RenderSurfaceHandle color = ColorTarget(8, 8);
        RenderSurfaceHandle depth = DepthTarget(8, 8);
        RenderSurfaceHandle other = ColorTarget(8, 8);
        Bind(color, depth);
        const bool memoryless = GetGraphicsCapsMetal().memorylessRenderTargets;
        for (bool canBeMemoryless : {false, true})
        {
            GetGraphicsCapsMetal().memorylessRenderTargets = canBeMemoryless;
            // Two bits are asked for at once. When the single-sampled one is refused, the other
            // still has to arrive, so the result is 1 and not the old flags.
            device->PrepareSurfaceForUse(depth, kMetalSurfaceRenderSingleSampled | 1u);
            EXPECT_EQ(AsMetalSurface(depth.object)->useFlags,
                      canBeMemoryless ? kMetalSurfaceRenderSingleSampled | 1u : 1u);
            // This surface is not bound, so no pass depends on its sampling mode and the flags are
            // taken as they are in both rounds.
            device->PrepareSurfaceForUse(other, kMetalSurfaceRenderSingleSampled);
            EXPECT_EQ(AsMetalSurface(other.object)->useFlags, uint32_t(kMetalSurfaceRenderSingleSampled));
        }
        GetGraphicsCapsMetal().memorylessRenderTargets = memoryless;
    }

    // Copying a record of the same surface keeps the destination's use flags and format;
    // a copy of another surface takes the source's.
    TEST_F(GfxDeviceMetalTest, ACopiedSurfaceRecordKeepsItsOwnUseFlagsOnlyForTheSameSurface)
    {
        RenderSurfaceHandle source = ColorTarget(8, 8);
        RenderSurfaceHandle different = ColorTarget(4, 4);
        AsMetalSurface(source.object)->useFlags = 2;
        for (bool sameSurface : {true, false})
        {
            // A bare record without a surface of its own; the copy below fills it.
            RenderSurfaceBase* destination = device->AllocRenderSurface(true);
            // The first copy makes the destination describe either the source or another surface.
            // Then it gets marks of its own, 5 and 77, and the second copy shows whether they
            // survive.
            device->CopyRenderSurfaceDesc(destination, sameSurface ? source.object : different.object);
            AsMetalSurface(destination)->useFlags = 5;
            AsMetalSurface(destination)->colorFormat = 77;
            device->CopyRenderSurfaceDesc(destination, source.object);
            EXPECT_EQ(AsMetalSurface(destination)->useFlags, sameSurface ? 5u : 2u);
            // Keeping 77 for the same surface and taking the source's format otherwise shows that
            // the two fields follow one rule. The texture is the source's in both cases.
            EXPECT_EQ(AsMetalSurface(destination)->colorFormat,
                      sameSurface ? 77u : AsMetalSurface(source.object)->colorFormat);
            EXPECT_EQ(SurfaceTexture(RenderSurfaceHandle(destination)), SurfaceTexture(source));
            // The record shares its textures with the source, so only the record is given back.
            // TearDown destroys the source surface itself.
            device->DeallocRenderSurface(destination);
        }
    }

    // Values come as floats and are written in the type the shader declares: booleans as
    // bytes, halves through the engine's conversion (a NaN keeps its payload), integers
    // truncated; a run longer than the stack's share still arrives whole.
    TEST_F(GfxDeviceMetalTest, ParameterValuesAreConvertedToTheirDeclaredTypes)
    {
        MetalBufferBindings& b = device->GetContext().bufferBindings;
        b.ResetConstantBuffers();
        const uint64_t key = (uint64_t(4096) << 32) | 0x75;
        b.AddConstantBuffer(key, 4096, false, kMetalStageVertex, 3);
        const int item = b.FindConstantBuffer(key);
        ASSERT_GE(item, 0);
        uint32_t nanBits = 0x7FC12345u;
        float nan;
        // A NaN with bits set in its payload, copied bit by bit. A conversion that produced a
        // general NaN would give a different half from FloatToHalf.
        std::memcpy(&nan, &nanBits, 4);
        const float values[4] = {0.5f, 0.0f, -2.7f, nan};

        // The arguments after the item are the declared type, the byte offset, the values and
        // their number. The numbers of bytes written are checked by offset: booleans at 0 and 1,
        // halves from 16 in steps of 2.
        WriteParameterValue(b, item, kShaderParamBool, 0, values, 2);
        EXPECT_EQ(b.GetItemData(item)[0], 1);
        EXPECT_EQ(b.GetItemData(item)[1], 0);
        WriteParameterValue(b, item, kShaderParamHalf, 16, values, 4);
        for (int i = 0; i < 4; ++i)
        {
            uint16_t half;
            std::memcpy(&half, b.GetItemData(item) + 16 + 2 * i, 2);
            EXPECT_EQ(half, FloatToHalf(values[i])) << i;
        }
        WriteParameterValue(b, item, kShaderParamShort, 32, values + 2, 1);
        int16_t shortValue;
        std::memcpy(&shortValue, b.GetItemData(item) + 32, 2);
        // -2.7 is cut towards zero to -2; rounding would give -3.
        EXPECT_EQ(shortValue, -2);
        // A type that is not known has to be passed over.
        WriteParameterValue(b, item, -1, 0, values, 1);

        // 600 integers take 2400 bytes, more than the small buffer on the stack holds, so this
        // goes through the other path. From offset 1024 they end at 3424, inside the 4096 bytes of
        // the item. The .75 shows again that values are cut and not rounded.
        std::vector<float> many(600);
        for (size_t i = 0; i < many.size(); ++i)
            many[i] = float(i) + 0.75f;
        WriteParameterValue(b, item, kShaderParamInt, 1024, many.data(), uint32_t(many.size()));
        for (size_t i = 0; i < many.size(); ++i)
        {
            int32_t v;
            std::memcpy(&v, b.GetItemData(item) + 1024 + 4 * i, 4);
            ASSERT_EQ(v, int32_t(i)) << i;
        }
        b.ResetConstantBuffers();
    }

    // An empty property sheet leaves the current programs' values alone: the device's
    // value scratch is not even cleared.
    TEST_F(GfxDeviceMetalTest, AnEmptyPropertySheetIsNotAppliedToThePrograms)
    {
        RenderSurfaceHandle target = ColorTarget(4, 4);
        Bind(target);
        DrawFixture f;
        f.Create(*device, kProgramSource);
        ASSERT_FALSE(HasFatalFailure());
        // The scratch bytes are cleared whenever properties are applied, so a mark left in them
        // shows whether the empty sheet was taken that far.
        dynamic_array<uint8_t>& scratch = device->GetParamScratchBytes();
        scratch.clear();
        scratch.push_back(0xAB);
        ShaderPropertySheet empty;
        device->SetShaderPropertiesCopied(empty);
        ASSERT_EQ(scratch.size(), 1u);
        EXPECT_EQ(scratch[0], 0xAB);
    }

    // Texture streaming runs only on a device whose capabilities say it can stream mips.
    TEST_F(GfxDeviceMetalTest, TheDeviceSaysItCanStreamTextureMips)
    {
        EXPECT_TRUE(GetGraphicsCaps().hasTextureStreaming);
    }

    // A read-back record comes from the pool idle, and waiting on one never queued returns
    // at once.
    TEST(MetalAsyncReadbackPool, ARecordComesIdleAndANeverQueuedWaitReturns)
    {
        FixedSizeAllocator pool(16, kMemGfxDevice);
        // The record is built in memory taken from the pool and has to go back to the same pool,
        // which is why both functions take it as an argument.
        AsyncReadbackDataMetal* data = NewAsyncReadbackData(pool);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNone);
        // No command buffer was ever attached to the record, so there is nothing that could
        // complete. A wait that did not look at the status first would never return.
        WaitAsyncReadback(data, true);
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNone);
        FreeAsyncReadbackData(pool, data);
        FreeAsyncReadbackData(pool, nullptr);
    }

    // Frame indices wrap after 2^32 frames: work counts as finished once the completed index
    // is past its stamp in serial order, on either side of the wrap.
    TEST(MetalFrameIndices, WorkIsFinishedOnceTheCompletedIndexIsPastItsStampAcrossTheWrap)
    {
        const int32_t savedCompleted = GetMetalCompletedFrameIndex();
        struct Case
        {
            int32_t completed;
            int32_t stamp;
            // The rule is that completed - stamp, taken as a signed 32-bit number, is above zero.
            // INT32_MIN after INT32_MAX is 1 and so finished. 0x80000004 - 5 = 0x7FFFFFFF is the
            // largest distance that still counts as past, while 0x80000005 - 5 = 0x80000000 is
            // negative and counts as not finished.
            bool finished;
        } cases[] = {
            {5, 4, true},
            {5, 5, false},
            {5, 6, false},
            {0, 0, false},
            {INT32_MIN, INT32_MAX, true},
            {INT32_MAX, INT32_MIN, false},
            {INT32_MIN + 2, INT32_MAX - 1, true},
            {INT32_MAX - 1, INT32_MIN + 2, false},
            {-1, 0, false},
            {0, -1, true},
            {int32_t(0x80000004u), 5, true},
            {int32_t(0x80000005u), 5, false},
        };
        for (const Case& c : cases)
        {
            SetMetalCompletedFrameIndex(c.completed);
            EXPECT_EQ(IsMetalFrameFinished(c.stamp), c.finished)
                << "completed " << c.completed << ", stamp " << c.stamp;
        }
        // The index is process-wide, and the values above would make later tests see their work as
        // finished or pending at random.
        SetMetalCompletedFrameIndex(savedCompleted);
    }

    // The back buffer's depth is memoryless by the player setting: always (1), or while
    // allowed when the surface asks (2); never on a GPU without memoryless render targets.
    TEST(MetalMemorylessDepth, TheModeTheGpuAndTheAllowedFlagDecide)
    {
        // The settings are an engine object, so their class has to be registered before one can be
        // produced. This test uses no device fixture that might have done it.
        RegisterObjectModelClasses();
        PlayerSettings* previous = GetPlayerSettingsOrNull();
        PlayerSettings& settings = *Object::Produce<PlayerSettings>();
        // Puts the test's own settings in place of the process's; the previous pointer is restored
        // at the end.
        SetManagerInContext(kPlayerSettings, &settings);
        GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
        const GraphicsCapsMetal saved = caps;
        struct Case
        {
            int32_t mode;
            bool gpu;
            bool asks;
            bool allowed;
            bool expected;
        } cases[] = {
            {0, true, true, true, false},  {1, true, false, false, true}, {1, false, true, true, false},
            {2, true, true, true, true},   {2, true, false, true, false}, {2, true, true, false, false},
            {2, false, true, true, false}, {3, true, true, true, false},
        };
        for (const Case& c : cases)
        {
            settings.framebufferDepthMemorylessMode = c.mode;
            caps.memorylessRenderTargets = c.gpu;
            SetFramebufferDepthMemorylessAllowed(c.allowed);
            EXPECT_EQ(UseMemorylessDepth(c.asks), c.expected)
                << "mode " << c.mode << " gpu " << c.gpu << " asks " << c.asks << " allowed " << c.allowed;
        }
        // Without settings in the context, the answer has to be no, even though the GPU could do
        // it. The mode on the detached object is set to 1 to show that it is no longer read.
        SetManagerInContext(kPlayerSettings, nullptr);
        settings.framebufferDepthMemorylessMode = 1;
        caps.memorylessRenderTargets = true;
        EXPECT_FALSE(UseMemorylessDepth(true)) << "no player settings: never";
        caps = saved;
        SetFramebufferDepthMemorylessAllowed(true);
        // Destroyed only after it was taken out of the context, so no lookup can find the freed
        // object.
        Object::DestroyAndFree(&settings);
        SetManagerInContext(kPlayerSettings, previous);
    }

    // The surface textures' own rules: sample counts the GPU cannot take become 4, a depth
    // format with stencil serves as its own stencil, a resolve texture is named after the
    // texture it resolves, a dummy has no textures, memoryless storage resolves into private.
    TEST_F(GfxDeviceMetalTest, SurfaceTexturesFollowSampleCountsStencilLabelsAndStorage)
    {
        const struct
        {
            // Counts below one become 1. Counts above one that the GPU cannot take, 3 and 9,
            // become 4, and a supported 2 stays.
            int asked, given;
        } counts[] = {{3, 4}, {0, 1}, {-2, 1}, {2, 2}, {9, 4}};
        for (const auto& c : counts)
            EXPECT_EQ(ClampSampleCount(c.asked), c.given) << c.asked;

        RenderSurfaceHandle depth = DepthTarget(8, 8);
        RenderSurfaceMetal* d = AsMetalSurface(depth.object);
        ASSERT_TRUE(d->textures.texture);
        // One texture holds both depth and stencil, so the stencil slot has to name the same
        // object and not a second texture.
        EXPECT_EQ(d->stencil.texture.get(), d->textures.texture.get());

        // Asks for three samples through the ordinary creation path, which has to apply the same
        // rule as ClampSampleCount.
        RenderSurfaceMetal* msaa = AsMetalSurface(ColorTarget(8, 8, 3).object);
        EXPECT_EQ(msaa->samples, 4);
        ASSERT_TRUE(msaa->textures.texture && msaa->textures.resolveTexture);
        // The label is set before the resolve texture is made, since that one takes its name from
        // the label at its creation.
        msaa->textures.texture->setLabel("Target");
        mtl::Ref<mtl::TextureDescriptor> descriptor =
            MakeSurfaceTextureDescriptor(msaa, msaa->textures.texture->pixelFormat(), 0, 0);
        mtl::Ref<mtl::Texture> resolve = CreateSurfaceResolveTexture(msaa, msaa->textures, *descriptor);
        ASSERT_TRUE(resolve);
        EXPECT_EQ(resolve->label(), "Target resolved");
        EXPECT_EQ(resolve->sampleCount(), 1u);

        // A surface that is never used keeps its record, so it can be bound, but spends no memory.
        // Its pixel format is then 0, the same answer as for no surface.
        RenderSurfaceHandle dummy = ColorTarget(8, 8, 1, kSurfaceCreateNeverUsed);
        EXPECT_FALSE(AsMetalSurface(dummy.object)->textures.texture);
        EXPECT_EQ(GetSurfacePixelFormat(dummy.object), 0u);
        EXPECT_EQ(GetSurfacePixelFormat(nullptr), 0u);

        // Lets the layer use memoryless storage for this surface. The multisampled texture then
        // exists only within the pass, while the resolved pixels have to last and go to private
        // storage.
        GetGraphicsCapsMetal().memorylessStorage = true;
        RenderSurfaceMetal* memoryless = AsMetalSurface(ColorTarget(8, 8, 4, kSurfaceCreateMemoryless).object);
        ASSERT_TRUE(memoryless->textures.texture && memoryless->textures.resolveTexture);
        EXPECT_EQ(memoryless->textures.texture->storageMode(), mtl::StorageModeMemoryless);
        EXPECT_EQ(memoryless->textures.resolveTexture->storageMode(), mtl::StorageModePrivate);
    }

    // Dynamic resolution: a new scale re-makes the textures at the rounded-up size, keeps their
    // labels, flushes the GPU work once per new factor and makes the next pass clear.
    TEST_F(GfxDeviceMetalTest, ScalingASurfaceRemakesItsTexturesOncePerNewFactor)
    {
        ASSERT_TRUE(GetGraphicsCaps().supportsDynamicResolution);
        // The last factor is remembered process-wide: start from a known one.
        device->ScaleRenderSurface(ColorTarget(8, 8), 0.5f, 0.5f);
        RenderSurfaceHandle handle = ColorTarget(1000, 600);
        RenderSurfaceMetal* surface = AsMetalSurface(handle.object);
        surface->textures.texture->setLabel("Scaled");
        // The contents do not survive the change of textures, so the load action set here has to
        // turn into a clear.
        surface->loadAction = kLoadActionLoad;
        // Opens a command buffer, so that a flush can be seen: after one, GetCommandBuffer(false)
        // finds none.
        auto openWork = [this]() { return device->GetContext().GetCommandBuffer(true) != nullptr; };
        ASSERT_TRUE(openWork());
        device->ScaleRenderSurface(handle, 0.75f, 0.75f);
        // 1000 * 0.75 = 750 and 600 * 0.75 = 450.
        EXPECT_EQ(surface->scaledWidth, 750);
        EXPECT_EQ(surface->scaledHeight, 450);
        ASSERT_TRUE(surface->textures.texture);
        EXPECT_EQ(surface->textures.texture->width(), 750u);
        EXPECT_EQ(surface->textures.texture->label(), "Scaled");
        EXPECT_TRUE(surface->textures.recreated);
        EXPECT_EQ(surface->loadAction, kLoadActionClear);
        EXPECT_EQ(device->GetContext().GetCommandBuffer(false), nullptr) << "a new factor flushes the work";

        mtl::Texture* scaled = surface->textures.texture.get();
        ASSERT_TRUE(openWork());
        device->ScaleRenderSurface(handle, 0.75f, 0.75f);
        // The same factor on the same surface asks for the size it already has. Keeping the
        // textures also keeps the command buffer open.
        EXPECT_EQ(surface->textures.texture.get(), scaled) << "the same size keeps the textures";
        EXPECT_NE(device->GetContext().GetCommandBuffer(false), nullptr);
        // Another surface at the factor already in use: re-made, but nothing flushed.
        RenderSurfaceHandle other = ColorTarget(100, 60);
        // The factor was flushed for already, so making the new textures of this surface, 75
        // pixels wide, must not cost another flush.
        device->ScaleRenderSurface(other, 0.75f, 0.75f);
        EXPECT_EQ(other.object->scaledWidth, 75);
        EXPECT_NE(device->GetContext().GetCommandBuffer(false), nullptr);
    }

    // A headset plug-in that shares an eye surface's memory hears when the surface lets it go,
    // before the memory is dropped; other surfaces and eye surfaces without it are not its business.
    TEST_F(GfxDeviceMetalTest, ReleasingAnEyeSurfacesSharedMemoryTellsTheHeadsetFirst)
    {
        // Records each call together with the state of the surface at that moment. The second
        // field is true only if the shared memory is still attached when the plug-in is told.
        struct EyeRecorder final : NullXRService
        {
            bool DestroyEyeTextureResources(RenderSurfaceBase* surface) override
            {
                calls.push_back({surface, AsMetalSurface(surface)->sharedSurface.get() != nullptr});
                return true;
            }
            struct Call
            {
                RenderSurfaceBase* surface;
                bool sharedStillThere;
            };
            std::vector<Call> calls;
        } headset;
        // Installs the recorder for the length of the test. It is declared after the recorder, so
        // the service is put back before the recorder goes.
        ScopedService<XRService> installed(&headset);

        const struct
        {
            uint32_t flags;
            bool shared, told;
        } cases[] = {
            {kSurfaceCreateAllocateWithVRDevice, true, true},
            {kSurfaceCreateAllocateWithVRDevice, false, false},
            {0, true, false},
        };
        for (const auto& c : cases)
        {
            headset.calls.clear();
            RenderSurfaceMetal* eye = AsMetalSurface(ColorTarget(8, 8, 1, c.flags).object);
            if (c.shared)
                eye->sharedSurface = mtl::Make<mtl::IOSurface>(8, 8);
            ReleaseSurfaceTextures(eye);
            // Whether or not the headset was told, the shared memory and the textures are gone
            // afterwards.
            EXPECT_FALSE(eye->sharedSurface);
            EXPECT_FALSE(eye->textures.texture);
            ASSERT_EQ(headset.calls.size(), c.told ? 1u : 0u) << c.flags << " " << c.shared;
            if (c.told)
            {
                EXPECT_EQ(headset.calls[0].surface, eye);
                EXPECT_TRUE(headset.calls[0].sharedStillThere);
            }
        }
    }

    // The display's surfaces set up through a threaded client's record describe the device's
    // own record too: it is the one the device renders with and the one that holds the textures.
    TEST_F(GfxDeviceMetalTest, OutsideSurfacesDescribeTheDevicesOwnRecordBehindAClientsOne)
    {
        // Plays the part of the surface the device itself made, while the proxy is what a client
        // on another thread would hold for it.
        RenderSurfaceBase* real = device->AllocRenderSurface(true);
        ClientRenderSurface proxy{};
        RenderSurfaceBaseInit(proxy, true);
        // These two fields make the record a proxy: the flag says that there is a record behind
        // it, and the pointer says which.
        proxy.isClientProxy = true;
        proxy.realSurface = real;

        MetalSurfaceDescription description;
        description.width = 64;
        description.height = 32;
        description.sampleCount = 3;
        description.backBuffer = 1;
        const TextureID id = device->CreateTextureID();
        // Has to return the record it was given, not the one behind it, since the caller goes on
        // using its own.
        ASSERT_EQ(SetupExternalSurface(&proxy, true, kTexDim2D, id, kSurfaceCreateMipmap, description), &proxy);
        for (const RenderSurfaceBase* record :
             {static_cast<const RenderSurfaceBase*>(&proxy), static_cast<const RenderSurfaceBase*>(real)})
        {
            // The same values are expected in both records. The three samples asked for have
            // become 4, and the mipmap flag gives 64 x 32 a chain of seven levels: 64, 32, 16, 8,
            // 4, 2, 1.
            EXPECT_EQ(record->textureID, id);
            EXPECT_EQ(record->width, 64);
            EXPECT_EQ(record->scaledHeight, 32);
            EXPECT_EQ(record->samples, 4);
            EXPECT_EQ(record->mipCount, 7);
            EXPECT_EQ(record->flags, uint32_t(kSurfaceCreateMipmap));
            EXPECT_TRUE(record->backBuffer);
        }
        real->samples = 3;
        // Called with the proxy, but the record to correct is the real one, whose count was
        // spoiled on the line before.
        ClampSurfaceSampleCount(&proxy);
        EXPECT_EQ(real->samples, 4);

        // Gives the real record a texture, so that turning the surface into a dummy has something
        // to drop.
        AsMetalSurface(real)->textures.texture = NewMetalTexture(
            *MakeSurfaceTextureDescriptor(AsMetalSurface(real), mtl::PixelFormatRGBA8Unorm, 4, 4), false);
        description.width = 16;
        MakeDummySurface(&proxy, description);
        EXPECT_FALSE(AsMetalSurface(real)->textures.texture);
        for (const RenderSurfaceBase* record :
             {static_cast<const RenderSurfaceBase*>(&proxy), static_cast<const RenderSurfaceBase*>(real)})
        {
            EXPECT_EQ(record->flags, uint32_t(kSurfaceCreateNeverUsed));
            EXPECT_EQ(record->width, 16);
        }
        // The proxy lives on the stack and only the device's record was allocated, so just that
        // one is returned.
        device->DeallocRenderSurface(real);
    }

    // A surface whose outside texture is gone leaves its ID's record empty, not holding the last one.
    TEST_F(GfxDeviceMetalTest, AnOutsideSurfaceWithoutATextureEmptiesItsIdsRecord)
    {
        RenderSurfaceBase* surface = device->AllocRenderSurface(true);
        surface->textureID = device->CreateTextureID();
        mtl::Ref<mtl::Texture> outside = NewMetalTexture(
            *MakeSurfaceTextureDescriptor(AsMetalSurface(surface), mtl::PixelFormatRGBA8Unorm, 4, 4), false);
        // Returns the ID of the surface, under which the texture was registered. The second call,
        // with no texture, returns the same ID, but the record then holds null and does not go on
        // pointing at a texture its owner may have released.
        ASSERT_EQ(RegisterExternalSurfaceTexture(surface, outside.get()), surface->textureID);
        ASSERT_NE(TexturesMetal::GetRecord(surface->textureID), nullptr);
        EXPECT_EQ(TexturesMetal::GetRecord(surface->textureID)->texture.get(), outside.get());
        EXPECT_EQ(RegisterExternalSurfaceTexture(surface, nullptr), surface->textureID);
        EXPECT_EQ(TexturesMetal::GetRecord(surface->textureID)->texture.get(), nullptr);
        // No surface means no ID to register under, so an empty one comes back.
        EXPECT_EQ(RegisterExternalSurfaceTexture(nullptr, nullptr), TextureID());
        device->GetTextures().DeleteTexture(surface->textureID);
        device->DeallocRenderSurface(surface);
    }
    // Depth and stencil descriptions become one Metal object per key: faces whose function is
    // disabled get no stencil, depth compares are mirrored for the reversed depth buffer, and a
    // pass without depth never writes it.
    TEST_F(GfxDeviceMetalTest, DepthStencilObjectsFollowTheirKeys)
    {
        GfxDepthState less;
        less.depthFunc = kFuncLess;
        less.depthWrite = 1;
        GfxStencilState backOnly;
        backOnly.stencilEnable = 1;
        // Zero is a disabled compare function, so the front face must get no stencil description,
        // although stencil is enabled as a whole. The other numbers are the back face's
        // operations, all different so that a mix-up is seen.
        backOnly.stencilFuncFront = 0;
        backOnly.stencilFuncBack = kFuncEqual;
        backOnly.stencilPassOpBack = 2;
        backOnly.stencilFailOpBack = 5;
        backOnly.stencilZFailOpBack = 7;
        backOnly.readMask = 0x0F;
        backOnly.writeMask = 0xF0;
        auto key = [&](bool hasDepth, bool invert)
        {
            GfxDeviceMetalBase::DepthStencilKey k;
            // The key is compared and hashed as raw bytes, so everything in it, padding included,
            // has to be zeroed before the fields are set. Otherwise two equal keys could miss each
            // other in the cache.
            std::memset(static_cast<void*>(&k), 0, sizeof(k));
            // The states are created again on each call. The second lookup with the same key finds
            // the first object only because an equal description gives back the same state
            // pointer.
            k.depth = device->CreateDepthState(less);
            k.stencil = device->CreateStencilState(backOnly);
            k.invertProjection = invert ? 1 : 0;
            k.hasDepth = hasDepth ? 1 : 0;
            k.hasStencil = 1;
            return k;
        };
        mtl::DepthStencilState* state = device->GetDepthStencilState(key(true, false));
        ASSERT_NE(state, nullptr);
        const mtl::DepthStencilDescriptor& d = state->descriptor();
        // Less becomes greater, because nearer surfaces have the larger value in the reversed
        // depth buffer.
        EXPECT_EQ(d.depthCompareFunction, mtl::CompareFunctionGreater);
        EXPECT_TRUE(d.depthWriteEnabled);
        EXPECT_EQ(state->label(), "DepthState");
        EXPECT_FALSE(d.frontFaceStencil);
        ASSERT_TRUE(d.backFaceStencil);
        EXPECT_EQ(d.backFaceStencil->stencilCompareFunction, mtl::CompareFunctionEqual);
        EXPECT_EQ(d.backFaceStencil->depthStencilPassOperation, mtl::StencilOperation(2));
        EXPECT_EQ(d.backFaceStencil->stencilFailureOperation, mtl::StencilOperation(5));
        EXPECT_EQ(d.backFaceStencil->depthFailureOperation, mtl::StencilOperation(7));
        EXPECT_EQ(d.backFaceStencil->readMask, 0x0Fu);
        EXPECT_EQ(d.backFaceStencil->writeMask, 0xF0u);
        // The same key has to return the same object, not an equal new one.
        EXPECT_EQ(device->GetDepthStencilState(key(true, false)), state);

        mtl::DepthStencilState* noDepth = device->GetDepthStencilState(key(false, false));
        ASSERT_NE(noDepth, nullptr);
        // The description still asks for depth writes. A pass without a depth attachment cannot
        // take them, so the flag in the key overrides it.
        EXPECT_FALSE(noDepth->descriptor().depthWriteEnabled);

        mtl::DepthStencilState* inverted = device->GetDepthStencilState(key(true, true));
        ASSERT_NE(inverted, nullptr);
        // The projection flag is part of the key, so it gives an object of its own, yet it has no
        // influence on the depth compare or write setting.
        EXPECT_NE(inverted, state);
        EXPECT_EQ(inverted->descriptor().depthCompareFunction, d.depthCompareFunction);
        EXPECT_EQ(inverted->descriptor().depthWriteEnabled, d.depthWriteEnabled);
    }

    // Zero-padded keys whose fields are all 0xFF are real keys; only the key whose padding
    // keeps the empty key's 0xFE marks a deleted bucket.
    TEST(GfxDeviceMetalDepthStencilCacheTest, TheDeletedKeyKeepsTheEmptyKeysPadding)
    {
        using Key = GfxDeviceMetalBase::DepthStencilKey;
        // The same cache type arguments that matter for the device: byte-wise hash and comparison,
        // and the sentinel keys under test. The values are plain numbers, so it is easy to see
        // which call created an entry.
        GfxDoubleCache<Key, uintptr_t, GfxGenericHash<Key>, MemCmpEqualTo<Key>,
                       GfxDoubleCacheConcurrencyPolicy::LocklessGet, GfxDeviceMetalBase::DepthStencilKeySentinels>
            cache;
        Key deleted;
        GfxDeviceMetalBase::DepthStencilKeySentinels::GetDeletedKey(deleted);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&deleted);
        // The fields in front of the padding hold 0xFF and the padding 0xFE. The padding is what
        // keeps this key apart from real ones, whose padding is zero.
        for (size_t i = 0; i < sizeof(Key); ++i)
            EXPECT_EQ(bytes[i], i < offsetof(Key, padding) ? 0xFF : 0xFE) << i;

        Key allOnes;
        // A real key whose fields match the deleted key's in every byte; only the zeroed padding
        // differs.
        std::memset(static_cast<void*>(&allOnes), 0xFF, offsetof(Key, padding));
        std::memset(static_cast<void*>(allOnes.padding), 0, sizeof(allOnes.padding));
        int created = 0;
        auto create = [&](const Key&) { return uintptr_t(++created); };
        // The first lookup creates value 1, the second has to find it. If the key were taken for
        // the deleted mark, the second call would create again and return 2.
        EXPECT_EQ(cache.Get(allOnes, create), 1u);
        EXPECT_EQ(cache.Get(allOnes, create), 1u);
        // Padding of 0xFF makes a third bit pattern, different from both the key before and the
        // sentinel, so it gets an entry of its own.
        std::memset(static_cast<void*>(&allOnes), 0xFF, sizeof(allOnes));
        EXPECT_EQ(cache.Get(allOnes, create), 2u);
        EXPECT_EQ(cache.Get(allOnes, create), 2u);
        // The deleted mark cannot be stored as a key. Each lookup with it creates a new value, 3
        // and then 4, and the live count stays at the two real keys.
        EXPECT_EQ(cache.Get(deleted, create), 3u);
        EXPECT_EQ(cache.Get(deleted, create), 4u);
        EXPECT_EQ(cache.GetLiveCount(), 2u);
    }
} // namespace
