#include "platform/gi/EnlightenKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // The kit's output textures as the tests see them: a wrapper of one updater.
    class TestTexture : public Enlighten::IGpuTexture
    {
      public:
        explicit TestTexture(Enlighten::IGpuTextureUpdater* updater) : m_Updater(updater) {}
        void Release() override
        {
            m_Updater->Release();
            delete this;
        }
        Enlighten::IGpuTextureUpdater* GetTextureUpdater() override { return m_Updater; }

      private:
        Enlighten::IGpuTextureUpdater* m_Updater;
    };

    // A thread per task and call: the passes' tasks really run side by side.
    class SpawningThreadGroup : public Enlighten::IThreadGroup
    {
      public:
        explicit SpawningThreadGroup(int32_t count) : m_Count(count) {}
        void Release() override { delete this; }
        void StartThreads() override {}
        void StopThreads() override {}
        int32_t GetThreadCount() override { return m_Count; }
        void ExecuteTasks(Enlighten::TaskRecord* tasks) override
        {
            std::vector<std::thread> threads;
            for (int32_t i = 0; i < m_Count; ++i)
                threads.emplace_back(
                    [task = &tasks[i]]
                    {
                        while (task->function(task->threadIndex))
                        {
                        }
                    });
            for (std::thread& thread : threads)
                thread.join();
        }

      private:
        int32_t m_Count;
    };

    template <class T>
    T* Read(const std::vector<uint8_t>& bytes, T* (*reader)(Geo::IGeoInputStream&, uint32_t), uint32_t mask)
    {
        Geo::MemoryStream stream(bytes);
        return reader(stream, mask);
    }

    // One flat system of w x h texels facing -Z (every texel a surface), albedo and emission
    // the test's, its irradiance written at (x, y) of the shared image.
    struct FlatSystem
    {
        Enlighten::InputWorkspace* workspace = nullptr;
        Enlighten::RadSystemCore* core = nullptr;
        Enlighten::CpuSystemSolutionSpace* space = nullptr;
        std::vector<float> albedo, emission;
        Enlighten::AlbedoBuffer albedoBuffer, emissionBuffer;

        FlatSystem(int32_t w, int32_t h, const std::shared_ptr<Enlighten::SharedOutputImage>& image, int32_t x,
                   int32_t y)
        {
            std::vector<float> samples(size_t(w) * size_t(h) * 6, 0.0f);
            for (size_t t = 0; t < size_t(w) * size_t(h); ++t)
                samples[t * 6 + 5] = -1.0f;
            workspace = Read(Enlighten::EncodeInputWorkspace(w, h, samples.data()), &Enlighten::ReadInputWorkspace,
                             0xFFFFFFFFu);
            core = Read(Enlighten::EncodeRadSystemCore(w, h), &Enlighten::ReadRadSystemCore, 4u);
            Enlighten::IGpuTexture* outputs[3] = {
                new TestTexture(new Enlighten::SharedImageUpdater(image, x, y, w, h, 11)), nullptr, nullptr};
            space = Enlighten::AllocateSystemSolutionSpace(core, outputs, Enlighten::kIrradianceRGB9E5);
            albedo.assign(size_t(w) * size_t(h) * 3, 0.0f);
            emission.assign(size_t(w) * size_t(h) * 3, 0.0f);
            albedoBuffer = {w, h, albedo.data()};
            emissionBuffer = {w, h, emission.data()};
        }
        ~FlatSystem()
        {
            Enlighten::ReleaseSystemSolutionSpace(space);
            Enlighten::ReleaseRadSystemCore(core);
            Enlighten::ReleaseInputWorkspace(workspace);
        }
        void Fill(float a, float e)
        {
            std::fill(albedo.begin(), albedo.end(), a);
            std::fill(emission.begin(), emission.end(), e);
        }
    };

    float Texel(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y)
    {
        uint32_t packed;
        std::memcpy(&packed, &image[(size_t(y) * size_t(width) + size_t(x)) * 4], 4);
        float rgb[3];
        Enlighten::UnpackRGB9E5(packed, rgb);
        return rgb[0];
    }

    // Every texel of the rectangle holds one value: a pass is never seen half written.
    void ExpectWhole(const std::vector<uint8_t>& image, int32_t width, int32_t x0, int32_t y0, int32_t w, int32_t h)
    {
        const float first = Texel(image, width, x0, y0);
        for (int32_t y = y0; y < y0 + h; ++y)
            for (int32_t x = x0; x < x0 + w; ++x)
                ASSERT_EQ(Texel(image, width, x, y), first) << "texel " << x << "," << y;
    }
} // namespace

