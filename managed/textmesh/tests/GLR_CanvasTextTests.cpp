// The canvas text component's material side and its sub-meshes: colour and outline changes
// drawn through the label's own material instance, the material arrays, rectangle masking in
// the distance-field material, the content bounds over every mesh, the layout answers kept
// between layouts, the distance-field rescale on a world-scale change, and the culling and fades
// its sub-meshes share with it.

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "textmesh/GLR_EventHub.h"
#include "textmesh/GLR_MaterialManager.h"
#include "textmesh/ShaderUtilities.h"
#include "textmesh/TextMeshUtilities.h"
#include "ui/CanvasUpdateRegistry.h"
#include "textmesh/tests/TextMeshTestFixture.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace textmesh_tests
{
    namespace
    {
        int32_t Id(Ref<Material> m)
        {
            return m ? m->GetInstanceID() : 0;
        }
    } // namespace

    class CanvasTextTest : public TextMeshTest
    {
      protected:
        // A label over the fixture's asset given a material (a copy of the UI's default one
        // standing in for the text shader's), laid out and drawn once.
        Ref<GLR_CanvasText> MakeDrawnText(const char* text)
        {
            if (!m_Asset->material)
                m_Asset->material = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
            Ref<GLR_CanvasText> t = MakeText(text);
            Run([&] { Frame(); });
            return t;
        }

        // A label whose markup draws part of it through a sub-mesh (a material of its own over
        // the same font).
        Ref<GLR_CanvasText> MakeTextWithSubMesh(const char* before, const char* tagged, const char* after)
        {
            static int run = 0;
            const std::string name = "Canvas Sub Tint " + std::to_string(++run);
            MaterialReferenceManager::AddFontMaterial(
                TextMeshUtilities::ValueHash(name.c_str()),
                xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial()));
            const std::string text =
                std::string(before) + "<material=\"" + name + "\">" + tagged + "</material>" + after;
            Ref<GLR_CanvasText> t = MakeDrawnText(text.c_str());
            Layout(t, text);
            return t;
        }
    };

    // Each change of the label's look makes the label's own copy of its font material (the
    // asset's material, shared by every label of the font, stays as it was) and the canvas
    // renderer draws that copy.
    TEST_F(CanvasTextTest, LookChangesGoIntoTheLabelsOwnMaterialAndOntoItsRenderer)
    {
        using KolviEngine::Color;
        struct Case
        {
            const char* name;
            std::function<void(GLR_CanvasText&)> apply;
            std::function<void(Material&, const std::string&)> check;
        };
        const int32_t face = ShaderUtilities::ID(ShaderUtilities::FaceColor);
        const int32_t outline = ShaderUtilities::ID(ShaderUtilities::OutlineColor);
        const int32_t width = ShaderUtilities::ID(ShaderUtilities::OutlineWidth);
        const Case cases[] = {
            {"face colour", [](GLR_CanvasText& t) { t.set_faceColor(Color32(0, 255, 0, 255)); },
             [&](Material& m, const std::string& who)
             {
                 const Color32 c(m.GetColor(face));
                 EXPECT_EQ(c.r, 0) << who;
                 EXPECT_EQ(c.g, 255) << who;
             }},
            {"outline colour", [](GLR_CanvasText& t) { t.set_outlineColor(Color32(255, 0, 0, 255)); },
             [&](Material& m, const std::string& who)
             {
                 const Color32 c(m.GetColor(outline));
                 EXPECT_EQ(c.r, 255) << who;
                 EXPECT_EQ(c.g, 0) << who;
             }},
            {"outline width above 1", [](GLR_CanvasText& t) { t.set_outlineWidth(1.7f); },
             [&](Material& m, const std::string& who) { EXPECT_FLOAT_EQ(m.GetFloat(width), 1) << who; }},
            {"outline width", [](GLR_CanvasText& t) { t.set_outlineWidth(0.3f); },
             [&](Material& m, const std::string& who) { EXPECT_FLOAT_EQ(m.GetFloat(width), 0.3f) << who; }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Ref<GLR_CanvasText> t = MakeDrawnText("I");
            Ref<Material> shared = m_Asset->material;
            ASSERT_EQ(Id(t->m_sharedMaterial), Id(shared));
            const Color32 faceBefore(shared->GetColor(face)), outlineBefore(shared->GetColor(outline));
            const float widthBefore = shared->GetFloat(width);
            Run([&] { c.apply(*t.get()); });
            Run([&] { Frame(); });
            Ref<Material> own = t->m_sharedMaterial;
            ASSERT_TRUE(own);
            EXPECT_NE(Id(own), Id(shared));
            EXPECT_EQ(Id(own), Id(t->m_materialInstance));
            c.check(*own.get(), "the label's material");
            EXPECT_EQ(Id(t->get_canvasRenderer()->GetMaterial(0)), Id(own));
            // Reading `material` answers the same copy: no second instance.
            EXPECT_EQ(Id(t->get_material()), Id(own));
            EXPECT_EQ(Id(t->m_materialInstance), Id(own));
            // The font's material is every other label's: untouched.
            EXPECT_TRUE(GLR_Extensions::SameColor32(Color32(shared->GetColor(face)), faceBefore));
            EXPECT_TRUE(GLR_Extensions::SameColor32(Color32(shared->GetColor(outline)), outlineBefore));
            EXPECT_FLOAT_EQ(shared->GetFloat(width), widthBefore);
            t->get_gameObject()->SetActive(false);
        }
    }

    // The material arrays: drawing never makes an instance; `material` makes one once;
    // `materials` and `sharedMaterials` have one entry per material of the layout; a material
    // over another atlas is refused.
    TEST_F(CanvasTextTest, MaterialArraysFollowTheLayoutsMaterials)
    {
        Ref<GLR_CanvasText> t = MakeTextWithSubMesh("a", "b", "c");
        Ref<Material> shared = m_Asset->material;
        ASSERT_EQ(t->get_textInfo()->materialCount, 2);
        Run([&] { EXPECT_EQ(Id(t->get_materialForRendering()), Id(shared)); });
        EXPECT_FALSE(t->m_materialInstance) << "drawing made an instance";
        Ref<xk::Array<Ref<Material>>> sharedArray = t->get_sharedMaterials();
        ASSERT_EQ(sharedArray->get_Length(), 2);
        EXPECT_EQ(Id((*sharedArray)[0]), Id(shared));
        EXPECT_EQ(Id((*sharedArray)[1]), Id((*t->m_subTextObjects)[1]->m_sharedMaterial));
        Ref<xk::Array<Ref<Material>>> instances;
        Run([&] { instances = t->get_materials(); });
        ASSERT_EQ(instances->get_Length(), 2);
        EXPECT_NE(Id((*instances)[0]), Id(shared));
        EXPECT_EQ(Id((*instances)[0]), Id(t->m_materialInstance));
        EXPECT_EQ(Id((*instances)[1]), Id((*t->m_subTextObjects)[1]->m_material));

        // A stand-in without the atlas changes nothing, nor does a shorter array's missing
        // entry.
        Ref<Material> other = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        Ref<Material> current = t->m_sharedMaterial;
        Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[1];
        Ref<Material> subMaterial = sub->m_sharedMaterial;
        Ref<xk::Array<Ref<Material>>> given = xk::Array<Ref<Material>>::New(1);
        (*given)[0] = other;
        Run([&] { t->set_sharedMaterials(given); });
        EXPECT_EQ(Id(t->m_sharedMaterial), Id(current));
        EXPECT_EQ(Id(sub->m_sharedMaterial), Id(subMaterial));
        Run([&] { t->set_sharedMaterials(nullptr); });
        EXPECT_EQ(Id(t->m_sharedMaterial), Id(current));
    }

    // The padding a text material needs around each glyph quad, from its shader's kind and
    // effects, alone and in a list; the ratios keyword and the masking property.
    TEST_F(CanvasTextTest, ShaderUtilitiesPadForTheMaterialsKindAndEffects)
    {
        using SU = ShaderUtilities;
        auto make = [](std::initializer_list<std::pair<SU::Slot, float>> values)
        {
            Ref<Material> m = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
            for (const auto& [slot, value] : values)
                m->SetFloat(SU::ID(slot), value);
            return m;
        };
        auto one = [](Ref<Material> m)
        {
            Ref<xk::Array<Ref<Material>>> list = xk::Array<Ref<Material>>::New(1);
            (*list)[0] = m;
            return list;
        };
        // A bitmap material's own padding is truncated and joins the extra 4.
        Ref<Material> bitmap = make({{SU::Padding, 2.9f}});
        EXPECT_FLOAT_EQ(SU::GetPadding(bitmap, true, false), 6.f);
        EXPECT_FLOAT_EQ(SU::GetPadding(bitmap, false, false), 2.f);
        EXPECT_FLOAT_EQ(SU::GetPadding(one(bitmap), true, false), 6.9f);
        // A plain distance-field material: its range only, plus the extra clamped to one.
        Ref<Material> field = make({{SU::GradientScale, 5.f},
                                    {SU::FaceDilate, 0.f},
                                    {SU::OutlineWidth, 0.f},
                                    {SU::OutlineSoftness, 0.f},
                                    {SU::WeightNormal, 0.f},
                                    {SU::WeightBold, 0.f}});
        EXPECT_FLOAT_EQ(SU::GetPadding(field, false, false), 1.25f);
        EXPECT_FLOAT_EQ(SU::GetPadding(field, true, false), 6.25f);
        EXPECT_FLOAT_EQ(SU::GetPadding(one(field), false, false), 0.25f);
        EXPECT_FLOAT_EQ(SU::GetPadding(one(field), true, false), 5.25f);
        EXPECT_FLOAT_EQ(SU::GetPadding(Ref<Material>(), true, false), 0.f);
        // (5 - 1) / 5 of the outline fits in the range: 0.2 x 0.8 x 5 + 1.25.
        field->SetFloat(SU::ID(SU::OutlineWidth), 0.2f);
        EXPECT_NEAR(SU::GetPadding(field, false, false), 0.8f + 1.25f, 1e-5f);
        EXPECT_NEAR(field->GetFloat(SU::ID(SU::ScaleRatioA)), 0.8f, 1e-6f);
        EXPECT_EQ(SU::GetFontExtent(field), KolviEngine::Vector4(0, 0, 0, 0));

        // Keywords live in a shader's sets: a bare shader declaring them stands in for the
        // distance-field shader.
        ::Shader* bare = ::Object::Produce<::Shader>();
        for (const char* keyword : {"RATIOS_OFF", "MASK_SOFT", "MASK_HARD", "MASK_TEX", "GLOW_ON"})
            bare->GetKeywordMaps().Create(keyword);
        ::Material* native = static_cast<::Material*>(Scripting::GetEngineObjectFromWrapper(field.raw()));
        native->SetShader(bare);
        for (const auto& [slot, value] : std::initializer_list<std::pair<SU::Slot, float>>{{SU::GradientScale, 5.f},
                                                                                           {SU::FaceDilate, 0.5f},
                                                                                           {SU::OutlineWidth, 0.f},
                                                                                           {SU::OutlineSoftness, 0.f},
                                                                                           {SU::WeightNormal, 0.f},
                                                                                           {SU::WeightBold, 0.f},
                                                                                           {SU::GlowOffset, 0.5f},
                                                                                           {SU::GlowOuter, 0.5f},
                                                                                           {SU::UnderlayOffsetX, 1.f},
                                                                                           {SU::UnderlayOffsetY, 0.f},
                                                                                           {SU::UnderlayDilate, 0.f},
                                                                                           {SU::UnderlaySoftness, 0.f}})
            field->SetFloat(SU::ID(slot), value);
        field->EnableKeyword(SU::Keyword_Ratios);
        SU::UpdateShaderRatios(field);
        for (SU::Slot ratio : {SU::ScaleRatioA, SU::ScaleRatioB, SU::ScaleRatioC})
            EXPECT_FLOAT_EQ(field->GetFloat(SU::ID(ratio)), 1.f) << int(ratio);
        // The glow counts only with its keyword: min(0.5 + 0.5 + 0.5, 1) x 5 + 1.25.
        EXPECT_FLOAT_EQ(SU::GetPadding(field, false, false), 0.5f * 5 + 1.25f);
        field->EnableKeyword(SU::Keyword_Glow);
        EXPECT_FLOAT_EQ(SU::GetPadding(field, false, false), 5.f + 1.25f);
        // Masking needs the clip rectangle property, whatever the keywords say.
        field->EnableKeyword(SU::Keyword_MASK_SOFT);
        EXPECT_FALSE(SU::IsMaskingEnabled(field));
        field->SetVector(SU::ID(SU::ClipRect), KolviEngine::Vector4(0, 0, 0, 0));
        EXPECT_TRUE(SU::IsMaskingEnabled(field));
        EXPECT_FALSE(SU::IsMaskingEnabled(Ref<Material>()));
        native->SetShader(nullptr);
        ::Object::DestroyAndFree(bare);
    }

    // Rectangle masking in the label's own material: the clip rectangle from the rectangle,
    // margins and softness; ended, the label draws the material it started from again.
    TEST_F(CanvasTextTest, RectMaskingClipsInTheLabelsOwnMaterialAndEndsOnTheOneItStartedFrom)
    {
        Ref<GLR_CanvasText> t = MakeDrawnText("I");
        Place(t->get_gameObject(), 10, 20, 200, 60);
        t->set_margin(KolviEngine::Vector4(4, 2, 6, 8));
        Ref<Material> source = t->m_sharedMaterial;
        ASSERT_TRUE(source);
        const int32_t clipRect = ShaderUtilities::ID(ShaderUtilities::ClipRect);
        Run([&] { t->TurnOnRectMasking(); });
        Ref<Material> own = t->m_sharedMaterial;
        ASSERT_TRUE(own);
        EXPECT_NE(Id(own), Id(source));
        EXPECT_TRUE(t->m_rectMaskingOn);
        EXPECT_EQ(Id(t->get_canvasRenderer()->GetMaterial(0)), Id(own));
        // Keywords and the clip rectangle live in a shader's sets: a bare shader declaring the
        // three masking keywords (the clip rectangle set on the material) stands in for the
        // distance-field shader.
        ::Shader* bare = ::Object::Produce<::Shader>();
        for (const char* keyword : {"MASK_SOFT", "MASK_HARD", "MASK_TEX"})
            bare->GetKeywordMaps().Create(keyword);
        ::Material* native = static_cast<::Material*>(Scripting::GetEngineObjectFromWrapper(own.raw()));
        native->SetShader(bare);
        own->SetVector(clipRect, KolviEngine::Vector4(0, 0, 0, 0));
        own->EnableKeyword(ShaderUtilities::Keyword_MASK_TEX);
        Run([&] { t->TurnOnRectMasking(); });
        EXPECT_EQ(Id(t->m_sharedMaterial), Id(own)) << "no second instance";
        EXPECT_TRUE(ShaderUtilities::HasKeyword(own, ShaderUtilities::Keyword_MASK_SOFT));
        EXPECT_FALSE(ShaderUtilities::HasKeyword(own, ShaderUtilities::Keyword_MASK_HARD));
        EXPECT_FALSE(ShaderUtilities::HasKeyword(own, ShaderUtilities::Keyword_MASK_TEX));
        // The inner rectangle, centred on the margins' middle.
        KolviEngine::Vector4 clip = own->GetVector(clipRect);
        EXPECT_FLOAT_EQ(clip.x, 9);
        EXPECT_FLOAT_EQ(clip.y, 23);
        EXPECT_FLOAT_EQ(clip.z, 95);
        EXPECT_FLOAT_EQ(clip.w, 25);
        // Softness min(min(4, 6), 3) = 3 and min(min(2, 8), 5) = 2 widen it; the offset is kept
        // and the rectangle written again at once.
        own->SetFloat(ShaderUtilities::ID(ShaderUtilities::MaskSoftnessX), 3);
        own->SetFloat(ShaderUtilities::ID(ShaderUtilities::MaskSoftnessY), 5);
        t->m_propertiesChanged = false;
        Run([&] { t->set_clipRectOffset(KolviEngine::Vector4(1, 2, 3, 4)); });
        EXPECT_FLOAT_EQ(t->get_clipRectOffset().y, 2);
        EXPECT_FLOAT_EQ(t->get_clipRectOffset().w, 4);
        clip = own->GetVector(clipRect);
        EXPECT_FLOAT_EQ(clip.z, 98);
        EXPECT_FLOAT_EQ(clip.w, 27);
        EXPECT_TRUE(t->m_propertiesChanged);
        native->SetShader(nullptr);

        Run([&] { t->TurnOffRectMasking(); });
        EXPECT_FALSE(t->m_rectMaskingOn);
        EXPECT_EQ(Id(t->m_sharedMaterial), Id(source));
        EXPECT_FALSE(t->m_materialInstance);
        EXPECT_EQ(Id(t->get_canvasRenderer()->GetMaterial(0)), Id(source));
        // Without an instance of its own there is nothing to end.
        Run([&] { t->TurnOffRectMasking(); });
        EXPECT_EQ(Id(t->m_sharedMaterial), Id(source));
        ::Object::DestroyAndFree(bare);
    }

    // The content bounds take the sub-meshes' characters too.
    // The distance-field scale a glyph carries follows how its canvas reaches the screen: an
    // overlay canvas takes out its own scale factor (a camera canvas without its camera is
    // drawn as one), a camera or world canvas takes the label's whole world scale.
    TEST_F(CanvasTextTest, TheDistanceFieldScaleFollowsTheCanvasRenderMode)
    {
        using KolviEngine::RenderMode;
        struct Case
        {
            RenderMode mode;
            float scaleFactor;
            bool withCamera, byScaleFactor;
        };
        const Case cases[] = {{RenderMode::ScreenSpaceOverlay, 2, false, true},
                              {RenderMode::ScreenSpaceOverlay, 1, false, true},
                              {RenderMode::ScreenSpaceCamera, 2, false, true},
                              {RenderMode::ScreenSpaceCamera, 2, true, false},
                              {RenderMode::WorldSpace, 2, false, false}};
        Ref<GameObject> cameraObject = MakeUI("Camera");
        AddNative(cameraObject, "Camera");
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.mode) * 10 + int(c.withCamera));
            Ref<KolviEngine::Canvas> canvas = m_Canvas->GetComponent<KolviEngine::Canvas>();
            canvas->set_renderMode(c.mode);
            canvas->set_scaleFactor(c.scaleFactor);
            canvas->set_worldCamera(c.withCamera ? cameraObject->GetComponent<KolviEngine::Camera>() : nullptr);
            Ref<GLR_CanvasText> t = MakeText("a");
            t->get_transform()->set_localScale(Vector3(3, 3, 3));
            Layout(t, "scaled");
            const float lossy = std::fabs(t->get_transform()->get_lossyScale().y);
            ASSERT_GT(lossy, 1);
            const GLR_TextInfo& info = *t->get_textInfo().get();
            float expected = (*info.characterInfo)[0].scale * lossy;
            if (c.byScaleFactor)
                expected /= canvas->get_scaleFactor();
            EXPECT_NEAR((*info.meshInfo)[0].uvs2->get_Item(0).y, expected, 1e-4f * expected);
            KolviEngine::Object::DestroyImmediate(t->get_gameObject());
        }
    }

    // A change of the label's world scale between layouts rescales the distance-field values it
    // already uploaded (their sign, which marks bold, kept) without laying the text out again; a
    // scale of 0 has nothing to scale from and lays the text out anew.
    TEST_F(CanvasTextTest, AWorldScaleChangeRescalesTheDistanceFieldWithoutALayout)
    {
        Ref<GLR_CanvasText> t = MakeText("a<b>b</b>c");
        Layout(t, "first");
        const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[0];
        const int32_t vertices = t->get_textInfo()->characterCount * 4;
        ASSERT_GT(vertices, 0);
        std::vector<float> before;
        for (int32_t i = 0; i < vertices; ++i)
            before.push_back(mesh.uvs2->get_Item(i).y);
        // Bold characters carry a negative scale.
        ASSERT_GT(before.front(), 0);
        ASSERT_LT(before[4], 0);
        int32_t layouts = 0;
        Ref<GLR_TextChangedHandler> counter =
            xk::MakeDelegate<GLR_TextChangedHandler>([&layouts](Ref<GLR_Text>) { ++layouts; });
        GLR_EventHub::TextChanged.Add(counter);
        t->get_transform()->set_localScale(Vector3(2, 2, 2));
        Run([&] { t->PerFrameUpdate(); });
        EXPECT_EQ(layouts, 0);
        for (int32_t i = 0; i < vertices; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(mesh.uvs2->get_Item(i).y, before[size_t(i)] * 2, 1e-4f * std::fabs(before[size_t(i)]));
        }
        // The renderer's mesh carries the rescaled channel.
        Ref<xk::Array<KolviEngine::Vector2>> uploaded = t->get_mesh()->get_uv2();
        ASSERT_TRUE(uploaded.raw());
        ASSERT_GE(uploaded->get_Length(), vertices);
        EXPECT_FLOAT_EQ((*uploaded)[0].y, mesh.uvs2->get_Item(0).y);
        t->get_transform()->set_localScale(Vector3(0, 0, 0));
        Run([&] { t->PerFrameUpdate(); });
        EXPECT_EQ(layouts, 1);
        GLR_EventHub::TextChanged.Remove(counter);
    }

    // The added-padding switch pads the label and each of its sub-meshes at once, both ways
    // (a plain material's padding is the extra 4 alone).
    TEST_F(CanvasTextTest, AddedPaddingReachesTheSubMeshesAtOnce)
    {
        Ref<GLR_CanvasText> t = MakeTextWithSubMesh("a", "b", "c");
        Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[1];
        ASSERT_TRUE(sub);
        ASSERT_FLOAT_EQ(sub->get_padding(), 0.f);
        for (const bool added : {true, false})
        {
            SCOPED_TRACE(added ? "on" : "off");
            Run([&] { t->set_addedPadding(added); });
            const float expected = added ? 4.f : 0.f;
            EXPECT_FLOAT_EQ(t->m_padding, expected);
            EXPECT_FLOAT_EQ(sub->get_padding(), expected);
            EXPECT_TRUE(t->get_havePropertiesChanged());
            Run([&] { Frame(); });
            EXPECT_FLOAT_EQ(sub->get_padding(), expected) << "after the next layout";
        }
    }

    // A pivot changed while the label was hidden (no rectangle change reaches it then) is the
    // sub-mesh's again at the next layout, so its characters stay over the label's.
    TEST_F(CanvasTextTest, TheLayoutGivesTheSubMeshesTheLabelsPivot)
    {
        Ref<GLR_CanvasText> t = MakeTextWithSubMesh("a", "b", "c");
        Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[1];
        ASSERT_TRUE(sub);
        Ref<KolviEngine::RectTransform> label = t->get_rectTransform();
        Ref<KolviEngine::RectTransform> child = xk::As<KolviEngine::RectTransform>(sub->get_transform());
        ASSERT_TRUE(label && child);
        ASSERT_EQ(child->get_pivot(), label->get_pivot());
        const KolviEngine::Vector2 moved(0.1f, 0.9f);
        ASSERT_NE(label->get_pivot(), moved);
        Run(
            [&]
            {
                t->get_gameObject()->SetActive(false);
                label->set_pivot(moved);
                t->get_gameObject()->SetActive(true);
                Frame();
            });
        EXPECT_EQ(label->get_pivot(), moved);
        EXPECT_EQ(child->get_pivot(), moved);
    }

    TEST_F(CanvasTextTest, ContentBoundsSpanTheSubMeshesToo)
    {
        Ref<GLR_CanvasText> t = MakeTextWithSubMesh("", "WWWW", "a");
        Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[1];
        ASSERT_TRUE(sub);
        const Bounds main = t->get_mesh()->get_bounds(), tagged = sub->get_mesh()->get_bounds();
        ASSERT_LT(tagged.get_min().x, main.get_min().x);
        const Bounds b = t->get_bounds();
        EXPECT_FLOAT_EQ(b.get_min().x, tagged.get_min().x);
        EXPECT_FLOAT_EQ(b.get_max().x, std::max(main.get_max().x, tagged.get_max().x));
        EXPECT_FLOAT_EQ(b.get_max().y, std::max(main.get_max().y, tagged.get_max().y));
        EXPECT_FLOAT_EQ(b.get_size().z, 0);
    }

    // A layout group asking again between layouts gets the kept answer; a changed text or a
    // moved rectangle measures again.
    TEST_F(CanvasTextTest, LayoutInputsMeasureOnlyAfterAChange)
    {
        Ref<GLR_CanvasText> t = MakeDrawnText("Some words");
        Ref<KolviEngine::RectTransform> rt = t->get_rectTransform();
        Run(
            [&]
            {
                t->CalculateLayoutInputHorizontal();
                t->CalculateLayoutInputVertical();
            });
        const float width = t->m_preferredWidthCache, height = t->m_preferredHeightCache;
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        // Marked values show whether a later call measured again.
        rt->set_hasChanged(false);
        t->m_preferredWidthCache = t->m_preferredHeightCache = -1;
        Run(
            [&]
            {
                t->CalculateLayoutInputHorizontal();
                t->CalculateLayoutInputVertical();
            });
        EXPECT_FLOAT_EQ(t->m_preferredWidthCache, -1);
        EXPECT_FLOAT_EQ(t->m_preferredHeightCache, -1);
        t->set_text(Str("Some words more"));
        Run(
            [&]
            {
                t->CalculateLayoutInputHorizontal();
                t->CalculateLayoutInputVertical();
            });
        EXPECT_GT(t->m_preferredWidthCache, width);
        EXPECT_FLOAT_EQ(t->m_preferredHeightCache, height);
        EXPECT_TRUE(t->m_layoutDirty);
        EXPECT_FALSE(t->m_layoutRecalcRequired);
        // A new rectangle: the next read measures again.
        Place(t->get_gameObject(), 0, 0, 40, 60);
        EXPECT_TRUE(t->m_preferredHeightDirty);
        Run([&] { EXPECT_GT(t->get_preferredHeight(), height) << "a narrower rectangle wraps the words"; });
    }

    // A sub-mesh culls like its owner: not at all when the owner ignores culling (a scrolling
    // input field's text), else when it lies outside the clip rectangle.
    TEST_F(CanvasTextTest, SubMeshesCullAsTheirOwnerDoes)
    {
        Ref<GLR_CanvasText> t = MakeTextWithSubMesh("a", "b", "c");
        Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[1];
        ASSERT_TRUE(sub);
        const KolviEngine::Rect away(5000, 5000, 10, 10);
        struct Case
        {
            bool ignored;
            bool culled;
        } const cases[] = {{true, false}, {false, true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.ignored ? "owner ignores culling" : "owner culls");
            sub->get_canvasRenderer()->set_cull(false);
            t->set_cullingIgnored(c.ignored);
            Run(
                [&]
                {
                    t->Cull(away, true);
                    sub->Cull(away, true);
                });
            EXPECT_EQ(t->get_canvasRenderer()->get_cull(), c.culled);
            EXPECT_EQ(sub->get_canvasRenderer()->get_cull(), c.culled);
        }
    }

    // A sub-mesh holds one reference on its fallback material: the same one set twice counts
    // once, a switch releases the old one, disabling releases the last. Fallbacks compare as
    // engine objects (a destroyed one is already "null"). The update of its own geometry only
    // says in the log that the owner uploads it.
    TEST_F(CanvasTextTest, ASubMeshHoldsOneReferenceOnItsFallbackMaterial)
    {
        Ref<GLR_CanvasText> t = MakeTextWithSubMesh("a", "b", "c");
        Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[1];
        ASSERT_TRUE(sub);
        // The owner answers presses for its text: a sub-mesh a canvas change registers as a
        // graphic must not catch what the owner lets through.
        EXPECT_FALSE(sub->get_raycastTarget());
        auto count = [](Ref<Material> m)
        {
            int64_t key = 0;
            Ref<GLR_FallbackMaterial> entry;
            if (!GLR_MaterialManager::fallbackLookup->TryGetValue(m->GetInstanceID(), key) ||
                !GLR_MaterialManager::fallbackMaterials->TryGetValue(key, entry))
                return -1;
            return int(entry->count);
        };
        Ref<Material> base = KolviEngine::UI::Graphic::get_defaultGraphicMaterial();
        Ref<Material> a, b;
        Run(
            [&]
            {
                a = GLR_MaterialManager::GetFallbackMaterial(xk::New<Material>(base), base);
                b = GLR_MaterialManager::GetFallbackMaterial(xk::New<Material>(base), base);
                sub->set_fallbackMaterial(a);
                sub->set_fallbackMaterial(a);
            });
        EXPECT_EQ(count(a), 1);
        EXPECT_EQ(Id(sub->get_sharedMaterial()), Id(a));
        Run([&] { sub->set_fallbackMaterial(b); });
        EXPECT_EQ(count(a), 0);
        EXPECT_EQ(count(b), 1);
        Run([&] { sub->set_enabled(false); });
        EXPECT_EQ(count(b), 0);
        EXPECT_FALSE(sub->get_fallbackMaterial());

        Ref<Material> gone = xk::New<Material>(base);
        Run(
            [&]
            {
                sub->set_enabled(true);
                sub->set_fallbackMaterial(gone);
                KolviEngine::Object::DestroyImmediate(gone);
                sub->set_fallbackMaterial(nullptr);
            });
        EXPECT_EQ(sub->m_fallbackMaterial.raw(), gone.raw());

        Logs().clear();
        Run([&] { sub->UpdateGeometry(); });
        ASSERT_EQ(Logs().size(), 1u);
        EXPECT_NE(Logs()[0].message.find("uploads the geometry"), std::string::npos);
    }

    // A fade of the label reaches the characters of its further materials.
    TEST_F(CanvasTextTest, FadesReachTheSubMeshes)
    {
        Ref<GLR_CanvasText> t = MakeTextWithSubMesh("a", "b", "c");
        Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[1];
        ASSERT_TRUE(sub);
        Run([&] { t->CrossFadeAlpha(0.25f, 0.1f, true); });
        for (int i = 0; i < 10; ++i)
            Run([&] { Frame(0.05); });
        EXPECT_FLOAT_EQ(t->get_canvasRenderer()->GetColor().a, 0.25f);
        EXPECT_FLOAT_EQ(sub->get_canvasRenderer()->GetColor().a, 0.25f);
        Run([&] { t->CrossFadeColor(KolviEngine::Color(1, 0, 0, 1), 0.1f, true, true); });
        for (int i = 0; i < 10; ++i)
            Run([&] { Frame(0.05); });
        EXPECT_FLOAT_EQ(sub->get_canvasRenderer()->GetColor().g, 0);
        EXPECT_FLOAT_EQ(sub->get_canvasRenderer()->GetColor().a, 1);
    }
    // An auto-sized container takes the size the text needs with nothing limiting it: the
    // width it takes unwrapped and the height of that one line, whatever its rectangle was.
    TEST_F(CanvasTextTest, AnAutoSizedContainerTakesTheUnwrappedSize)
    {
        Ref<GLR_CanvasText> t = MakeDrawnText("two words");
        t->set_wordWrapping(true);
        Place(t->get_gameObject(), 0, 0, 40, 60);
        float oneLine = 0, unwrapped = 0;
        Run(
            [&]
            {
                oneLine = t->MeasureHeightFor(Vector2(32767, 32767));
                unwrapped = t->MeasureWidth();
                ASSERT_GT(t->MeasureHeight(), 1.5f * oneLine) << "two lines in its rectangle";
                t->set_autoSizeContainer(true);
                t->Rebuild(KolviEngine::UI::CanvasUpdate::Prelayout);
            });
        const Vector2 size = t->get_rectTransform()->get_sizeDelta();
        EXPECT_NEAR(size.x, unwrapped, 0.01f);
        EXPECT_NEAR(size.y, oneLine, 0.01f);
    }
    // A component's text info starts with its records sized for a short text, the
    // component's mesh in its first buffer and one material; one without a component has no
    // mesh and room for more words.
    TEST_F(TextMeshTest, AComponentsTextInfoStartsWithItsMeshAndOneMaterial)
    {
        Ref<GLR_CanvasText> t = MakeText("a");
        Ref<GLR_TextInfo> own = xk::New<GLR_TextInfo>(Ref<System::Object>(t));
        Ref<GLR_TextInfo> bare = xk::New<GLR_TextInfo>();
        struct Case
        {
            const char* name;
            Ref<GLR_TextInfo> info;
            int32_t words;
            const void* mesh;
        } const cases[] = {{"a component's", own, 4, t->get_mesh().raw()}, {"without a component", bare, 16, nullptr}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.info->characterInfo->get_Length(), 8);
            EXPECT_EQ(c.info->wordInfo->get_Length(), c.words);
            EXPECT_EQ(c.info->linkInfo->get_Length(), 0);
            EXPECT_EQ(c.info->lineInfo->get_Length(), 2);
            EXPECT_EQ(c.info->pageInfo->get_Length(), 4);
            ASSERT_EQ(c.info->meshInfo->get_Length(), 1);
            EXPECT_EQ((*c.info->meshInfo)[0].mesh.raw(), c.mesh);
            EXPECT_EQ(c.info->materialCount, 1);
        }
    }
    // Laying out only fills the text info and leaves the drawn meshes, and tells no listener the
    // text changed (an input field would place its caret by another string's layout); an upload
    // of chosen channels hands just those from the buffers to the meshes.
    TEST_F(CanvasTextTest, LayingOutOnlyLeavesTheMeshesAndChannelsUploadAlone)
    {
        Ref<GLR_CanvasText> t = MakeDrawnText("abcd");
        Layout(t, "drawn");
        const int32_t drawn = t->get_mesh()->get_vertexCount();
        ASSERT_EQ(drawn, 16);
        int32_t changes = 0;
        Ref<GLR_TextChangedHandler> counter =
            xk::MakeDelegate<GLR_TextChangedHandler>([&changes](Ref<GLR_Text>) { ++changes; });
        GLR_EventHub::TextChanged.Add(counter);
        Ref<GLR_TextInfo> info;
        Run([&] { info = t->LayoutOnlyTextInfo(Str("xy")); });
        ASSERT_TRUE(info.raw());
        EXPECT_EQ(info->characterCount, 2);
        EXPECT_EQ(t->get_mesh()->get_vertexCount(), drawn);
        EXPECT_EQ(xk::test::Utf8(t->get_text().raw()), "abcd");
        EXPECT_EQ(changes, 0);

        Layout(t, "drawn again");
        EXPECT_EQ(changes, 1);
        GLR_EventHub::TextChanged.Remove(counter);
        GLR_MeshInfo& buffers = (*t->get_textInfo()->meshInfo)[0];
        const Vector2 before = (*t->get_mesh()->get_uv2())[0];
        const Vector3 position = (*t->get_mesh()->get_vertices())[0];
        buffers.uvs2->set_Item(0, Vector2(before.x, before.y * 3));
        buffers.vertices->set_Item(0, position + Vector3(5, 0, 0));
        Run([&] { t->UploadVertexChannels(4); });
        EXPECT_FLOAT_EQ((*t->get_mesh()->get_uv2())[0].y, before.y * 3);
        EXPECT_FLOAT_EQ((*t->get_mesh()->get_vertices())[0].x, position.x);
        Run([&] { t->UploadVertexChannels(); });
        EXPECT_FLOAT_EQ((*t->get_mesh()->get_vertices())[0].x, position.x + 5);
        // The vertices alone: the mesh keeps its texture coordinates and colours.
        const Vector2 uv = (*t->get_mesh()->get_uv())[1];
        const KolviEngine::Color32 colour = (*t->get_mesh()->get_colors32())[1];
        ASSERT_NE(uv, Vector2(0, 0));
        buffers.vertices->set_Item(0, position + Vector3(7, 0, 0));
        Run([&] { t->UploadVertexChannels(1); });
        EXPECT_FLOAT_EQ((*t->get_mesh()->get_vertices())[0].x, position.x + 7);
        EXPECT_EQ((*t->get_mesh()->get_uv())[1], uv);
        EXPECT_EQ((*t->get_mesh()->get_colors32())[1].a, colour.a);
    }
    // Emptying and growing the records: line records back at their empty sentinels, a larger
    // line array by the growth rule with the records kept, and mesh buffers cleared into their
    // meshes, copied, and reset.
    TEST_F(TextMeshTest, TextInfoRecordsEmptyAndGrowByTheirRules)
    {
        Ref<GLR_CanvasText> t = MakeText("one\ntwo");
        Layout(t, "two lines");
        GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.lineCount, 2);
        ASSERT_GT(t->get_mesh()->get_vertexCount(), 0);
        info.ClearLineInfo();
        for (int32_t l = 0; l < info.lineInfo->get_Length(); ++l)
        {
            const GLR_LineInfo& line = (*info.lineInfo)[l];
            EXPECT_EQ(line.characterCount, 0) << l;
            EXPECT_EQ(line.width, 0) << l;
            EXPECT_EQ(line.ascender, -32767) << l;
            EXPECT_EQ(line.descender, 32767) << l;
            EXPECT_EQ(line.extentsMin, Vector2(32767, 32767)) << l;
            EXPECT_EQ(line.extentsMax, Vector2(-32767, -32767)) << l;
        }
        (*info.lineInfo)[0].characterCount = 7;
        struct Case
        {
            int32_t size, length;
        } const cases[] = {{5, 8}, {1023, 1024}, {1024, 1280}, {2000, 2256}, {3, 2256}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.size);
            info.GrowLineArray(c.size);
            EXPECT_EQ(info.lineInfo->get_Length(), c.length);
            EXPECT_EQ((*info.lineInfo)[0].characterCount, 7);
            EXPECT_EQ((*info.lineInfo)[c.length - 1].extentsMin, Vector2(32767, 32767));
        }
        // Clearing keeps the slots and zeroes their positions, on the mesh too; copies of the
        // vertex data taken before stay as they were.
        const int32_t vertices = (*info.meshInfo)[0].vertices->get_Count();
        const Vector3 corner = (*info.meshInfo)[0].vertices->get_Item(2);
        ASSERT_NE(corner, Vector3(0, 0, 0));
        Run([&] { info.CopyMeshInfoVertexData(); });
        ASSERT_TRUE(info.meshInfoCopy.raw());
        ASSERT_EQ(info.meshInfoCopy->get_Length(), info.meshInfo->get_Length());
        Run([&] { info.ClearAllMeshInfo(); });
        EXPECT_EQ((*info.meshInfo)[0].vertexCount, 0);
        EXPECT_EQ((*info.meshInfo)[0].vertices->get_Count(), vertices);
        EXPECT_EQ((*info.meshInfo)[0].vertices->get_Item(2), Vector3(0, 0, 0));
        EXPECT_EQ((*t->get_mesh()->get_vertices())[2], Vector3(0, 0, 0));
        EXPECT_EQ((*info.meshInfoCopy)[0].vertices->get_Item(2), corner);
        EXPECT_EQ((*info.meshInfoCopy)[0].colors32->get_Count(), vertices);
        // Without the upload the mesh keeps its positions.
        Layout(t, "again");
        Run([&] { info.ClearMeshInfo(false); });
        EXPECT_EQ((*info.meshInfo)[0].vertices->get_Item(2), Vector3(0, 0, 0));
        EXPECT_EQ((*t->get_mesh()->get_vertices())[2], corner);
        // A change of vertex layout drops every slot.
        Run([&] { t->set_volumetric(true); });
        EXPECT_EQ((*info.meshInfo)[0].vertices->get_Count(), 0);
        EXPECT_EQ((*info.meshInfo)[0].triangles->get_Count(), 0);
    }
} // namespace textmesh_tests
