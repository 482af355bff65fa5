/*
 * Start runs a fixed series of shader and material calls and gathers the answers in one log line,
 * then LogMaterialProperties does the same for a second line. The order matters because the steps
 * build on each other: a copy is made from the baked material, given a keyword, and then written
 * back over the baked material. From then on `material` is changed for whatever else holds it.
 */
#include "ShaderProbe.h"

#include "KolviEngine/Texture.h"
#include "TestLogText.h"
#include "xk/exception.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::ShaderProbe, "Assembly-CSharp.dll", "", "ShaderProbe", xk::TA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Appends the names with commas between them, so A and B give "A,B". The null test sits in
        // the loop condition, so a null array appends nothing, just as an empty one does.
        void Keywords(LogLine& line, Ref<xk::Array<Ref<System::String>>> names)
        {
            for (int32_t i = 0; names && i < (*names).get_Length(); ++i)
            {
                if (i != 0)
                    line.Text(",");
                line.Str((*names)[i]);
            }
        }
    } // namespace

    void ShaderProbe::Start()
    {
        using KolviEngine::Material;
        using KolviEngine::Shader;
        // Without a material neither of the two usual lines is logged, since LogMaterialProperties
        // uses `material` without testing it.
        if (!material)
        {
            LogLine("[Shader] none").Post();
            return;
        }
        LogLine line("[Shader] id=");
        // Looks the name up twice and logs only whether the ids agree, not the id itself.
        line.Text(Shader::PropertyToID(u"_Color"_s) == Shader::PropertyToID(u"_Color"_s) ? "same" : "different");
        line.Text(" null=").Int(Shader::PropertyToID(nullptr));

        Ref<Material> copy = xk::New<Material>(material);
        line.Text(" copy=");
        Keywords(line, copy->get_shaderKeywords());
        // The setter takes the whole keyword list, so this one-element array replaces what the
        // copy had rather than adding to it.
        Ref<xk::Array<Ref<System::String>>> names = xk::Array<Ref<System::String>>::New(1);
        (*names)[0] = u"_PROBE_C"_s;
        copy->set_shaderKeywords(names);
        line.Text(" set=");
        Keywords(line, copy->get_shaderKeywords());
        line.Text(" pass0=").Bool(copy->SetPass(0));
        // Writes back in the other direction, so copied= shows whether the keyword set on the copy
        // reached the baked material.
        material->CopyPropertiesFromMaterial(copy);
        line.Text(" copied=");
        Keywords(line, material->get_shaderKeywords());
        try
        {
            // The typed null reference says that a shader is meant, as Material can also be made
            // from another material. Only ArgumentNullException is caught; another exception would
            // leave Start before the line is posted.
            xk::New<Material>(Ref<Shader>());
            line.Text(" argnull=none");
        }
        catch (const xk::Thrown<System::ArgumentNullException>& e)
        {
            line.Text(" argnull=").Str(e.get()->get_ParamName());
        }
        line.Post();
        LogMaterialProperties();
    }

    void ShaderProbe::LogMaterialProperties()
    {
        using KolviEngine::Material;
        using KolviEngine::Shader;
        using KolviEngine::Vector2;
        using KolviEngine::Vector4;
        LogLine line("[Material] ");
        line.Text("default=").Str(material->get_shader()->get_name());
        // A built-in shader found by name, with a float, a colour and a texture property.
        Ref<Shader> shader = Shader::Find(u"TextMesh/Mobile Distance Field"_s);
        line.Text(" find=").Text(shader ? "found" : "null");
        line.Text(" unknown=").Text(Shader::Find(u"No/Such Shader"_s) ? "found" : "null");
        // The line then ends after unknown=, and the fields that need a material of this shader
        // are left out.
        if (!shader)
        {
            line.Post();
            return;
        }
        Ref<Material> made = xk::New<Material>(shader);
        line.Text(" shader=").Str(made->get_shader()->get_name());
        line.Text(" supported=").Bool(shader->get_isSupported());
        line.Text(" passes=").Int(made->get_passCount());
        line.Text(" has=").Bool(made->HasProperty(u"_Sharpness"_s)).Text(",").Bool(made->HasProperty(u"_Nope"_s));
        // Set as an int and read back as a float: 3 shows as 3.00 when both calls reach the same
        // value.
        made->SetInt(u"_Sharpness"_s, 3);
        line.Text(" float=").Fixed(made->GetFloat(u"_Sharpness"_s), 2);
        // Set as a vector and read as a colour. The four components differ, so swapped channels
        // would show in the line.
        made->SetVector(u"_FaceColor"_s, Vector4(1, 2, 3, 4));
        KolviEngine::Color face = made->GetColor(u"_FaceColor"_s);
        line.Text(" color=").Fixed(face.r, 1).Text(",").Fixed(face.g, 1).Text(",").Fixed(face.b, 1).Text(",").Fixed(
            face.a, 1);
        Ref<KolviEngine::Texture2D> white = KolviEngine::Texture2D::get_whiteTexture();
        made->set_mainTexture(white);
        // Compares the raw references, so only the very same texture object counts as "same".
        line.Text(" texture=").Text(made->get_mainTexture().raw() == white.raw() ? "same" : "other");
        // The scale goes through the main-texture accessors and the offset through the property
        // name, so both ways are exercised.
        made->set_mainTextureScale(Vector2(2, 3));
        made->SetTextureOffset(u"_MainTex"_s, Vector2(0.5f, 0.25f));
        Vector2 scale = made->get_mainTextureScale();
        Vector2 offset = made->GetTextureOffset(u"_MainTex"_s);
        line.Text(" scale=").Fixed(scale.x, 2).Text(",").Fixed(scale.y, 2);
        line.Text(" offset=").Fixed(offset.x, 2).Text(",").Fixed(offset.y, 2);
        line.Post();
    }
} // namespace TestBundle
