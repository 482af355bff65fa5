// The root-motion record's operations on their own: a blend at full weight is a copy, an
// accumulation with missing weight pulls rotations towards the identity, an opposite-sign
// rotation is added turned round, velocities of a still output, a left-foot-only copy.

#include "Modules/Animation/ravelon/ClipEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace motion_output_tests
{
    using namespace ravelon;
    using namespace ravelon::animation;

    namespace
    {
        // A turn of `angle` radians about y.
        float4 MotionTurnAboutY(float angle)
        {
            return float4(0.0f, std::sin(0.5f * angle), 0.0f, std::cos(0.5f * angle));
        }

        void ExpectMotionRotation(const float4& q, const float4& expected)
        {
            EXPECT_NEAR(q.x, expected.x, 1e-5f);
            EXPECT_NEAR(q.y, expected.y, 1e-5f);
            EXPECT_NEAR(q.z, expected.z, 1e-5f);
            EXPECT_NEAR(q.w, expected.w, 1e-5f);
        }
    } // namespace

    TEST(MotionOutput, ABlendAtFullWeightIsAnExactCopy)
    {
        MotionOutput source;
        // Not of unit length: a copy keeps it so, a blend would normalise it.
        source.m_DeltaRotation = float4(0.0f, 0.5f, 0.0f, 0.5f);
        source.m_DeltaPosition = float4(1.0f, 2.0f, 3.0f, 0.0f);
        source.m_GravityWeight = 0.75f;
        for (float w : {1.0f, 2.0f, std::nanf("")})
        {
            MotionOutput destination;
            MotionOutputBlend(destination, source, false, MotionMask(), w);
            EXPECT_EQ(destination.m_DeltaRotation.y, 0.5f) << w;
            EXPECT_EQ(destination.m_DeltaRotation.w, 0.5f) << w;
            EXPECT_EQ(destination.m_DeltaPosition.z, 3.0f) << w;
            EXPECT_EQ(destination.m_GravityWeight, 0.75f) << w;
        }
    }

    TEST(MotionOutput, MissingWeightPullsTheRotationTowardsTheIdentity)
    {
        MotionOutput a, b, sum;
        a.m_DeltaRotation = b.m_DeltaRotation = MotionTurnAboutY(1.0f);
        a.m_GravityWeight = b.m_GravityWeight = 1.0f;
        MotionOutputClear(sum, false);
        MotionOutputAddMul(sum, a, false, MotionMask(), 0.25f);
        MotionOutputAddMul(sum, b, false, MotionMask(), 0.25f);
        MotionOutputFinish(sum, false, MotionMask(), 0.5f);
        // 0.5 of the turn plus (0, 0, 0, 0.5), normalised: half of the turn's angle.
        const float4 q = MotionTurnAboutY(1.0f);
        const float x = 0.5f * q.y, w = 0.5f * q.w + 0.5f;
        const float length = std::sqrt(x * x + w * w);
        ExpectMotionRotation(sum.m_DeltaRotation, float4(0.0f, x / length, 0.0f, w / length));
        EXPECT_NEAR(sum.m_GravityWeight, 1.0f, 1e-6f) << "0.5 accumulated, divided by 0.5";
    }

    TEST(MotionOutput, AnOppositeSignRotationIsAddedTurnedRound)
    {
        MotionOutput a, b, sum;
        a.m_DeltaRotation = MotionTurnAboutY(0.5f);
        const float4 q = MotionTurnAboutY(0.5f);
        b.m_DeltaRotation = float4(-q.x, -q.y, -q.z, -q.w);
        MotionOutputClear(sum, false);
        MotionOutputAddMul(sum, a, false, MotionMask(), 0.5f);
        MotionOutputAddMul(sum, b, false, MotionMask(), 0.5f);
        MotionOutputFinish(sum, false, MotionMask(), 1.0f);
        // q and -q are one turn: the sum is that turn, not the zero of q - q.
        ExpectMotionRotation(sum.m_DeltaRotation, q);
    }

    TEST(MotionOutput, AStillOutputHasNoVelocity)
    {
        MotionOutput output;
        output.m_DeltaPosition = float4(1.0f, 0.0f, 0.0f, 0.0f);
        output.m_DeltaRotation = MotionTurnAboutY(0.5f);
        output.m_DeltaTime = 0.0f;
        const float4 v = MotionOutputGetVelocity(output);
        const float4 omega = MotionOutputGetAngularVelocity(output);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(omega.y, 0.0f);
        output.m_DeltaTime = 0.5f;
        EXPECT_NEAR(MotionOutputGetVelocity(output).x, 2.0f, 1e-6f);
        EXPECT_NEAR(MotionOutputGetAngularVelocity(output).y, 1.0f, 1e-5f) << "0.5 rad in 0.5 s";
    }

    TEST(MotionOutput, ALeftFootMaskCopiesTheLeftFootAndTheHorizontalWeightOnly)
    {
        MotionOutput source, destination;
        source.m_DeltaPosition = float4(5.0f, 0.0f, 0.0f, 0.0f);
        source.m_LeftFootX.t = float3(1.0f, 0.0f, 0.0f, 0.0f);
        source.m_RightFootX.t = float3(2.0f, 0.0f, 0.0f, 0.0f);
        source.m_LeftFootSpeed = 3.0f;
        source.m_HorizontalWeight = 1.0f;
        source.m_DeltaTime = 0.25f;
        MotionMask mask;
        mask.m_Root = false;
        mask.m_RightFoot = false;
        MotionOutputCopyMasked(destination, source, true, mask);
        EXPECT_EQ(destination.m_LeftFootX.t.x, 1.0f);
        EXPECT_EQ(destination.m_LeftFootSpeed, 3.0f);
        EXPECT_EQ(destination.m_HorizontalWeight, 1.0f);
        EXPECT_EQ(destination.m_RightFootX.t.x, 0.0f) << "right foot left alone";
        EXPECT_EQ(destination.m_DeltaPosition.x, 0.0f) << "root part left alone";
        EXPECT_EQ(destination.m_DeltaTime, 0.0f) << "the delta time is never copied";
    }
} // namespace motion_output_tests
