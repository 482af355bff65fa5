/*
 * Drives the particle modules' transfer helpers, scalar clamps and random generators, mostly
 * through small throwaway modules. A value is written with WriteParticleValue and read back with
 * ReadParticleValue, or goes through ReadParticleValueChecked in one call, and the tests compare
 * what the target ends up holding. Counterparts that transfer plain fields under the same names
 * let a test choose the stored data freely, such as an old mask version or a NaN. Captured log
 * warnings go to one static list, which has to be cleared before each capture.
 */
#include "Modules/ParticleSystem/ParticleSystemModule.h"

#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ForceModule.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // A module of one clamped field per helper, to drive the helpers through every pass.
    struct ClampedFieldsModule : ParticleSystemModule
    {
        float nonNegative = 0, minimum = 0, unit = 0;
        int32_t count = 0;
        uint32_t mask = 0;
        MinMaxCurve delay;

        ClampedFieldsModule() : ParticleSystemModule(kMemParticles) { ResetToDefaults(); }
        void ResetToDefaults() override { enabled = true; }
        static const char* GetTypeString() { return "ClampedFieldsModule"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The base's enabled flag goes first and takes four bytes with its padding, so
            // nonNegative lies at 4, minimum at 8, unit at 12 and count at 16. The first test
            // reads count at that offset, so a field added or moved ahead of it changes the number
            // needed there.
            ParticleSystemModule::Transfer(transfer);
            TransferNonNegativeFloat(nonNegative, "nonNegative", transfer);
            TransferMinFloat(minimum, "minimum", transfer);
            TransferClamped01Float(unit, "unit", transfer);
            TransferNonNegativeInt(count, "count", transfer);
            TransferBitField(mask, "mask", transfer);
            Transfer_NonNegative(delay, "delay", transfer);
        }
    };

    // A mask of a given stored version.
    struct StoredMaskNode
    {
        int version;
        // A reference, so the node works on the bits of the StoredMask that builds it instead of
        // on a copy.
        uint32_t& bits;
        static const char* GetTypeString() { return "BitField"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Set ahead of the field, so that the stored mask carries the case's version rather
            // than the current one.
            transfer.SetVersion(version);
            transfer.Transfer(bits, "m_Bits");
        }
    };

    struct StoredMask
    {
        int version;
        uint32_t bits;
        static const char* GetTypeString() { return "Masks"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            StoredMaskNode node{version, bits};
            transfer.Transfer(node, "mask");
        }
    };

    struct CurrentMask
    {
        uint32_t bits = 0;
        static const char* GetTypeString() { return "Masks"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferBitField(bits, "mask", transfer);
        }
    };

    // One field per reading helper, read with the helpers (`Repairing`) or as plain stored
    // values of the same layout (`Raw`), so a test can store what the helpers never write.
    template <bool Repairing> struct StoredFieldsModule : ParticleSystemModule
    {
        // minimum starts at 1, not 0, because its helper would raise a stored 0 to 0.0001, and the
        // case with finite values expects exactly the stored number back.
        float nonNegative = 0, minimum = 1, unit = 0, angle = 0;
        Vector3f thickness = Vector3f(0, 0, 0);
        MinMaxCurve delay, speed;

        StoredFieldsModule() : ParticleSystemModule(kMemParticles) { ResetToDefaults(); }
        void ResetToDefaults() override { enabled = true; }
        static const char* GetTypeString() { return "StoredFieldsModule"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            ParticleSystemModule::Transfer(transfer);
            // Both branches below must keep the same names in the same order: the byte stream
            // holds no names, so its reader goes by position alone.
            MathTransfer::Vector3 storedThickness{thickness};
            if constexpr (Repairing)
            {
                TransferNonNegativeFloat(nonNegative, "nonNegative", transfer);
                TransferMinFloat(minimum, "minimum", transfer);
                TransferClamped01Float(unit, "unit", transfer);
                TransferClampedFloat(angle, "angle", 0.0f, 90.0f, transfer);
                // The pointer and the count let the helper go over x, y and z one by one, which
                // needs the three to lie next to each other in memory.
                TransferStoredFloats(storedThickness, &thickness.x, 3, "boxThickness", transfer);
                Transfer_NonNegative(delay, "delay", transfer);
                TransferClampedCurve(speed, "speed", ClampScalarsSymmetric_100000, transfer);
            }
            else
            {
                transfer.Transfer(nonNegative, "nonNegative");
                transfer.Transfer(minimum, "minimum");
                transfer.Transfer(unit, "unit");
                transfer.Transfer(angle, "angle");
                transfer.Transfer(storedThickness, "boxThickness");
                transfer.Transfer(delay, "delay");
                transfer.Transfer(speed, "speed");
            }
        }
    };

    std::vector<std::string>& HelperWarnings()
    {
        // Built at first use. The log callback has no argument for a caller's context, so the list
        // it fills must be reachable without one.
        static std::vector<std::string> warnings;
        return warnings;
    }

    void CaptureHelperWarnings(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning)
            HelperWarnings().push_back(entry.message);
    }
} // namespace

