// What the active render pipeline reports of its lighting features (the support answers
// and the fallback mixed-lighting mode, computed in managed code from the feature flags)
// and the small rendering value types.
#include "KolviEngine/Rendering/RenderPipeline.h"
#include "KolviEngine/Rendering/RenderingValues.h"
#include "KolviEngine/Rendering/SupportedRenderingFeatures.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/test/collect.h"
#include "xk/test/kept.h"

#include <gtest/gtest.h>

namespace RenderingFeaturesTest
{
    using KolviEngine::Rendering::SupportedRenderingFeatures;
    using xk::Ref;

    // Gives each test a features object of its own in the static slot and puts the earlier one
    // back afterwards, so flags written by one test do not reach the next.
    class RenderingFeatures : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            // Reads the field and not get_active, because the getter makes an object when the slot
            // is empty; read this way, an empty slot is saved as empty.
            m_Saved.Keep(SupportedRenderingFeatures::s_Active);
            SupportedRenderingFeatures::set_active(xk::New<SupportedRenderingFeatures>());
        }
        // Writes the slot directly, so whatever SetUp found there, null included, comes back.
        void TearDown() override { SupportedRenderingFeatures::s_Active = m_Saved.Get(); }
        static Ref<SupportedRenderingFeatures> Active() { return SupportedRenderingFeatures::get_active(); }

      private:
        xk::test::Kept<SupportedRenderingFeatures> m_Saved;
    };

    TEST_F(RenderingFeatures, ADefaultObjectIsMadeWhenNoneIsStored)
    {
        // Empties the slot that SetUp filled, so the next get has to make the object itself.
        SupportedRenderingFeatures::set_active(nullptr);
        Ref<SupportedRenderingFeatures> made = Active();
        ASSERT_TRUE(made.raw());
        // The getter stores what it makes: a second get returns the same object, not another
        // default one.
        EXPECT_EQ(made.raw(), Active().raw());
        // Modes and bake types are bit sets, so 7 is 4 + 2 + 1, all three bits on.
        EXPECT_EQ(7, made->get_mixedLightingModes());
        EXPECT_EQ(7, made->get_lightmapBakeTypes());
        EXPECT_EQ(1, made->get_lightmapsModes());
        EXPECT_EQ(0, made->get_defaultMixedLightingModes());
    }

    TEST_F(RenderingFeatures, FallbackMixedLightingModeTable)
    {
        // The first three fields are flag sets written to the active object, while expected is a
        // mode number. Flag 1 stands for mode 0, flag 2 for mode 1 and flag 4 for mode 2, so
        // defaults of 2 with every mode allowed gives 1.
        struct Case
        {
            int32_t defaults;
            int32_t modes;
            int32_t bakeTypes;
            int32_t expected;
        };
        // In the row {4, 3, 7, 1} the default flag 4 is missing from 3 = 2 + 1, so the highest
        // flag left, 2, gives mode 1. Mode 0 is also the answer when nothing is supported, so a 0
        // alone does not show that mode 0 is available.
        const Case cases[] = {
            {0, 7, 7, 2}, // the default object: shadow mask is supported
            {4, 7, 7, 2}, {2, 7, 7, 1}, {1, 7, 7, 0},
            {4, 3, 7, 1},                             // the default is not among the modes: best supported one
            {0, 1, 7, 0}, {0, 0, 7, 0}, {0, 7, 5, 0}, // no baked lighting: no mixed mode at all
        };
        for (const Case& c : cases)
        {
            // All rows share one features object, so each row sets all three fields and inherits
            // nothing from the row before.
            Active()->m_DefaultMixedLightingModes = c.defaults;
            Active()->m_MixedLightingModes = c.modes;
            Active()->m_LightmapBakeTypes = c.bakeTypes;
            // No row expects -1, so a call that leaves its output unwritten fails the case.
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
        // 5 is 4 + 1: the bit of bake type 1 is still set, yet the type is refused because bit 2,
        // baked lighting, is missing.
        Active()->m_LightmapBakeTypes = 5;
        EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(1));
        EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(4));
        // A combined request needs all its bits: 6 is 4 + 2, and 5 supplies only the 4.
        EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(6));
        EXPECT_FALSE(SupportedRenderingFeatures::IsMixedLightingModeSupported(2)) << "mixed bake unsupported";
        EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapsModeSupported(1));
        // The lightmap modes are still the default 1, which does not contain 2.
        EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapsModeSupported(2));
        Active()->m_LightmapBakeTypes = 7;
        // Flags of 7 cover modes 0 to 2; mode 3 has no bit there even though mixed bake is
        // possible again.
        EXPECT_FALSE(SupportedRenderingFeatures::IsMixedLightingModeSupported(3));
        // Flag 2 alone allows mode 1 and nothing else, which shows that the argument is a mode
        // number and not a flag.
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
        // A value copy: later changes to b leave a as it was.
        LodParameters b = a;
        EXPECT_TRUE(a.Equals(b));
        EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
        b.m_CameraPixelHeight = 720;
        EXPECT_FALSE(a.Equals(b));
        // The hash is built field by field: any one field changes it here.
        EXPECT_NE(a.GetHashCode(), b.GetHashCode());
        // Copies again to undo the pixel height change; otherwise that difference alone would make
        // the two unequal and hide whether m_OrthoSize is compared.
        b = a;
        b.m_OrthoSize = 6;
        EXPECT_FALSE(a.Equals(b));
    }
} // namespace RenderingFeaturesTest

