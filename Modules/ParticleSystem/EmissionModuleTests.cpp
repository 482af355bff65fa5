/*
 * Checks the emission counts against hand-worked steps and the stored form against current,
 * oversized, damaged and older data. The counting tests seed a state and pass it through
 * successive steps, so a later expectation depends on the fraction left by the earlier ones. The
 * storage tests write stand-alone structs that carry the real type names, then read the bytes into
 * the real classes. Sentinel values set before a read show which fields it left alone.
 */
#include "Modules/ParticleSystem/EmissionModule.h"

#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Sets all five fields of a burst, so the cases do not depend on the class's defaults.
    ParticleSystemEmissionBurst Burst(float time, float count, int cycles, float interval, float probability = 1.0f)
    {
        ParticleSystemEmissionBurst b;
        b.ResetToDefaults();
        b.time = time;
        b.countCurve.Reset(MinMaxCurveMode::Constant, count);
        b.cycleCount = cycles;
        b.repeatInterval = interval;
        b.probability = probability;
        return b;
    }

    // A stored module whose burst array and count are chosen freely, then a marker.
    struct StoredEmission
    {
        int32_t burstCount = 0;
        dynamic_array<ParticleSystemEmissionBurst> bursts{kMemParticles};
        int32_t marker = 0x5A5A5A5A;
        // Carries the real module's type name, so the data written from this struct is read as an
        // EmissionModule.
        static const char* GetTypeString() { return "EmissionModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            bool enabled = true;
            MinMaxCurve rate, distance;
            rate.Reset(MinMaxCurveMode::Constant, 10.0f);
            distance.Reset(MinMaxCurveMode::Constant, 0.0f);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            // Stored as the current version, so reading it takes no upgrade path.
            transfer.SetVersion(4);
            transfer.Transfer(rate, "rateOverTime");
            transfer.Transfer(distance, "rateOverDistance");
            // Written without a clamp and independently of the array's length; the reading module
            // has to cope when the two disagree.
            transfer.Transfer(burstCount, "m_BurstCount");
            transfer.Align();
            transfer.Transfer(bursts, "m_Bursts");
            transfer.Align();
        }
    };
} // namespace

TEST(EmissionModuleTest, RateOverTimeCarriesFractionsAndWrapsAtTheCycleEnd)
{
    EmissionModule module;
    ParticleSystemEmissionState state;
    state.Seed(1);
    int continuous = 0;
    // The default rate of 10 over 0.25 s gives 2.5: two particles now and 0.5 carried over.
    EXPECT_EQ(EmissionModule::ComputeEmitCountOverTime(state, continuous, module.GetData(), 0.0f, 0.25f, 5.0f), 2);
    EXPECT_FLOAT_EQ(state.accumulator, 0.5f);
    EXPECT_FLOAT_EQ(state.spacing, 1.0f / 2.5f);
    // 2.5 more on top of the carried 0.5 makes exactly 3, which empties the accumulator.
    EXPECT_EQ(EmissionModule::ComputeEmitCountOverTime(state, continuous, module.GetData(), 0.25f, 0.5f, 5.0f), 3);
    EXPECT_FLOAT_EQ(state.accumulator, 0.0f);

    // Wrapped: 0.5 s before the end and 0.5 s after the start.
    EXPECT_EQ(EmissionModule::ComputeEmitCountOverTime(state, continuous, module.GetData(), 4.5f, 0.5f, 5.0f), 10);
    // No burst is in use, so the continuous count equals the returned total.
    EXPECT_EQ(continuous, 10);

    // Speed 5 for 0.5 s covers 2.5 units, and 2 particles per unit make 5. The accumulator is 0 at
    // this point, so no fraction from the time rate adds to it.
    module.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 2.0f);
    EXPECT_EQ(
        EmissionModule::ComputeEmitCountOverDistance(state, module.GetData(), Vector3f(3, 4, 0), 0.0f, 0.5f, 5.0f), 5);
}

