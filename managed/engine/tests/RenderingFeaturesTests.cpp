// What the active render pipeline reports of its lighting features (the support answers
// and the fallback mixed-lighting mode, computed in managed code from the feature flags)
// and the small rendering value types.
#include "KolviEngine/Rendering/RenderingValues.h"
#include "KolviEngine/Rendering/SupportedRenderingFeatures.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

namespace RenderingFeaturesTest
{
    using KolviEngine::Rendering::SupportedRenderingFeatures;
    using xk::Ref;

    class RenderingFeatures : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            m_Saved = SupportedRenderingFeatures::s_Active;
            SupportedRenderingFeatures::set_active(xk::New<SupportedRenderingFeatures>());
        }
        void TearDown() override { SupportedRenderingFeatures::s_Active = m_Saved; }
        static Ref<SupportedRenderingFeatures> Active() { return SupportedRenderingFeatures::get_active(); }

      private:
        Ref<SupportedRenderingFeatures> m_Saved;
    };

    TEST_F(RenderingFeatures, ADefaultObjectIsMadeWhenNoneIsStored)
    {
        SupportedRenderingFeatures::set_active(nullptr);
        Ref<SupportedRenderingFeatures> made = Active();
        ASSERT_TRUE(made.raw());
        EXPECT_EQ(made.raw(), Active().raw());
        EXPECT_EQ(7, made->get_mixedLightingModes());
        EXPECT_EQ(7, made->get_lightmapBakeTypes());
        EXPECT_EQ(1, made->get_lightmapsModes());
        EXPECT_EQ(0, made->get_defaultMixedLightingModes());
    }

    TEST_F(RenderingFeatures, FallbackMixedLightingModeTable)
    {
        struct Case
        {
            int32_t defaults;
            int32_t modes;
            int32_t bakeTypes;
            int32_t expected;
        };
        const Case cases[] = {
            {0, 7, 7, 2}, // the default object: shadow mask is supported
            {4, 7, 7, 2}, {2, 7, 7, 1}, {1, 7, 7, 0},
            {4, 3, 7, 1},                             // the default is not among the modes: best supported one
            {0, 1, 7, 0}, {0, 0, 7, 0}, {0, 7, 5, 0}, // no baked lighting: no mixed mode at all
        };
        for (const Case& c : cases)
        {
            Active()->m_DefaultMixedLightingModes = c.defaults;
            Active()->m_MixedLightingModes = c.modes;
            Active()->m_LightmapBakeTypes = c.bakeTypes;
            int32_t result = -1;
            SupportedRenderingFeatures::FallbackMixedLightingModeByRef(&result);
            EXPECT_EQ(c.expected, result) << c.defaults << " " << c.modes << " " << c.bakeTypes;
        }
    }

    TEST_F(RenderingFeatures, BakeTypesAndLightmapModes)
    {
        // Mixed bake needs baked lighting and some mixed-lighting mode, whatever the flags say.
        Active()->m_MixedLightingModes = 0;
        EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(1));
        EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(2));
        Active()->m_MixedLightingModes = 7;
        EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(1));
        Active()->m_LightmapBakeTypes = 5;
        EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(1));
        EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(4));
        EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(6));
        EXPECT_FALSE(SupportedRenderingFeatures::IsMixedLightingModeSupported(2)) << "mixed bake unsupported";
        EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapsModeSupported(1));
        EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapsModeSupported(2));
        Active()->m_LightmapBakeTypes = 7;
        EXPECT_FALSE(SupportedRenderingFeatures::IsMixedLightingModeSupported(3));
        Active()->m_MixedLightingModes = 2;
        EXPECT_TRUE(SupportedRenderingFeatures::IsMixedLightingModeSupported(1));
        EXPECT_FALSE(SupportedRenderingFeatures::IsMixedLightingModeSupported(0));
    }
} // namespace RenderingFeaturesTest

namespace RenderingFeaturesTest
{
    TEST(RenderingValues, LevelOfDetailParametersCompareEveryField)
    {
        xk::test::EnsureRuntime();
        using KolviEngine::Rendering::LodParameters;
        LodParameters a;
        a.m_IsOrthographic = 1;
        a.m_CameraPosition = KolviEngine::Vector3(1, 2, 3);
        a.m_FieldOfView = 60;
        a.m_OrthoSize = 5;
        a.m_CameraPixelHeight = 1080;
        LodParameters b = a;
        EXPECT_TRUE(a.Equals(b));
        EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
        b.m_CameraPixelHeight = 720;
        EXPECT_FALSE(a.Equals(b));
        // The hash is built field by field: any one field changes it here.
        EXPECT_NE(a.GetHashCode(), b.GetHashCode());
        b = a;
        b.m_OrthoSize = 6;
        EXPECT_FALSE(a.Equals(b));
    }
} // namespace RenderingFeaturesTest
