// The per-frame cost of a scene of sprite-sized textured quads in kolvi-player, on Mesa's
// software rasteriser at 1334x750, against raw GL drawing the same quads in this process.
//   BM_PlayerFrame/N: a baked bundle with an orthographic camera and N quads (a shared quad
//     mesh, one material on the built-in unlit texture shader, a 32x32 texture), run by
//     kolvi-player headless on a 1334x750 landscape screen; the time per frame is the
//     difference between a long and a short run divided by the extra frames, so start-up
//     and loading cancel out. Each run ends with a screenshot of its last frame, whose
//     read-back waits for everything the rasteriser was given. N = 0 gives the player's own
//     frame (player loop, camera clear, present).
//   BM_RawGLFrame/N: a 1334x750 framebuffer cleared and N quads drawn with one draw call
//     each (per-quad matrix uniform, the same shader text, texture and vertex layout, set up
//     once), flushed per frame and finished every third frame like the player's present on
//     the software rasteriser (at most two frames in flight); 120 frames then glFinish, timed
//     as a whole and divided by the frames: the reference.
// The frame cost of the quads is BM_PlayerFrame/1000 - BM_PlayerFrame/0, compared with
// BM_RawGLFrame/1000.
//   BM_PlayerFrameByThreadingMode/0 and /2: the 1,000-quad bundle with the device called
//     directly and behind the threaded device client, side by side; main thread processor
//     time and wall time per frame as the player reports them (--frame-stats).
//   BM_BatchingFrame/sprites and /strokes: 1,000 sprites and 1,000 strokes drawn node by
//     node (/0) and batched (/1), side by side: the main thread's preparation and
//     submission time per frame (--render-times) and the device's draw calls.
//   BM_MainThreadSideBySide/0 and /1000: main-thread processor time per frame, in pairs one
//     right after the other (order swapped every pair): /0 the Smoke bundle against a raw
//     clear, /1000 the 1,000-quad bundle against the raw draws above, the player calling
//     the device directly on its main thread as the reference calls GL; frames past the
//     tenth (1,200 frames a side for Smoke, 120 for the quads). Medians and the median of
//     the pairs' ratios (main_cpu_ms_x) with their quartiles (main_cpu_ms_x_q1, _q3), over
//     15 pairs, with the load. Aim: 1.5x each.

#include "bench/support/BenchOnce.h"
#include "bench/support/ChildProcess.h"
#include "bench/support/RawQuadScene.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char** environ;

namespace
{
    namespace fs = std::filesystem;

    constexpr int kFrameWidth = 1334;
    constexpr int kFrameHeight = 750;
    // The orthographic camera's half height, and the quads' side: a 23 x 44 grid of quads
    // of 0.4 units (about 30 pixels) covers the screen.
    constexpr float kOrthoSize = 5.0f;
    constexpr float kQuadSide = 0.4f;
    constexpr int kColumns = 44;

    void AppendFloatBytes(std::ostringstream& out, float value, bool& first)
    {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        for (unsigned char b : bytes)
        {
            out << (first ? "" : ", ") << int(b);
            first = false;
        }
    }

    // Where quad `i` of `count` sits in the camera's view (world units, camera at the origin).
    void QuadPosition(int i, float& x, float& y)
    {
        const float step = kQuadSide * 1.1f;
        x = -8.5f + float(i % kColumns) * step;
        y = -4.6f + float(i / kColumns) * step;
    }