TEST(EmissionModuleTest, BurstsFireByTimeCyclesAndInterval)
{
    struct Case
    {
        const char* name;
        ParticleSystemEmissionBurst burst;
        std::vector<std::pair<float, float>> steps; // windows [t0, t1) of one cycle of 5 s
        std::vector<int> counts;
    };
    // In the case "forever every 0.5" the window from 0.9 to 2.1 goes from 1.8 to 4.2 intervals
    // and so passes three repeats, yet one firing is expected. In "three cycles" the firings fall
    // at 1, 2 and 3, and the window from 3.5 finds the burst finished. In "once at 0" the last
    // window wraps, and its head starting at 0 fires the burst again.
    const std::vector<Case> cases = {
        {"once at 0", Burst(0, 30, 1, 0.01f), {{0, 0.1f}, {0.1f, 0.2f}, {4.9f, 0.1f}}, {30, 0, 30}},
        {"forever every 0.5",
         Burst(0, 1, 0, 0.5f),
         {{0, 0.1f}, {0.1f, 0.6f}, {0.6f, 0.9f}, {0.9f, 2.1f}},
         {1, 1, 0, 1}},
        {"three cycles", Burst(1, 2, 3, 1.0f), {{0.5f, 1.5f}, {1.5f, 2.5f}, {2.5f, 3.5f}, {3.5f, 4.5f}}, {2, 2, 2, 0}},
        {"never", Burst(0, 5, 1, 0.01f, 0.0f), {{0, 1}}, {0}},
        {"wrap does not repeat in the tail",
         Burst(0, 1, 0, 0.5f),
         {{4.7f, 0.2f}},
         {1}}, // the head [0, 0.2) fires at 0; the tail [4.7, 5) has no burst time
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EmissionModule module;
        // With no rate over time the returned count comes from the burst alone.
        module.GetData().rateOverTime.Reset(MinMaxCurveMode::Constant, 0.0f);
        module.GetData().m_BurstCount = 1;
        module.GetData().m_Bursts[0] = c.burst;
        ParticleSystemEmissionState state;
        // One state serves all steps of a case. The bursts here have constant counts and a
        // probability of 0 or 1, so the seed does not affect the expected numbers.
        state.Seed(7);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            int continuous = 0;
            EXPECT_EQ(EmissionModule::ComputeEmitCountOverTime(state, continuous, module.GetData(), c.steps[i].first,
                                                               c.steps[i].second, 5.0f),
                      c.counts[i])
                << "step " << i;
        }
    }

    // Two constants 5 and 2 give every integer from 2 to 5.
    ParticleSystemEmissionBurst ranged = Burst(0, 2, 1, 0.01f);
    ranged.countCurve.Reset(MinMaxCurveMode::TwoConstants, 5.0f);
    // Leaves the scalar at 2 below the min scalar of 5, so the test also covers bounds given in
    // reverse order.
    ranged.countCurve.SetScalar(2.0f);
    ParticleSystemEmissionState state;
    state.Seed(3);
    // Indexed by the count itself, 0 to 5; entries 0 and 1 stay false.
    std::vector<bool> seen(6, false);
    for (int i = 0; i < 200; ++i)
    {
        const int n = EmissionModule::ComputeBurstEmitCount(state, ranged, 0.0f);
        // These must be ASSERTs: they end the test before a count out of range could index past
        // seen.
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 5);
        seen[size_t(n)] = true;
    }
    EXPECT_TRUE(seen[2] && seen[3] && seen[4] && seen[5]);
}

