#include "Runtime/Graphics/Billboard/BillboardCameraParams.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    class BillboardCameraParamsTest : public ::testing::Test
    {
      protected:
        void SetUp() override { InitializeShaderRegistries(); }
        static void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
        {
            EXPECT_NEAR(expected.x, actual.x, 1e-6f) << what;
            EXPECT_NEAR(expected.y, actual.y, 1e-6f) << what;
            EXPECT_NEAR(expected.z, actual.z, 1e-6f) << what;
        }
    };

    TEST_F(BillboardCameraParamsTest, TangentNormalAndAngleFollowTheViewMatrix)
    {
        const BillboardProperties identity = CalculateBillboardProperties(Matrix4x4f());
        ExpectVector(Vector3f(-1, 0, 0), identity.tangent, "identity tangent");
        ExpectVector(Vector3f(0, 0, 1), identity.normal, "identity normal");
        EXPECT_NEAR(1.5707964f, identity.angle, 1e-6f);

        // Looking straight down: the third row is parallel to up, so the first row is the tangent.
        Matrix4x4f down;
        down.Get(1, 1) = 0;
        down.Get(1, 2) = 1;
        down.Get(2, 1) = -1;
        down.Get(2, 2) = 0;
        const BillboardProperties p = CalculateBillboardProperties(down);
        ExpectVector(Vector3f(1, 0, 0), p.tangent, "down tangent");
        EXPECT_GE(p.angle, 0.0f);
        EXPECT_LT(p.angle, 6.2831855f);
    }

    TEST_F(BillboardCameraParamsTest, TheKeywordFollowsTheSettingAndAScopeRestoresOnlyWhatItSet)
    {
        BuiltinShaderParamValues builtins;
        ShaderKeywordSet keywords;
        const int keyword = GetBillboardFaceCameraPositionKeyword();
        ASSERT_GE(keyword, 0);
        SetBillboardCameraParams(keywords, builtins, true, Matrix4x4f(), Vector3f(1, 2, 3));
        EXPECT_TRUE(keywords.IsEnabled(keyword));
        const Vector4f params = builtins.GetVectorParam(BuiltinShaderVectorParam(110));
        EXPECT_EQ(1.0f, params.x);
        EXPECT_EQ(3.0f, params.z);
        EXPECT_NEAR(1.5707964f, params.w, 1e-6f);
        {
            BillboardCameraParamsScope untouched(keywords, builtins);
            builtins.SetVectorParam(BuiltinShaderVectorParam(110), Vector4f(9, 9, 9, 9));
        }
        EXPECT_EQ(9.0f, builtins.GetVectorParam(BuiltinShaderVectorParam(110)).x);
        {
            BillboardCameraParamsScope scope(keywords, builtins);
            scope.Set(false, Matrix4x4f(), Vector3f(5, 5, 5));
            // The setting off clears a keyword a previous camera set.
            EXPECT_FALSE(keywords.IsEnabled(keyword));
        }
        EXPECT_TRUE(keywords.IsEnabled(keyword));
        EXPECT_EQ(9.0f, builtins.GetVectorParam(BuiltinShaderVectorParam(110)).x);
    }

} // namespace
