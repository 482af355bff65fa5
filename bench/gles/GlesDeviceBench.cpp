// The OpenGL ES device against raw GL in the same process, on Mesa's surfaceless EGL
// (software rasteriser), each frame finished with glFinish:
//   BM_QuadsThroughDevice: a 1334x750 frame of 10,000 small indexed quads, one device draw
//     call each (DrawBuffers with the quad's index range), after a device clear.
//   BM_QuadsRawGL: the same frame with glClear and one glDrawElements per quad, the same
//     program, buffers and vertex layout set up once.
//   BM_ReadbackThroughDevice: a 1920x1080 RGBA8 read-back of the bound target through
//     ReadbackTexture.
//   BM_ReadbackRawGL: the same read-back with glReadPixels.
// Compare each pair's time per iteration (the ratio device / raw).

#include "bench/support/GlesBenchShell.h"
#include "bench/support/SoftwareRasteriser.h"
#include "bench/support/GlesBenchBackBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/Thread.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    // Draws or reads back the same off-screen frame twice over, once through the device and once
    // with bare GL calls, so the pair's difference is the device's own overhead. Each benchmark
    // makes a Scene, which sets up the context, then the device, target, program and quad buffers,
    // and skips itself when the Scene is not ok. The raw versions use the GL names behind the
    // device's own objects, so both sides work on the same kind of data. They change GL state
    // unseen by the device and therefore call InvalidateState before the Scene is torn down.
    constexpr int kQuads = 10000;
    constexpr int kFrameWidth = 1334;
    constexpr int kFrameHeight = 750;

    // Both stages in one string, told apart by the two guards. Positions arrive in clip space as
    // two floats; GL fills in z = 0 and w = 1, so no matrix or uniform is needed.
    const char* const kProgram = "#ifdef VERTEX\n"
                                 "#version 300 es\n"
                                 "in highp vec4 in_POSITION0;\n"
                                 "void main() { gl_Position = in_POSITION0; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "#version 300 es\n"
                                 "precision mediump float;\n"
                                 "layout(location = 0) out vec4 c;\n"
                                 "void main() { c = vec4(0.2, 0.6, 0.9, 1.0); }\n"
                                 "#endif\n";

    // Reads the thread's current context, so it gives a useful handle only after SetCurrent.
    ContextHandleGLES CurrentBenchContext()
    {
        return ContextHandleGLES(reinterpret_cast<uintptr_t>(eagl::Context::Current()));
    }

    // A context, a device on it and a target of the given size as its back buffer.
    struct Scene
    {
        // Declared first and so destroyed last, after the destructor body has deleted the device.
        std::unique_ptr<eagl::Context> context;
        GfxDeviceGLES* device = nullptr;
        GlesBenchBackBuffer back;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParamRecord* record = nullptr;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* layout = nullptr;
        // Stays false on each early return below, and the benchmarks test it before touching the
        // device.
        bool ok = false;

        Scene(int width, int height)
        {
            kolvi::bench::UseSoftwareRasteriser();
            eagl::UseSurfacelessDisplay();
            context = eagl::Context::Create(eagl::API::GLES3);
            if (!context || !eagl::Context::SetCurrent(context.get()))
                return;
            ShellServices::Set(&GlesBenchShell());
            ResetGraphicsCaps();
            SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
            device = new GfxDeviceGLES();
            if (!device->Init(kLevelES30))
                return;
            SetRealGfxDevice(device);
            SetGfxDevice(device);
            back.Create(*device, width, height, CurrentBenchContext());

            GpuProgramCreationOutput output;
            output.messageText = "bench";
            program = new GlslGpuProgramGLES(device->GetApi(), kProgram, output);
            record = output.parameters;
            // The Scene keeps the record and destroys it itself, so output must not hold on to it.
            output.parameters = nullptr;

            // 10,000 quads of 4 x 4 pixels on a grid, each with its own 4 vertices and 6 indices.
            std::vector<float> v;
            std::vector<uint32_t> idx;
            const int columns = 125;
            for (int q = 0; q < kQuads; ++q)
            {
                // Pixels to clip space: quad 126 is in column 1, row 1, so its corner is at pixel
                // (12, 11). The last column ends at pixel 1246 and the last of the 80 rows at 717,
                // so the whole grid fits the frame and no two quads touch.
                const float x = -1.0f + 2.0f * float((q % columns) * 10 + 2) / kFrameWidth;
                const float y = -1.0f + 2.0f * float((q / columns) * 9 + 2) / kFrameHeight;
                const float w = 2.0f * 4 / kFrameWidth, h = 2.0f * 4 / kFrameHeight;
                const float quad[8] = {x, y, x, y + h, x + w, y + h, x + w, y};
                v.insert(v.end(), quad, quad + 8);
                const uint32_t b = uint32_t(q * 4);
                // Quad 1 gets 4, 5, 6, 4, 6, 7. Indices are 32-bit, which makes 24 bytes per quad,
                // the step the draw loops use.
                const uint32_t tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
                idx.insert(idx.end(), tri, tri + 6);
            }
            GfxBufferDesc desc;
            desc.target = kGfxBufferTargetVertex;
            // Sizes and strides are in bytes: 80,000 floats make 320,000 bytes, and a vertex is
            // two floats.
            desc.size = v.size() * 4;
            desc.stride = 8;
            vertices = device->CreateBuffer(desc);
            device->InitializeBuffer(vertices, v.data(), 0);
            desc.target = kGfxBufferTargetIndex;
            desc.size = idx.size() * 4;
            desc.stride = 4;
            indices = device->CreateBuffer(desc);
            device->InitializeBuffer(indices, idx.data(), 0);
            VertexChannelsInfo channels;
            channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 2};
            layout = device->GetVertexDeclaration(channels);
            ok = program->IsSupported();
        }

        ~Scene()
        {
            if (device != nullptr)
            {
                // What the device made goes back to it first, then the globals are cleared, so
                // that nothing can reach the device through them once it is deleted.
                device->DestroyGpuProgram(program);
                device->DestroyGpuProgramParameters(record);
                device->DeleteBuffer(vertices);
                device->DeleteBuffer(indices);
                back.ReleaseSurfaces(*device);
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
                delete device;
            }
            // The target's GL buffers go while the context is still current.
            back.DeleteBuffers();
            eagl::Context::SetCurrent(nullptr);
            ShellServices::Set(nullptr);
        }

        void UseProgram()
        {
            // One program object holds both stages, so a single slot is filled; the record sits in
            // the same slot.
            GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
            const GpuProgramParamRecord* params[kShaderTypeCount] = {nullptr, record};
            const uint8_t* values[kShaderTypeCount] = {};
            device->SetShadersThreadable(programs, params, values);
        }
    };

    void BM_QuadsThroughDevice(benchmark::State& state)
    {
        Scene scene(kFrameWidth, kFrameHeight);
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        scene.UseProgram();
        GfxBuffer* streams[1] = {scene.vertices};
        const uint32_t strides[1] = {8};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        for (auto _ : state)
        {
            scene.device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            for (int q = 0; q < kQuads; ++q)
            {
                // Six 4-byte indices per quad: quad 3 starts at byte 72.
                range.firstIndexByte = uint32_t(q * 6 * 4);
                scene.device->DrawBuffers(scene.indices, 4, streams, strides, 1, &range, 1, scene.layout);
            }
            // Without the wait GL could still be drawing when the iteration ends, and the time
            // would cover little more than issuing the calls.
            glFinish();
        }
        state.counters["draws/frame"] = kQuads;
    }
    BENCHMARK(BM_QuadsThroughDevice)->Unit(benchmark::kMillisecond);

    void BM_QuadsRawGL(benchmark::State& state)
    {
        Scene scene(kFrameWidth, kFrameHeight);
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        // The same GL objects, bound once by hand.
        glBindFramebuffer(GL_FRAMEBUFFER, scene.back.framebuffer);
        // The state is set by hand from here on, because the device's setup may have left other
        // values.
        glViewport(0, 0, kFrameWidth, kFrameHeight);
        glUseProgram(scene.program->GetGLProgram());
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<BufferGLES*>(scene.vertices)->GetNativeName());
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<BufferGLES*>(scene.indices)->GetNativeName());
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        // z = 0 lands at depth 0.5, which passes against the cleared 1.0.
        glDepthFunc(GL_LEQUAL);
        for (auto _ : state)
        {
            glClearColor(0, 0, 0, 1);
            glClearDepthf(1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            // With an index buffer bound the last argument is a byte offset: quad 9999 starts at
            // 239,976 and ends at the buffer's 240,000.
            for (int q = 0; q < kQuads; ++q)
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, reinterpret_cast<const void*>(uintptr_t(q * 6 * 4)));
            glFinish();
        }
        state.counters["draws/frame"] = kQuads;
        // The bindings made by hand are not the ones the device last set, so its record of them is
        // dropped before the destructor uses it.
        scene.device->InvalidateState();
    }
    BENCHMARK(BM_QuadsRawGL)->Unit(benchmark::kMillisecond);

    void BM_ReadbackThroughDevice(benchmark::State& state)
    {
        Scene scene(1920, 1080);
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        std::vector<uint8_t> pixels(size_t(1920) * 1080 * 4);
        // Cleared once outside the loop, so the target has defined contents and the clear is not
        // repeated in each iteration.
        scene.device->Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.2f, 0.3f, 1), 1.0f, 0);
        for (auto _ : state)
        {
            scene.device->ReadbackTexture(0, 0, 1920, 1080, pixels.data());
            benchmark::DoNotOptimize(pixels.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
    }
    BENCHMARK(BM_ReadbackThroughDevice)->Unit(benchmark::kMillisecond);

    void BM_ReadbackRawGL(benchmark::State& state)
    {
        Scene scene(1920, 1080);
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        std::vector<uint8_t> pixels(size_t(1920) * 1080 * 4);
        scene.device->Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.2f, 0.3f, 1), 1.0f, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.back.framebuffer);
        // Rows are packed tight. At 7680 bytes a row the default alignment of 4 would add no
        // padding either.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (auto _ : state)
        {
            // No glFinish here: reading into client memory returns only once the pixels are there.
            glReadPixels(0, 0, 1920, 1080, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            benchmark::DoNotOptimize(pixels.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
        scene.device->InvalidateState();
    }
    BENCHMARK(BM_ReadbackRawGL)->Unit(benchmark::kMillisecond);
} // namespace
