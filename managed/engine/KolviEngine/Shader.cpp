/*
 * Connects the managed shader and material classes to the engine: the tables register each type,
 * its methods and the signatures of its internal calls, and the bodies forward through XK_CALL. In
 * Material a name overload turns its string into an ID with Shader::PropertyToID and calls the ID
 * overload; the typed value accessors then go through an Impl method to the engine. Vectors travel
 * on the colour path. Texture scale and offset are read together as one Vector4 but written by
 * separate calls. An XK_CALL name has to match an entry in its class's table, so the two change
 * together.
 */
#include "KolviEngine/Shader.h"

#include "KolviEngine/Texture.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Shader, "KolviEngine.CoreModule.dll", "KolviEngine", "Shader", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD_AS(".ctor", ctor, xk::MA_Private | xk::MA_SpecialName | xk::MA_RTSpecialName)
    XK_METHOD(Find, xk::MA_Public)
    XK_METHOD(get_isSupported, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(PropertyToID, int32_t(Ref<System::String>), xk::MA_Public)
    XK_METHOD(WarmupAllShaders, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Find, "KolviEngine.Shader::Find(System.String)", Ref<KolviEngine::Shader>(Ref<System::String>))
    XK_INTERNAL_CALL(get_isSupported, "KolviEngine.Shader::get_isSupported()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(PropertyToID, "KolviEngine.Shader::PropertyToID(System.String)", int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(WarmupAllShaders, "KolviEngine.Shader::WarmupAllShaders()", void())
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ShaderVariantCollection, "KolviEngine.CoreModule.dll", "KolviEngine", "ShaderVariantCollection", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD_AS(".ctor", ctor, xk::MA_Public | xk::MA_SpecialName | xk::MA_RTSpecialName)
    XK_METHOD(get_shaderCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_variantCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isWarmedUp, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(WarmUp, xk::MA_Public)
    XK_METHOD(Clear, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.ShaderVariantCollection::Internal_Create(KolviEngine.ShaderVariantCollection)", void(Ref<Self>))
    XK_INTERNAL_CALL(get_shaderCount, "KolviEngine.ShaderVariantCollection::get_shaderCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_variantCount, "KolviEngine.ShaderVariantCollection::get_variantCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isWarmedUp, "KolviEngine.ShaderVariantCollection::get_isWarmedUp()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(WarmUp, "KolviEngine.ShaderVariantCollection::WarmUp()", void(Ref<Self>))
    XK_INTERNAL_CALL(Clear, "KolviEngine.ShaderVariantCollection::Clear()", void(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Material, "KolviEngine.CoreModule.dll", "KolviEngine", "Material", xk::TA_Public)
    XK_CTOR_SIG(void(Ref<KolviEngine::Shader>))
    XK_CTOR_SIG(void(Ref<KolviEngine::Material>))
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_METHOD(get_shader, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_color, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_color, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mainTexture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_mainTexture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mainTextureOffset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_mainTextureOffset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mainTextureScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_mainTextureScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(HasProperty, bool(int32_t), xk::MA_Public)
    XK_METHOD_SIG(HasProperty, bool(Ref<System::String>), xk::MA_Public)
    XK_METHOD(set_renderQueue, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(EnableKeyword, xk::MA_Public)
    XK_METHOD(DisableKeyword, xk::MA_Public)
    XK_METHOD(get_passCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetPass, xk::MA_Public)
    XK_METHOD(CopyPropertiesFromMaterial, xk::MA_Public)
    XK_METHOD(get_shaderKeywords, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_shaderKeywords, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(SetFloat, void(Ref<System::String>, float), xk::MA_Public)
    XK_METHOD_SIG(SetFloat, void(int32_t, float), xk::MA_Public)
    XK_METHOD(SetInt, xk::MA_Public)
    XK_METHOD_SIG(SetColor, void(Ref<System::String>, KolviEngine::Color), xk::MA_Public)
    XK_METHOD_SIG(SetColor, void(int32_t, KolviEngine::Color), xk::MA_Public)
    XK_METHOD_SIG(SetVector, void(Ref<System::String>, KolviEngine::Vector4), xk::MA_Public)
    XK_METHOD_SIG(SetVector, void(int32_t, KolviEngine::Vector4), xk::MA_Public)
    XK_METHOD(SetMatrix, xk::MA_Public)
    XK_METHOD_SIG(SetTexture, void(Ref<System::String>, Ref<KolviEngine::Texture>), xk::MA_Public)
    XK_METHOD_SIG(SetTexture, void(int32_t, Ref<KolviEngine::Texture>), xk::MA_Public)
    XK_METHOD_SIG(GetFloat, float(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(GetFloat, float(int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetColor, KolviEngine::Color(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(GetColor, KolviEngine::Color(int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetVector, KolviEngine::Vector4(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(GetVector, KolviEngine::Vector4(int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetTexture, Ref<KolviEngine::Texture>(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(GetTexture, Ref<KolviEngine::Texture>(int32_t), xk::MA_Public)
    XK_METHOD_SIG(SetTextureOffset, void(Ref<System::String>, KolviEngine::Vector2), xk::MA_Public)
    XK_METHOD_SIG(SetTextureScale, void(Ref<System::String>, KolviEngine::Vector2), xk::MA_Public)
    XK_METHOD_SIG(GetTextureOffset, KolviEngine::Vector2(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(GetTextureOffset, KolviEngine::Vector2(int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetTextureScale, KolviEngine::Vector2(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(GetTextureScale, KolviEngine::Vector2(int32_t), xk::MA_Public)
    XK_METHOD(SetFloatImpl, xk::MA_Private)
    XK_METHOD(SetColorImpl, xk::MA_Private)
    XK_METHOD(SetMatrixImpl, xk::MA_Private)
    XK_METHOD(SetTextureImpl, xk::MA_Private)
    XK_METHOD(GetFloatImpl, xk::MA_Private)
    XK_METHOD(GetColorImpl, xk::MA_Private)
    XK_METHOD(GetTextureImpl, xk::MA_Private)
    XK_METHOD(GetTextureScaleAndOffsetImpl, xk::MA_Private)
    XK_METHOD(SetTextureOffsetImpl, xk::MA_Private)
    XK_METHOD(SetTextureScaleImpl, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(CreateWithShader, "KolviEngine.Material::CreateWithShader(KolviEngine.Material,KolviEngine.Shader)", void(Ref<Self>, Ref<KolviEngine::Shader>))
    XK_INTERNAL_CALL(CreateWithMaterial, "KolviEngine.Material::CreateWithMaterial(KolviEngine.Material,KolviEngine.Material)", void(Ref<Self>, Ref<KolviEngine::Material>))
    XK_INTERNAL_CALL(CreateWithString, "KolviEngine.Material::CreateWithString(KolviEngine.Material)", void(Ref<Self>))
    XK_INTERNAL_CALL(get_shader, "KolviEngine.Material::get_shader()", Ref<KolviEngine::Shader>(Ref<Self>))
    XK_INTERNAL_CALL(HasProperty, "KolviEngine.Material::HasProperty(System.Int32)", int32_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_renderQueue, "KolviEngine.Material::set_renderQueue(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(EnableKeyword, "KolviEngine.Material::EnableKeyword(System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(DisableKeyword, "KolviEngine.Material::DisableKeyword(System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(get_passCount, "KolviEngine.Material::get_passCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(SetPass, "KolviEngine.Material::SetPass(System.Int32)", int32_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(CopyPropertiesFromMaterial, "KolviEngine.Material::CopyPropertiesFromMaterial(KolviEngine.Material)", void(Ref<Self>, Ref<KolviEngine::Material>))
    XK_INTERNAL_CALL(GetShaderKeywords, "KolviEngine.Material::GetShaderKeywords()", Ref<xk::Array<Ref<System::String>>>(Ref<Self>))
    XK_INTERNAL_CALL(SetShaderKeywords, "KolviEngine.Material::SetShaderKeywords(System.String[])", void(Ref<Self>, Ref<xk::Array<Ref<System::String>>>))
    XK_INTERNAL_CALL(SetFloatImpl, "KolviEngine.Material::SetFloatImpl(System.Int32,System.Single)", void(Ref<Self>, int32_t, float))
    XK_INTERNAL_CALL(SetColorImpl_Injected, "KolviEngine.Material::SetColorImpl_Injected(System.Int32,KolviEngine.Color&)", void(Ref<Self>, int32_t, const KolviEngine::Color*))
    XK_INTERNAL_CALL(SetMatrixImpl_Injected, "KolviEngine.Material::SetMatrixImpl_Injected(System.Int32,KolviEngine.Matrix4x4&)", void(Ref<Self>, int32_t, const KolviEngine::Matrix4x4*))
    XK_INTERNAL_CALL(SetTextureImpl, "KolviEngine.Material::SetTextureImpl(System.Int32,KolviEngine.Texture)", void(Ref<Self>, int32_t, Ref<KolviEngine::Texture>))
    XK_INTERNAL_CALL(GetFloatImpl, "KolviEngine.Material::GetFloatImpl(System.Int32)", float(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetColorImpl_Injected, "KolviEngine.Material::GetColorImpl_Injected(System.Int32,KolviEngine.Color&)", void(Ref<Self>, int32_t, KolviEngine::Color*))
    XK_INTERNAL_CALL(GetTextureImpl, "KolviEngine.Material::GetTextureImpl(System.Int32)", Ref<KolviEngine::Texture>(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetTextureScaleAndOffsetImpl_Injected, "KolviEngine.Material::GetTextureScaleAndOffsetImpl_Injected(System.Int32,KolviEngine.Vector4&)", void(Ref<Self>, int32_t, KolviEngine::Vector4*))
    XK_INTERNAL_CALL(SetTextureOffsetImpl_Injected, "KolviEngine.Material::SetTextureOffsetImpl_Injected(System.Int32,KolviEngine.Vector2&)", void(Ref<Self>, int32_t, const KolviEngine::Vector2*))
    XK_INTERNAL_CALL(SetTextureScaleImpl_Injected, "KolviEngine.Material::SetTextureScaleImpl_Injected(System.Int32,KolviEngine.Vector2&)", void(Ref<Self>, int32_t, const KolviEngine::Vector2*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ComputeShader, "KolviEngine.CoreModule.dll", "KolviEngine", "ComputeShader", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(FindKernel, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(FindKernel, "KolviEngine.ComputeShader::FindKernel(System.String)", int32_t(Ref<Self>, Ref<System::String>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        // The engine's shaders name their main colour and main texture this way.
        int32_t MaterialMainColorID()
        {
            // The ID is looked up at each use and not cached, so get_color and set_color each cost
            // one name lookup on top of the property access itself.
            return Shader::PropertyToID(u"_Color"_s);
        }
        int32_t MaterialMainTextureID()
        {
            // Shared by the texture, offset and scale accessors, which keeps all of them on the
            // same property.
            return Shader::PropertyToID(u"_MainTex"_s);
        }
    } // namespace

    // A null result is passed through unchanged. Test it before building a material from it, since
    // the Material constructor rejects a null shader.
    Ref<Shader> Shader::Find(Ref<System::String> name)
    {
        return XK_CALL(Find)(name);
    }

    // The internal call is declared to return int32_t, not bool, so the result is compared with
    // zero here and any nonzero value counts as true. The other flag getters in these classes
    // follow the same pattern.
    bool Shader::get_isSupported()
    {
        return XK_CALL(get_isSupported)(this) != 0;
    }

    // Static, so the internal call takes no wrapper. Because a name keeps its ID, code that
    // touches a property often can look it up once and use the ID overloads of Material from then
    // on.
    int32_t Shader::PropertyToID(Ref<System::String> name)
    {
        return XK_CALL(PropertyToID)(name);
    }

    // No native object is created here, unlike in the Material and ShaderVariantCollection
    // constructors, which each make a create call.
    void Shader::ctor() {}

    // Takes no argument and so cannot be narrowed; to warm a chosen set of variants, use
    // ShaderVariantCollection::WarmUp.
    void Shader::WarmupAllShaders()
    {
        XK_CALL(WarmupAllShaders)();
    }

    // The wrapper exists first and is handed to the engine to receive its native object.
    // Internal_Create returns nothing, so there is no handle to store here. The counts, WarmUp and
    // Clear depend on this call having run.
    void ShaderVariantCollection::ctor()
    {
        XK_CALL(Internal_Create)(this);
    }

    int32_t ShaderVariantCollection::get_shaderCount()
    {
        return XK_CALL(get_shaderCount)(this);
    }

    // Counts variants over the whole collection, while get_shaderCount counts shaders: one shader
    // held with three variants gives 1 there and 3 here.
    int32_t ShaderVariantCollection::get_variantCount()
    {
        return XK_CALL(get_variantCount)(this);
    }

    bool ShaderVariantCollection::get_isWarmedUp()
    {
        return XK_CALL(get_isWarmedUp)(this) != 0;
    }

    // Returns no result; get_isWarmedUp is the way to ask for the state afterwards.
    void ShaderVariantCollection::WarmUp()
    {
        XK_CALL(WarmUp)(this);
    }

    void ShaderVariantCollection::Clear()
    {
        XK_CALL(Clear)(this);
    }

    // There is no null test in this body, so the ArgumentNullException for a null shader has to
    // come out of the internal call. The same holds for the copying overload.
    void Material::ctor(Ref<Shader> shader)
    {
        XK_CALL(CreateWithShader)(this, shader);
    }

    // The new wrapper goes first and the source second. Both are Materials, so swapping them would
    // still compile.
    void Material::ctor(Ref<Material> source)
    {
        XK_CALL(CreateWithMaterial)(this, source);
    }

    // The parameter is unnamed because CreateWithString takes only the wrapper: the text stops
    // here, and two different strings lead to the same call.
    void Material::ctor(Ref<System::String>)
    {
        XK_CALL(CreateWithString)(this);
    }

    Ref<Shader> Material::get_shader()
    {
        return XK_CALL(get_shader)(this);
    }

    // Same result as GetColor with the name "_Color". On a shader without that property it reads
    // as (0, 0, 0, 0), which cannot be told from a stored transparent black; HasProperty can
    // separate the two.
    Color Material::get_color()
    {
        return GetColor(MaterialMainColorID());
    }

    void Material::set_color(Color value)
    {
        SetColor(MaterialMainColorID(), value);
    }

    Ref<Texture> Material::get_mainTexture()
    {
        return GetTexture(MaterialMainTextureID());
    }

    // Passing null clears the main texture, as it does in SetTexture.
    void Material::set_mainTexture(Ref<Texture> value)
    {
        SetTexture(MaterialMainTextureID(), value);
    }

    // Reads the combined scale and offset and returns the z and w half, so asking for both offset
    // and scale makes two engine calls.
    Vector2 Material::get_mainTextureOffset()
    {
        return GetTextureOffset(MaterialMainTextureID());
    }

    // Uses the ID overload of SetTextureOffset, which is private in C++ and absent from the
    // registration table: managed code has only the name form.
    void Material::set_mainTextureOffset(Vector2 value)
    {
        SetTextureOffset(MaterialMainTextureID(), value);
    }

    Vector2 Material::get_mainTextureScale()
    {
        return GetTextureScale(MaterialMainTextureID());
    }

    void Material::set_mainTextureScale(Vector2 value)
    {
        SetTextureScale(MaterialMainTextureID(), value);
    }

    // Overload for IDs that are already known. It calls the engine directly, without an Impl step
    // between.
    bool Material::HasProperty(int32_t nameID)
    {
        return XK_CALL(HasProperty)(this, nameID) != 0;
    }

    // A null name becomes ID -1 and is still passed on, so the answer for it comes from the engine
    // and not from a test here.
    bool Material::HasProperty(Ref<System::String> name)
    {
        return HasProperty(Shader::PropertyToID(name));
    }

    // The class has a setter only, so a caller that needs the value later has to remember it.
    void Material::set_renderQueue(int32_t value)
    {
        XK_CALL(set_renderQueue)(this, value);
    }

    void Material::EnableKeyword(Ref<System::String> keyword)
    {
        XK_CALL(EnableKeyword)(this, keyword);
    }

    void Material::DisableKeyword(Ref<System::String> keyword)
    {
        XK_CALL(DisableKeyword)(this, keyword);
    }

    int32_t Material::get_passCount()
    {
        return XK_CALL(get_passCount)(this);
    }

    // With a passCount of 2, passes 0 and 1 are accepted and 2 returns false. Check the result
    // before drawing, because a refused pass was not activated.
    bool Material::SetPass(int32_t pass)
    {
        return XK_CALL(SetPass)(this, pass) != 0;
    }

    // Values flow from other into this material, the reverse of the reading order in the call.
    void Material::CopyPropertiesFromMaterial(Ref<Material> other)
    {
        XK_CALL(CopyPropertiesFromMaterial)(this, other);
    }

    // The internal call is named GetShaderKeywords, without the accessor's prefix, so the XK_CALL
    // name differs from the method name here and in the setter.
    Ref<xk::Array<Ref<System::String>>> Material::get_shaderKeywords()
    {
        return XK_CALL(GetShaderKeywords)(this);
    }

    // Replaces the whole set instead of adding to it. The array {"A B", "C"} is joined to "A B C"
    // and gives three keywords, so what is read back need not match the array that was set. To
    // change a single keyword, use EnableKeyword or DisableKeyword.
    void Material::set_shaderKeywords(Ref<xk::Array<Ref<System::String>>> value)
    {
        XK_CALL(SetShaderKeywords)(this, value);
    }

    void Material::SetFloat(Ref<System::String> name, float value)
    {
        SetFloat(Shader::PropertyToID(name), value);
    }

    // End of the public float path: SetInt and the name overload both arrive here before
    // SetFloatImpl makes the engine call.
    void Material::SetFloat(int32_t nameID, float value)
    {
        SetFloatImpl(nameID, value);
    }

    void Material::SetInt(Ref<System::String> name, int32_t value)
    {
        // A float holds every integer exactly only up to 16777216 in magnitude. 16777217 is stored
        // as 16777216, so large IDs or bit masks do not survive; read the value back with
        // GetFloat.
        SetFloat(Shader::PropertyToID(name), float(value));
    }

    void Material::SetColor(Ref<System::String> name, Color value)
    {
        SetColor(Shader::PropertyToID(name), value);
    }

    // Also carries vectors, since SetVector ends here. A change made to colours at this point
    // would alter vector properties too.
    void Material::SetColor(int32_t nameID, Color value)
    {
        SetColorImpl(nameID, value);
    }

    void Material::SetVector(Ref<System::String> name, Vector4 value)
    {
        SetVector(Shader::PropertyToID(name), value);
    }

    void Material::SetVector(int32_t nameID, Vector4 value)
    {
        // The components are repacked by position: (1, 2, 3, 4) becomes r=1, g=2, b=3, a=4.
        // Nothing is clamped here, so values outside 0 to 1 go on unchanged, and GetVector undoes
        // the mapping in the same order.
        SetColor(nameID, Color(value.x, value.y, value.z, value.w));
    }

    // Exists only in the ID form; a caller with a name calls Shader::PropertyToID first.
    void Material::SetMatrix(int32_t nameID, Matrix4x4 value)
    {
        SetMatrixImpl(nameID, value);
    }

    void Material::SetTexture(Ref<System::String> name, Ref<Texture> value)
    {
        SetTexture(Shader::PropertyToID(name), value);
    }

    // Null is passed on as it is, because it is the request to clear the property.
    void Material::SetTexture(int32_t nameID, Ref<Texture> value)
    {
        SetTextureImpl(nameID, value);
    }

    float Material::GetFloat(Ref<System::String> name)
    {
        return GetFloat(Shader::PropertyToID(name));
    }

    // An absent property reads as 0, the same as a stored 0; use HasProperty where the difference
    // matters.
    float Material::GetFloat(int32_t nameID)
    {
        return GetFloatImpl(nameID);
    }

    Color Material::GetColor(Ref<System::String> name)
    {
        return GetColor(Shader::PropertyToID(name));
    }

    Color Material::GetColor(int32_t nameID)
    {
        return GetColorImpl(nameID);
    }

    Vector4 Material::GetVector(Ref<System::String> name)
    {
        return GetVector(Shader::PropertyToID(name));
    }

    Vector4 Material::GetVector(int32_t nameID)
    {
        // Vectors have no internal call of their own, so the value is fetched as a colour and
        // unpacked r, g, b, a into x, y, z, w. An absent property therefore gives a zero vector.
        Color color = GetColor(nameID);
        return Vector4(color.r, color.g, color.b, color.a);
    }

    Ref<Texture> Material::GetTexture(Ref<System::String> name)
    {
        return GetTexture(Shader::PropertyToID(name));
    }

    // Null can mean that the property is absent or that no texture is set.
    Ref<Texture> Material::GetTexture(int32_t nameID)
    {
        return GetTextureImpl(nameID);
    }

    void Material::SetTextureOffset(Ref<System::String> name, Vector2 value)
    {
        SetTextureOffset(Shader::PropertyToID(name), value);
    }

    // Sends only the offset. The scale is not read and written back, so the engine has to keep it.
    void Material::SetTextureOffset(int32_t nameID, Vector2 value)
    {
        SetTextureOffsetImpl(nameID, value);
    }

    void Material::SetTextureScale(Ref<System::String> name, Vector2 value)
    {
        SetTextureScale(Shader::PropertyToID(name), value);
    }

    void Material::SetTextureScale(int32_t nameID, Vector2 value)
    {
        SetTextureScaleImpl(nameID, value);
    }

    // Common source of both getters below: x and y are the scale, z and w the offset.
    Vector4 Material::GetTextureScaleAndOffset(int32_t nameID)
    {
        return GetTextureScaleAndOffsetImpl(nameID);
    }

    void Material::SetFloatImpl(int32_t nameID, float value)
    {
        XK_CALL(SetFloatImpl)(this, nameID, value);
    }

    void Material::SetColorImpl(int32_t nameID, Color value)
    {
        // The engine gets the address of the by-value parameter, which lives only until this
        // method returns, so the pointer is good for the length of the call and the caller's own
        // colour is not touched.
        XK_CALL(SetColorImpl_Injected)(this, nameID, &value);
    }

    void Material::SetMatrixImpl(int32_t nameID, Matrix4x4 value)
    {
        // Passed by address for the same reason as the colour: the "_Injected" calls take
        // structures by reference and not by value.
        XK_CALL(SetMatrixImpl_Injected)(this, nameID, &value);
    }

    void Material::SetTextureImpl(int32_t nameID, Ref<Texture> value)
    {
        XK_CALL(SetTextureImpl)(this, nameID, value);
    }

    float Material::GetFloatImpl(int32_t nameID)
    {
        return XK_CALL(GetFloatImpl)(this, nameID);
    }

    // The result buffer is zeroed before the call.
    Color Material::GetColorImpl(int32_t nameID)
    {
        // The internal call returns nothing and writes through the pointer. Starting from zero
        // gives a defined result even if it leaves the buffer alone.
        Color color(0.0f, 0.0f, 0.0f, 0.0f);
        XK_CALL(GetColorImpl_Injected)(this, nameID, &color);
        return color;
    }

    Ref<Texture> Material::GetTextureImpl(int32_t nameID)
    {
        return XK_CALL(GetTextureImpl)(this, nameID);
    }

    Vector4 Material::GetTextureScaleAndOffsetImpl(int32_t nameID)
    {
        // Zero in all four parts means a scale of (0, 0) as well as an offset of (0, 0) when
        // nothing is written, not the neutral scale of (1, 1).
        Vector4 scaleOffset(0.0f, 0.0f, 0.0f, 0.0f);
        XK_CALL(GetTextureScaleAndOffsetImpl_Injected)(this, nameID, &scaleOffset);
        return scaleOffset;
    }

    void Material::SetTextureOffsetImpl(int32_t nameID, Vector2 offset)
    {
        // Two floats go out here, while the read side returns four; there is no combined setter.
        XK_CALL(SetTextureOffsetImpl_Injected)(this, nameID, &offset);
    }

    void Material::SetTextureScaleImpl(int32_t nameID, Vector2 scale)
    {
        XK_CALL(SetTextureScaleImpl_Injected)(this, nameID, &scale);
    }

    Vector2 Material::GetTextureOffset(Ref<System::String> name)
    {
        return GetTextureOffset(Shader::PropertyToID(name));
    }

    Vector2 Material::GetTextureOffset(int32_t nameID)
    {
        Vector4 scaleOffset = GetTextureScaleAndOffset(nameID);
        // For a stored (2, 3, 0.5, 0.25) the offset is (0.5, 0.25). Swapping these with x and y
        // would return the scale.
        return Vector2(scaleOffset.z, scaleOffset.w);
    }

    Vector2 Material::GetTextureScale(Ref<System::String> name)
    {
        return GetTextureScale(Shader::PropertyToID(name));
    }

    Vector2 Material::GetTextureScale(int32_t nameID)
    {
        Vector4 scaleOffset = GetTextureScaleAndOffset(nameID);
        // The other half of the same vector: (2, 3, 0.5, 0.25) gives a scale of (2, 3).
        return Vector2(scaleOffset.x, scaleOffset.y);
    }

    // Kernel names are separate from property names: the string goes to the engine directly,
    // without PropertyToID, and the result is an index and not a property ID.
    int32_t ComputeShader::FindKernel(Ref<System::String> name)
    {
        return XK_CALL(FindKernel)(this, name);
    }
} // namespace KolviEngine
