#pragma once
// The emission module counts the particles of one simulation step: a rate over time, a
// rate over the distance the emitter moved, and up to eight bursts at times in the cycle
// that may repeat and fire with a probability. It only counts; the system's update
// spawns, spaced over the step by the spacing left in the emission state.
//
// Stored as "EmissionModule" version 4: "enabled", "rateOverTime", "rateOverDistance",
// "m_BurstCount" (clamped to [0, 8] before the bursts are read), "m_Bursts" (a vector of
// "ParticleSystemEmissionBurst" version 2). A stored burst array longer than eight or
// than "m_BurstCount" is read whole (the readers check its count against the bytes left)
// and only its first eight elements are kept, so the stream stays aligned.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class ParticleSystemEmissionBurst : public IParticleSystemProperties
{
  public:
    ParticleSystemEmissionBurst() { countCurve.Reset(MinMaxCurveMode::Constant, 1.0f); }
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float time = 0.0f;
    MinMaxCurve countCurve{kMemParticles};
    int32_t cycleCount = 1;
    float repeatInterval = 0.01f;
    float probability = 1.0f;
};

class ParticleSystemEmissionData : public IParticleSystemProperties
{
  public:
    enum
    {
        kMaxNumBursts = 8
    };
    ParticleSystemEmissionData() { ResetToDefaults(); }
    void ResetToDefaults() override;

    MinMaxCurve rateOverTime{kMemParticles};
    MinMaxCurve rateOverDistance{kMemParticles};
    int32_t m_BurstCount = 0;
    ParticleSystemEmissionBurst m_Bursts[kMaxNumBursts];
};

// The emission part of a system's runtime state.
struct ParticleSystemEmissionState
{
    float spacing = 0.0f;
    float accumulator = 0.0f;
    // As seeded with 0: a generator of four zero words would draw nothing but 0.
    uint32_t random[4] = {0u, 1u, 0x6C078966u, 0x714ACB3Fu};

    // x = seed and three steps of v * 1812433253 + 1; spacing and accumulator 0.
    void Seed(uint32_t seed);
    // One xorshift128 draw.
    uint32_t Draw();
    // The low 23 bits of a draw in [0, 1].
    float DrawFraction();
};

class EmissionModule : public ParticleSystemModule
{
  public:
    explicit EmissionModule(MemLabelId label = kMemParticles) : ParticleSystemModule(label) { ResetToDefaults(); }
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "EmissionModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    ParticleSystemEmissionData& GetData() { return m_Data; }
    const ParticleSystemEmissionData& GetData() const { return m_Data; }

    // Every slot's time into [0, duration], repeat interval at least 0.01.
    static void CheckConsistency(EmissionModule& module, float duration);
    // Continuous plus burst count of the step from cycle time t0 to t1 (t1 < t0: wrapped);
    // continuous receives the continuous count alone.
    static int ComputeEmitCountOverTime(ParticleSystemEmissionState& state, int& continuous,
                                        const ParticleSystemEmissionData& data, float t0, float t1, float duration);
    static int ComputeEmitCountOverDistance(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
                                            const Vector3f& velocity, float t, float dt, float duration);
    static int CountBurstsInRange(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
                                  bool allowRepeats, float duration, float start, float end);
    // One firing of the burst, or 0 when its probability test fails.
    static int ComputeBurstEmitCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionBurst& burst,
                                     float normalizedTime);

  private:
    // The safe reader's upgrades of data older than the current fields.
    template <class TransferFunction> void UpgradeOlderFields(TransferFunction& transfer);

    ParticleSystemEmissionData m_Data;
};