TEST(EmissionModuleTest, StoredFormRoundTripsAndKeepsAtMostEightBursts)
{
    EmissionModule written;
    written.GetData().m_BurstCount = 2;
    written.GetData().m_Bursts[0] = Burst(0.5f, 12, 0, 0.25f, 0.5f);
    written.GetData().m_Bursts[1] = Burst(1.5f, 3, 2, 1.0f);
    // A curve mode instead of a constant, so the comparison below covers a stored curve as well.
    written.GetData().rateOverTime.Reset(MinMaxCurveMode::Curve, 20.0f);
    std::vector<uint8_t> bytes = WriteParticleValue(written);
    EmissionModule read;
    // Reading exactly as many bytes as were written shows that the writer and the reader agree on
    // layout and alignment.
    EXPECT_EQ(ReadParticleValue(read, bytes), bytes.size());
    EXPECT_EQ(read.GetData().m_BurstCount, 2);
    EXPECT_EQ(read.GetData().m_Bursts[0].countCurve.GetScalar(), 12.0f);
    EXPECT_EQ(read.GetData().m_Bursts[1].cycleCount, 2);
    EXPECT_TRUE(read.GetData().rateOverTime == written.GetData().rateOverTime);

    // Twelve stored bursts under a count of 12: eight kept, the rest read past.
    struct Case
    {
        int32_t count;
        size_t stored;
        int32_t expectedCount;
    };
    // A count of 3 over ten stored bursts keeps the 3, yet all eight slots are filled from the
    // array. A negative count becomes 0.
    for (const Case& c : {Case{12, 12, 8}, Case{3, 10, 3}, Case{-1, 0, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.count << " over " << c.stored);
        StoredEmission stored;
        stored.burstCount = c.count;
        // Burst i has a count of i + 1, so slot 7 must hold 8 if the first eight were kept in
        // order.
        for (size_t i = 0; i < c.stored; ++i)
            stored.bursts.push_back(Burst(0.1f * float(i), float(i + 1), 1, 0.01f));
        std::vector<uint8_t> storedBytes = WriteParticleValue(stored);
        EmissionModule plain;
        // The full size must be consumed even when only eight bursts are kept, or data stored
        // after the module would be read from the wrong place.
        EXPECT_EQ(ReadParticleValue(plain, storedBytes), storedBytes.size());
        EXPECT_EQ(plain.GetData().m_BurstCount, c.expectedCount);
        if (c.stored >= 8)
        {
            EXPECT_EQ(plain.GetData().m_Bursts[7].countCurve.GetScalar(), 8.0f);
        }
        // The same data through the helper that the upgrade test below also uses, so both ways of
        // reading have to limit the bursts alike.
        EmissionModule checked;
        ReadParticleValueChecked(stored, checked);
        EXPECT_EQ(checked.GetData().m_BurstCount, c.expectedCount);
        if (c.stored >= 8)
        {
            EXPECT_EQ(checked.GetData().m_Bursts[7].countCurve.GetScalar(), 8.0f);
        }
    }
}

TEST(EmissionModuleTest, ACountLargerThanTheBytesLeftLoadsNothingAndMarksTheReader)
{
    EmissionModule written;
    written.GetData().m_BurstCount = 1;
    written.GetData().m_Bursts[0] = Burst(0, 4, 1, 0.01f);
    std::vector<uint8_t> bytes = WriteParticleValue(written);
    // The array count sits before the last burst's 4 + curve + 12 bytes; find it as the
    // value 1 after the m_BurstCount of 1.
    size_t at = 0;
    // Steps over whole 32-bit words and looks for two neighbours with the value 1, by their low
    // bytes. at then points to the second, the array's own count.
    for (size_t i = 0; i + 8 <= bytes.size(); i += 4)
        if (bytes[i] == 1 && bytes[i + 4] == 1 && bytes[i + 1] == 0 && bytes[i + 5] == 0)
        {
            at = i + 4;
            break;
        }
    // A match sets at to 4 or more, so 0 can stand for not found.
    ASSERT_NE(at, 0u);
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(bytes.data() + at, &huge, sizeof(huge));
    EmissionModule read;
    // A burst with a count of 9, unlike the stored 4, shows afterwards whether the slot was
    // overwritten.
    read.GetData().m_Bursts[0] = Burst(2.0f, 9, 1, 0.01f);
    // The reader is set up by hand because the test has to question it after the transfer.
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    reader.Init(0).InitRead(source, 0, bytes.size());
    read.Transfer(reader);
    EXPECT_TRUE(reader.GetCachedReader().IsOutOfBounds());
    // Nothing was allocated for the count and the slot keeps its value.
    EXPECT_EQ(read.GetData().m_Bursts[0].countCurve.GetScalar(), 9.0f);
}

namespace
{
    // Emission data as older versions stored it: one rate with its kind, and four fixed
    // bursts of a count range and a time.
    struct StoredOlderEmission
    {
        static const char* GetTypeString() { return "EmissionModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            // Versions 1 and 2 stored a single rate and its type; version 3 data from this struct
            // has no rate at all.
            if (version <= 2)
            {
                transfer.Transfer(rateType, "m_Type");
                transfer.Transfer(rate, "rate");
            }
            transfer.Transfer(burstCount, "m_BurstCount");
            for (int i = 0; i < 4; ++i)
            {
                const std::string n = std::to_string(i);
                transfer.Transfer(count[i], ("cnt" + n).c_str());
                transfer.Transfer(countMax[i], ("cntmax" + n).c_str());
                transfer.Transfer(time[i], ("time" + n).c_str());
            }
        }
        int32_t version = 3;
        bool enabled = true;
        int32_t rateType = 0;
        MinMaxCurve rate;
        int32_t burstCount = 2;
        // Burst 0 has equal bounds and must become a constant, burst 1 has a real range, and burst
        // 3 has a negative time.
        int32_t count[4] = {5, 10, 0, 0};
        int32_t countMax[4] = {5, 20, 0, 0};
        float time[4] = {0.5f, 2.0f, 0.0f, -1.0f};
    };

    // A burst as its first version stored it, with its count as a range of whole numbers.
    struct StoredFirstBurst
    {
        static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(time, "time");
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
        }
        float time = 1.5f;
        uint32_t minCount = 3, maxCount = 7;
    };
} // namespace

