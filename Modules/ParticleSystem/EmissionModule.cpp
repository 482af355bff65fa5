/*
 * Turns a step of cycle time, or a distance moved, into a whole number of particles, and loads the
 * settings that decide it. Both counting methods add a fractional amount to the accumulator of the
 * caller's ParticleSystemEmissionState, take out the whole part and leave the rest, so that state
 * must be kept between steps. Bursts go from CountBurstsInRange to ComputeBurstEmitCount. Random
 * numbers come from the same state, so adding, dropping or reordering a draw changes the later
 * results for a given seed.
 */
#include "Modules/ParticleSystem/EmissionModule.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
    float EmissionRate(const MinMaxCurve& curve, float u, float r)
    {
        return curve.Evaluate(u, r);
    }

    // A burst count of older data: one number, or a range drawn from per firing.
    void SetCountRange(MinMaxCurve& count, float lowest, float highest)
    {
        if (lowest == highest)
        {
            count.Reset(MinMaxCurveMode::Constant, lowest);
            return;
        }
        // The higher count goes into the scalar and the lower into the min scalar: 3 and 7 become
        // a draw from 3 to 7, both included.
        count.Reset(MinMaxCurveMode::TwoConstants, highest);
        count.SetMinScalar(lowest);
        count.BuildOptimizedCurves();
    }
} // namespace

void ParticleSystemEmissionBurst::ResetToDefaults()
{
    time = 0.0f;
    // A reset burst counts 30, while a newly constructed one counts 1.
    countCurve.Reset(MinMaxCurveMode::Constant, 30.0f);
    cycleCount = 1;
    repeatInterval = 0.01f;
    probability = 1.0f;
}

template <class TransferFunction> void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferNonNegativeFloat(time, "time", transfer);
    Transfer_NonNegative(countCurve, "countCurve", transfer);
    TransferNonNegativeInt(cycleCount, "cycleCount", transfer);
    TransferMinFloat(repeatInterval, "repeatInterval", transfer);
    TransferClamped01Float(probability, "probability", transfer);
    // The first form stored the count as a range of whole numbers.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        // Read after the current fields, so the range replaces whatever countCurve holds by then.
        uint32_t minCount = 0, maxCount = 0;
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
        SetCountRange(countCurve, float(minCount), float(maxCount));
    }
}

void ParticleSystemEmissionData::ResetToDefaults()
{
    rateOverTime.Reset(MinMaxCurveMode::Constant, 10.0f);
    rateOverDistance.Reset(MinMaxCurveMode::Constant, 0.0f);
    m_BurstCount = 0;
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
        burst.ResetToDefaults();
}

void ParticleSystemEmissionState::Seed(uint32_t seed)
{
    spacing = accumulator = 0.0f;
    random[0] = seed;
    // The product wraps modulo 2^32. A word of 0 is followed by 1, so the four words cannot all be
    // 0 for any seed.
    for (int i = 1; i < 4; ++i)
        random[i] = random[i - 1] * 1812433253u + 1u;
}

uint32_t ParticleSystemEmissionState::Draw()
{
    // t has to be taken from the oldest word before the shift below overwrites it.
    const uint32_t t = random[0] ^ (random[0] << 11);
    random[0] = random[1];
    random[1] = random[2];
    random[2] = random[3];
    random[3] = random[3] ^ (random[3] >> 19) ^ t ^ (t >> 8);
    return random[3];
}

float ParticleSystemEmissionState::DrawFraction()
{
    // The factor lies slightly above 2^-23, so the largest masked value, 8388607, rounds to
    // exactly 1.0.
    return float(Draw() & 0x7FFFFFu) * 1.1920930e-7f;
}

void EmissionModule::ResetToDefaults()
{
    enabled = true;
    m_Data.ResetToDefaults();
}

