#include "Modules/ParticleSystem/InitialModule.h"

#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Second-version data: the gravity modifier as a float, nothing after it.
    struct StoredInitialModuleV2
    {
        float gravityModifier = 0.5f;
        int32_t maxNumParticles = -3;
        static const char* GetTypeString() { return "InitialModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(maxNumParticles, "maxNumParticles");
            transfer.Transfer(gravityModifier, "gravityModifier");
        }
    };
} // namespace

TEST(InitialModuleTest, DefaultsAndClampedRoundTrip)
{
    InitialModule module;
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.startLifetime.GetScalar(), 5.0f);
    EXPECT_EQ(module.startSpeed.GetScalar(), 5.0f);
    EXPECT_EQ(module.startSize.GetScalar(), 1.0f);
    EXPECT_EQ(module.gravityModifier.GetScalar(), 0.0f);
    EXPECT_EQ(module.maxNumParticles, 1000);

    module.startLifetime.Reset(MinMaxCurveMode::TwoConstants, -1.0f);
    module.startSize.SetScalar(250000.0f);
    module.startRotation.SetScalar(-5000.0f);
    module.randomizeRotationDirection = 3.0f;
    module.size3D = true;
    module.gravityModifier.Reset(MinMaxCurveMode::Curve, 2.0f);
    std::vector<uint8_t> bytes = WriteParticleValue(module);

    for (int checked = 0; checked < 2; ++checked)
    {
        SCOPED_TRACE(checked ? "checked reader" : "plain reader");
        InitialModule read;
        if (checked)
            ReadParticleValueChecked(module, read);
        else
            EXPECT_EQ(ReadParticleValue(read, bytes), bytes.size());
        EXPECT_FLOAT_EQ(read.startLifetime.GetScalar(), 0.0001f);
        EXPECT_FLOAT_EQ(read.startLifetime.GetMinScalar(), 0.0001f);
        EXPECT_EQ(read.startSize.GetScalar(), 100000.0f);
        EXPECT_FLOAT_EQ(read.startRotation.GetScalar(), -1745.3292f);
        EXPECT_EQ(read.randomizeRotationDirection, 1.0f);
        EXPECT_TRUE(read.size3D);
        EXPECT_TRUE(read.gravityModifier == module.gravityModifier);
        EXPECT_TRUE(read.startColor == module.startColor);
    }
}

TEST(InitialModuleTest, SecondVersionGravityModifierBecomesAConstant)
{
    StoredInitialModuleV2 stored;
    InitialModule read;
    ReadParticleValueChecked(stored, read);
    EXPECT_EQ(read.gravityModifier.GetMode(), MinMaxCurveMode::Constant);
    EXPECT_EQ(read.gravityModifier.GetScalar(), 0.5f);
    EXPECT_EQ(read.maxNumParticles, 0);
    // Fields the old data lacks keep their defaults.
    EXPECT_EQ(read.startLifetime.GetScalar(), 5.0f);
}
