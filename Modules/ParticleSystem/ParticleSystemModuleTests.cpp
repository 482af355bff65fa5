#include "Modules/ParticleSystem/ParticleSystemModule.h"

#include "Runtime/Math/Random.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
        uint32_t& bits;
        static const char* GetTypeString() { return "BitField"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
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
} // namespace

TEST(ParticleSystemModuleTest, HelpersClampAfterEveryPassAndWritesKeepTheHeldValue)
{
    ClampedFieldsModule module;
    module.nonNegative = -2.0f;
    module.minimum = 0.0f;
    module.unit = 1.7f;
    module.count = -4;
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
    read.unit = 0.5f;
    ReadParticleValue(read, bytes);
    EXPECT_EQ(read.count, 0);
    EXPECT_EQ(read.unit, 1.0f);
    EXPECT_FLOAT_EQ(read.minimum, 0.0001f);

    ClampedFieldsModule checked;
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
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFF0u})
    {
        for (uint32_t offset : {0u, 0x49835C7Bu})
        {
            RandomX4 generator;
            generator.InitState(seed + offset);
            uint32_t draws[4];
            generator.Get(draws);
            const float expected = float(draws[0] & 0x7FFFFFu) * 1.1920930e-7f;
            const float value = ParticleRandom01(seed, offset);
            EXPECT_NEAR(value, expected, 1e-7f);
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
        }
    }
}