template <class TransferFunction> void EmissionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(4);
    TransferClampedCurve(m_Data.rateOverTime, "rateOverTime", ClampScalars_0_10000000, transfer);
    TransferClampedCurve(m_Data.rateOverDistance, "rateOverDistance", ClampScalars_0_10000000, transfer);
    transfer.Transfer(m_Data.m_BurstCount, "m_BurstCount");
    transfer.Align();
    // Keeps the loops over m_Bursts inside its eight slots: a stored 12 becomes 8 and a stored -1
    // becomes 0.
    m_Data.m_BurstCount = std::clamp<int32_t>(m_Data.m_BurstCount, 0, ParticleSystemEmissionData::kMaxNumBursts);

    // The stored array holds the bursts in use; a longer one is read whole and only the
    // first eight are kept.
    dynamic_array<ParticleSystemEmissionBurst> bursts(kMemTempAlloc);
    // On a read the array starts empty, so when loading it fails nothing is copied below and the
    // slots keep their bursts.
    if (!transfer.IsReading())
        bursts.assign(m_Data.m_Bursts, m_Data.m_Bursts + m_Data.m_BurstCount);
    transfer.Transfer(bursts, "m_Bursts");
    transfer.Align();
    if (transfer.IsReading())
    {
        const size_t kept = std::min<size_t>(bursts.size(), ParticleSystemEmissionData::kMaxNumBursts);
        std::copy(bursts.begin(), bursts.begin() + kept, m_Data.m_Bursts);
    }
    else
    {
        std::copy(bursts.begin(), bursts.end(), m_Data.m_Bursts);
        for (int i = m_Data.m_BurstCount; i < ParticleSystemEmissionData::kMaxNumBursts; ++i)
            m_Data.m_Bursts[i].countCurve.Reset(MinMaxCurveMode::Constant, 1.0f);
    }
    if (transfer.IsSafeBinaryRead())
        UpgradeOlderFields(transfer);
}

