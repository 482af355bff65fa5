#include "KolviEngine/Shader.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Shader, "KolviEngine.CoreModule.dll", "KolviEngine", "Shader", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD_AS(".ctor", ctor, xk::MA_Private | xk::MA_SpecialName | xk::MA_RTSpecialName)
    XK_STATIC_METHOD_SIG(PropertyToID, int32_t(Ref<System::String>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(PropertyToID, "KolviEngine.Shader::PropertyToID(System.String)", int32_t(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Material, "KolviEngine.CoreModule.dll", "KolviEngine", "Material", xk::TA_Public)
    XK_CTOR_SIG(void(Ref<KolviEngine::Shader>))
    XK_CTOR_SIG(void(Ref<KolviEngine::Material>))
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_METHOD(SetPass, xk::MA_Public)
    XK_METHOD(CopyPropertiesFromMaterial, xk::MA_Public)
    XK_METHOD(get_shaderKeywords, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_shaderKeywords, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(CreateWithShader, "KolviEngine.Material::CreateWithShader(KolviEngine.Material,KolviEngine.Shader)", void(Ref<Self>, Ref<KolviEngine::Shader>))
    XK_INTERNAL_CALL(CreateWithMaterial, "KolviEngine.Material::CreateWithMaterial(KolviEngine.Material,KolviEngine.Material)", void(Ref<Self>, Ref<KolviEngine::Material>))
    XK_INTERNAL_CALL(CreateWithString, "KolviEngine.Material::CreateWithString(KolviEngine.Material)", void(Ref<Self>))
    XK_INTERNAL_CALL(SetPass, "KolviEngine.Material::SetPass(System.Int32)", int32_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(CopyPropertiesFromMaterial, "KolviEngine.Material::CopyPropertiesFromMaterial(KolviEngine.Material)", void(Ref<Self>, Ref<KolviEngine::Material>))
    XK_INTERNAL_CALL(GetShaderKeywords, "KolviEngine.Material::GetShaderKeywords()", Ref<xk::Array<Ref<System::String>>>(Ref<Self>))
    XK_INTERNAL_CALL(SetShaderKeywords, "KolviEngine.Material::SetShaderKeywords(System.String[])", void(Ref<Self>, Ref<xk::Array<Ref<System::String>>>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    int32_t Shader::PropertyToID(Ref<System::String> name)
    {
        return XK_CALL(PropertyToID)(name);
    }

    void Shader::ctor() {}

    void Material::ctor(Ref<Shader> shader)
    {
        XK_CALL(CreateWithShader)(this, shader);
    }

    void Material::ctor(Ref<Material> source)
    {
        XK_CALL(CreateWithMaterial)(this, source);
    }

    void Material::ctor(Ref<System::String> contents)
    {
        XK_CALL(CreateWithString)(this);
    }

    bool Material::SetPass(int32_t pass)
    {
        return XK_CALL(SetPass)(this, pass) != 0;
    }

    void Material::CopyPropertiesFromMaterial(Ref<Material> other)
    {
        XK_CALL(CopyPropertiesFromMaterial)(this, other);
    }

    Ref<xk::Array<Ref<System::String>>> Material::get_shaderKeywords()
    {
        return XK_CALL(GetShaderKeywords)(this);
    }

    void Material::set_shaderKeywords(Ref<xk::Array<Ref<System::String>>> value)
    {
        XK_CALL(SetShaderKeywords)(this, value);
    }
} // namespace KolviEngine
