#include "ShaderProbe.h"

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
        if (!material)
        {
            LogLine("[Shader] none").Post();
            return;
        }
        LogLine line("[Shader] id=");
        line.Text(Shader::PropertyToID(u"_Color"_s) == Shader::PropertyToID(u"_Color"_s) ? "same" : "different");
        line.Text(" null=").Int(Shader::PropertyToID(nullptr));

        Ref<Material> copy = xk::New<Material>(material);
        line.Text(" copy=");
        Keywords(line, copy->get_shaderKeywords());
        Ref<xk::Array<Ref<System::String>>> names = xk::Array<Ref<System::String>>::New(1);
        (*names)[0] = u"_PROBE_C"_s;
        copy->set_shaderKeywords(names);
        line.Text(" set=");
        Keywords(line, copy->get_shaderKeywords());
        line.Text(" pass0=").Bool(copy->SetPass(0));
        material->CopyPropertiesFromMaterial(copy);
        line.Text(" copied=");
        Keywords(line, material->get_shaderKeywords());
        try
        {
            xk::New<Material>(Ref<Shader>());
            line.Text(" argnull=none");
        }
        catch (const xk::Thrown<System::ArgumentNullException>& e)
        {
            line.Text(" argnull=").Str(e.get()->get_ParamName());
        }
        line.Post();
    }
} // namespace TestBundle