// The main thread keeps changing the albedo buffers it hands over, and keeps copying the
// shared output image and the probe coefficients, while the worker and the thread group
// solve pass after pass: no copy is torn, the buffers may be rewritten as soon as they are
// handed over, and the last inputs reach the output. (Run under the thread sanitizer, any
// unguarded access between the two sides fails here.)
TEST(GIKitUpdateManager, AsynchronousPassesAndTheCallersCopiesNeverShareTexels)
{
    constexpr int32_t kSide = 8;
    auto image = std::make_shared<Enlighten::SharedOutputImage>(kSide * 2, kSide);
    std::vector<std::unique_ptr<FlatSystem>> systems;
    systems.emplace_back(new FlatSystem(kSide, kSide, image, 0, 0));
    systems.emplace_back(new FlatSystem(kSide, kSide, image, kSide, 0));

    Enlighten::RadProbeSetCore* probeCore =
        Read(Enlighten::EncodeRadProbeSetCore(3), &Enlighten::ReadRadProbeSetCore, 0xFFFFFFFFu);
    ASSERT_NE(probeCore, nullptr);
    std::vector<float> probeOutput(3 * 27, 0.0f), probeCopy(3 * 27, 0.0f);
    const float positions[12] = {};
    Enlighten::BaseProbeSet* probeSet = Enlighten::AllocateProbeSet(
        probeCore, positions, 3, probeOutput.data(), probeOutput.size() * sizeof(float), Geo::GeoGuid{9, 9});
    ASSERT_NE(probeSet, nullptr);

    {
        Enlighten::UpdateManagerProperties properties;
        properties.irradianceOutputFormat = Enlighten::kIrradianceRGB9E5;
        properties.threadGroup = new SpawningThreadGroup(2);
        Enlighten::MultithreadCpuUpdateManager manager(properties);
        for (size_t i = 0; i < systems.size(); ++i)
        {
            Enlighten::BaseSystem* system =
                manager.CreateSystem(Geo::GeoGuid{i + 1, 0}, systems[i]->workspace, systems[i]->core);
            system->SetSolutionSpace(systems[i]->space);
            manager.AddSystem(system);
        }
        manager.AddProbeSet(probeSet);
        Enlighten::LightInput light;
        light.id = Geo::GeoGuid{7, 1};
        light.direction[2] = 1.0f; // towards +Z: onto the surfaces facing -Z
        light.colour[0] = light.colour[1] = light.colour[2] = 0.5f;
        manager.UpdateLight(light);

        Enlighten::UpdateManagerWorkerProperties workerProperties;
        workerProperties.passesInFlightLimit = 2;
        std::vector<uint8_t> copy(size_t(kSide) * 2 * kSide * 4);
        // Until the worker has delivered many passes while the caller kept going (how many
        // rounds that takes is the machine's business).
        int copies = 0;
        float lastAlbedo = 0.0f;
        for (int k = 0; copies < 40; ++k)
        {
            lastAlbedo = 0.1f * float(k % 7);
            for (size_t i = 0; i < systems.size(); ++i)
            {
                systems[i]->Fill(lastAlbedo, 0.0f);
                Enlighten::SystemAlbedoData data;
                data.albedo = &systems[i]->albedoBuffer;
                data.emissive = &systems[i]->emissionBuffer;
                manager.SetSystemAlbedoData(Geo::GeoGuid{i + 1, 0}, data);
                // The kit took its copy: the caller renders the next albedo at once.
                systems[i]->Fill(9.0f, 9.0f);
            }
            if (k % 50 == 0)
                manager.SetWorkerProperties(workerProperties);
            manager.MarkAllInputsChanged();
            manager.Update();
            if (image->TakeChanged(copy.data(), copy.size()))
            {
                ++copies;
                ExpectWhole(copy, kSide * 2, 0, 0, kSide, kSide);
                ExpectWhole(copy, kSide * 2, kSide, 0, kSide, kSide);
            }
            Enlighten::CopyProbeSetOutput(*probeSet, probeCopy.data());
            for (int p = 1; p < 3; ++p)
                ASSERT_EQ(probeCopy[size_t(p) * 27], probeCopy[0]);
        }

        // The last albedo sent, times the light's 0.5, everywhere.
        manager.Flush();
        manager.MarkAllInputsChanged();
        manager.Update();
        manager.Flush();
        ASSERT_TRUE(image->TakeChanged(copy.data(), copy.size()));
        EXPECT_NEAR(Texel(copy, kSide * 2, 0, 0), lastAlbedo * 0.5f, 0.002f);
        EXPECT_NEAR(Texel(copy, kSide * 2, kSide * 2 - 1, kSide - 1), lastAlbedo * 0.5f, 0.002f);
        EXPECT_TRUE(image->IsWritten());
        EXPECT_FALSE(image->NeedsCopy());
        Enlighten::CopyProbeSetOutput(*probeSet, probeCopy.data());
        EXPECT_NEAR(probeCopy[0], 0.5f, 1e-5f);
    }
    Enlighten::ReleaseRadProbeSetCore(probeCore);
}

// Two systems of one atlas each publish their own rectangle; a rectangle reaching past the
// image is clipped, never written beyond it.
TEST(GIKitUpdateManager, SharedImagesTakeEachSystemsRectangle)
{
    Enlighten::SharedOutputImage image(4, 2);
    std::vector<uint8_t> copy(4 * 2 * 4, 0xEE);
    EXPECT_FALSE(image.IsWritten());
    EXPECT_FALSE(image.TakeChanged(copy.data(), copy.size()));

    const std::vector<uint8_t> left(2 * 2 * 4, 1), right(3 * 3 * 4, 2);
    image.Publish(left.data(), 8, 0, 0, 2, 2);
    image.Publish(right.data(), 12, 2, 0, 3, 3); // clipped to 2 x 2
    image.Publish(left.data(), 8, -1, 0, 2, 2);  // refused
    EXPECT_TRUE(image.NeedsCopy());
    ASSERT_TRUE(image.TakeChanged(copy.data(), copy.size()));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(copy[size_t(y * 4 + x) * 4], x < 2 ? 1 : 2) << x << "," << y;
    EXPECT_FALSE(image.TakeChanged(copy.data(), copy.size()));
    EXPECT_TRUE(image.IsWritten());

    // A destination smaller than the image takes what fits.
    image.Publish(left.data(), 8, 0, 0, 2, 2);
    std::vector<uint8_t> small(5, 0);
    EXPECT_TRUE(image.TakeChanged(small.data(), small.size()));
    EXPECT_EQ(small[4], 1);
}
