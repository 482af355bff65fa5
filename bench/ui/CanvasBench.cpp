// A UI frame on the OpenGL ES device over Mesa's surfaceless EGL (software rasteriser), each
// frame finished with glFinish, into a 1920x1080 target:
//   BM_CanvasFrame: an overlay canvas of a 1920x1080 textured background and 50 textured
//     64x64 images; every frame one image changes colour (so the canvas rebuilds its batches
//     and rewrites its vertices, as an animated screen does), then the canvas manager updates
//     the canvases and draws the overlays as the player's frame does.
//   BM_CanvasReference: the same picture without the canvas: the same 51 quads' vertices
//     transformed and coloured in a plain loop into a buffer, then the same two draws (one
//     per texture) with the same material through the device.
//   BM_CanvasRawGL/51: the same picture without the device: the UI program, textures and
//     blend, depth and stencil state the device left behind after one frame, driven by plain
//     GL calls.
//     /1 draws the background only and /0 only clears, which splits the frame into clear,
//     background fill and images.
// Compare the times per frame (the goal for the canvas frame is under 8 ms). "Time" is wall
// time; "CPU" is the CPU time of the whole process, the rasteriser's threads included, so it
// shows the work per frame even on a loaded machine. The rasteriser runs LP_NUM_THREADS
// threads (the driver's default is one per CPU); run with LP_NUM_THREADS=2 for a two-core
// machine's figure. The counter fastestFrameMs is the quickest single frame of the run.