template <class TransferFunction> void EmissionModule::UpgradeOlderFields(TransferFunction& transfer)
{
    // One rate, over time (type 0) or over distance; bursts came only with the first.
    if (transfer.StoredVersionAtMost(2))
    {
        int32_t rateType = 0;
        MinMaxCurve rate(GetMemLabel());
        rate.Reset(MinMaxCurveMode::Constant, 0.0f);
        transfer.Transfer(rateType, "m_Type");
        TransferClampedCurve(rate, "rate", ClampScalars_0_10000000, transfer);
        if (rateType == 0)
        {
            m_Data.rateOverTime = rate;
            m_Data.rateOverDistance.Reset(MinMaxCurveMode::Constant, 0.0f);
        }
        else
        {
            m_Data.rateOverDistance = rate;
            m_Data.rateOverTime.Reset(MinMaxCurveMode::Constant, 0.0f);
            // Only the count goes to 0; the next block still fills slots 0 to 3.
            m_Data.m_BurstCount = 0;
        }
    }
    // Four fixed bursts of a count range and a time each; the earliest form had one count.
    if (transfer.StoredVersionAtMost(3))
    {
        constexpr int kOldBursts = 4;
        for (int i = 0; i < kOldBursts; ++i)
        {
            const std::string n = std::to_string(i);
            int32_t count = 0, countMax = 0;
            float time = 0.0f;
            transfer.Transfer(count, ("cnt" + n).c_str());
            transfer.Transfer(countMax, ("cntmax" + n).c_str());
            transfer.Transfer(time, ("time" + n).c_str());
            ParticleSystemEmissionBurst& burst = m_Data.m_Bursts[i];
            // Version 1 takes the count alone: cnt 10 with cntmax 20 gives a constant 10 there,
            // but a range of 10 to 20 in versions 2 and 3. The slot's cycleCount, repeatInterval
            // and probability are left as they are.
            if (transfer.StoredVersionAtMost(1))
                burst.countCurve.Reset(MinMaxCurveMode::Constant, float(count));
            else
                SetCountRange(burst.countCurve, float(count), float(countMax));
            burst.time = std::max(time, 0.0f);
        }
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemEmissionBurst)
INSTANTIATE_TEMPLATE_TRANSFER(EmissionModule)

void EmissionModule::CheckConsistency(EmissionModule& module, float duration)
{
    for (ParticleSystemEmissionBurst& burst : module.m_Data.m_Bursts)
    {
        burst.time = std::clamp(burst.time, 0.0f, duration);
        // CountBurstsInRange divides by the interval, so it must stay above 0.
        burst.repeatInterval = std::max(burst.repeatInterval, 0.01f);
    }
}

// The rate is sampled at the step's end, not integrated over it. duration must be above 0, since
// times are divided by it.
int EmissionModule::ComputeEmitCountOverTime(ParticleSystemEmissionState& state, int& continuous,
                                             const ParticleSystemEmissionData& data, float t0, float t1, float duration)
{
    const float r = state.DrawFraction();
    const float a = std::max(t0, 0.0f), b = std::max(t1, 0.0f);
    float h = 0.0f;
    if (data.rateOverTime.GetScalar() > 0.0f)
    {
        const float rateAtB = std::max(EmissionRate(data.rateOverTime, b / duration, r), 0.0f);
        // In a wrapped step the part after the restart uses the rate at b, and the part before the
        // cycle's end the rate at 1.
        if (b < a)
            h = b * rateAtB + (duration - a) * std::max(EmissionRate(data.rateOverTime, 1.0f, r), 0.0f);
        else
            h = (b - a) * rateAtB;
    }
    int bursts = 0;
    if (b < a)
    {
        bursts += CountBurstsInRange(state, data, true, duration, 0.0f, b);
        // The small excess past duration lets a burst timed exactly at the cycle's end fall inside
        // the half-open window.
        bursts += CountBurstsInRange(state, data, false, duration, a, duration + 0.0001f);
    }
    else
        bursts += CountBurstsInRange(state, data, true, duration, a, b);

    // An h of 2.5 on an empty accumulator emits 2 and carries 0.5, so the next 2.5 emits 3. The
    // spacing follows h, not the emitted count: 1 / 2.5 = 0.4.
    state.accumulator += h;
    continuous = int(state.accumulator);
    state.accumulator -= float(continuous);
    state.spacing = h >= 0.0001f ? 1.0f / h : 1.0f;
    return continuous + bursts;
}

int EmissionModule::ComputeEmitCountOverDistance(ParticleSystemEmissionState& state,
                                                 const ParticleSystemEmissionData& data, const Vector3f& velocity,
                                                 float t, float dt, float duration)
{
    // Leaves before the draw, so without a distance rate the state, spacing included, stays
    // untouched.
    if (data.rateOverDistance.GetScalar() == 0.0f)
        return 0;
    const float r = state.DrawFraction();
    const float rate = EmissionRate(data.rateOverDistance, t / duration, r);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    const float n = std::max(rate, 0.0f) * dt * speed;
    state.accumulator += n;
    const int count = int(state.accumulator);
    state.accumulator -= float(count);
    state.spacing = n >= 0.0001f ? 1.0f / n : 1.0f;
    return count;
}

// A burst fires at most once per call, even when the window spans several of its repeats.
int EmissionModule::CountBurstsInRange(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
                                       bool allowRepeats, float duration, float start, float end)
{
    const float u = end / duration;
    int total = 0;
    for (int i = 0; i < data.m_BurstCount; ++i)
    {
        const ParticleSystemEmissionBurst& burst = data.m_Bursts[i];
        bool fires = false;
        // Half-open, so a burst on the border of two steps fires in the later one only.
        if (start <= burst.time && burst.time < end)
            fires = true;
        else if (allowRepeats && burst.time < start && burst.cycleCount != 1)
        {
            // k0 counts the intervals passed at the window's start; the burst fires when the
            // window's end reaches a higher whole number. With time 1, interval 1 and three
            // cycles, [2.5, 3.5) gives k0 = 1.5, below 2, and floor(2.5) > floor(1.5), so it
            // fires. From 3.5 on k0 is 2.5 and the burst is over. A cycleCount of 0 has no last
            // cycle.
            const float k0 = (start - burst.time) / burst.repeatInterval;
            if (burst.cycleCount == 0 || k0 < float(burst.cycleCount - 1))
                fires = std::floor((end - burst.time) / burst.repeatInterval) > std::floor(k0);
        }
        if (fires)
            total += ComputeBurstEmitCount(state, burst, u);
    }
    return total;
}

int EmissionModule::ComputeBurstEmitCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionBurst& burst,
                                          float normalizedTime)
{
    if (burst.probability == 0.0f)
        return 0;
    // A probability of 1 must skip this test, because a drawn fraction of 1 would fail it.
    if (burst.probability < 1.0f && burst.probability <= state.DrawFraction())
        return 0;
    const MinMaxCurve& count = burst.countCurve;
    switch (count.GetMode())
    {
    case MinMaxCurveMode::Constant:
        return int(count.GetScalar());
    case MinMaxCurveMode::TwoConstants:
    {
        const int lo = int(std::min(count.GetMinScalar(), count.GetScalar()));
        const int hi = int(std::max(count.GetMinScalar(), count.GetScalar()));
        // For the bounds 2 and 5 the draw modulo 4 adds 0 to 3, so both are reachable. Sorting the
        // scalars above keeps the divisor at least 1.
        return lo + int(state.Draw() % uint32_t(hi + 1 - lo));
    }
    case MinMaxCurveMode::Curve:
    case MinMaxCurveMode::TwoCurves:
        return int(EmissionRate(count, normalizedTime, state.DrawFraction()));
    }
    return 0;
}
