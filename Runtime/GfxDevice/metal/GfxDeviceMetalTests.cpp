// The Metal device run directly over the CPU-memory GPU layer: clears and read-backs,
// uploads, copies, blits and mips, MSAA resolves, draws through the pipeline cache,
// frames in flight, scratch reuse, the final blit and the draw counts of a small scene.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Threads/Thread.h"

#include "platform/metal/Metal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    mtl::Device*& TestMetalDevice()
    {
        static mtl::Device* device = nullptr;
        return device;
    }

    // A vertex and fragment program pair in the layer's source form.
    const char kProgramSource[] = "#include <metal_stdlib>\n"
                                  "using namespace metal;\n"
                                  "struct VIn { float4 pos [[ attribute(0) ]]; };\n"
                                  "vertex float4 vmain(VIn input [[ stage_in ]]) { return input.pos; }\n"
                                  "fragment half4 fmain() { return half4(1.0); }\n";

    class GfxDeviceMetalTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            ResetGraphicsCaps();
            mtl::TakeValidationErrors();
            m_PreviousMode = GetGfxThreadingMode();
            SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
            m_PreviousDevice = GetGfxDeviceUnchecked();
            m_PreviousReal = GetRealGfxDeviceAlt();
            m_MetalDevice = mtl::Make<mtl::Device>();
            TestMetalDevice() = m_MetalDevice.get();
            m_PreviousPlatform = GetGfxDeviceMetalPlatform();
            GetGfxDeviceMetalPlatform().getMetalDevice = [] { return TestMetalDevice(); };
            device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
            ASSERT_NE(device, nullptr);
            SetGfxDevice(device);
            SetRealGfxDevice(device);
            log.Clear();
        }
        void TearDown() override
        {
            mtl::ResumeGpu();
            for (RenderSurfaceHandle& surface : m_Surfaces)
                device->DestroyRenderSurface(surface);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            device->~GfxDeviceMetal();
            MemFree(device, kMemGfxDevice);
            mtl::WaitGpuIdle();
            SetGfxDevice(m_PreviousDevice);
            SetRealGfxDevice(m_PreviousReal);
            SetGfxThreadingMode(m_PreviousMode);
            GetGfxDeviceMetalPlatform() = m_PreviousPlatform;
            TestMetalDevice() = nullptr;
            SetMetalDevice(nullptr);
            ResetGraphicsCaps();
            EXPECT_EQ(mtl::TakeValidationErrors(), std::vector<std::string>()) << "unexpected validation errors";
        }

        RenderSurfaceHandle ColorTarget(int width, int height, int samples = 1, uint32_t flags = 0,
                                        GraphicsFormat format = kFormatRGBA8_UNorm, int mips = 1)
        {
            RenderSurfaceHandle s = device->CreateRenderColorSurface(device->CreateTextureID(), width, height, samples,
                                                                     1, mips, kTexDim2D, flags, format);
            m_Surfaces.push_back(s);
            return s;
        }
        RenderSurfaceHandle DepthTarget(int width, int height, int samples = 1)
        {
            RenderSurfaceHandle s = device->CreateRenderDepthSurface(TextureID(), width, height, samples, 1, kTexDim2D,
                                                                     kDepthFormatMin24bits_Stencil, 0);
            m_Surfaces.push_back(s);
            return s;
        }
        void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth = RenderSurfaceHandle())
        {
            RenderTargetSetup setup;
            setup.color[0] = color;
            setup.colorCount = 1;
            setup.depth = depth;
            ASSERT_TRUE(ApplyRenderTargetSetup(*device, setup));
        }
        std::vector<uint8_t> ReadTarget(int width, int height)
        {
            std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xCD);
            EXPECT_TRUE(device->ReadbackRenderTargetRGBA8(0, 0, width, height, pixels.data()));
            return pixels;
        }
        static mtl::Texture* SurfaceTexture(RenderSurfaceHandle s)
        {
            return AsMetalSurface(s.object)->textures.texture.get();
        }
        // The render encoders of the command buffers committed so far (and the open one).
        static std::vector<const mtl::RenderCommandEncoder*> RenderEncoders(mtl::CommandBuffer* buffer)
        {
            std::vector<const mtl::RenderCommandEncoder*> out;
            for (const mtl::Ref<mtl::CommandEncoder>& e : buffer->encoders())
                if (e->kind() == mtl::CommandEncoder::Render)
                    out.push_back(static_cast<const mtl::RenderCommandEncoder*>(e.get()));
            return out;
        }

        GfxDeviceMetal* device = nullptr;
        GfxLogCapture log;

      private:
        mtl::Ref<mtl::Device> m_MetalDevice;
        std::vector<RenderSurfaceHandle> m_Surfaces;
        GfxDeviceMetalPlatform m_PreviousPlatform;
        GfxThreadingMode m_PreviousMode = kGfxThreadingModeDirectDevice;
        GfxDevice* m_PreviousDevice = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
    };

    TEST_F(GfxDeviceMetalTest, ClearingARenderTextureAndReadingItBackGivesTheClearColour)
    {
        RenderSurfaceHandle target = ColorTarget(8, 4);
        Bind(target);
        device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
        const std::vector<uint8_t> pixels = ReadTarget(8, 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            ASSERT_EQ(pixels[i + 0], 255) << i;
            ASSERT_EQ(pixels[i + 1], 128) << i;
            ASSERT_EQ(pixels[i + 2], 0) << i;
            ASSERT_EQ(pixels[i + 3], 255) << i;
        }
    }
} // namespace