#include "bench/support/GlesBenchShell.h"
#include "bench/support/SoftwareRasteriser.h"
#include "bench/support/BenchOnce.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIModule.h"
#include "bench/support/GlesBenchBackBuffer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "tools/shaderpack/ShaderPacker.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    constexpr int kImages = 50;
    constexpr float kImageSize = 64;

    ContextHandleGLES CurrentBenchContext()
    {
        return ContextHandleGLES(reinterpret_cast<uintptr_t>(eagl::Context::Current()));
    }

    std::string ContentShaderFolder(const char* name)
    {
        std::string file = __FILE__; // .../bench/ui/CanvasBench.cpp
        return file.substr(0, file.rfind("/bench/ui/")) + "/content/shaders/" + name;
    }

    // Where image i sits (pixels, lower-left corner) and its colour.
    Vector2f ImagePosition(int i)
    {
        return Vector2f(40.0f + float((i % 10) * 180), 60.0f + float((i / 10) * 200));
    }

    // The display the overlay canvas sizes itself to.
    class FixedScreen : public ScreenManager
    {
      public:
        int GetWidth() const override { return kWidth; }
        int GetHeight() const override { return kHeight; }
    };

    // The device on a 1920x1080 target, the object model with the UI classes, the UI/Default
    // material and two textures.
    struct Scene
    {
        std::unique_ptr<eagl::Context> context;
        GfxDeviceGLES* device = nullptr;
        GlesBenchBackBuffer back;
        Material* material = nullptr;
        Shader* shader = nullptr;
        Texture2D* background = nullptr;
        Texture2D* sprite = nullptr;
        Mesh* quad = nullptr;
        FixedScreen screen;
        bool ok = false;

        Scene()
        {
            kolvi::bench::UseSoftwareRasteriser();
            eagl::UseSurfacelessDisplay();
            context = eagl::Context::Create(eagl::API::GLES3);
            if (!context || !eagl::Context::SetCurrent(context.get()))
                return;
            ShellServices::Set(&GlesBenchShell());
            ResetGraphicsCaps();
            SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
            // The device's program factory, as device registration installs it.
            RegisterGfxDeviceGLES();
            device = new GfxDeviceGLES();
            if (!device->Init(kLevelES30))
                return;
            SetRealGfxDevice(device);
            SetGfxDevice(device);
            back.Create(*device, kWidth, kHeight, CurrentBenchContext());

            InitializeFastPropertyNames();
            RegisterObjectModelClasses();
            RegisterTransformModule();
            InstallTransformObjectModelHooks();
            RegisterMeshClass();
            RegisterTextureClasses();
            InitializeShaderRegistries();
            RegisterShaderClasses();
            UIModule::RegisterClasses();
            UI::CanvasManager::Create();
            SetScreenManager(&screen);

            PackedShader packed;
            std::string error;
            if (!PackShaderFolder(ContentShaderFolder("UIDefault"), packed, error))
                return;
            shader = Object::Produce<Shader>();
            ReadObjectFromVector(*shader, packed.bytes);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            material = Material::CreateMaterialFromShader(shader, 0);
            background = NewTexture(256, 0x40);
            sprite = NewTexture(64, 0xC0);
            // The unit quad every element scales to its size.
            quad = Object::Produce<Mesh>();
            const Vector3f positions[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
            const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
            const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
            quad->SetVertices(positions, 4);
            quad->SetUVs(0, uvs, 2, 4);
            quad->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0);
            quad->RecalculateBounds();
            ok = material != nullptr;
        }

        Texture2D* NewTexture(int size, uint8_t shade)
        {
            Texture2D* texture = Object::Produce<Texture2D>();
            texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1);
            const float f = shade / 255.0f;
            std::vector<ColorRGBAf> pixels(size_t(size * size), ColorRGBAf(f, 1.0f - f, 0.5f, 1.0f));
            texture->SetPixels(0, 0, size, size, pixels.data(), pixels.size(), 0, 0);
            texture->Apply(false, false);
            return texture;
        }

        void ClearTarget() { device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); }

        ~Scene()
        {
            if (device != nullptr)
            {
                UI::CanvasManager::Destroy();
                SetScreenManager(nullptr);
                for (Object* object : std::vector<Object*>{material, shader, background, sprite, quad})
                    if (object != nullptr)
                        Object::DestroyAndFree(object);
                back.ReleaseSurfaces(*device);
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
                delete device;
            }
            back.DeleteBuffers();
            eagl::Context::SetCurrent(nullptr);
            ShellServices::Set(nullptr);
        }
    };

    // The red byte of a pixel of the frame (a counter that shows both paths drew the same).
    double RedAt(int x, int y)
    {
        uint8_t pixel[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0];
    }

    // The fastest frame of a run: on a machine shared with other work the mean wall time
    // mostly measures how much CPU the rasteriser's threads were given; the fastest frame is
    // the nearest figure to an unloaded machine (both paths measured the same way).
    struct FastestFrame
    {
        double ms = 1e30;

        template <class Draw> void Time(Draw&& draw)
        {
            const auto start = std::chrono::steady_clock::now();
            draw();
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ms = std::min(ms, took);
        }
    };

    UI::CanvasRenderer* AddElement(Transform* parent, const char* name, Vector2f position, Vector2f size, Scene& scene,
                                   Texture2D* texture)
    {
        GameObject* go = GameObjectUtility::CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        Transform* t = go->QueryComponent<Transform>();
        t->SetParent(parent, Transform::kLocalPositionStays);
        // The canvas's space has its origin at the screen's centre.
        t->SetLocalPosition(Vector3f(position.x - kWidth * 0.5f, position.y - kHeight * 0.5f, 0));
        t->SetLocalScale(Vector3f(size.x, size.y, 1));
        UI::CanvasRenderer* renderer = go->QueryComponent<UI::CanvasRenderer>();
        renderer->SetMesh(scene.quad);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(scene.material->GetInstanceID(), 0);
        renderer->SetTexture(texture);
        return renderer;
    }

    void BM_CanvasFrame(benchmark::State& state)
    {
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context, device or UI shader");
            return;
        }
        GameObject* root = GameObjectUtility::CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        UI::Canvas* canvas = root->QueryComponent<UI::Canvas>();
        canvas->SetRenderMode(UI::kRenderModeOverlay);
        Transform* rootTransform = root->QueryComponent<Transform>();
        AddElement(rootTransform, "Background", Vector2f(0, 0), Vector2f(kWidth, kHeight), scene, scene.background);
        std::vector<UI::CanvasRenderer*> images;
        for (int i = 0; i < kImages; ++i)
            images.push_back(AddElement(rootTransform, "Image", ImagePosition(i), Vector2f(kImageSize, kImageSize),
                                        scene, scene.sprite));
        UI::CanvasManager& manager = *UI::GetCanvasManager();
        int frame = 0;
        auto draw = [&]
        {
            const float shade = float(frame++ % 100) / 100.0f;
            images[size_t(frame % kImages)]->SetColor(ColorRGBAf(1, shade, 1, 1));
            scene.ClearTarget();
            manager.UpdateCanvases();
            manager.RenderOverlays(0);
            glFinish();
        };
        // One frame first: the rasteriser compiles its pipeline for the state on first use.
        draw();
        FastestFrame fastest;
        for (auto _ : state)
            fastest.Time(draw);
        state.counters["fastestFrameMs"] = fastest.ms;
        state.counters["images"] = kImages;
        state.counters["imageRed"] = RedAt(int(ImagePosition(7).x) + 8, int(ImagePosition(7).y) + 8);
        state.counters["backgroundRed"] = RedAt(5, 5);
        state.counters["batches"] = double(canvas->GetBatchOutput().batches.size());
        state.counters["subBatches"] = double(canvas->GetBatchOutput().usedSubBatches);
        GameObjectUtility::DestroyObjectHighLevel(root);
    }

    // The canvas's 24-byte vertex (position, colour bytes, one texture coordinate).
    struct QuadVertex
    {
        float x, y, z;
        uint8_t rgba[4];
        float u, v;
    };
    static_assert(sizeof(QuadVertex) == 24, "the canvas vertex");
    constexpr int kQuads = kImages + 1;

    // The same per-frame work the canvas does, by hand: every vertex of the background and the
    // 50 images placed and coloured, one image recoloured per frame.
    void FillQuadVertices(std::vector<QuadVertex>& out, int frame)
    {
        static const Vector3f corners[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        static const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        out.resize(size_t(kQuads) * 4);
        const float shade = float(frame % 100) / 100.0f;
        for (int q = 0; q < kQuads; ++q)
        {
            const Vector2f at = q == 0 ? Vector2f(0, 0) : ImagePosition(q - 1);
            const Vector2f size = q == 0 ? Vector2f(kWidth, kHeight) : Vector2f(kImageSize, kImageSize);
            const uint8_t g = q == (frame + 1) % kImages + 1 ? uint8_t(shade * 255.0f + 0.5f) : 255;
            for (int c = 0; c < 4; ++c)
            {
                QuadVertex& v = out[size_t(q * 4 + c)];
                v.x = at.x + corners[c].x * size.x;
                v.y = at.y + corners[c].y * size.y;
                v.z = 0;
                v.rgba[0] = 255;
                v.rgba[1] = g;
                v.rgba[2] = 255;
                v.rgba[3] = 255;
                v.u = uvs[c * 2];
                v.v = uvs[c * 2 + 1];
            }
        }
    }

    std::vector<uint16_t> QuadIndices()
    {
        std::vector<uint16_t> indices;
        for (int q = 0; q < kQuads; ++q)
            for (uint16_t i : {0, 1, 2, 2, 3, 0})
                indices.push_back(uint16_t(q * 4 + i));
        return indices;
    }

    // The hand-built quads drawn through the device with the UI material: the background with
    // one draw, the 50 images with a second.
    struct DeviceQuads
    {
        Scene& scene;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* layout = nullptr;
        ShaderPropertySheet backgroundSheet{kMemShader};
        ShaderPropertySheet spriteSheet{kMemShader};
        SharedMaterialData* data = nullptr;
        Shader* shader = nullptr;
        ShaderPass* pass = nullptr;
        Matrix4x4f ortho;
        std::vector<QuadVertex> frameVertices;

        explicit DeviceQuads(Scene& s) : scene(s)
        {
            GfxDeviceGLES& device = *scene.device;
            GfxBufferDesc desc;
            desc.target = kGfxBufferTargetVertex;
            desc.mode = kGfxBufferModeDynamic;
            desc.size = sizeof(QuadVertex) * 4 * kQuads;
            desc.stride = sizeof(QuadVertex);
            vertices = device.CreateBuffer(desc);
            device.InitializeBuffer(vertices, nullptr, 0);
            const std::vector<uint16_t> idx = QuadIndices();
            desc.target = kGfxBufferTargetIndex;
            desc.mode = kGfxBufferModeImmutable;
            desc.size = idx.size() * 2;
            desc.stride = 2;
            indices = device.CreateBuffer(desc);
            device.InitializeBuffer(indices, idx.data(), 0);
            VertexChannelsInfo channels;
            channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
            channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, 2, 4};
            channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, 0, 2};
            layout = device.GetVertexDeclaration(channels);
            const FastPropertyName mainTex("_MainTex");
            backgroundSheet.SetTextureByID(mainTex, int32_t(scene.background->GetTextureID().m_ID), 2, 0);
            spriteSheet.SetTextureByID(mainTex, int32_t(scene.sprite->GetTextureID().m_ID), 2, 0);
            data = scene.material->AcquireSharedMaterialData();
            shader = scene.material->GetShader();
            pass = shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
            ortho.SetOrtho(0, kWidth, 0, kHeight, -1000.0f, 1000.0f);
        }

        ~DeviceQuads()
        {
            data->Release();
            scene.device->DeleteBuffer(vertices);
            scene.device->DeleteBuffer(indices);
        }

        // One frame: vertices, clear, the two draws; the caller finishes it.
        void Draw(int frame)
        {
            GfxDeviceGLES& device = *scene.device;
            FillQuadVertices(frameVertices, frame);
            void* mapped = device.BeginBufferWrite(vertices, 0, frameVertices.size() * sizeof(QuadVertex));
            std::memcpy(mapped, frameVertices.data(), frameVertices.size() * sizeof(QuadVertex));
            device.EndBufferWrite(vertices, frameVertices.size() * sizeof(QuadVertex));
            scene.ClearTarget();
            device.SetProjectionMatrix(ortho);
            device.SetViewMatrix(Matrix4x4f());
            device.SetWorldMatrix(Matrix4x4f());
            if (data->ApplyPassWithKeywords(GetDefaultPassContext(), shader, *pass, nullptr) < 0)
                return;
            const uint32_t stride = sizeof(QuadVertex);
            DrawBuffersRange range;
            range.instanceCount = 1;
            device.SetShaderPropertiesCopied(backgroundSheet);
            range.indexCount = 6;
            range.vertexCount = 4;
            device.DrawBuffers(indices, 2, &vertices, &stride, 1, &range, 1, layout);
            device.SetShaderPropertiesCopied(spriteSheet);
            range.firstIndexByte = 12;
            range.indexCount = uint32_t(6 * kImages);
            range.vertexCount = uint32_t(4 * kImages);
            range.baseVertex = 0;
            device.DrawBuffers(indices, 2, &vertices, &stride, 1, &range, 1, layout);
        }
    };

    void BM_CanvasReference(benchmark::State& state)
    {
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context, device or UI shader");
            return;
        }
        DeviceQuads quads(scene);
        int frame = 0;
        auto draw = [&]
        {
            quads.Draw(frame++);
            glFinish();
        };
        draw();
        FastestFrame fastest;
        for (auto _ : state)
            fastest.Time(draw);
        state.counters["fastestFrameMs"] = fastest.ms;
        state.counters["imageRed"] = RedAt(int(ImagePosition(7).x) + 8, int(ImagePosition(7).y) + 8);
        state.counters["backgroundRed"] = RedAt(5, 5);
        state.counters["images"] = kImages;
    }

    // The GL texture name of an engine texture.
    GLuint NativeTexture(Texture2D& texture)
    {
        const TextureGLES* record = TextureIdMapGLES::Query(texture.GetTextureID().m_ID);
        return record != nullptr ? record->name : 0;
    }

    void BM_CanvasRawGL(benchmark::State& state)
    {
        const int drawnQuads = int(state.range(0));
        Scene scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context, device or UI shader");
            return;
        }
        {
            // One frame through the device leaves the UI program (with its matrices, colour and
            // texture transform), the sampler state and the pass's blend and depth state bound.
            DeviceQuads quads(scene);
            quads.Draw(0);
            glFinish();
        }
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        GLint unit = 0;
        const GLint samplerLocation = glGetUniformLocation(GLuint(program), "_MainTex");
        if (program == 0 || samplerLocation < 0)
        {
            state.SkipWithError("the device left no UI program bound");
            return;
        }
        glGetUniformiv(GLuint(program), samplerLocation, &unit);
        const GLuint background = NativeTexture(*scene.background);
        const GLuint sprite = NativeTexture(*scene.sprite);
        GLuint buffers[2] = {}, vertexArray = 0;
        glGenBuffers(2, buffers);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(QuadVertex) * 4 * kQuads), nullptr, GL_DYNAMIC_DRAW);
        const std::vector<uint16_t> idx = QuadIndices();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
        struct Attribute
        {
            const char* name;
            GLint size;
            GLenum type;
            GLboolean normalized;
            uintptr_t offset;
        };
        for (const Attribute& a : {Attribute{"in_POSITION0", 3, GL_FLOAT, GL_FALSE, 0},
                                   Attribute{"in_COLOR0", 4, GL_UNSIGNED_BYTE, GL_TRUE, 12},
                                   Attribute{"in_TEXCOORD0", 2, GL_FLOAT, GL_FALSE, 16}})
        {
            const GLint location = glGetAttribLocation(GLuint(program), a.name);
            if (location < 0)
                continue;
            glEnableVertexAttribArray(GLuint(location));
            glVertexAttribPointer(GLuint(location), a.size, a.type, a.normalized, sizeof(QuadVertex),
                                  reinterpret_cast<const void*>(a.offset));
        }
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        std::vector<QuadVertex> frameVertices;
        int frame = 0;
        auto draw = [&]
        {
            FillQuadVertices(frameVertices, frame++);
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(frameVertices.size() * sizeof(QuadVertex)),
                            frameVertices.data());
            // The device's clear: every buffer, with depth writes on only while it clears.
            glDepthMask(GL_TRUE);
            glClearColor(0, 0, 0, 1);
            glClearDepthf(1.0f);
            glClearStencil(0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glDepthMask(GL_FALSE);
            if (drawnQuads > 0)
            {
                glBindTexture(GL_TEXTURE_2D, background);
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
            if (drawnQuads > 1)
            {
                glBindTexture(GL_TEXTURE_2D, sprite);
                glDrawElements(GL_TRIANGLES, GLsizei(6 * (drawnQuads - 1)), GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(uintptr_t(12)));
            }
            glFinish();
        };
        draw();
        FastestFrame fastest;
        for (auto _ : state)
            fastest.Time(draw);
        state.counters["fastestFrameMs"] = fastest.ms;
        state.counters["imageRed"] = RedAt(int(ImagePosition(7).x) + 8, int(ImagePosition(7).y) + 8);
        state.counters["backgroundRed"] = RedAt(5, 5);
        state.counters["blended"] = glIsEnabled(GL_BLEND) ? 1 : 0;
        state.counters["quads"] = drawnQuads;
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(2, buffers);
        scene.device->InvalidateState();
    }

    BENCHMARK(BM_CanvasFrame)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(kolvi::bench::MinTime(2.0));
    BENCHMARK(BM_CanvasReference)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(kolvi::bench::MinTime(2.0));
    BENCHMARK(BM_CanvasRawGL)
        ->Arg(kQuads)
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(kolvi::bench::MinTime(2.0));
} // namespace
