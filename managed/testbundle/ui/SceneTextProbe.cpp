/*
 * Checks 3-D text by building, changing and measuring it over the first seven calls of LateUpdate,
 * with m_Frames as the clock. Call 1 makes two texts in code, call 3 reports on them and on the
 * scene's own texts, call 4 adds a renderer to lateText, call 6 changes two texts and call 7 reads
 * the mixed one again. Measuring comes calls after making or changing, because character counts,
 * vertices and materials are read from the built result. References that are null make their part
 * of the report drop out or print -1.
 */
#include "SceneTextProbe.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "textmesh/GLR_SceneText.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::SceneTextProbe, "Assembly-CSharp.dll", "", "SceneTextProbe", xk::TA_Public)
    XK_FIELD(textMesh, xk::FA_Public)
    XK_FIELD(sceneText, xk::FA_Public)
    XK_FIELD(mixedText, xk::FA_Public)
    XK_FIELD(lateText, xk::FA_Public)
    XK_FIELD(m_RuntimeText, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_GradientText, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Frames, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // A 3-D text made at run time on an object of its own at `position`.
        xk::Ref<Zavazozizu::GLR_SceneText> MakeRuntimeText(xk::Ref<System::String> name, KolviEngine::Vector3 position)
        {
            // The RectTransform is asked for when the object is created, so it is already there
            // when the text component is added.
            xk::Ref<xk::Array<xk::Ref<System::Type>>> types = xk::Array<xk::Ref<System::Type>>::New(1);
            (*types)[0] = xk::TypeOf<KolviEngine::RectTransform>();
            xk::Ref<KolviEngine::GameObject> go = xk::New<KolviEngine::GameObject>(name, types);
            // Placed before the text component is added, so the component starts at its final
            // position.
            go->get_transform()->set_position(position);
            return go->AddComponent<Zavazozizu::GLR_SceneText>();
        }

        // Writes red, green, blue and alpha as 0 to 255, separated by commas. It appends to the
        // caller's line and leaves posting to the caller.
        void PostColor(LogLine& line, KolviEngine::Color32 c)
        {
            line.Int(c.r).Text(",").Int(c.g).Text(",").Int(c.b).Text(",").Int(c.a);
        }
    } // namespace

    void SceneTextProbe::LateUpdate()
    {
        // Counts calls of LateUpdate, starting with 1 on the first; all steps below compare
        // against this number.
        ++m_Frames;
        if (m_Frames == 1)
        {
            // Made at run time, it takes the settings' 3-D container (20 x 5 units): its box's
            // top-left corner lies 10 units left of and 2.5 above its position.
            m_RuntimeText = MakeRuntimeText(u"Runtime Text"_s, KolviEngine::Vector3(2.5f, 3, 0));
            if (m_RuntimeText)
            {
                // With the position (2.5, 3), the box's top-left corner comes to 2.5 - 10 = -7.5
                // and 3 + 2.5 = 5.5, which are the numbers to hold against the left and top values
                // logged on frame 3.
                m_RuntimeText->set_fontSize(10);
                m_RuntimeText->set_color(KolviEngine::Color(1, 0, 1, 1));
                m_RuntimeText->set_text(u"Runtime"_s);
            }
            // Bottom right, its box's top-left corner at (3, -3.9): each character's top corners
            // red and bottom ones blue, its face colour halved in a material of its own, so
            // the texts sharing its font material keep their full colours.
            m_GradientText = MakeRuntimeText(u"Gradient Text"_s, KolviEngine::Vector3(13, -6.4f, 0));
            if (m_GradientText)
            {
                m_GradientText->set_fontSize(10);
                Zavazozizu::VertexGradient corners;
                // Equal colours on the left and right corners leave only a vertical change, from
                // red at the top to blue at the bottom.
                corners.topLeft = corners.topRight = KolviEngine::Color(1, 0, 0, 1);
                corners.bottomLeft = corners.bottomRight = KolviEngine::Color(0, 0, 1, 1);
                m_GradientText->set_vertexGradient(corners);
                m_GradientText->set_vertexGradientEnabled(true);
                // 128 of 255 is about half for each colour channel, with alpha left full. Frame 3
                // logs this value beside the font material's own, which shows whether the change
                // stayed with this text.
                m_GradientText->set_faceColor(KolviEngine::Color32(128, 128, 128, 255));
                m_GradientText->set_text(u"HHHH"_s);
                // The limit hides the fourth H but leaves it in the layout, which is why the two
                // widths on frame 3 are measured separately.
                m_GradientText->set_visibleCharacterLimit(3);
            }
        }
        if (m_Frames == 3 && m_GradientText)
        {
            // The renderer's material is the one the text draws with; the font's own material is
            // read further down for comparison.
            xk::Ref<KolviEngine::Material> own = m_GradientText->get_renderer()->get_sharedMaterial();
            xk::Ref<Zavazozizu::GLR_FontAsset> font = m_GradientText->get_font();
            LogLine line("[SceneText] gradient material=");
            line.Str(own ? own->get_name() : nullptr).Text(" face=");
            PostColor(line, m_GradientText->get_faceColor());
            line.Text(" shared face=");
            xk::Ref<KolviEngine::Material> shared = font ? font->material : nullptr;
            // With no font or no material the line gets a default Color32 and still keeps its four
            // numbers.
            PostColor(line, shared ? KolviEngine::Color32(shared->GetColor(u"_FaceColor"_s)) : KolviEngine::Color32());
            // Four characters laid out, three shown: the bounds of every character and of the
            // visible ones only, both from the characters' origins.
            line.Text(" all width=").Fixed(m_GradientText->TextBounds(false).get_size().x, 3);
            line.Text(" visible width=").Fixed(m_GradientText->TextBounds(true).get_size().x, 3);
            line.Post();
        }
        if (m_Frames == 3 && m_RuntimeText)
        {
            xk::Ref<KolviEngine::RectTransform> rt = m_RuntimeText->get_rectTransform();
            LogLine line("[SceneText] runtime size=");
            // A missing RectTransform prints as -1x-1; the 20 by 5 container prints as 20x5.
            line.Fixed(rt ? rt->get_sizeDelta().x : -1, 0).Text("x").Fixed(rt ? rt->get_sizeDelta().y : -1, 0);
            Zavazozizu::GLR_TextInfo* info = m_RuntimeText->get_textInfo().get();
            line.Text(" characters=").Int(info ? info->characterCount : -1);
            // The first character's entry may be read only when at least one character was laid
            // out, so an empty text gives a line without left and top.
            if (info && info->characterCount > 0)
                line.Text(" left=")
                    .Fixed((*info->characterInfo)[0].origin, 2)
                    .Text(" top=")
                    .Fixed((*info->characterInfo)[0].ascender, 2);
            line.Post();
        }
        // Starts a chain of frames 3, 4 and 7, of which one branch at most runs per call. The
        // frame 6 changes stand outside it, each with its own test.
        if (m_Frames == 3)
        {
            LogLine line("[SceneText] ready text mesh=\"");
            line.Str(textMesh ? textMesh->get_text() : nullptr).Text("\" scene text=\"");
            line.Str(sceneText ? sceneText->get_text() : nullptr).Text("\" characters=");
            // Prints -1 for a missing text or missing layout data, to be told from 0, which means
            // a text with no characters.
            line.Int(sceneText && sceneText->get_textInfo().raw() ? sceneText->get_textInfo()->characterCount : -1);
            line.Text(" vertices=")
                .Int(sceneText && sceneText->get_mesh() ? sceneText->get_mesh()->get_vertexCount() : -1);
            line.Post();
            // The whole mixed line depends on layout data being present, as nearly all its values
            // are read from it.
            if (mixedText && mixedText->get_textInfo().raw())
            {
                Zavazozizu::GLR_TextInfo& info = *mixedText->get_textInfo().get();
                LogLine mixed("[SceneText] mixed materials=");
                // Only mesh 0 is counted here, the text's own; the submesh children are counted
                // separately after it.
                mixed.Int(info.materialCount)
                    .Text(" vertices=")
                    .Int((*info.meshInfo)[0].vertexCount)
                    .Text(" submeshes=");
                mixed.Int(mixedText->GetComponentsInChildren<Zavazozizu::GLR_SubMesh>()->get_Length());
                // Only the first link is reported, and a text without links leaves the part out.
                if (info.linkCount > 0)
                {
                    Zavazozizu::GLR_LinkInfo& link = (*info.linkInfo)[0];
                    mixed.Text(" link=\"").Str(link.GetLinkId()).Text("\":\"").Str(link.GetLinkText()).Text("\"");
                }
                xk::Ref<xk::Array<xk::Ref<KolviEngine::Material>>> shared = mixedText->get_sharedMaterials();
                mixed.Text(" shared=");
                // A null array ends the loop at once. A null entry still takes its place between
                // the bars, so the position of a name is the index of its mesh.
                for (int32_t i = 0; shared && i < shared->get_Length(); ++i)
                    mixed.Text(i > 0 ? "|" : "").Str((*shared)[i] ? (*shared)[i]->get_name() : nullptr);
                // Takes the origins of the first and last laid-out characters; with a single
                // character both numbers come from the same entry.
                if (info.characterCount > 0)
                    mixed.Text(" first x=")
                        .Fixed((*info.characterInfo)[0].origin, 2)
                        .Text(" last x=")
                        .Fixed((*info.characterInfo)[info.characterCount - 1].origin, 2);
                mixed.Post();
            }
        }
        else if (m_Frames == 4 && lateText)
        {
            // The renderer is added in code and no material is assigned here, so a name in the log
            // comes from what adding it set up.
            xk::Ref<KolviEngine::MeshRenderer> renderer =
                lateText->get_gameObject()->AddComponent<KolviEngine::MeshRenderer>();
            LogLine line("[SceneText] late renderer material=");
            xk::Ref<KolviEngine::Material> material = renderer ? renderer->get_sharedMaterial() : nullptr;
            line.Str(material ? material->get_name() : nullptr);
            line.Post();
        }
        else if (m_Frames == 7 && mixedText)
        {
            // Reads the result of the text set on frame 6, one frame later, when it has had time
            // to be laid out again.
            Zavazozizu::GLR_TextInfo& info = *mixedText->get_textInfo().get();
            xk::Ref<xk::Array<xk::Ref<Zavazozizu::GLR_SubMesh>>> subs =
                mixedText->GetComponentsInChildren<Zavazozizu::GLR_SubMesh>();
            LogLine line("[SceneText] one font materials=");
            line.Int(info.materialCount).Text(" submeshes=").Int(subs->get_Length()).Text(" submesh vertices=");
            // Shows the first submesh's vertex count, or -1 if there is no submesh child to ask.
            line.Int(subs->get_Length() > 0 ? (*subs)[0]->get_mesh()->get_vertexCount() : -1);
            line.Post();
        }
        // Comes after the chain above, so frame 3 has already logged the mixed state before it is
        // replaced here.
        if (m_Frames == 6 && mixedText)
            mixedText->set_text(u"Sans only"_s);
        if (m_Frames == 6 && textMesh)
        {
            // The text is read back from the component for the log, so the line shows what was
            // stored.
            textMesh->set_text(u"Changed"_s);
            LogLine line("[SceneText] changed text mesh=\"");
            line.Str(textMesh->get_text()).Text("\"");
            line.Post();
        }
    }
} // namespace TestBundle
