// One frame of 1,000 strokes of 100 points each, drawn as line renderers on the OpenGL ES
// device over Mesa's surfaceless EGL (software rasteriser) into a 1920x1080 target, with the
// CPU time split in its two halves and a reference for each half doing the same work:
//   BM_StripsThroughGeometryJobs: the line renderers' preparation for one pass
//     (LineRenderer::ScheduleGeometryJobs: counting, one buffer reservation, one batch of
//     geometry jobs on the workers) until every strip is written.
//   BM_StripsSerialReference: the same 1,000 strips built by the same builder one after
//     another on one thread into a plain array (no reservation, no jobs).
//   BM_SubmitThroughDevice: the strips written by a pass drawn as the line nodes draw them
//     (DrawGeometryJobBuffers, one triangle-strip range per line), after a device clear,
//     finished with glFinish.
//   BM_SubmitRawGL: the same strips from the same buffer drawn with glDrawArrays, the same
//     program and vertex layout bound once by hand, finished with glFinish.
//   BM_KitWorldLines: the line-drawing kit's world lines (platform/kits/LineMesh.h) for the
//     same 1,000 lines rebuilt as a frame does: each line's points projected to pixels, its
//     quads with merged corners built, and the vertices mapped back into the overlay's space.
//     Compare it with BM_StripsSerialReference (the engine's line renderer building the same
//     points on one thread): the ratio kit / line renderer.
// Compare each half with its reference (the ratio engine / reference).