TEST(ParticleSystemModuleTest, HelpersClampAfterEveryPassAndWritesKeepTheHeldValue)
{
    ClampedFieldsModule module;
    module.nonNegative = -2.0f;
    module.minimum = 0.0f;
    module.unit = 1.7f;
    module.count = -4;
    // Reset sets both constants to -1 and SetScalar then moves only the main one to -3, so each of
    // the two has to be clamped to 0 by itself.
    module.delay.Reset(MinMaxCurveMode::TwoConstants, -1.0f);
    module.delay.SetScalar(-3.0f);

    std::vector<uint8_t> bytes = WriteParticleValue(module);
    // Written as held; clamped afterwards.
    int32_t writtenCount = 0;
    std::memcpy(&writtenCount, bytes.data() + 16, sizeof(writtenCount));
    EXPECT_EQ(writtenCount, -4);
    EXPECT_EQ(module.count, 0);
    EXPECT_EQ(module.nonNegative, 0.0f);
    EXPECT_FLOAT_EQ(module.minimum, 0.0001f);
    EXPECT_EQ(module.unit, 1.0f);
    EXPECT_EQ(module.delay.GetScalar(), 0.0f);
    EXPECT_EQ(module.delay.GetMinScalar(), 0.0f);

    // The enabled byte, then zeros to the next multiple of 4.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);

    ClampedFieldsModule read;
    // Starts within the range, so the 1 expected below can only come from the stored 1.7, clamped
    // on the way in.
    read.unit = 0.5f;
    ReadParticleValue(read, bytes);
    EXPECT_EQ(read.count, 0);
    EXPECT_EQ(read.unit, 1.0f);
    EXPECT_FLOAT_EQ(read.minimum, 0.0001f);

    ClampedFieldsModule checked;
    // The earlier write left the module clamped, so a new value outside the range is needed to
    // show that the checked path clamps too; 0.5 is within its range and must come through
    // unchanged.
    module.unit = -0.2f;
    module.minimum = 0.5f;
    ReadParticleValueChecked(module, checked);
    EXPECT_EQ(checked.unit, 0.0f);
    EXPECT_EQ(checked.minimum, 0.5f);
}

TEST(ParticleSystemModuleTest, ScalarClampsLimitBothEnds)
{
    MinMaxCurve curve;
    curve.Reset(MinMaxCurveMode::TwoConstants, -5.0f);
    curve.SetScalar(250000.0f);
    ClampScalars_0_100000(curve);
    EXPECT_EQ(curve.GetScalar(), 100000.0f);
    EXPECT_EQ(curve.GetMinScalar(), 0.0f);

    curve.Reset(MinMaxCurveMode::Curve, -3.0f);
    // -3 lies between -100000 and 100000 and stays; the narrower range of 0 to 2 then lifts it to
    // 0.
    ClampScalarsSymmetric_100000(curve);
    EXPECT_EQ(curve.GetScalar(), -3.0f);
    ClampScalars_0_2(curve);
    EXPECT_EQ(curve.GetScalar(), 0.0f);
    // Rebuilt with the clamped scalar.
    EXPECT_TRUE(curve.IsOptimized());
    EXPECT_EQ(curve.Evaluate(0.5f, 0.0f), 0.0f);
}

