// 100,000 particles at spread ages through the colour-over-lifetime, size-over-lifetime and
// velocity-over-lifetime modules (a four-key gradient, a three-key size curve, three velocity
// curves) against a plain loop evaluating the same gradient with Gradient::Evaluate and the
// same curves with AnimationCurve::Evaluate per particle (modules_x, aim at most 1/3). The
// pair is measured one right after the other, the order swapped every pair. The noise
// module on jobs against one thread. And the orbital velocity and a ball-filling sphere's
// emission on 100,000 particles against bare loops of the same rotation, push and placement
// with the maths library's sin, cos, sqrt and cbrt (orbit_x and sphere_x: the module's pass
// carries its curves, spaces and finishing step on top; with the library's calls inside the
// module they came out at 1.7 and 1.6, the aim for the module's own numeric forms).
#include "Modules/ParticleSystem/ColorModule.h"
#include "Modules/ParticleSystem/NoiseModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ShapeModule.h"
#include "Modules/ParticleSystem/SizeModule.h"
#include "Modules/ParticleSystem/VelocityModule.h"
#include "Runtime/Jobs/JobSystem.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    // Times particle modules against simpler references over the same particle count, through
    // scenes that hold the module, its particles and separate arrays for the reference's results.
    // A scene is built before the timed loop; each iteration then runs both sides once, in an
    // order that flips every time, and passes the two durations to a collector. The median of the
    // pairwise ratios becomes the headline counter. All the benchmarks share the stopwatch in
    // ModuleScene, and the noise benchmark also replaces the job system for its own duration.
    constexpr size_t kModuleParticles = 100000;

    // The scalar stays apart from the keys and multiplies whatever the curve gives, as PlainLoop
    // does by hand. The vector only turns the braced list into the pointer and count that the
    // setter takes.
    void SetCurve(MinMaxCurve& c, std::initializer_list<Keyframe> keys, float scalar)
    {
        const std::vector<Keyframe> list(keys);
        c.SetMode(MinMaxCurveMode::Curve);
        c.SetMaxCurveKeys(list.data(), list.size());
        c.SetScalar(scalar);
    }

    // Three modules and a hand-written equivalent over one set of particles. PlainLoop writes to
    // the reference arrays alone, so it leaves the modules' input as it was.
    struct ModuleScene
    {
        ModuleScene()
        {
            color.enabled = size.enabled = velocity.enabled = true;
            Gradient& g = color.gradient.EnsureMaxGradient();
            const Gradient::ColorKey keys[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f},
                                               {ColorRGBAf(1, 1, 0, 1), 0.3f},
                                               {ColorRGBAf(0, 1, 1, 1), 0.7f},
                                               {ColorRGBAf(0, 0, 1, 1), 1.0f}};
            g.SetColorKeys(keys, 4);
            SetCurve(size.curve, {Keyframe(0, 0.2f), Keyframe(0.5f, 1.0f), Keyframe(1, 0.1f)}, 2.0f);
            SetCurve(velocity.x, {Keyframe(0, 0), Keyframe(1, 1)}, 3.0f);
            SetCurve(velocity.y, {Keyframe(0, 1), Keyframe(0.4f, -1), Keyframe(1, 0)}, 1.0f);
            SetCurve(velocity.z, {Keyframe(0, 0.5f), Keyframe(1, 0.5f)}, 1.0f);
            particles.Resize(kModuleParticles);
            // The size pass leaves its result in sizeX, apart from startSizeX, so current sizes
            // are asked for before the first pass.
            particles.SetUsesCurrentSize();
            for (size_t i = 0; i < kModuleParticles; ++i)
            {
                // Ages are percentages from 0 to 99.9 in steps of 0.1, so the curves are sampled
                // along nearly their whole length. Particle 250 is at 25 percent, evaluated at
                // 0.25.
                particles.agePercent[i] = float(i % 1000) * 0.1f;
                // The factor is odd, so modulo 2^32 different indices give different seeds, even
                // for particles of the same age.
                particles.randomSeed[i] = uint32_t(i) * 2654435761u;
                // White leaves a multiplied colour unchanged, so the result is the gradient's own
                // colour.
                particles.color[i] = 0xFFFFFFFFu;
                particles.startSizeX[i] = 1.0f;
                particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
            }
            colors.assign(kModuleParticles, 0xFFFFFFFFu);
            referenceColors.assign(kModuleParticles, 0xFFFFFFFFu);
            referenceSizes.assign(kModuleParticles, 0.0f);
            referenceVelocities.assign(kModuleParticles * 3, 0.0f);
        }

        void Modules()
        {
            // Refills the working colours from the particles, so a pass starts from the same input
            // as the last one and not from its result. The copy counts towards the modules' time.
            std::copy(particles.color.begin(), particles.color.end(), colors.begin());
            color.Update(particles, kModuleParticles, colors.data());
            size.Update(particles, 0, kModuleParticles);
            velocity.Update(ParticleModuleSpace(), particles, 0, kModuleParticles, 1.0f / 60.0f);
            benchmark::DoNotOptimize(colors.data());
            benchmark::DoNotOptimize(particles.sizeX.data());
        }

        void PlainLoop()
        {
            // Curves, gradient and scalars are looked up once before the loop, which leaves the
            // loop with the evaluation itself.
            const Gradient& g = *color.gradient.GetMaxGradient();
            const AnimationCurve& s = *size.curve.GetMaxCurve();
            const AnimationCurve* v[3] = {velocity.x.GetMaxCurve(), velocity.y.GetMaxCurve(), velocity.z.GetMaxCurve()};
            const float vs[3] = {velocity.x.GetScalar(), velocity.y.GetScalar(), velocity.z.GetScalar()};
            const float ss = size.curve.GetScalar();
            for (size_t i = 0; i < kModuleParticles; ++i)
            {
                const float t = particles.agePercent[i] * 0.01f;
                referenceColors[i] = MultiplyColor32_Rounded(particles.color[i], PackColor32(g.Evaluate(t)));
                // Particle 500 is halfway through its life, where the curve has its key of 1.0:
                // 1.0 * 2.0 * start size 1.0 gives 2.0. The clamp keeps a curve that dips below
                // zero from giving a negative size.
                referenceSizes[i] = particles.startSizeX[i] * std::max(0.0f, s.Evaluate(t) * ss);
                // Velocities add up from pass to pass, while colours and sizes are overwritten.
                // Particle 0 sits on the first keys, so each pass adds 0, 1 and 0.5 to it.
                for (int a = 0; a < 3; ++a)
                    referenceVelocities[i * 3 + a] += v[a]->Evaluate(t) * vs[a];
            }
            benchmark::DoNotOptimize(referenceColors.data());
            benchmark::DoNotOptimize(referenceSizes.data());
            benchmark::DoNotOptimize(referenceVelocities.data());
        }

        // Wall time of one call in microseconds, from a clock that never goes backwards. Taking
        // the callable as a template parameter lets it be inlined, with no indirect call in the
        // measurement.
        template <class F> static double Time(F&& work)
        {
            const auto start = std::chrono::steady_clock::now();
            work();
            return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }

        ColorModule color;
        SizeModule size;
        VelocityModule velocity;
        ParticleSystemParticles particles;
        std::vector<uint32_t> colors, referenceColors;
        std::vector<float> referenceSizes, referenceVelocities;
    };

    void BM_ParticleModulesAgainstCurveEvaluation(benchmark::State& state)
    {
        ModuleScene scene;
        benchsupport::LoadWindow load;
        benchsupport::SideBySide pairs("pass_us");
        bool swap = false;
        for (auto _ : state)
        {
            double ours, reference;
            // Flipping the order keeps warm caches or a drifting clock speed from favouring the
            // same side each time.
            if (swap)
            {
                reference = ModuleScene::Time([&] { scene.PlainLoop(); });
                ours = ModuleScene::Time([&] { scene.Modules(); });
            }
            else
            {
                ours = ModuleScene::Time([&] { scene.Modules(); });
                reference = ModuleScene::Time([&] { scene.PlainLoop(); });
            }
            swap = !swap;
            pairs.Add(ours, reference);
        }
        pairs.Report(state);
        // The modules' time over the plain loop's, so smaller is better: 300 us against 900 us
        // gives 0.33.
        state.counters["modules_x"] = pairs.MedianRatio();
        // Set to 1 only if both three-key curves, size and velocity y, report themselves
        // optimized; it tells which kind of evaluation the ratio was taken with.
        state.counters["optimized"] = scene.size.curve.IsOptimized() && scene.velocity.y.IsOptimized() ? 1 : 0;
        load.Report(state);
        state.SetItemsProcessed(state.iterations() * kModuleParticles);
    }
    BENCHMARK(BM_ParticleModulesAgainstCurveEvaluation)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
    // The noise module (three dimensions, two octaves) on 100,000 particles: one update cut
    // into its jobs of 500 on four workers, against the same ranges run one after the other
    // on the calling thread (noise_jobs_x, aim at least 2.5), and the process's processor
    // time over each (cpu_us, cpu_us_ref: the workers' included).
    struct NoiseScene
    {
        NoiseScene()
        {
            noise.enabled = true;
            noise.octaves = 2;
            noise.strength.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
            particles.Resize(kModuleParticles);
            for (size_t i = 0; i < kModuleParticles; ++i)
            {
                // The three periods have a least common multiple of 777,000, above the particle
                // count, so no two particles share a position and the noise is sampled at 100,000
                // different points.
                particles.positionX[i] = 0.013f * float(i % 1000);
                particles.positionY[i] = 0.029f * float(i % 777);
                particles.positionZ[i] = -0.007f * float(i % 555);
                particles.agePercent[i] = float(i % 1000) * 0.1f;
                particles.randomSeed[i] = uint32_t(i) * 2654435761u;
                particles.rotationZ[i] = 0.0f;
                particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
            }
        }
        // Hands over the whole range in one call and leaves the splitting to the module.
        void Jobs() { noise.Update(readOnly, particles, 0, kModuleParticles, steps, false, 0.0f); }
        void OneThread()
        {
            // The same arguments in 200 calls of 500 particles. The min matters only if the
            // particle count stops being a multiple of 500.
            for (size_t first = 0; first < kModuleParticles; first += 500)
                noise.Update(readOnly, particles, first, std::min(first + 500, kModuleParticles), steps, false, 0.0f);
        }

        NoiseModule noise;
        ParticleSystemReadOnlyState readOnly;
        ParticleSystemParticles particles;
        const float steps[4] = {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f};
    };

    void BM_NoiseModuleJobsAgainstOneThread(benchmark::State& state)
    {
        // Whatever job system is running is replaced by one with four workers, so the speed-up is
        // measured against a fixed number and not the machine's core count.
        ShutdownJobSystem();
        CreateJobSystem(4);
        {
            // The inner block destroys the scene before the job system that its updates ran on is
            // shut down.
            NoiseScene scene;
            benchsupport::LoadWindow load;
            benchsupport::SideBySide pairs("update_us");
            // The process's processor time over each update, the workers' included.
            benchsupport::SideBySide cpu("cpu_us");
            bool swap = false;
            for (auto _ : state)
            {
                double ours, reference, oursCpu, referenceCpu;
                const auto timed = [](auto&& work, double& cpuUs)
                {
                    // The processor readings enclose the wall-clock timing, so both cover the same
                    // call. With several workers busy the processor figure can exceed the wall
                    // time: four of them busy throughout 1000 us add about 4000 us.
                    const double cpuStart = benchsupport::ProcessCpuUs();
                    const double wall = ModuleScene::Time(work);
                    cpuUs = benchsupport::ProcessCpuUs() - cpuStart;
                    return wall;
                };
                if (swap)
                {
                    reference = timed([&] { scene.OneThread(); }, referenceCpu);
                    ours = timed([&] { scene.Jobs(); }, oursCpu);
                }
                else
                {
                    ours = timed([&] { scene.Jobs(); }, oursCpu);
                    reference = timed([&] { scene.OneThread(); }, referenceCpu);
                }
                swap = !swap;
                pairs.Add(ours, reference);
                cpu.Add(oursCpu, referenceCpu);
            }
            pairs.Report(state);
            cpu.Report(state);
            const double ratio = pairs.MedianRatio();
            // Turned over so that larger is better: jobs taking 0.25 of the single thread's time
            // report 4. A ratio of zero reports 0 instead of dividing by it.
            state.counters["noise_jobs_x"] = ratio > 0.0 ? 1.0 / ratio : 0.0;
            load.Report(state);
            state.SetItemsProcessed(state.iterations() * kModuleParticles);
        }
        // No job system is left running; code that needs one after this has to create it.
        ShutdownJobSystem();
    }
    // Real time, because the work on the worker threads does not show in the calling thread's
    // processor time.
    BENCHMARK(BM_NoiseModuleJobsAgainstOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
    // Orbital and radial velocity with constant settings. LibraryLoop repeats them as literals and
    // in angular, so the speeds, the 0.5 offset and the 0.25 push must be changed in both places.
    struct OrbitScene
    {
        OrbitScene()
        {
            velocity.enabled = true;
            velocity.orbitalX.Reset(MinMaxCurveMode::Constant, 0.7f);
            velocity.orbitalY.Reset(MinMaxCurveMode::Constant, 2.0f);
            velocity.orbitalZ.Reset(MinMaxCurveMode::Constant, -1.3f);
            velocity.orbitalOffsetX.Reset(MinMaxCurveMode::Constant, 0.5f);
            velocity.radial.Reset(MinMaxCurveMode::Constant, 0.25f);
            particles.Resize(kModuleParticles);
            for (size_t i = 0; i < kModuleParticles; ++i)
            {
                particles.positionX[i] = 0.013f * float(i % 1000) - 5.0f;
                particles.positionY[i] = 0.029f * float(i % 777) - 10.0f;
                particles.positionZ[i] = -0.007f * float(i % 555) + 2.0f;
                particles.agePercent[i] = float(i % 1000) * 0.1f;
                particles.randomSeed[i] = uint32_t(i) * 2654435761u;
            }
            reference.assign(kModuleParticles * 3, 0.0f);
        }
        void Module()
        {
            velocity.Update(ParticleModuleSpace(), particles, 0, kModuleParticles, kStep);
            benchmark::DoNotOptimize(particles.animatedVelocityX.data());
        }
        // The same rotation and push per particle, the turns from the library. Each particle
        // takes its own sines and cosines, as the module must (its angular speeds may be
        // curves over the particle's age, or random per particle).
        void LibraryLoop()
        {
            // Turns the distance moved in one step back into a velocity.
            const float invDt = 1.0f / kStep;
            for (size_t i = 0; i < kModuleParticles; ++i)
            {
                // Makes the compiler assume the speeds may have changed, so it cannot compute the
                // sines and cosines once and move them out of the loop.
                benchmark::DoNotOptimize(angular);
                const float sx = std::sin(kStep * angular[0]), cx = std::cos(kStep * angular[0]);
                const float sy = std::sin(kStep * angular[1]), cy = std::cos(kStep * angular[1]);
                const float sz = std::sin(kStep * angular[2]), cz = std::cos(kStep * angular[2]);
                // Positions are taken relative to the orbit's centre, which is offset by 0.5 along
                // x only.
                const float qx = particles.positionX[i] - 0.5f, qy = particles.positionY[i],
                            qz = particles.positionZ[i];
                // The three lines are one rotation matrix written out: the turn about z is applied
                // first, then x, then y. With only a quarter turn about y, (1, 0, 0) goes to (0,
                // 0, -1).
                float nx = qx * (cy * cz + sx * sy * sz) + qy * (sx * sy * cz - cy * sz) + qz * (cx * sy);
                float ny = qx * (cx * sz) + qy * (cx * cz) - qz * sx;
                float nz = qx * (sx * cy * sz - sy * cz) + qy * (sx * cy * cz + sy * sz) + qz * (cx * cy);
                const float l = nx * nx + ny * ny + nz * nz;
                // A particle at the centre has no outward direction; skipping it avoids dividing
                // by zero.
                if (l > 1e-30f)
                {
                    // Scaling by this lengthens the offset by 0.25 / 60, about 0.0042, whatever
                    // its length: a distance of 2 becomes about 2.0042.
                    const float k = kStep * 0.25f / std::sqrt(l);
                    nx += nx * k, ny += ny * k, nz += nz * k;
                }
                // The velocity that would carry the particle to its new place in one step. The
                // centre cancels out of the difference, so it is not added back, and the result
                // accumulates over passes.
                reference[i * 3] += (nx - qx) * invDt;
                reference[i * 3 + 1] += (ny - qy) * invDt;
                reference[i * 3 + 2] += (nz - qz) * invDt;
            }
            benchmark::DoNotOptimize(reference.data());
        }

        static constexpr float kStep = 1.0f / 60.0f;
        // Radians per second about x, y and z, equal to the module's constants. Not const, so that
        // DoNotOptimize can treat the array as modified.
        float angular[3] = {0.7f, 2.0f, -1.3f};
        VelocityModule velocity;
        ParticleSystemParticles particles;
        std::vector<float> reference;
    };

    // Emission from a solid sphere of radius 2. Both sides are seeded with 5 once, here, and not
    // again between passes, so each pass goes on with new random numbers.
    struct SphereScene
    {
        SphereScene()
        {
            shape.enabled = true;
            shape.type = int32_t(ParticleShapeType::Sphere);
            shape.radius.value = 2.0f;
            shape.radiusThickness = 1.0f;
            shape.ResetSeed(5);
            particles.Resize(kModuleParticles);
            // Six floats a particle: position, then direction.
            reference.assign(kModuleParticles * 6, 0.0f);
            random.InitState(5);
        }
        void Module()
        {
            std::fill(particles.positionX.begin(), particles.positionX.end(), 0.0f);
            shape.Emit(particles, 0, kModuleParticles, ShapeEmitContext());
            benchmark::DoNotOptimize(particles.positionX.data());
        }
        // The same three draws, direction and radius per particle, with the library's maths.
        void LibraryLoop()
        {
            // The generator gives four numbers a call, so particles go in groups of four. The lane
            // check guards a last group that is not full; 100,000 divides evenly.
            for (size_t group = 0; group < kModuleParticles; group += 4)
            {
                float arc[4], z[4], u[4];
                random.GetFloat(arc);
                random.GetFloat(z);
                random.GetFloat(u);
                for (size_t lane = 0; lane < 4 && group + lane < kModuleParticles; ++lane)
                {
                    const float t = 6.2831855f * arc[lane];
                    // Height spread evenly over -1 to 1 covers the sphere's surface evenly. With
                    // arc 0.25 and z 0.5 the height is 0, s is 1 and the direction is about (0, 1,
                    // 0).
                    const float dz = 2.0f * z[lane] - 1.0f;
                    // The max keeps rounding near the poles from passing a negative number to the
                    // square root.
                    const float s = std::sqrt(std::max(0.0f, 1.0f - dz * dz));
                    const float dx = std::cos(t) * s, dy = std::sin(t) * s;
                    // Volume grows with the cube of the radius, so the cube root fills the ball
                    // evenly instead of crowding the centre. A draw of 0.875 gives 2 * cbrt(0.125)
                    // = 1, half the radius, which encloses an eighth of the volume.
                    const float r = 2.0f * std::cbrt(1.0f - u[lane]);
                    const float inverse = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
                    float* out = &reference[(group + lane) * 6];
                    // Positions are added to what is there, while the direction below is
                    // overwritten.
                    out[0] += dx * r, out[1] += dy * r, out[2] += dz * r;
                    out[3] = dx * inverse, out[4] = dy * inverse, out[5] = dz * inverse;
                }
            }
            benchmark::DoNotOptimize(reference.data());
        }

        ShapeModule shape;
        ParticleSystemParticles particles;
        RandomX4 random;
        std::vector<float> reference;
    };

    // The shared loop for scenes that offer Module and LibraryLoop and can be default-constructed.
    // The caller names the counter, where 1.5 means the module took one and a half times as long
    // as the library loop.
    template <class Scene> void RunAgainstLibrary(benchmark::State& state, const char* ratioName)
    {
        Scene scene;
        benchsupport::LoadWindow load;
        benchsupport::SideBySide pairs("pass_us");
        bool swap = false;
        for (auto _ : state)
        {
            double ours, library;
            if (swap)
            {
                library = ModuleScene::Time([&] { scene.LibraryLoop(); });
                ours = ModuleScene::Time([&] { scene.Module(); });
            }
            else
            {
                ours = ModuleScene::Time([&] { scene.Module(); });
                library = ModuleScene::Time([&] { scene.LibraryLoop(); });
            }
            swap = !swap;
            pairs.Add(ours, library);
        }
        pairs.Report(state);
        state.counters[ratioName] = pairs.MedianRatio();
        load.Report(state);
        // An iteration counts its particles once, although both sides go over them.
        state.SetItemsProcessed(state.iterations() * kModuleParticles);
    }

    // BENCHMARK calls a function with the state alone, so this wrapper supplies the scene type and
    // the counter's name.
    void BM_OrbitalVelocityAgainstLibraryMaths(benchmark::State& state)
    {
        RunAgainstLibrary<OrbitScene>(state, "orbit_x");
    }
    BENCHMARK(BM_OrbitalVelocityAgainstLibraryMaths)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_SphereEmissionAgainstLibraryMaths(benchmark::State& state)
    {
        RunAgainstLibrary<SphereScene>(state, "sphere_x");
    }
    BENCHMARK(BM_SphereEmissionAgainstLibraryMaths)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