#include "bench/support/GlesBenchShell.h"
#include "bench/support/SoftwareRasteriser.h"
#include "bench/support/GlesBenchBackBuffer.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/Thread.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"
#include "platform/kits/LineMesh.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr int kStrokes = 1000;
    constexpr int kPoints = 100;
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;

    // Strips come out in world units; the scene's pass maps world x and y straight to clip
    // space, so the program draws positions as they are, in their vertex colour.
    const char* const kProgram = "#ifdef VERTEX\n"
                                 "#version 300 es\n"
                                 "in highp vec4 in_POSITION0;\n"
                                 "in mediump vec4 in_COLOR0;\n"
                                 "out mediump vec4 colour;\n"
                                 "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); colour = in_COLOR0; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "#version 300 es\n"
                                 "precision mediump float;\n"
                                 "in mediump vec4 colour;\n"
                                 "layout(location = 0) out vec4 c;\n"
                                 "void main() { c = colour; }\n"
                                 "#endif\n";

    ContextHandleGLES CurrentBenchContext()
    {
        return ContextHandleGLES(reinterpret_cast<uintptr_t>(eagl::Context::Current()));
    }

    // A context, a device with its dynamic geometry buffer, a 1920x1080 target and the
    // strokes: 1,000 random walks of 100 points across the screen, 4 pixels wide.
    struct Scene
    {
        std::unique_ptr<eagl::Context> context;
        GfxDeviceGLES* device = nullptr;
        GlesBenchBackBuffer back;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParamRecord* record = nullptr;
        VertexDeclaration* layout = nullptr;
        std::vector<LineRenderer*> lines;
        std::vector<const BaseRenderer*> list;
        CullingCallbackCameraInfo pass;
        bool ok = false;

        Scene()
        {
            kolvi::bench::UseSoftwareRasteriser();
            SetLogConsoleOutputEnabled(false);
            RegisterObjectModelClasses();
            RegisterLineRendererClass();
            TypeManager::InitializeAllTypes();
            if (!IsJobSystemCreated())
                CreateJobSystem();
            InstallDynamicVBOService();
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
            RenderBufferManager::Initialize();
            back.Create(*device, kWidth, kHeight, CurrentBenchContext());

            GpuProgramCreationOutput output;
            output.messageText = "bench";
            program = new GlslGpuProgramGLES(device->GetApi(), kProgram, output);
            record = output.parameters;
            output.parameters = nullptr;
            VertexChannelsInfo channels;
            channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
            channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, 2, 4};
            channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, 0, 2};
            layout = device->GetVertexDeclaration(channels);

            // An orthographic pass at the origin: world x, y are clip x, y.
            pass.orthographic = true;
            pass.nearClip = 0.3f;
            std::mt19937 random(11);
            std::uniform_real_distribution<float> start(-0.9f, 0.9f);
            std::uniform_real_distribution<float> step(-0.02f, 0.02f);
            std::uniform_real_distribution<float> shade(0.2f, 1.0f);
            std::vector<Vector3f> points(kPoints);
            for (int s = 0; s < kStrokes; ++s)
            {
                LineRenderer* line = Object::Produce<LineRenderer>();
                line->Reset();
                line->SetPositionCount(kPoints);
                Vector3f p(start(random), start(random), 0.0f);
                for (Vector3f& q : points)
                {
                    q = p;
                    p += Vector3f(step(random), step(random), 0.0f);
                }
                line->SetPositions(points.data(), points.size());
                line->GetWritableParameters().widthMultiplier = 4.0f * 2.0f / kHeight;
                line->SetStartColor(ColorRGBAf(shade(random), shade(random), shade(random), 1.0f));
                lines.push_back(line);
                list.push_back(line);
            }
            ok = program->IsSupported();
        }

        ~Scene()
        {
            for (LineRenderer* line : lines)
                Object::DestroyAndFree(line);
            if (device != nullptr)
            {
                EndFrame();
                device->DestroyGpuProgram(program);
                device->DestroyGpuProgramParameters(record);
                back.ReleaseSurfaces(*device);
                RenderBufferManager::Cleanup();
                ReleaseAllThreadTransientBuffers(*device);
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
                delete device;
            }
            back.DeleteBuffers();
            eagl::Context::SetCurrent(nullptr);
            ShellServices::Set(nullptr);
        }

        // One pass's preparation, waited for.
        void PrepareStrips()
        {
            LineRenderer::ScheduleGeometryJobs(list.data(), int32_t(list.size()), &pass);
            GeometryJobFenceNumber fence = lines.front()->GetPreparedGeometry().fence;
            device->WaitOnGeometryJob(fence);
        }

        // What the frame's end does to the numbers and buffers of geometry jobs.
        void EndFrame()
        {
            GeometryJobTable::EndFrame(*device);
            RecycleFrameGeometryBuffers();
        }

        void UseProgram()
        {
            GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
            const GpuProgramParamRecord* params[kShaderTypeCount] = {nullptr, record};
            const uint8_t* values[kShaderTypeCount] = {};
            device->SetShadersThreadable(programs, params, values);
        }
    };

    void BM_StripsThroughGeometryJobs(benchmark::State& state)
    {
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        for (auto _ : state)
        {
            scene.PrepareStrips();
            state.PauseTiming();
            scene.EndFrame();
            state.ResumeTiming();
        }
        state.counters["vertices"] = double(scene.lines.front()->GetPreparedGeometry().vertexCount) * kStrokes;
        state.counters["workers"] = double(JobQueue::GetWorkerThreadCount());
    }
    BENCHMARK(BM_StripsThroughGeometryJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_StripsSerialReference(benchmark::State& state)
    {
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        Matrix4x4f worldToView, viewToWorld;
        CalculateLineViewMatrices(scene.pass, worldToView, viewToWorld);
        size_t bytes = 0;
        for (LineRenderer* line : scene.lines)
        {
            int points = 0;
            uint32_t vertices = 0;
            line->CalculateVertexCount(points, vertices);
            bytes += size_t(vertices) * GetLineVertexStride(line->GetParameters());
        }
        std::vector<uint8_t> out(bytes);
        for (auto _ : state)
        {
            uint8_t* write = out.data();
            for (LineRenderer* line : scene.lines)
                BuildLine(write, line->GetParameters(), worldToView, viewToWorld, line->GetPositions(), nullptr,
                          line->GetPositionsCount(), false, 0.0f);
            benchmark::DoNotOptimize(out.data());
        }
    }
    BENCHMARK(BM_StripsSerialReference)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_KitWorldLines(benchmark::State& state)
    {
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        // The pass maps world x, y to clip space: pixels are (x + 1) / 2 of the target.
        const float halfWidth = kWidth * 0.5f, halfHeight = kHeight * 0.5f;
        std::vector<kits::lines::LinePoint2> pixels;
        std::vector<float> out;
        const std::vector<float> widths = {4.0f};
        const std::vector<kits::lines::LineColour> colours = {{255, 255, 255, 255}};
        kits::lines::LineMesh mesh;
        for (auto _ : state)
        {
            out.clear();
            for (LineRenderer* line : scene.lines)
            {
                const Vector3f* points = line->GetPositions();
                const int count = int(line->GetPositionsCount());
                pixels.resize(size_t(count));
                for (int i = 0; i < count; ++i)
                    pixels[size_t(i)] = {(points[i].x + 1) * halfWidth, (points[i].y + 1) * halfHeight, points[i].z};
                kits::lines::BuildLineMesh(pixels, kits::lines::SegmentMode::Strip, kits::lines::CornerMode::Merged,
                                           widths, colours, mesh);
                for (const kits::lines::LinePoint2& v : mesh.vertices)
                {
                    out.push_back(v.x / halfWidth - 1);
                    out.push_back(v.y / halfHeight - 1);
                    out.push_back(v.z);
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    BENCHMARK(BM_KitWorldLines)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_SubmitThroughDevice(benchmark::State& state)
    {
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        scene.UseProgram();
        auto frame = [&scene]
        {
            scene.device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            for (LineRenderer* line : scene.lines)
            {
                const LinePreparedGeometry& prepared = line->GetPreparedGeometry();
                DrawBuffersRange range;
                range.topology = kPrimitiveTriangleStrip;
                range.firstVertex = prepared.vertexByteOffset / 24;
                range.vertexCount = uint32_t(prepared.vertexCount);
                range.instanceCount = 1;
                scene.device->DrawGeometryJobBuffers(prepared.buffer, 24, GeometryBufferRef(), 0, prepared.fence,
                                                     &range, 1, scene.layout);
            }
            glFinish();
        };
        // One frame first: the rasteriser builds its pipeline for the state on first use.
        scene.PrepareStrips();
        frame();
        scene.EndFrame();
        for (auto _ : state)
        {
            state.PauseTiming();
            scene.PrepareStrips();
            state.ResumeTiming();
            frame();
            state.PauseTiming();
            scene.EndFrame();
            state.ResumeTiming();
        }
        state.counters["draws/frame"] = kStrokes;
    }
    BENCHMARK(BM_SubmitThroughDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_SubmitRawGL(benchmark::State& state)
    {
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        scene.PrepareStrips();
        const LinePreparedGeometry& first = scene.lines.front()->GetPreparedGeometry();
        // The same GL objects, bound once by hand.
        glBindFramebuffer(GL_FRAMEBUFFER, scene.back.framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glUseProgram(scene.program->GetGLProgram());
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<BufferGLES*>(first.buffer.buffer)->GetNativeName());
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<const void*>(uintptr_t(12)));
        // The device's state for these draws: no blending, back faces culled, depth tested.
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        auto frame = [&scene]
        {
            glClearColor(0, 0, 0, 1);
            glClearDepthf(1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            for (LineRenderer* line : scene.lines)
            {
                const LinePreparedGeometry& prepared = line->GetPreparedGeometry();
                glDrawArrays(GL_TRIANGLE_STRIP, GLint(prepared.vertexByteOffset / 24), GLsizei(prepared.vertexCount));
            }
            glFinish();
        };
        frame();
        for (auto _ : state)
            frame();
        state.counters["draws/frame"] = kStrokes;
        scene.device->InvalidateState();
    }
    BENCHMARK(BM_SubmitRawGL)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// ---------------------------------------------------------------------------------------
// The whole stroke frame (strip preparation, a clear and the 1,000 strip draws, waiting
// for the rasteriser, then the present) through the device called directly (threading
// mode 0) and through the device client whose render thread replays the calls (mode 2),
// side by side. Frames go as the player's do: threaded, the render thread finishes and
// presents a frame while the main thread prepares the next, at most one present behind.
//   BM_StrokeFrameByThreadingMode/0 and /2: wall time per frame, and as counters the main
//   thread's own processor time per frame (CLOCK_THREAD_CPUTIME_ID) and the wall time.
// Compare main_cpu_ms of /2 with /0 (the work the main thread no longer does itself).

#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <chrono>
#include <ctime>

namespace
{
    eagl::Context* s_BenchContext = nullptr;
    GpuProgram* s_BenchProgram = nullptr;
    const GpuProgramParamRecord* s_BenchRecord = nullptr;

    double ThreadCpuSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    // The render thread binds the program and waits for the rasteriser itself.
    void BindBenchProgram(GfxDevice& device, bool onDevice)
    {
        if (!onDevice)
            return;
        GpuProgram* programs[kShaderTypeCount] = {nullptr, s_BenchProgram};
        const GpuProgramParamRecord* params[kShaderTypeCount] = {nullptr, s_BenchRecord};
        const uint8_t* values[kShaderTypeCount] = {};
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, params, values);
    }

    void FinishBenchFrame(GfxDevice&, bool onDevice)
    {
        if (onDevice)
            glFinish();
    }

    void BM_StrokeFrameByThreadingMode(benchmark::State& state)
    {
        const bool threaded = state.range(0) == 2;
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        s_BenchContext = scene.context.get();
        s_BenchProgram = scene.program;
        s_BenchRecord = scene.record;
        GfxDeviceClient* client = nullptr;
        const GfxThreadingMode savedMode = GetGfxThreadingMode();
        if (threaded)
        {
            // The context moves to the render thread and back through the device's hooks.
            GlesBenchShell().threadedContext = s_BenchContext;
            SetGfxThreadingMode(kGfxThreadingModeThreadedClient);
            client = new GfxDeviceClient(kMemGfxDevice, 0);
            client->AdoptRealDevice(scene.device);
            SetGfxDevice(client);
            client->GetWorker()->StartThread();
        }
        GfxDevice& device = threaded ? static_cast<GfxDevice&>(*client) : *scene.device;
        device.InvokeWithDevice(&BindBenchProgram);
        auto frame = [&]
        {
            // Waits, threaded, for the previous frame's present.
            device.BeginFrame();
            LineRenderer::ScheduleGeometryJobs(scene.list.data(), int32_t(scene.list.size()), &scene.pass);
            device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            for (LineRenderer* line : scene.lines)
            {
                const LinePreparedGeometry& prepared = line->GetPreparedGeometry();
                DrawBuffersRange range;
                range.topology = kPrimitiveTriangleStrip;
                range.firstVertex = prepared.vertexByteOffset / 24;
                range.vertexCount = uint32_t(prepared.vertexCount);
                range.instanceCount = 1;
                device.DrawGeometryJobBuffers(prepared.buffer, 24, GeometryBufferRef(), 0, prepared.fence, &range, 1,
                                              scene.layout);
            }
            GeometryJobTable::EndFrame(device);
            device.InvokeWithDevice(&FinishBenchFrame);
            device.EndFrame();
            device.PresentFrame();
            RecycleFrameGeometryBuffers();
        };
        frame();
        double cpu = 0.0, wall = 0.0;
        for (auto _ : state)
        {
            const double cpuStart = ThreadCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            frame();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            cpu += ThreadCpuSeconds() - cpuStart;
            wall += seconds;
            state.SetIterationTime(seconds);
        }
        device.FlushRendering();
        const double frames = double(state.iterations());
        state.counters["main_cpu_ms"] = frames > 0 ? cpu / frames * 1000.0 : 0.0;
        state.counters["wall_ms"] = frames > 0 ? wall / frames * 1000.0 : 0.0;
        state.counters["mode"] = double(state.range(0));
        if (client != nullptr)
        {
            // The device goes back to this thread; the scene then tears it down as usual.
            client->SwitchToDirect();
            SetGfxDevice(scene.device);
            delete client;
        }
        SetGfxThreadingMode(savedMode);
        GlesBenchShell().threadedContext = nullptr;
        eagl::Context::SetCurrent(scene.context.get());
    }
    BENCHMARK(BM_StrokeFrameByThreadingMode)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
