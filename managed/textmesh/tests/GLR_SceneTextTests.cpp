// The 3-D text component on a game object of its own: point sizes in world units, scale changes,
// outline widths, the container's rectangle, volumetric characters, rect masking, a first line
// that does not fit, a scriptable pipeline's rebuilds, held transforms, the material's look and
// instances, and what each property write records.

#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Rendering/RenderPipeline.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "textmesh/GLR_EventHub.h"
#include "textmesh/GLR_Settings.h"
#include "textmesh/GLR_TextContainer.h"
#include "textmesh/GLR_UpdateManager.h"
#include "textmesh/ShaderUtilities.h"
#include "textmesh/tests/TextMeshTestFixture.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace textmesh_tests
{
    TEST_F(SceneTextTest, PointSizesBecomeWorldUnitsUnlessOrthographic)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("H");
                t->ForceMeshUpdate();
                ASSERT_EQ(t->get_textInfo()->characterCount, 1);
                const float world = QuadHeight(t);
                EXPECT_GT(world, 0);
                t->set_orthographic(true);
                t->ForceMeshUpdate();
                EXPECT_NEAR(QuadHeight(t) / world, 10.0f, 1e-3f);
                // The renderer draws the font asset's material; the mesh filter shows the mesh.
                EXPECT_TRUE(xk::ReferenceEquals(t->get_renderer()->get_sharedMaterial(), m_Asset->material));
                EXPECT_EQ(t->get_mesh()->get_vertexCount(), 4);
            });
    }

    TEST_F(SceneTextTest, ALossyScaleChangeRescalesTheFieldWithoutALayoutAlsoAfterReEnabling)
    {
        Run(
            [&]
            {
                Ref<GameObject> parent = MakeUI("Parent");
                Ref<GLR_SceneText> t = MakeSceneText("Hi", parent);
                Frame();
                GLR_UpdateManager::get_instance()->DrainQueues();
                const GLR_MeshInfo& info = (*t->get_textInfo()->meshInfo)[0];
                ASSERT_GT(info.vertexCount, 0);
                const float sdf = info.uvs2->get_Item(0).y;
                const Vector3 corner = info.vertices->get_Item(0);
                // Disabled and enabled again, the component still follows the scale.
                t->set_enabled(false);
                t->set_enabled(true);
                GLR_UpdateManager::get_instance()->DrainQueues();
                parent->get_transform()->set_localScale(Vector3(1, 2, 1));
                GLR_UpdateManager::get_instance()->DrainQueues();
                const GLR_MeshInfo& after = (*t->get_textInfo()->meshInfo)[0];
                EXPECT_NEAR(after.uvs2->get_Item(0).y, 2 * sdf, 1e-5f);
                EXPECT_FLOAT_EQ(after.vertices->get_Item(0).x, corner.x);
                EXPECT_FLOAT_EQ(after.vertices->get_Item(0).y, corner.y);
            });
    }

    // A script that moves the laid-out vertices uploads them alone: the meshes keep their texture
    // coordinates and colours.
    TEST_F(SceneTextTest, UploadingTheVerticesAloneKeepsTheOtherChannels)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("Hi");
                t->ForceMeshUpdate();
                GLR_MeshInfo& buffers = (*t->get_textInfo()->meshInfo)[0];
                const Vector3 position = (*t->get_mesh()->get_vertices())[0];
                const Vector2 uv = (*t->get_mesh()->get_uv())[1];
                const KolviEngine::Color32 colour = (*t->get_mesh()->get_colors32())[1];
                ASSERT_NE(uv, Vector2(0, 0));
                buffers.vertices->set_Item(0, position + Vector3(3, 0, 0));
                t->UploadVertexChannels(1);
                EXPECT_FLOAT_EQ((*t->get_mesh()->get_vertices())[0].x, position.x + 3);
                EXPECT_EQ((*t->get_mesh()->get_uv())[1], uv);
                EXPECT_EQ((*t->get_mesh()->get_colors32())[1].a, colour.a);
            });
    }

    // Under a parent mirrored upside down the distance-field scales stay positive (as large as
    // upright), while the component keeps the signed scale it last laid out at.
    TEST_F(SceneTextTest, AMirroredParentKeepsPositiveFieldScalesAndTheSignedScale)
    {
        Run(
            [&]
            {
                Ref<GameObject> parent = MakeUI("Parent");
                Ref<GLR_SceneText> t = MakeSceneText("Hi", parent);
                t->ForceMeshUpdate();
                const float upright = (*t->get_textInfo()->meshInfo)[0].uvs2->get_Item(0).y;
                ASSERT_GT(upright, 0);
                parent->get_transform()->set_localScale(Vector3(1, -2, 1));
                t->ForceMeshUpdate();
                EXPECT_NEAR((*t->get_textInfo()->meshInfo)[0].uvs2->get_Item(0).y, 2 * upright, 1e-5f);
                EXPECT_FLOAT_EQ(t->m_lastWorldScaleY, -2);
            });
    }

    // (The fixture's materials carry no shader, so keywords are checked in the player.)
    TEST_F(SceneTextTest, OutlineWidthsAreClampedIntoTheRenderersOwnMaterial)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("M");
                t->set_maskMode(3);
                EXPECT_EQ(t->get_maskMode(), 3);
                const int32_t width = ShaderUtilities::ID(ShaderUtilities::OutlineWidth);
                t->ApplyOutlineWidth(1.7f);
                EXPECT_FLOAT_EQ(t->get_renderer()->get_material()->GetFloat(width), 1);
                t->ApplyOutlineWidth(-0.2f);
                EXPECT_FLOAT_EQ(t->get_renderer()->get_material()->GetFloat(width), 0);
                // From then on the component draws the renderer's own copy.
                EXPECT_TRUE(xk::ReferenceEquals(t->m_sharedMaterial, t->get_renderer()->get_material()));
                EXPECT_FALSE(xk::ReferenceEquals(t->m_sharedMaterial, m_Asset->material));
            });
    }

    TEST_F(SceneTextTest, TheContainerKeepsPivotAnchorSizeAndMarginsInStep)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("C");
                Ref<GLR_TextContainer> c = t->get_gameObject()->AddComponent<GLR_TextContainer>();
                // Changes reach the rect transform once the container holds it.
                c->get_rectTransform();
                c->set_pivot(Vector2(0.5f, 0.5f));
                EXPECT_EQ(c->get_anchorPosition(), GLR_ContainerAnchor::Middle);
                c->set_pivot(Vector2(0.3f, 0.7f));
                EXPECT_EQ(c->get_anchorPosition(), GLR_ContainerAnchor::Custom);
                c->set_anchorPosition(GLR_ContainerAnchor::TopRight);
                EXPECT_FLOAT_EQ(c->get_pivot().x, 1);
                EXPECT_FLOAT_EQ(c->get_pivot().y, 1);
                c->set_anchorPosition(GLR_ContainerAnchor::Custom);
                EXPECT_FLOAT_EQ(c->get_pivot().x, 0);
                EXPECT_FLOAT_EQ(c->get_pivot().y, 0);

                c->set_pivot(Vector2(0.5f, 0.5f));
                c->set_size(Vector2(200, 50));
                const Vector3 expected[4] = {{-100, -25, 0}, {-100, 25, 0}, {100, 25, 0}, {100, -25, 0}};
                for (int i = 0; i < 4; ++i)
                {
                    EXPECT_FLOAT_EQ((*c->get_corners())[i].x, expected[i].x) << i;
                    EXPECT_FLOAT_EQ((*c->get_corners())[i].y, expected[i].y) << i;
                }
                EXPECT_FLOAT_EQ(c->get_rectTransform()->get_sizeDelta().x, 200);
                c->set_hasChanged(false);
                c->set_size(Vector2(200, 50));
                EXPECT_FALSE(c->get_hasChanged());
                c->set_width(200);
                EXPECT_TRUE(c->get_hasChanged());
                EXPECT_FALSE(c->get_isDefaultWidth());

                c->set_margins(Vector4(1, 2, 3, 4));
                EXPECT_FLOAT_EQ(t->get_margin().y, 2);
                c->set_hasChanged(false);
                c->set_margins(Vector4(1.000001f, 2, 3, 4));
                EXPECT_FALSE(c->get_hasChanged());

                // The rect transform's own changes come back: a size delta of exactly the
                // 100 x 100 default leaves the size alone, its pivot is still adopted.
                Ref<KolviEngine::RectTransform> rt = c->get_rectTransform();
                rt->set_sizeDelta(Vector2(100, 100));
                rt->set_pivot(Vector2(0, 1));
                c->OnRectTransformDimensionsChange();
                EXPECT_FLOAT_EQ(c->get_width(), 200);
                EXPECT_FLOAT_EQ(c->get_height(), 50);
                EXPECT_EQ(c->get_anchorPosition(), GLR_ContainerAnchor::TopLeft);
                EXPECT_FLOAT_EQ(rt->get_sizeDelta().x, 200);
                rt->set_sizeDelta(Vector2(120, 80));
                c->OnRectTransformDimensionsChange();
                EXPECT_FLOAT_EQ(c->get_width(), 120);
                EXPECT_FLOAT_EQ(c->get_height(), 80);
                EXPECT_FLOAT_EQ((*c->get_corners())[2].x, 120);
                EXPECT_FLOAT_EQ((*c->get_corners())[0].y, -80);
            });
    }

    TEST_F(SceneTextTest, VolumetricCharactersTakeEightVerticesAndACopyOneFontSizeDeep)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("Hi");
                t->ForceMeshUpdate();
                const int32_t flat = (*t->get_textInfo()->meshInfo)[0].vertexCount;
                EXPECT_EQ(flat, 8);
                t->set_volumetric(true);
                t->ForceMeshUpdate();
                const GLR_MeshInfo& info = (*t->get_textInfo()->meshInfo)[0];
                ASSERT_EQ(info.vertexCount, 16);
                EXPECT_EQ(info.triangles->get_Count(), 72);
                // The back copy of the first character's corners lies one font size deeper.
                const Vector3 front = info.vertices->get_Item(0), back = info.vertices->get_Item(4);
                EXPECT_FLOAT_EQ(back.x, front.x);
                EXPECT_FLOAT_EQ(back.y, front.y);
                EXPECT_GT(back.z, front.z);
                EXPECT_EQ(info.colors32->get_Item(4).b, 128);
                EXPECT_EQ(t->get_mesh()->get_vertexCount(), 16);
            });
    }

    // The component's material masks a rectangle only when it has the clip-rectangle property
    // (a fixture material given that property stands in for the shader's): then turning
    // masking on and off and the mask modes set the three keywords.
    TEST_F(SceneTextTest, RectMaskingKeywordsFollowTheClipRectangleProperty)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneTextWithMaterial("M");
                t->ForceMeshUpdate();
                Ref<Material> m = t->m_sharedMaterial;
                ASSERT_TRUE(m);
                // Keywords live in a shader's keyword set: a bare shader declaring the three
                // masking keywords stands in for the distance-field shader.
                ::Shader* bare = ::Object::Produce<::Shader>();
                for (const char* keyword : {"MASK_SOFT", "MASK_HARD", "MASK_TEX"})
                    bare->GetKeywordMaps().Create(keyword);
                ::Material* native = static_cast<::Material*>(Scripting::GetEngineObjectFromWrapper(m.raw()));
                native->SetShader(bare);
                auto keywords = [&]
                {
                    std::string k;
                    for (Ref<System::String> name :
                         {ShaderUtilities::Keyword_MASK_SOFT, ShaderUtilities::Keyword_MASK_HARD,
                          ShaderUtilities::Keyword_MASK_TEX})
                        k += ShaderUtilities::HasKeyword(m, name) ? "1" : "0";
                    return k;
                };
                t->TurnOnRectMasking();
                EXPECT_EQ(keywords(), "000");
                EXPECT_FALSE(t->m_rectMaskingOn) << "no clip rectangle: nothing changes";

                m->SetVector(ShaderUtilities::ID(ShaderUtilities::ClipRect), KolviEngine::Vector4(-1, -1, 1, 1));
                m->EnableKeyword(ShaderUtilities::Keyword_MASK_TEX);
                t->TurnOnRectMasking();
                EXPECT_EQ(keywords(), "100");
                EXPECT_TRUE(t->m_rectMaskingOn);
                EXPECT_TRUE(ShaderUtilities::IsMaskingEnabled(m));
                EXPECT_TRUE(t->m_materialInstance) << "masking draws through an instance of its own";
                t->TurnOffRectMasking();
                EXPECT_EQ(keywords(), "000");
                EXPECT_FALSE(t->m_rectMaskingOn);

                struct ModeCase
                {
                    int32_t mode;
                    const char* keywords;
                };
                const ModeCase modes[] = {{1, "010"}, {2, "100"}, {3, "100"}, {0, "000"}};
                for (const ModeCase& c : modes)
                {
                    t->set_maskMode(c.mode);
                    EXPECT_EQ(t->get_maskMode(), c.mode);
                    EXPECT_EQ(keywords(), c.keywords) << "mode " << c.mode;
                }
                native->SetShader(nullptr);
                ::Object::DestroyAndFree(bare);
            });
    }

    // A text whose first line does not fit the rectangle: in ellipsis, truncate and linked
    // mode nothing is drawn (the main mesh is zeroed, not left with the previous text), and
    // an overflow in a mode without a masked rectangle ends masking.
    TEST_F(SceneTextTest, AFirstLineThatDoesNotFitLeavesNoTextAndEndsMasking)
    {
        Run(
            [&]
            {
                struct OverflowCase
                {
                    TextOverflowModes mode;
                    bool endsMasking;
                };
                const OverflowCase cases[] = {{TextOverflowModes::Ellipsis, true},
                                              {TextOverflowModes::Truncate, true},
                                              {TextOverflowModes::Linked, false}};
                for (const OverflowCase& c : cases)
                {
                    SCOPED_TRACE(int(c.mode));
                    if (!m_Asset->material)
                        m_Asset->material = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
                    Ref<GLR_SceneText> t = MakeSceneText("Hello");
                    t->set_overflowMode(c.mode);
                    t->ForceMeshUpdate();
                    Ref<Material> m = t->m_sharedMaterial;
                    ASSERT_TRUE(m);
                    m->SetVector(ShaderUtilities::ID(ShaderUtilities::ClipRect), KolviEngine::Vector4(-1, -1, 1, 1));
                    ASSERT_EQ(t->get_mesh()->get_vertexCount(), 20);
                    EXPECT_NE((*t->get_mesh()->get_vertices())[0].x, 0);
                    t->TurnOnRectMasking();
                    ASSERT_TRUE(t->m_rectMaskingOn);

                    t->get_rectTransform()->set_sizeDelta(Vector2(20, 0.01f));
                    t->ForceMeshUpdate();
                    EXPECT_EQ(t->get_textInfo()->characterCount, 0);
                    Ref<xk::Array<Vector3>> vertices = t->get_mesh()->get_vertices();
                    for (int32_t i = 0; vertices.raw() && i < vertices->get_Length(); ++i)
                        EXPECT_EQ((*vertices)[i], Vector3(0, 0, 0)) << i;
                    EXPECT_EQ(t->m_rectMaskingOn, !c.endsMasking);
                    t->TurnOffRectMasking();
                    KolviEngine::Object::DestroyImmediate(t->get_gameObject());
                }
            });
    }

    // A component that was never given a size takes the settings' rectangle of its class:
    // the 3-D one the scene size, every other the canvas size.
    TEST_F(SceneTextTest, ANewComponentTakesTheContainerSizeOfItsClass)
    {
        Ref<GLR_Settings> settings = GLR_Settings::get_instance();
        ASSERT_TRUE(settings);
        struct Case
        {
            const char* className;
            Vector2 expected;
        } const cases[] = {
            {"GLR_SceneText", settings->m_defaultSceneTextContainerSize},
            {"GLR_CanvasText", settings->m_defaultCanvasTextContainerSize},
        };
        EXPECT_NE(cases[0].expected, cases[1].expected);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.className);
            Run(
                [&]
                {
                    Ref<GameObject> go =
                        MakeUI("Made At Run Time",
                               std::string(c.className) == "GLR_CanvasText" ? m_Canvas : Ref<GameObject>());
                    if (std::string(c.className) == "GLR_CanvasText")
                        AddNative(go, "CanvasRenderer");
                    ASSERT_EQ(go->GetComponent<KolviEngine::RectTransform>()->get_sizeDelta(), Vector2(100, 100));
                    AddScriptOfClass(go, TextMeshClass(c.className));
                    EXPECT_EQ(go->GetComponent<KolviEngine::RectTransform>()->get_sizeDelta(), c.expected);

                    // A rectangle already given its size (a scene's empty label) keeps it.
                    Ref<GameObject> sized = MakeUI(
                        "Sized Before", std::string(c.className) == "GLR_CanvasText" ? m_Canvas : Ref<GameObject>());
                    if (std::string(c.className) == "GLR_CanvasText")
                        AddNative(sized, "CanvasRenderer");
                    sized->GetComponent<KolviEngine::RectTransform>()->set_sizeDelta(Vector2(300, 40));
                    AddScriptOfClass(sized, TextMeshClass(c.className));
                    EXPECT_EQ(sized->GetComponent<KolviEngine::RectTransform>()->get_sizeDelta(), Vector2(300, 40));
                });
        }
    }

    // Under a scriptable render pipeline no camera raises its pre-cull callback: the pipeline
    // manager's frame notification drains the queues before the pipeline renders.
    class NullPipeline : public KolviEngine::Rendering::RenderPipeline
    {
        XK_CLASS(NullPipeline, KolviEngine::Rendering::RenderPipeline)
      public:
        void Render(KolviEngine::Rendering::ScriptableRenderContext, Ref<xk::Array<Ref<KolviEngine::Camera>>>) override
        {
            ++renders;
        }
        static inline int renders = 0;
    };

    class NullPipelineAsset : public KolviEngine::Rendering::RenderPipelineAsset
    {
        XK_CLASS(NullPipelineAsset, KolviEngine::Rendering::RenderPipelineAsset)
      public:
        Ref<KolviEngine::Rendering::RenderPipeline> CreatePipeline() override { return xk::New<NullPipeline>(); }
    };

} // namespace textmesh_tests