TEST(EmissionModuleTest, OlderStoredRatesAndBurstsUpgrade)
{
    struct Case
    {
        int32_t version;
        int32_t rateType;
        // Expected: the rates' scalars (without stored rates they keep the reader's 10 and
        // 9), the burst count, burst 1's count range.
        float overTime, overDistance;
        int32_t burstCount;
        MinMaxCurveMode burst1Mode;
        float burst1Min, burst1Max;
    };
    // Version 3 leaves both rates alone. Version 2 moves the stored 4 to the rate its type names
    // and sets the other to 0; type 1 also drops the burst count to 0. Version 1 ignores the upper
    // bound of 20, so burst 1 is a constant 10.
    for (const Case& c : {Case{3, 0, 10.0f, 9.0f, 2, MinMaxCurveMode::TwoConstants, 10.0f, 20.0f},
                          Case{2, 0, 4.0f, 0.0f, 2, MinMaxCurveMode::TwoConstants, 10.0f, 20.0f},
                          Case{2, 1, 0.0f, 4.0f, 0, MinMaxCurveMode::TwoConstants, 10.0f, 20.0f},
                          Case{1, 0, 4.0f, 0.0f, 2, MinMaxCurveMode::Constant, 10.0f, 10.0f}})
    {
        SCOPED_TRACE("version " + std::to_string(c.version) + " type " + std::to_string(c.rateType));
        StoredOlderEmission stored;
        stored.version = c.version;
        stored.rateType = c.rateType;
        stored.rate.Reset(MinMaxCurveMode::Constant, 4.0f);
        EmissionModule read;
        // Differs from the default of 0 and from the stored 4, so a kept, a reset and an upgraded
        // value can be told apart.
        read.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 9.0f);
        ReadParticleValueChecked(stored, read);
        const ParticleSystemEmissionData& data = read.GetData();
        EXPECT_EQ(c.overTime, data.rateOverTime.GetScalar());
        EXPECT_EQ(c.overDistance, data.rateOverDistance.GetScalar());
        EXPECT_EQ(c.burstCount, data.m_BurstCount);
        EXPECT_EQ(MinMaxCurveMode::Constant, data.m_Bursts[0].countCurve.GetMode());
        EXPECT_EQ(5.0f, data.m_Bursts[0].countCurve.GetScalar());
        EXPECT_EQ(0.5f, data.m_Bursts[0].time);
        EXPECT_EQ(c.burst1Mode, data.m_Bursts[1].countCurve.GetMode());
        EXPECT_EQ(c.burst1Max, data.m_Bursts[1].countCurve.GetScalar());
        // The lower bound is compared only where a range is expected.
        if (c.burst1Mode == MinMaxCurveMode::TwoConstants)
        {
            EXPECT_EQ(c.burst1Min, data.m_Bursts[1].countCurve.GetMinScalar());
        }
        EXPECT_EQ(2.0f, data.m_Bursts[1].time);
        // A negative time starts the cycle.
        EXPECT_EQ(0.0f, data.m_Bursts[3].time);
    }

    // Read on its own rather than inside a module, so the burst's own version decides the upgrade.
    StoredFirstBurst first;
    ParticleSystemEmissionBurst burst;
    ReadParticleValueChecked(first, burst);
    EXPECT_EQ(1.5f, burst.time);
    EXPECT_EQ(MinMaxCurveMode::TwoConstants, burst.countCurve.GetMode());
    EXPECT_EQ(3.0f, burst.countCurve.GetMinScalar());
    EXPECT_EQ(7.0f, burst.countCurve.GetScalar());
}