TEST(ParticleSystemModuleTest, OldLayerMasksWidenBitFive)
{
    struct Case
    {
        int version;
        uint32_t stored, expected;
    };
    // In a version 1 mask, bit 5 (0x20) brings bits 16 to 31 with it: 0x20 | 0xFFFF0000 is
    // 0xFFFF0020. A version 1 mask without that bit stays as it is, and version 2 keeps 0x20
    // alone, so the widening must depend on both the version and the bit.
    const Case cases[] = {{1, 0x20u, 0xFFFF0020u}, {1, 0x1u, 0x1u}, {2, 0x20u, 0x20u}};
    for (const Case& c : cases)
    {
        StoredMask stored{c.version, c.stored};
        CurrentMask read;
        ReadParticleValueChecked(stored, read);
        EXPECT_EQ(read.bits, c.expected) << "version " << c.version << " bits " << c.stored;
    }
}

TEST(ParticleSystemModuleTest, ParticleRandomIsTheFirstDrawOfTheSeededGenerator)
{
    // The last seed makes the sum with the second offset wrap: 0xFFFFFFF0 + 0x49835C7B is
    // 0x49835C6B in 32 bits. That is well defined for unsigned values, and ParticleRandom01 has to
    // wrap in the same way.
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFF0u})
    {
        for (uint32_t offset : {0u, 0x49835C7Bu})
        {
            RandomX4 generator;
            generator.InitState(seed + offset);
            uint32_t draws[4];
            generator.Get(draws);
            // The low 23 bits of the first lane's draw are scaled to the range 0 to 1. The
            // largest, 8388607, times this factor rounds to 1 in float, which is why the upper
            // bound below includes 1.
            const float expected = float(draws[0] & 0x7FFFFFu) * 1.1920930e-7f;
            const float value = ParticleRandom01(seed, offset);
            EXPECT_NEAR(value, expected, 1e-7f);
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
        }
    }
}

// A stored NaN passes every clamp (each comparison is false) and made every particle built
// from it NaN. Read from stored bytes it keeps the value the field held before the read, as
// a missing field does, with one warning naming the field; never a clamp's bound, which
// would put -100000 into a symmetric range. Both readers, a table over the helpers.
// A new force or collision module's four generators all stand where one seeded with 0
// stands (0, 1, 1812433254, 1900727103), so their lanes draw alike until the system
// reseeds them apart.
TEST(ParticleSystemModuleTest, NewModulesStartEveryGeneratorLaneAtSeedZero)
{
    ForceModule force(kMemParticles);
    CollisionModule collision(kMemParticles);
    const std::pair<const char*, const RandomX4*> cases[] = {{"force", &force.GetRandom()},
                                                             {"collision", &collision.GetRandom()}};
    for (const auto& c : cases)
        for (int lane = 0; lane < 4; ++lane)
        {
            SCOPED_TRACE(std::string(c.first) + " lane " + std::to_string(lane));
            EXPECT_EQ(c.second->x[lane], 0u);
            EXPECT_EQ(c.second->y[lane], 1u);
            EXPECT_EQ(c.second->z[lane], 1812433254u);
            EXPECT_EQ(c.second->w[lane], 1900727103u);
        }
    // Seed 0 again, so only the way of seeding differs: the second lane's x goes from 0 to 367.
    force.ResetRandom(0);
    EXPECT_EQ(force.GetRandom().x[1], 367u) << "a reseed spreads the lanes";
}