// clang-format off
XK_BEGIN_CLASS(textmesh_tests::NullPipeline, "KolviUITests.dll", "Tests", "NullPipeline", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Render, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(textmesh_tests::NullPipelineAsset, "KolviUITests.dll", "Tests", "NullPipelineAsset", xk::TA_Public)
    XK_METHOD(CreatePipeline, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace textmesh_tests
{

    TEST_F(SceneTextTest, AScriptablePipelineDrainsTheRebuildQueuesBeforeItRenders)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("before");
                GLR_UpdateManager::get_instance()->DrainQueues();
                ASSERT_EQ(t->get_textInfo()->characterCount, 6);
                t->set_text(Str("after all"));
                ASSERT_TRUE(GLR_UpdateManager::get_instance()->graphicQueued->ContainsKey(t->GetInstanceID()));
                Ref<NullPipelineAsset> asset = KolviEngine::ScriptableObject::CreateInstance<NullPipelineAsset>();
                ASSERT_TRUE(asset);
                const int before = NullPipeline::renders;
                KolviEngine::Rendering::RenderPipelineManager::DoRenderLoop_Internal(
                    asset, xk::Array<Ref<KolviEngine::Camera>>::New(0), nullptr);
                EXPECT_EQ(NullPipeline::renders, before + 1);
                EXPECT_EQ(t->get_textInfo()->characterCount, 9);
                EXPECT_EQ(GLR_UpdateManager::get_instance()->graphicQueue->get_Count(), 0);
                KolviEngine::Rendering::RenderPipelineManager::s_CurrentPipeline = nullptr;
                KolviEngine::Rendering::RenderPipelineManager::s_CurrentPipelineAsset = nullptr;
            });
    }

    // A component holds its object's transforms, and looks them up again once the one held is
    // gone: a rect transform added to an object replaces its plain transform.
    TEST_F(SceneTextTest, TheHeldTransformsFollowARectTransformReplacingThePlainOne)
    {
        Run(
            [&]
            {
                Ref<GameObject> go = MakePlain("Plain");
                AddNative(go, "MeshFilter");
                AddNative(go, "MeshRenderer");
                go->SetActive(false);
                Ref<GLR_SceneText> t = go->AddComponent<GLR_SceneText>();
                Ref<KolviEngine::Transform> plain = t->get_transform();
                ASSERT_TRUE(plain);
                EXPECT_FALSE(t->get_rectTransform());
                AddNative(go, "RectTransform");
                ASSERT_FALSE(plain) << "the plain transform is replaced";
                Ref<KolviEngine::RectTransform> rect = go->GetComponent<KolviEngine::RectTransform>();
                ASSERT_TRUE(rect);
                EXPECT_EQ(t->get_transform().raw(), rect.raw());
                EXPECT_EQ(t->get_rectTransform().raw(), rect.raw());
            });
    }

    // Face and outline colour and width: read from the shared material (cached without one),
    // written through the subclass into its own material.
    TEST_F(SceneTextTest, FaceAndOutlineLookIsReadFromAndWrittenToTheMaterial)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneTextWithMaterial("M");
                const Color32 red(255, 0, 0, 255), blue(0, 0, 255, 128);
                t->set_faceColor(red);
                t->set_outlineColor(blue);
                t->set_outlineWidth(0.25f);
                Ref<Material> own = t->get_renderer()->get_material();
                EXPECT_EQ(Color32(own->GetColor(ShaderUtilities::ID(ShaderUtilities::FaceColor))).r, 255);
                EXPECT_EQ(Color32(own->GetColor(ShaderUtilities::ID(ShaderUtilities::OutlineColor))).b, 255);
                EXPECT_FLOAT_EQ(own->GetFloat(ShaderUtilities::ID(ShaderUtilities::OutlineWidth)), 0.25f);
                EXPECT_TRUE(GLR_Extensions::SameColor32(t->get_faceColor(), red));
                EXPECT_TRUE(GLR_Extensions::SameColor32(t->get_outlineColor(), blue));
                EXPECT_FLOAT_EQ(t->get_outlineWidth(), 0.25f);
                // The look went into the renderer's own copy, not the asset's material.
                EXPECT_FALSE(xk::ReferenceEquals(own, m_Asset->material));
                EXPECT_NE(Color32(m_Asset->material->GetColor(ShaderUtilities::ID(ShaderUtilities::FaceColor))).r, 255);
                // Without a material the cached values answer.
                t->m_sharedMaterial = nullptr;
                EXPECT_FLOAT_EQ(t->get_outlineWidth(), 0.25f);
            });
    }

    // The component's own material instance and the material arrays: the instance is a named
    // copy with the source's keywords; the arrays hold one entry per material of the layout.
    TEST_F(SceneTextTest, MaterialInstancesAndArraysFollowTheLayoutsMaterials)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneTextWithMaterial("abc");
                t->ForceMeshUpdate();
                Ref<Material> shared = t->m_sharedMaterial;
                Ref<Material> copy = t->MakeMaterialInstance(shared);
                EXPECT_FALSE(xk::ReferenceEquals(copy, shared));
                EXPECT_EQ(xk::test::Utf8(copy->get_name().raw()),
                          xk::test::Utf8(shared->get_name().raw()) + " (Instance)");
                EXPECT_EQ(copy->get_shaderKeywords()->get_Length(), shared->get_shaderKeywords()->get_Length());
                EXPECT_FALSE(t->MakeMaterialInstance(nullptr));
                Ref<xk::Array<Ref<Material>>> sharedArray = t->get_sharedMaterials();
                ASSERT_EQ(sharedArray->get_Length(), 1);
                EXPECT_TRUE(xk::ReferenceEquals((*sharedArray)[0], shared));
                // Reading `material` makes the component's own instance once.
                Ref<Material> instance = t->get_material();
                EXPECT_FALSE(xk::ReferenceEquals(instance, shared));
                EXPECT_TRUE(xk::ReferenceEquals(t->get_material(), instance));
                Ref<xk::Array<Ref<Material>>> instances = t->get_materials();
                ASSERT_EQ(instances->get_Length(), 1);
                EXPECT_TRUE(xk::ReferenceEquals((*instances)[0], instance));
                // Assigned shared materials: a missing entry is a null reference, as reading
                // its texture is; the material in use stays.
                Ref<Material> before = t->m_sharedMaterial;
                Ref<xk::Array<Ref<Material>>> missing = xk::Array<Ref<Material>>::New(1);
                EXPECT_THROW(t->set_sharedMaterials(missing), xk::Thrown<System::NullReferenceException>);
                EXPECT_TRUE(xk::ReferenceEquals(t->m_sharedMaterial, before));
            });
    }

    // What a property write records: some take effect even when the value is unchanged, some
    // mark the text changed but ask for no new mesh.
    TEST_F(SceneTextTest, PropertyWritesRecordTheirChangeAndAskForAMeshAsTheySay)
    {
        struct Case
        {
            const char* name;
            std::function<void(Ref<GLR_SceneText>)> write;
            bool changed, redraw;
        } const cases[] = {
            {"same vertex gradient", [](Ref<GLR_SceneText> t) { t->set_vertexGradient(t->get_vertexGradient()); }, true,
             true},
            {"same gradient preset", [](Ref<GLR_SceneText> t) { t->set_gradientPreset(t->get_gradientPreset()); }, true,
             true},
            {"same sprite asset", [](Ref<GLR_SceneText> t) { t->set_defaultSpriteAsset(t->get_defaultSpriteAsset()); },
             true, true},
            {"same quad order", [](Ref<GLR_SceneText> t) { t->set_reverseQuadOrder(0); }, true, true},
            {"same buffer shrinking", [](Ref<GLR_SceneText> t) { t->set_shrinkVertexBuffers(true); }, true, true},
            {"same overflow target flag", [](Ref<GLR_SceneText> t) { t->set_isOverflowTarget(false); }, true, true},
            {"same gradient switch", [](Ref<GLR_SceneText> t) { t->set_vertexGradientEnabled(false); }, false, false},
            {"same UV mode", [](Ref<GLR_SceneText> t) { t->set_uvHorizontalMode(TextureMappingOptions::Character); },
             false, false},
            {"auxiliary flag", [](Ref<GLR_SceneText> t) { t->set_auxiliaryFlag(false); }, true, false},
            {"culling ignored", [](Ref<GLR_SceneText> t) { t->set_cullingIgnored(true); }, true, false},
            {"colour tags ignored", [](Ref<GLR_SceneText> t) { t->set_ignoreColorTags(true); }, true, true},
            {"line shift", [](Ref<GLR_SceneText> t) { t->set_uvLineShift(0.5f); }, true, true},
            {"visible descender", [](Ref<GLR_SceneText> t) { t->set_keepVisibleDescender(false); }, true, true},
            {"build mode", [](Ref<GLR_SceneText> t) { t->set_buildMode(0); }, true, false},
            {"same build mode", [](Ref<GLR_SceneText> t) { t->set_buildMode(255); }, false, false},
            {"overlay", [](Ref<GLR_SceneText> t) { t->set_overlay(true); }, true, true},
            {"orthographic", [](Ref<GLR_SceneText> t) { t->set_orthographic(true); }, true, true},
            {"culling", [](Ref<GLR_SceneText> t) { t->set_culling(true); }, true, false},
            {"same culling", [](Ref<GLR_SceneText> t) { t->set_culling(false); }, false, false},
            {"refresh each update", [](Ref<GLR_SceneText> t) { t->set_refreshEachUpdate(true); }, false, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Run(
                [&]
                {
                    Ref<GLR_SceneText> t = MakeSceneText("abc");
                    GLR_UpdateManager::get_instance()->DrainQueues();
                    ASSERT_FALSE(t->m_propertiesChanged);
                    ASSERT_FALSE(t->m_verticesDirtyQueued);
                    c.write(t);
                    EXPECT_EQ(t->m_propertiesChanged, c.changed);
                    EXPECT_EQ(t->m_verticesDirtyQueued, c.redraw);
                    KolviEngine::Object::DestroyImmediate(t->get_gameObject());
                });
        }
    }
    // An auto-sized container takes the size the text needs with nothing limiting it.
    TEST_F(SceneTextTest, AnAutoSizedContainerTakesTheUnwrappedSize)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("two words");
                t->set_wordWrapping(true);
                Place(t->get_gameObject(), 0, 0, 8, 5);
                const float oneLine = t->MeasureHeightFor(Vector2(32767, 32767));
                const float unwrapped = t->MeasureWidth();
                ASSERT_GT(t->MeasureHeight(), 1.5f * oneLine) << "two lines in its rectangle";
                t->set_autoSizeContainer(true);
                t->Rebuild(KolviEngine::UI::CanvasUpdate::Prelayout);
                const Vector2 size = t->get_rectTransform()->get_sizeDelta();
                EXPECT_NEAR(size.x, unwrapped, 0.01f);
                EXPECT_NEAR(size.y, oneLine, 0.01f);
            });
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // Laying out another string fills the text info only: the meshes keep the drawn text, the
    // build mode is back at 255, and the next rebuild lays out the component's own text again.
    TEST_F(SceneTextTest, LayingOutOnlyLeavesTheMeshesAndTheNextRebuildShowsTheOwnText)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("abcd");
                t->ForceMeshUpdate();
                ASSERT_EQ(t->get_mesh()->get_vertexCount(), 16);
                Ref<GLR_TextInfo> info = t->LayoutOnlyTextInfo(Str("xy"));
                ASSERT_TRUE(info.raw());
                EXPECT_EQ(info->characterCount, 2);
                EXPECT_EQ(t->get_mesh()->get_vertexCount(), 16);
                EXPECT_EQ(t->m_buildMode, 255);
                t->RebuildNow();
                EXPECT_EQ(t->get_textInfo()->characterCount, 4);
                EXPECT_EQ(Utf8(t->get_text()), "abcd");
            });
    }

    // Emptying the meshes clears the buffers; with the upload the cleared buffers go to the mesh
    // (every vertex at the origin), without it the mesh keeps what it drew.
    TEST_F(SceneTextTest, EmptyingTheMeshesUploadsTheClearedBuffersOnlyWhenAsked)
    {
        for (bool upload : {false, true})
        {
            SCOPED_TRACE(upload ? "upload" : "buffers only");
            Run(
                [&]
                {
                    Ref<GLR_SceneText> t = MakeSceneText("ab");
                    t->ForceMeshUpdate();
                    ASSERT_EQ(t->get_mesh()->get_vertexCount(), 8);
                    const Vector3 drawn = (*t->get_mesh()->get_vertices())[2];
                    ASSERT_NE(drawn, Vector3(0, 0, 0));
                    t->EmptyMeshes(upload);
                    const GLR_MeshInfo& buffers = (*t->get_textInfo()->meshInfo)[0];
                    EXPECT_EQ(buffers.vertexCount, 0);
                    EXPECT_TRUE(xk::ReferenceEquals(buffers.mesh, t->get_mesh()));
                    Ref<xk::Array<Vector3>> vertices = t->get_mesh()->get_vertices();
                    ASSERT_EQ(vertices->get_Length(), 8) << "the mesh keeps its vertex count";
                    EXPECT_EQ((*vertices)[2], upload ? Vector3(0, 0, 0) : drawn);
                    KolviEngine::Object::DestroyImmediate(t->get_gameObject());
                });
        }
    }

    // Either form of the rebuild-now call rebuilds a disabled component.
    TEST_F(SceneTextTest, RebuildingNowLaysOutADisabledComponentWhateverTheFlag)
    {
        for (bool flag : {false, true})
        {
            SCOPED_TRACE(flag ? "true" : "false");
            Run(
                [&]
                {
                    Ref<GLR_SceneText> t = MakeSceneText("ab");
                    t->ForceMeshUpdate();
                    t->set_enabled(false);
                    t->set_text(Str("abc"));
                    t->RebuildNow(flag);
                    EXPECT_EQ(t->get_textInfo()->characterCount, 3);
                    EXPECT_FALSE(t->m_rebuildWhenInactive);
                    KolviEngine::Object::DestroyImmediate(t->get_gameObject());
                });
        }
    }
} // namespace textmesh_tests