    std::string BundleJson()
    {
        // A unit quad with positions and first UVs (stride 20), two triangles.
        std::ostringstream vertexBytes;
        bool first = true;
        const float vertices[4][5] = {
            {-0.5f, -0.5f, 0, 0, 0}, {0.5f, -0.5f, 0, 1, 0}, {-0.5f, 0.5f, 0, 0, 1}, {0.5f, 0.5f, 0, 1, 1}};
        for (const auto& v : vertices)
            for (float f : v)
                AppendFloatBytes(vertexBytes, f, first);
        std::ostringstream texels;
        for (int i = 0; i < 32 * 32; ++i)
            texels << (i ? ", " : "") << (i * 7) % 256 << ", " << (i * 3) % 256 << ", 200, 255";
        std::ostringstream json;
        json << R"({"info": {"CFBundleIdentifier": "com.kolvi.spritebench", "CFBundleShortVersionString": "1.0"},
  "bootConfig": {"gfx-enable-gfx-jobs": "1"},
  "managers": {"BuildSettings": {"m_GraphicsAPIs": [11]}, "PlayerSettings": {"productName": "Sprite Bench", "defaultScreenOrientation": 3}},
  "scenes": ["scene.json"],
  "assets": [
    {"name": "Quad", "class": "Mesh", "fields": {
      "m_SubMeshes": [{"firstByte": 0, "indexCount": 6, "topology": 0, "baseVertex": 0, "firstVertex": 0, "vertexCount": 4}],
      "m_IndexFormat": 0, "m_IndexBuffer": [0, 0, 2, 0, 1, 0, 2, 0, 3, 0, 1, 0],
      "m_VertexData": {"m_VertexCount": 4,
        "m_Channels": [{"stream": 0, "offset": 0, "format": 0, "dimension": 3}, {}, {}, {},
                       {"stream": 0, "offset": 12, "format": 0, "dimension": 2}],
        "m_DataSize": [)"
             << vertexBytes.str() << R"(]},
      "m_LocalAABB": {"m_Center": [0, 0, 0], "m_Extent": [0.5, 0.5, 0]}}},
    {"name": "SpriteTexture", "class": "Texture2D", "fields": {"m_Width": 32, "m_Height": 32,
      "m_CompleteImageSize": 4096, "m_TextureFormat": 4, "m_MipCount": 1, "m_ImageCount": 1,
      "m_TextureDimension": 2, "image data": [)"
             << texels.str() << R"(]}},
    {"name": "SpriteMaterial", "class": "Material", "fields": {"m_Shader": "builtin:Unlit/Texture",
      "m_SavedProperties": {"m_TexEnvs": [["_MainTex", {"m_Texture": "@SpriteTexture", "m_Scale": [1, 1], "m_Offset": [0, 0]}]],
                            "m_Colors": [["_Color", [1, 1, 1, 1]]]}}}
  ]})";
        return json.str();
    }

    std::string SceneJson(int count)
    {
        std::ostringstream json;
        json << R"({"path": "Assets/Scenes/Sprites.kolvi", "gameObjects": [
  {"name": "Camera", "components": [{"class": "Transform", "fields": {"m_LocalPosition": [0, 0, -10]}},
    {"class": "Camera", "fields": {"m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "orthographic": true,
      "orthographic size": )"
             << kOrthoSize << "}}]}";
        for (int i = 0; i < count; ++i)
        {
            float x = 0, y = 0;
            QuadPosition(i, x, y);
            json << ",\n  {\"name\": \"Sprite" << i
                 << R"(", "components": [{"class": "Transform", "fields": {"m_LocalPosition": [)" << x << ", " << y
                 << R"(, 0], "m_LocalScale": [)" << kQuadSide << ", " << kQuadSide
                 << R"(, 1]}}, {"class": "MeshFilter", "fields": {"m_Mesh": "@Quad"}},)"
                 << R"( {"class": "MeshRenderer", "fields": {"m_Materials": ["@SpriteMaterial"]}}]})";
        }
        json << "]}";
        return json.str();
    }

    int Run(const std::vector<std::string>& args, bool quiet)
    {
        const char* discard = quiet ? "/dev/null" : nullptr;
        return benchsupport::RunChild(args, discard, discard);
    }

    // A baked bundle of the bundle and scene descriptions with the engine's built-in shaders
    // packed beside it; empty when baking fails.
    std::string MakeBundle(const std::string& name, const std::string& bundleJson, const std::string& sceneJson)
    {
        // In this process's own folder: two runs at once baked over and removed each other's
        // bundles when the folders had fixed names.
        const fs::path root = fs::path(benchsupport::ScratchFolder("kolvi-sprite-bench")) / name;
        fs::remove_all(root);
        fs::create_directories(root / "content");
        std::ofstream(root / "content" / "bundle.json") << bundleJson;
        std::ofstream(root / "content" / "scene.json") << sceneJson;
        const std::string app = (root / "Sprites.app").string();
        std::vector<std::string> shaders;
        for (const auto& entry : fs::directory_iterator(fs::path(KOLVI_SOURCE_DIR) / "content" / "shaders"))
            if (entry.is_directory())
                shaders.push_back(entry.path().string());
        std::vector<std::string> bake = {KOLVI_BENCH_BAKE, (root / "content").string(), app, "--shaders"};
        bake.insert(bake.end(), shaders.begin(), shaders.end());
        if (Run(bake, false) != 0)
            return std::string();
        std::vector<std::string> pack = {KOLVI_BENCH_SHADERPACK};
        pack.insert(pack.end(), shaders.begin(), shaders.end());
        pack.push_back("--out");
        pack.push_back(app + "/Data/kolvi default resources");
        if (Run(pack, false) != 0)
            return std::string();
        return app;
    }

    // A baked bundle of `count` quads.
    std::string MakeBundle(int count)
    {
        return MakeBundle("sprite-" + std::to_string(count), BundleJson(), SceneJson(count));
    }

    double PlayerSeconds(const std::string& app, int frames)
    {
        const std::string home = app + ".home";
        auto start = std::chrono::steady_clock::now();
        // A landscape bundle on a 667x375-point screen at scale 2: 1334x750 pixels.
        int code = Run({KOLVI_BENCH_PLAYER, "--bundle", app, "--home", home, "--frames", std::to_string(frames),
                        "--screen", "667x375@2", "--screenshot", std::to_string(frames) + ":" + app + ".png"},
                       true);
        auto end = std::chrono::steady_clock::now();
        return code == 0 ? std::chrono::duration<double>(end - start).count() : -1.0;
    }

    void BM_PlayerFrame(benchmark::State& state)
    {
        const int count = int(state.range(0));
        const std::string app = MakeBundle(count);
        if (app.empty())
        {
            state.SkipWithError("the bundle could not be baked");
            return;
        }
        const int kShort = 10, kLong = int(kolvi::bench::Size(130, 20));
        for (auto _ : state)
        {
            const double shortRun = PlayerSeconds(app, kShort);
            const double longRun = PlayerSeconds(app, kLong);
            if (shortRun < 0 || longRun < 0)
            {
                state.SkipWithError("kolvi-player failed");
                return;
            }
            state.SetIterationTime(std::max(0.0, (longRun - shortRun) / double(kLong - kShort)));
        }
        state.counters["quads"] = count;
    }
    BENCHMARK(BM_PlayerFrame)
        ->Arg(0)
        ->Arg(1000)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(3))
        ->Unit(benchmark::kMillisecond);

    // The player's own per-frame figures (--frame-stats) averaged over the frames after the
    // first ten.
    struct FrameFigures
    {
        double cpuMs = 0.0;
        double wallMs = 0.0;
        double prepareMs = 0.0;
        double submitMs = 0.0;
        double drawCalls = 0.0;
        double batches = 0.0;
        double instances = 0.0;
    };

    // Whether a run also times the two halves of drawing its cameras (--render-times): those
    // timers read the thread's clock six times a frame, which the frame's own figure would
    // then carry, so only the runs that read the halves ask for them.
    enum class RenderTimes
    {
        kNotRead,
        kRead
    };

    // False when the run failed or reported no frames.
    bool PlayerFrameFigures(const std::string& app, int frames, const char* option, const std::string& screen,
                            FrameFigures& out, const std::string& homeFolder = std::string(),
                            RenderTimes renderTimes = RenderTimes::kNotRead)
    {
        const std::string home = homeFolder.empty() ? app + ".home" : homeFolder;
        const std::string log = home + std::string(option) + ".log";
        std::vector<std::string> args = {KOLVI_BENCH_PLAYER,     "--bundle", app,    "--home",        home,  "--frames",
                                         std::to_string(frames), "--screen", screen, "--frame-stats", option};
        if (renderTimes == RenderTimes::kRead)
            args.push_back("--render-times");
        if (benchsupport::RunChild(args, log.c_str(), "/dev/null") != 0)
            return false;
        std::ifstream in(log);
        std::string line;
        FrameFigures sum;
        int timed = 0, split = 0, counted = 0;
        while (std::getline(in, line))
        {
            unsigned long long frame = 0, draws = 0, batches = 0, triangles = 0, vertices = 0, instances = 0;
            double a = 0.0, b = 0.0;
            if (std::sscanf(line.c_str(), "host: frame %llu main thread cpu %lf ms, wall %lf ms", &frame, &a, &b) == 3)
            {
                if (frame > 10)
                {
                    sum.cpuMs += a;
                    sum.wallMs += b;
                    ++timed;
                }
            }
            else if (std::sscanf(line.c_str(), "host: frame %llu render prepare cpu %lf ms, submit cpu %lf ms", &frame,
                                 &a, &b) == 3)
            {
                if (frame > 10)
                {
                    sum.prepareMs += a;
                    sum.submitMs += b;
                    ++split;
                }
            }
            else if (std::sscanf(line.c_str(),
                                 "frame %llu: draw calls %llu, batches %llu, triangles %llu, vertices %llu, "
                                 "instances %llu",
                                 &frame, &draws, &batches, &triangles, &vertices, &instances) == 6)
            {
                if (frame > 10)
                {
                    sum.drawCalls += double(draws);
                    sum.batches += double(batches);
                    sum.instances += double(instances);
                    ++counted;
                }
            }
        }
        if (timed == 0 || counted == 0 || (renderTimes == RenderTimes::kRead && split == 0))
            return false;
        out.cpuMs = sum.cpuMs / timed;
        out.wallMs = sum.wallMs / timed;
        out.prepareMs = split > 0 ? sum.prepareMs / split : 0.0;
        out.submitMs = split > 0 ? sum.submitMs / split : 0.0;
        out.drawCalls = sum.drawCalls / counted;
        out.batches = sum.batches / counted;
        out.instances = sum.instances / counted;
        return true;
    }

    // The 1,000-quad scene run with the device called directly (threading mode 0) and behind
    // the device client with its render thread (mode 2), side by side: the main thread's
    // processor time per frame (main_cpu_ms) and the wall time per frame (wall_ms, also the
    // reported time). Compare main_cpu_ms of /2 with /0.
    void BM_PlayerFrameByThreadingMode(benchmark::State& state)
    {
        const int mode = int(state.range(0));
        const std::string app = MakeBundle(1000);
        if (app.empty())
        {
            state.SkipWithError("the bundle could not be baked");
            return;
        }
        double cpuTotal = 0.0, wallTotal = 0.0;
        for (auto _ : state)
        {
            FrameFigures figures;
            if (!PlayerFrameFigures(app, int(kolvi::bench::Size(130, 20)),
                                    mode == 2 ? "-force-gfx-mt" : "-force-gfx-direct", "667x375@2", figures))
            {
                state.SkipWithError("kolvi-player failed");
                return;
            }
            cpuTotal += figures.cpuMs;
            wallTotal += figures.wallMs;
            state.SetIterationTime(figures.wallMs / 1000.0);
        }
        const double runs = double(state.iterations());
        state.counters["main_cpu_ms"] = runs > 0 ? cpuTotal / runs : 0.0;
        state.counters["wall_ms"] = runs > 0 ? wallTotal / runs : 0.0;
        state.counters["mode"] = mode;
        state.counters["quads"] = 1000;
    }
    BENCHMARK(BM_PlayerFrameByThreadingMode)
        ->Arg(0)
        ->Arg(2)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(3))
        ->Unit(benchmark::kMillisecond);

    // Batching: one frame of 1,000 sprite renderers of one sprite (flips and tints mixed) and
    // one of 1,000 strokes (line renderers of 8 points, one material), each baked twice from
    // the batching bundle's assets: batched (dynamic batching on, the materials' instancing
    // variants enabled) and node by node (both off). Run by kolvi-player headless, side by
    // side; per frame, as the player reports them: the main thread's processor time spent
    // preparing render nodes (prepare_ms) and submitting the draws (submit_ms, also the
    // reported time), the whole main thread's (main_cpu_ms), and the device's draw calls,
    // batches and instances. Compare submit_ms of /1 (batched) with /0.
    enum class BatchScene
    {
        kSprites,
        kStrokes,
    };

    // The batching bundle's description with its scene replaced, batched or not; empty when
    // the description no longer has the settings this switches.
    std::string BatchBundleJson(bool batched)
    {
        std::ifstream in(fs::path(KOLVI_SOURCE_DIR) / "content" / "BatchBundle" / "bundle.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string json = text.str();
        const auto replace = [&json](const std::string& from, const std::string& to)
        {
            bool found = false;
            for (size_t at = json.find(from); at != std::string::npos; at = json.find(from, at + to.size()))
            {
                json.replace(at, from.size(), to);
                found = true;
            }
            return found;
        };
        if (!replace("\"Batch.scene.json\"", "\"scene.json\""))
            return std::string();
        if (!batched && !(replace("\"enableDynamicBatching\": true", "\"enableDynamicBatching\": false") &&
                          replace("\"m_EnableInstancingVariants\": true", "\"m_EnableInstancingVariants\": false")))
            return std::string();
        return json;
    }

    std::string BatchSceneJson(BatchScene scene, int count)
    {
        std::ostringstream json;
        json << R"({"path": "Assets/Scenes/Batch.kolvi", "gameObjects": [
  {"name": "Main Camera", "components": [{"class": "Transform", "fields": {"m_LocalPosition": [0, 0, -10]}},
    {"class": "Camera", "fields": {"m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "orthographic": true,
      "orthographic size": 5}}]})";
        for (int i = 0; i < count; ++i)
        {
            // A 40-column grid over the view.
            const float x = -2.7f + float(i % 40) * 0.135f;
            const float y = -4.8f + float(i / 40) * 0.38f;
            if (scene == BatchScene::kSprites)
                json << ",\n  {\"name\": \"Sprite" << i << R"(", "components": [{"class": "Transform", "fields": )"
                     << R"({"m_LocalPosition": [)" << x << ", " << y << R"(, 0]}}, {"class": "SpriteRenderer", )"
                     << R"("fields": {"m_Sprite": "@DotSprite", "m_Materials": ["@SpriteMaterial"], "m_Color": [1, )"
                     << (i % 3 == 0 ? 0.5 : 1.0) << ", 1, 1], \"m_FlipX\": " << (i % 2 ? "true" : "false")
                     << ", \"m_FlipY\": " << (i % 5 == 0 ? "true" : "false") << "}}]}";
            else
            {
                json << ",\n  {\"name\": \"Stroke" << i << R"(", "components": [{"class": "Transform", "fields": )"
                     << R"({"m_LocalPosition": [0, 0, 0]}}, {"class": "LineRenderer", "fields": )"
                     << R"({"m_Materials": ["@StripMaterial"], "m_Positions": [)";
                for (int k = 0; k < 8; ++k)
                    json << (k ? ", " : "") << "[" << x + 0.01f * float(k) << ", " << y + 0.04f * float(k) << ", -1]";
                json << R"(], "m_Parameters": {"widthMultiplier": 0.02}}}]})";
            }
        }
        json << "]}";
        return json.str();
    }

    void BM_BatchingFrame(benchmark::State& state, BatchScene scene)
    {
        const bool batched = state.range(0) != 0;
        constexpr int kCount = 1000;
        const std::string bundle = BatchBundleJson(batched);
        if (bundle.empty())
        {
            state.SkipWithError("the batching bundle's description lacks its batching settings");
            return;
        }
        const std::string app =
            MakeBundle(std::string(scene == BatchScene::kSprites ? "batch-sprites-" : "batch-strokes-") +
                           (batched ? "batched" : "nodes"),
                       bundle, BatchSceneJson(scene, kCount));
        if (app.empty())
        {
            state.SkipWithError("the bundle could not be baked");
            return;
        }
        FrameFigures total;
        for (auto _ : state)
        {
            FrameFigures figures;
            if (!PlayerFrameFigures(app, int(kolvi::bench::Size(70, 20)), "-force-gfx-direct", "1280x720@1", figures,
                                    std::string(), RenderTimes::kRead))
            {
                state.SkipWithError("kolvi-player failed");
                return;
            }
            total.cpuMs += figures.cpuMs;
            total.prepareMs += figures.prepareMs;
            total.submitMs += figures.submitMs;
            total.drawCalls = figures.drawCalls;
            total.batches = figures.batches;
            total.instances = figures.instances;
            state.SetIterationTime(figures.submitMs / 1000.0);
        }
        const double runs = std::max(1.0, double(state.iterations()));
        state.counters["prepare_ms"] = total.prepareMs / runs;
        state.counters["submit_ms"] = total.submitMs / runs;
        state.counters["main_cpu_ms"] = total.cpuMs / runs;
        state.counters["draw_calls"] = total.drawCalls;
        state.counters["batches"] = total.batches;
        state.counters["instances"] = total.instances;
        state.counters["batched"] = batched ? 1 : 0;
    }
    BENCHMARK_CAPTURE(BM_BatchingFrame, sprites, BatchScene::kSprites)
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(3))
        ->Unit(benchmark::kMillisecond);
    BENCHMARK_CAPTURE(BM_BatchingFrame, strokes, BatchScene::kStrokes)
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(3))
        ->Unit(benchmark::kMillisecond);

    // Column-major 4x4 matrices as GL takes them.
    void Orthographic(float m[16])
    {
        const float aspect = float(kFrameWidth) / float(kFrameHeight);
        std::memset(m, 0, 16 * sizeof(float));
        m[0] = 1.0f / (kOrthoSize * aspect);
        m[5] = 1.0f / kOrthoSize;
        m[10] = -2.0f / (1000.0f - 0.3f);
        m[14] = -(1000.0f + 0.3f) / (1000.0f - 0.3f);
        m[15] = 1.0f;
    }

    // N quads drawn with raw GL into a 1334 x 750 framebuffer, one draw call each at the
    // quad's place in the player's scene.
    std::unique_ptr<benchsupport::RawQuadScene> MakeRawQuadScene(int count)
    {
        benchsupport::RawQuadSceneSetup setup;
        setup.width = kFrameWidth;
        setup.height = kFrameHeight;
        Orthographic(setup.viewProjection);
        // The player waits for its frames every third present: a reference that never waits
        // until the end of its run leaves out a cost every frame of the player's has.
        setup.maxFramesInFlight = 2;
        // Smoke and the baked quad bundles keep the default quality level, whose 2x anti-aliasing
        // multisamples the player's screen: the reference asks the driver for the same samples
        // and resolves them each frame.
        setup.samples = 2;
        setup.objectToWorld.assign(size_t(count) * 16, 0.0f);
        for (int i = 0; i < count; ++i)
        {
            float* m = &setup.objectToWorld[size_t(i) * 16];
            float x = 0, y = 0;
            QuadPosition(i, x, y);
            m[0] = kQuadSide;
            m[5] = kQuadSide;
            m[10] = 1.0f;
            m[12] = x;
            m[13] = y;
            m[14] = -10.0f; // ten units in front of the camera, which GL looks down -z
            m[15] = 1.0f;
        }
        return std::make_unique<benchsupport::RawQuadScene>(setup);
    }

    void BM_RawGLFrame(benchmark::State& state)
    {
        const int count = int(state.range(0));
        std::unique_ptr<benchsupport::RawQuadScene> made = MakeRawQuadScene(count);
        benchsupport::RawQuadScene& scene = *made;
        if (!scene.Ready())
        {
            state.SkipWithError("no GL ES 3 context");
            return;
        }
        constexpr int kFrames = 120;
        for (auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();
            scene.DrawFrames(kFrames);
            auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count() / kFrames);
        }
        state.counters["quads"] = count;
    }
    BENCHMARK(BM_RawGLFrame)
        ->Arg(0)
        ->Arg(1000)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(3))
        ->Unit(benchmark::kMillisecond);

    void BM_MainThreadSideBySide(benchmark::State& state)
    {
        const int count = int(state.range(0));
        const std::string app = count == 0 ? std::string(KOLVI_SMOKE_BUNDLE) : MakeBundle(count);
        if (app.empty())
        {
            state.SkipWithError("the bundle could not be baked");
            return;
        }
        std::unique_ptr<benchsupport::RawQuadScene> made = MakeRawQuadScene(count);
        benchsupport::RawQuadScene& scene = *made;
        if (!scene.Ready())
        {
            state.SkipWithError("no GL ES 3 context");
            return;
        }
        // Smoke's frame is tens of microseconds: 120 frames were a few milliseconds of processor
        // time a side, where one interrupt or a cold start's first frames moved the figure by a
        // third. Its runs are ten times longer, so each side's figure is a steady state.
        const int frames = int(count == 0 ? kolvi::bench::Size(1210, 20) : kolvi::bench::Size(130, 20));
        const auto reference = [&] { return scene.CpuMsPerFrame(frames - 10); };
        // Smoke's home is a folder of its own beside the bench's bundles.
        const std::string home = benchsupport::ScratchFolder("kolvi-sprite-bench") + "/main-thread.home";
        benchsupport::LoadWindow load;
        benchsupport::SideBySide cpu("main_cpu_ms");
        bool playerFirst = true;
        for (auto _ : state)
        {
            FrameFigures ours;
            double raw = 0.0;
            if (!playerFirst)
                raw = reference();
            if (!PlayerFrameFigures(app, frames, "-force-gfx-direct", "667x375@2", ours, home))
            {
                state.SkipWithError("kolvi-player failed");
                return;
            }
            if (playerFirst)
                raw = reference();
            playerFirst = !playerFirst;
            cpu.Add(ours.cpuMs, raw);
            state.SetIterationTime(ours.cpuMs / 1e3);
        }
        cpu.Report(state);
        load.Report(state);
        state.counters["quads"] = count;
    }
    BENCHMARK(BM_MainThreadSideBySide)
        ->Arg(0)
        ->Arg(1000)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(15))
        ->Unit(benchmark::kMillisecond);
} // namespace