TEST(ParticleSystemModuleTest, AStoredNaNKeepsTheHeldValueWithOneWarning)
{
    using Raw = StoredFieldsModule<false>;
    using Read = StoredFieldsModule<true>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each call builds a fresh target whose plain floats differ from the ones Raw stores by
    // default, so a kept value cannot be mistaken for one that was just read.
    const auto held = []
    {
        Read m;
        m.nonNegative = 2.0f;
        m.minimum = 3.0f;
        m.unit = 0.25f;
        m.angle = 30.0f;
        m.thickness = Vector3f(0.1f, 0.2f, 0.3f);
        m.delay.Reset(MinMaxCurveMode::TwoConstants, 1.0f);
        m.delay.SetScalar(4.0f);
        m.speed.Reset(MinMaxCurveMode::TwoConstants, -9.0f);
        m.speed.SetScalar(-7.0f);
        return m;
    };
    struct Case
    {
        // Text the warning must contain, including the value used in place of the NaN; null marks
        // the case that must give no warning.
        const char* warning;
        std::function<void(Raw&)> store;
        std::function<bool(const Read&)> kept;
    };
    // A NaN is replaced part by part: boxThickness keeps its stored 0.5 and 0.75 and takes only y,
    // 0.2, from the held (0.1, 0.2, 0.3).
    const Case cases[] = {
        {"the stored nonNegative is not a number; 2 is used instead", [&](Raw& m) { m.nonNegative = nan; },
         [](const Read& m) { return m.nonNegative == 2.0f; }},
        {"the stored minimum is not a number; 3 is used instead", [&](Raw& m) { m.minimum = nan; },
         [](const Read& m) { return m.minimum == 3.0f; }},
        {"the stored unit is not a number; 0.25 is used instead", [&](Raw& m) { m.unit = nan; },
         [](const Read& m) { return m.unit == 0.25f; }},
        {"the stored angle is not a number; 30 is used instead", [&](Raw& m) { m.angle = nan; },
         [](const Read& m) { return m.angle == 30.0f; }},
        {"the stored boxThickness is not a number; (0.5, 0.2, 0.75) is used instead",
         [&](Raw& m) { m.thickness = Vector3f(0.5f, nan, 0.75f); },
         [](const Read& m) { return m.thickness == Vector3f(0.5f, 0.2f, 0.75f); }},
        {"the stored delay is not a number; (4, 1) is used instead",
         [&](Raw& m)
         {
             // Both constants are NaN, so both held ones stay; the message gives the scalar first
             // and the minimum second, hence (4, 1).
             m.delay.Reset(MinMaxCurveMode::TwoConstants, nan);
             m.delay.SetScalar(nan);
         },
         [](const Read& m) { return m.delay.GetScalar() == 4.0f && m.delay.GetMinScalar() == 1.0f; }},
        {"the stored speed is not a number; (-7, 2) is used instead",
         [&](Raw& m)
         {
             // Only the scalar is NaN: the held -7 takes its place, while the stored minimum 2
             // still replaces the held -9.
             m.speed.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
             m.speed.SetScalar(nan);
         },
         [](const Read& m) { return m.speed.GetScalar() == -7.0f && m.speed.GetMinScalar() == 2.0f; }},
        {nullptr, [](Raw&) {}, [](const Read& m) { return m.angle == 0.0f && m.unit == 0.0f && m.minimum == 1.0f; }},
    };
    for (bool checked : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(checked ? "checked reader: " : "stream reader: ") +
                         (c.warning ? c.warning : "finite values"));
            Raw stored;
            c.store(stored);
            Read read = held();
            HelperWarnings().clear();
            {
                ScopedLogCallback capture(&CaptureHelperWarnings);
                if (checked)
                    ReadParticleValueChecked(stored, read);
                else
                    ReadParticleValue(read, WriteParticleValue(stored));
            }
            EXPECT_TRUE(c.kept(read));
            if (c.warning == nullptr)
            {
                // The streamed text is evaluated only when the expectation fails, so element 0 is
                // not read from an empty list.
                EXPECT_TRUE(HelperWarnings().empty()) << HelperWarnings()[0];
                continue;
            }
            EXPECT_EQ(HelperWarnings().size(), 1u);
            // The EXPECT above does not end the test, so an empty list has to be passed over
            // before element 0 is read.
            if (HelperWarnings().empty())
                continue;
            EXPECT_NE(HelperWarnings()[0].find(c.warning), std::string::npos) << HelperWarnings()[0];
        }
    }
}