namespace RenderingFeaturesTest
{
    // A pipeline that counts its renders and disposals, and the asset that makes it.
    class CountingPipeline : public KolviEngine::Rendering::RenderPipeline
    {
        XK_CLASS(CountingPipeline, KolviEngine::Rendering::RenderPipeline)
      public:
        int32_t renders = 0;
        int32_t disposals = 0;
        void Render(KolviEngine::Rendering::ScriptableRenderContext, Ref<xk::Array<Ref<KolviEngine::Camera>>>) override
        {
            ++renders;
        }
        using KolviEngine::Rendering::RenderPipeline::Dispose;
        // Adds 1 for an explicit disposal and 100 for the other kind, so a total of 1 means
        // exactly one call with true; two such calls give 2, and one of each gives 101. The using
        // line above keeps the Dispose without arguments visible, which this override would
        // otherwise hide.
        void Dispose(bool disposing) override { disposals += disposing ? 1 : 100; }
    };

    class CountingPipelineAsset : public KolviEngine::Rendering::RenderPipelineAsset
    {
        XK_CLASS(CountingPipelineAsset, KolviEngine::Rendering::RenderPipelineAsset)
      public:
        // Makes a new pipeline on every call, so comparing object pointers tells whether the
        // manager kept a pipeline or asked for another.
        Ref<KolviEngine::Rendering::RenderPipeline> CreatePipeline() override { return xk::New<CountingPipeline>(); }
    };
} // namespace RenderingFeaturesTest

// clang-format off
XK_BEGIN_CLASS(RenderingFeaturesTest::CountingPipeline, "RenderingFeaturesTests.dll", "", "CountingPipeline", xk::TA_Public)
    XK_FIELD(renders, xk::FA_Public)
    XK_FIELD(disposals, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Render, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(RenderingFeaturesTest::CountingPipelineAsset, "RenderingFeaturesTests.dll", "", "CountingPipelineAsset", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(CreatePipeline, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace RenderingFeaturesTest
{
    using KolviEngine::Rendering::RenderPipelineManager;

    // The manager keeps one pipeline per asset: another asset disposes the one before, a
    // disposed pipeline is made again, an asset whose engine object is gone makes none, and the
    // clean-up disposes the current one and puts the default features back.
    TEST_F(RenderingFeatures, TheManagerDisposesThePipelineOfTheAssetBeforeAndMakesAnotherForADisposedOne)
    {
        // Only the addresses matter: they give the assets distinct, non-null engine pointers.
        int native[3] = {};
        // Made without the constructor, which would ask the engine for the native object.
        auto make = [&](void* engineObject)
        {
            Ref<CountingPipelineAsset> asset =
                Ref<CountingPipelineAsset>::FromRaw(xk_object_new(xk::ClassOf<CountingPipelineAsset>()));
            // This pointer decides whether the asset counts as having its engine object; null
            // makes the asset that is gone.
            asset->m_CachedPtr = engineObject;
            return asset;
        };
        Ref<CountingPipelineAsset> first = make(&native[0]);
        Ref<CountingPipelineAsset> second = make(&native[1]);
        Ref<CountingPipelineAsset> gone = make(nullptr);
        auto render = [](Ref<CountingPipelineAsset> asset)
        { RenderPipelineManager::DoRenderLoop_Internal(asset, xk::Array<Ref<KolviEngine::Camera>>::New(0), nullptr); };
        // Gives a null reference when the manager holds no pipeline, which the checks below rely
        // on.
        auto current = [] { return xk::Cast<CountingPipeline>(RenderPipelineManager::get_currentPipeline()); };

        render(gone);
        EXPECT_FALSE(current().raw()) << "an asset without its engine object makes no pipeline";

        render(first);
        render(first);
        Ref<CountingPipeline> made = current();
        ASSERT_TRUE(made.raw());
        // Two renders counted on one object show that the second loop reused the pipeline; a
        // remade one would have counted 1.
        EXPECT_EQ(2, made->renders);
        made->Dispose();
        EXPECT_TRUE(made->get_disposed());
        EXPECT_EQ(1, made->disposals);
        // Called on the pipeline directly, because the manager would replace a disposed pipeline
        // instead of rendering with it.
        EXPECT_THROW(made->InternalRender(KolviEngine::Rendering::ScriptableRenderContext(nullptr),
                                          xk::Array<Ref<KolviEngine::Camera>>::New(0)),
                     xk::Thrown<System::ObjectDisposedException>);

        render(first);
        Ref<CountingPipeline> again = current();
        ASSERT_TRUE(again.raw());
        // made still holds the old object, so the new one cannot have taken over its address and
        // the pointer comparison is sound.
        EXPECT_NE(made.raw(), again.raw()) << "a disposed pipeline is made again";
        EXPECT_EQ(1, again->renders);

        render(second);
        EXPECT_TRUE(again->get_disposed()) << "another asset disposes the pipeline before";
        EXPECT_EQ(1, again->disposals);
        Ref<CountingPipeline> secondsPipeline = current();
        ASSERT_TRUE(secondsPipeline.raw());
        EXPECT_EQ(1, secondsPipeline->renders);

        // Held across the clean-up so that the old features object stays alive while its address
        // is compared with the new one.
        Ref<SupportedRenderingFeatures> before = Active();
        RenderPipelineManager::CleanupRenderPipeline();
        EXPECT_TRUE(secondsPipeline->get_disposed());
        EXPECT_EQ(1, secondsPipeline->disposals);
        EXPECT_FALSE(current().raw());
        EXPECT_FALSE(RenderPipelineManager::s_CurrentPipelineAsset.raw());
        EXPECT_NE(before.raw(), Active().raw()) << "the default features are back";
        // Nothing left to dispose: the features stay.
        before = Active();
        // With no current pipeline the clean-up must leave the features object alone and not swap
        // in another default one.
        RenderPipelineManager::CleanupRenderPipeline();
        EXPECT_EQ(before.raw(), Active().raw());
    }
} // namespace RenderingFeaturesTest
