// 100,000 billboard particles turned into vertices (position, colour, UV0: 24 bytes, the
// renderer's custom stream list 0, 3, 4): the geometry job's path (the snapshot the
// scheduling takes of the particle buffer, the quad generator in buffer order, as for
// unsorted particles) against a
// hand-written loop writing the same four vertices per particle straight from the buffer
// (billboard_x, aim at most 1.5). Both run on the calling thread; each pair is measured one
// right after the other, the order swapped every pair, as thread processor time.
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
    constexpr size_t kParticles = 100000;
    constexpr uint32_t kStride = 24;

    struct BillboardScene
    {
        BillboardScene() : vertices(kParticles * 4 * kStride), referenceVertices(kParticles * 4 * kStride)
        {
            particles.Resize(kParticles);
            for (size_t i = 0; i < kParticles; ++i)
            {
                particles.positionX[i] = float(i % 317) * 0.01f;
                particles.positionY[i] = float(i % 211) * 0.02f;
                particles.positionZ[i] = float(i % 97) * 0.03f;
                particles.velocityX[i] = particles.velocityY[i] = particles.velocityZ[i] = 0.0f;
                particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
                particles.rotationZ[i] = 0.0f;
                particles.startSizeX[i] = 0.1f + float(i % 7) * 0.01f;
                particles.color[i] = 0xFF000000u | uint32_t(i);
                particles.randomSeed[i] = uint32_t(i) * 2654435761u;
                particles.agePercent[i] = 10.0f;
                particles.invStartLifetime[i] = 0.2f;
            }
            const uint8_t streams[] = {0, 3, 4, 46};
            layout = BuildVertexLayout(streams, true);
            settings.useCustomVertexStreams = true;
            params.cameraPosition = Vector3f(0, 0, -10);
            params.viewPlane = Vector4f(0, 0, 1, 10);
        }

        // As the renderer's job does it: unsorted particles are drawn in buffer order.
        void Ours()
        {
            SnapshotParticlesForDraw(particles, ComputeParticleDrawNeeds(settings, params, layout), snapshot);
            ParticleQuadSource source;
            source.arrays = &snapshot;
            source.count = snapshot.count;
            GenerateParticleQuads(params, settings, layout, source, nullptr, (source.count + 3) & ~size_t(3),
                                  vertices.data());
        }

        // The same vertices, written straight from the buffer with the camera's axes.
        void Reference()
        {
            const Vector3f right = params.cameraRight, up = params.cameraUp;
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            const float sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
            uint8_t* out = referenceVertices.data();
            for (size_t i = 0; i < kParticles; ++i)
            {
                const Vector3f c(particles.positionX[i], particles.positionY[i], particles.positionZ[i]);
                const float h = particles.startSizeX[i] * 0.5f;
                for (int k = 0; k < 4; ++k)
                {
                    const Vector3f p = c + right * (sx[k] * h) + up * (sy[k] * h);
                    std::memcpy(out, &p, 12);
                    std::memcpy(out + 12, &particles.color[i], 4);
                    std::memcpy(out + 16, uv[k], 8);
                    out += kStride;
                }
            }
        }

        ParticleSystemParticles particles;
        ParticleVertexLayout layout;
        ParticleSystemRendererSettings settings;
        ParticleSystemGeometryParams params;
        ParticleDrawArrays snapshot;
        std::vector<uint8_t> vertices, referenceVertices;
    };

    void BM_ParticleBillboardsSideBySide(benchmark::State& state)
    {
        BillboardScene scene;
        // The two sides must write the same vertices for the figure to mean anything.
        scene.Ours();
        scene.Reference();
        size_t differing = 0;
        for (size_t i = 0; i < scene.vertices.size(); ++i)
            differing += scene.vertices[i] != scene.referenceVertices[i] ? 1 : 0;
        state.counters["differing_bytes"] = double(differing);
        benchsupport::LoadWindow load;
        benchsupport::SideBySide billboards("billboard");
        bool oursFirst = true;
        for (auto _ : state)
        {
            double ours = 0.0, reference = 0.0;
            for (int side = 0; side < 2; ++side)
            {
                const bool runOurs = (side == 0) == oursFirst;
                const double start = benchsupport::ThreadCpuMs();
                if (runOurs)
                    scene.Ours();
                else
                    scene.Reference();
                (runOurs ? ours : reference) = benchsupport::ThreadCpuMs() - start;
            }
            benchmark::DoNotOptimize(scene.vertices.data());
            benchmark::DoNotOptimize(scene.referenceVertices.data());
            billboards.Add(ours, reference);
            oursFirst = !oursFirst;
        }
        billboards.Report(state);
        load.Report(state);
    }
    BENCHMARK(BM_ParticleBillboardsSideBySide)->Iterations(20)->Unit(benchmark::kMillisecond);
} // namespace
