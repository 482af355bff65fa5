// One realtime-GI update of 64 systems (64 x 64 texels each, four point lights, a flat
// environment) on the GI kit's worker, which spreads the systems over the engine's GI
// worker threads (HLRTThreadGroup):
//   BM_GIUpdate/1: one worker thread.
//   BM_GIUpdate/8: eight worker threads, the same work.
// An update is: every system's inputs marked changed, one pass queued, the flush that waits
// for it. The ratio of the two times is the worker threads' speed-up (the solve is the kit
// stand-in's, per texel: emission + albedo x incident light).

#include "Runtime/GI/HLRTThreadGroup.h"
#include "platform/gi/EnlightenKit.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    // Lays 64 floor tiles out as an 8 x 8 square, gives each its own GI system and times whole
    // passes over them. The Scene constructor hands the manager the systems, lights and
    // environment and flushes, so timing starts with the inputs delivered. The systems share one
    // 512 x 512 image, each with its own 64 x 64 part. Scene::Update queues a pass and waits for
    // it, so passes do not overlap. After the loop the pass count and the image are checked, so a
    // run that did no work ends as an error.
    constexpr int32_t kSystems = 64;
    constexpr int32_t kSide = 64;

    // Carries nothing but an updater, so a system's output goes straight to the shared image. It
    // deletes itself in Release, so it has to be made with new.
    class NullTexture : public Enlighten::IGpuTexture
    {
      public:
        explicit NullTexture(Enlighten::IGpuTextureUpdater* updater) : m_Updater(updater) {}
        void Release() override
        {
            m_Updater->Release();
            delete this;
        }
        Enlighten::IGpuTextureUpdater* GetTextureUpdater() override { return m_Updater; }

      private:
        Enlighten::IGpuTextureUpdater* m_Updater;
    };

    // The stream is gone when this returns, and at the calls below so are the encoded bytes once
    // the statement ends. The result is kept for the Scene's life, so it has to own its data.
    template <class T>
    T* Read(const std::vector<uint8_t>& bytes, T* (*reader)(Geo::IGeoInputStream&, uint32_t), uint32_t mask)
    {
        Geo::MemoryStream stream(bytes);
        return reader(stream, mask);
    }

    struct Scene
    {
        std::vector<Enlighten::InputWorkspace*> workspaces;
        std::vector<Enlighten::RadSystemCore*> cores;
        std::vector<Enlighten::CpuSystemSolutionSpace*> spaces;
        // Three floats per texel, one set shared by the 64 systems. They are members because the
        // buffers given to the manager point into them.
        std::vector<float> albedo, emission;
        std::shared_ptr<Enlighten::SharedOutputImage> image;
        std::unique_ptr<Enlighten::MultithreadCpuUpdateManager> manager;

        explicit Scene(int32_t threads)
            : albedo(size_t(kSide) * kSide * 3, 0.6f), emission(size_t(kSide) * kSide * 3, 0.05f),
              image(std::make_shared<Enlighten::SharedOutputImage>(kSide * 8, kSide * 8))
        {
            Enlighten::UpdateManagerProperties properties;
            properties.irradianceOutputFormat = Enlighten::kIrradianceRGB9E5;
            properties.threadGroup = new HLRTThreadGroup(threads);
            manager.reset(new Enlighten::MultithreadCpuUpdateManager(properties));
            Enlighten::UpdateManagerWorkerProperties worker;
            worker.passesInFlightLimit = 2;
            manager->SetWorkerProperties(worker);

            for (int32_t s = 0; s < kSystems; ++s)
            {
                // A floor tile each, facing up, its samples spread over the tile.
                std::vector<float> samples(size_t(kSide) * kSide * 6);
                for (int32_t y = 0; y < kSide; ++y)
                    for (int32_t x = 0; x < kSide; ++x)
                    {
                        // Six floats per sample, a position and then an upward normal. For system
                        // 10, x 32 and y 16 the offset is (16 * 64 + 32) * 6 = 6336 and the
                        // position is (2.5, 0, 1.25).
                        float* p = &samples[(size_t(y) * kSide + size_t(x)) * 6];
                        p[0] = float(s % 8) + float(x) / kSide;
                        p[1] = 0.0f;
                        p[2] = float(s / 8) + float(y) / kSide;
                        p[3] = 0.0f;
                        p[4] = 1.0f;
                        p[5] = 0.0f;
                    }
                workspaces.push_back(Read(Enlighten::EncodeInputWorkspace(kSide, kSide, samples.data()),
                                          &Enlighten::ReadInputWorkspace, 0xFFFFFFFFu));
                cores.push_back(Read(Enlighten::EncodeRadSystemCore(kSide, kSide), &Enlighten::ReadRadSystemCore, 4u));
                // System 10 writes from texel (128, 64) on and system 63 from (448, 448) to the
                // image's far corner. The parts do not overlap, so systems solved at the same time
                // have separate texels.
                Enlighten::IGpuTexture* outputs[3] = {new NullTexture(new Enlighten::SharedImageUpdater(
                                                          image, (s % 8) * kSide, (s / 8) * kSide, kSide, kSide, 11)),
                                                      nullptr, nullptr};
                spaces.push_back(
                    Enlighten::AllocateSystemSolutionSpace(cores.back(), outputs, Enlighten::kIrradianceRGB9E5));
                const Geo::GeoGuid id{uint64_t(s) + 1, 0};
                Enlighten::BaseSystem* system = manager->CreateSystem(id, workspaces.back(), cores.back());
                system->SetSolutionSpace(spaces.back());
                manager->AddSystem(system);
                const Enlighten::AlbedoBuffer albedoBuffer{kSide, kSide, albedo.data()};
                const Enlighten::AlbedoBuffer emissionBuffer{kSide, kSide, emission.data()};
                Enlighten::SystemAlbedoData data;
                data.albedo = &albedoBuffer;
                data.emissive = &emissionBuffer;
                manager->SetSystemAlbedoData(id, data);
            }
            for (int32_t l = 0; l < 4; ++l)
            {
                Enlighten::LightInput light;
                light.id = Geo::GeoGuid{100 + uint64_t(l), 1};
                light.type = Enlighten::kLightPoint;
                // One light 3 units above the middle of each quarter of the 8 x 8 floor: l = 3
                // gives x = 6 and z = 6.
                light.position[0] = float(2 + 4 * (l % 2));
                light.position[1] = 3.0f;
                light.position[2] = float(2 + 4 * (l / 2));
                light.colour[0] = light.colour[1] = light.colour[2] = 0.4f;
                manager->UpdateLight(light);
            }
            std::vector<float> environment(size_t(8) * 8 * 6 * 4, 0.1f);
            manager->UpdateEnvironment(Geo::GeoGuid{0, 8}, 8, environment.data());
            manager->Flush();
        }

        ~Scene()
        {
            // The manager goes first, since its systems point at the objects below. Those follow
            // in reverse order of creation, as a solution space was allocated from its core.
            manager.reset();
            for (Enlighten::CpuSystemSolutionSpace* space : spaces)
                Enlighten::ReleaseSystemSolutionSpace(space);
            for (Enlighten::RadSystemCore* core : cores)
                Enlighten::ReleaseRadSystemCore(core);
            for (Enlighten::InputWorkspace* workspace : workspaces)
                Enlighten::ReleaseInputWorkspace(workspace);
        }

        void Update()
        {
            manager->MarkAllInputsChanged();
            manager->Update();
            manager->Flush();
        }
    };

    void BM_GIUpdate(benchmark::State& state)
    {
        Scene scene(int32_t(state.range(0)));
        scene.Update(); // the threads' first pass (their stacks, the outputs' pages)
        const uint64_t before = scene.manager->GetCompletedPasses();
        for (auto _ : state)
            scene.Update();
        // One pass per iteration, counted from after the warm-up. A dropped or doubled pass would
        // make the time per iteration meaningless.
        if (scene.manager->GetCompletedPasses() - before != uint64_t(state.iterations()))
            state.SkipWithError("a pass was not run");
        std::vector<uint8_t> copy(size_t(kSide) * 8 * kSide * 8 * 4);
        if (!scene.image->TakeChanged(copy.data(), copy.size()))
            state.SkipWithError("no output was written");
        state.counters["systems"] = kSystems;
        state.counters["texels/s"] =
            benchmark::Counter(double(kSystems) * kSide * kSide, benchmark::Counter::kIsIterationInvariantRate);
    }
    // Wall time, because the solving happens on worker threads, whose work the main thread's CPU
    // time leaves out.
    BENCHMARK(BM_GIUpdate)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
