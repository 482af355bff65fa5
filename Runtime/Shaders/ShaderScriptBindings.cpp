/*
 * Connects the script-side Shader and Material classes to their native objects. The small
 * functions in the unnamed namespace are the entry points: they turn wrappers, strings and arrays
 * into native values, raise script exceptions for unusable objects, and pass the work on. Calls
 * that need more than a conversion go through the ShaderScriptBindings namespace, which works on
 * native types and can be called from native code as well. Properties are addressed by the integer
 * that PropertyToID returns. RegisterShaderScriptBindings has to run before the entry points can
 * be registered under their script names.
 */
#include "Runtime/Shaders/ShaderScriptBindings.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <string>
#include <vector>

// A macro, so that the logged line number is that of the place reporting the error. The instance
// ID ties the message to an object, and 0 is passed when there is none.
#define ShaderBindingError(instanceID, ...)                                                                            \
    PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, (instanceID), __VA_ARGS__)

namespace
{
    // Resolves the object a script method was called on. A wrapper without a native object, or
    // with one of another type, raises a null reference exception. The dereference below relies on
    // that raise leaving the function.
    Material& MaterialSelf(ScriptingObjectPtr self)
    {
        Material* object = dynamic_kolvi_object_cast<Material>(Scripting::GetEngineObjectFromWrapper(self));
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // Like MaterialSelf, but for a parameter: the exception is an argument one and carries the
    // parameter's name, so the script author sees which argument was at fault.
    template <class T> T& ShaderBindingArgument(ScriptingObjectPtr wrapper, const char* parameterName)
    {
        T* object = dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(wrapper));
        if (object == nullptr)
            Scripting::RaiseArgumentNullException(parameterName);
        return *object;
    }

    // Sub-shader 0 of the material's shader: the one scripts address passes in.
    SubShader* FirstSubShader(Material& material)
    {
        // Returns null when there is no shader, no shader implementation or no sub-shader. Callers
        // treat that as having no passes.
        Shader* shader = material.GetShader();
        ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        return impl != nullptr && impl->GetSubShaderCount() > 0 ? &impl->GetSubShader(0) : nullptr;
    }

    int32_t Shader_PropertyToID(ScriptingStringPtr name)
    {
        return ShaderScriptBindings::PropertyToID(name);
    }

    // The shader argument is resolved before the material is created, so a bad argument raises its
    // exception without leaving a native material behind. The new material is then tied to the
    // wrapper the script is constructing.
    void Material_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
    {
        Scripting::ConnectManagedWrapper(
            self, ShaderScriptBindings::CreateWithShader(&ShaderBindingArgument<Shader>(shader, "shader")));
    }

    void Material_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
    {
        Scripting::ConnectManagedWrapper(
            self, ShaderScriptBindings::CreateWithMaterial(ShaderBindingArgument<Material>(source, "source")));
    }

    // Even this unsupported constructor connects a material, so the wrapper does not end up
    // without a native object.
    void Material_CreateWithString(ScriptingObjectPtr self)
    {
        Scripting::ConnectManagedWrapper(self, ShaderScriptBindings::CreateWithString());
    }

    int32_t Material_SetPass(ScriptingObjectPtr self, int32_t pass)
    {
        return ShaderScriptBindings::SetPass(MaterialSelf(self), pass);
    }

    // The two objects are treated differently: an unusable self raises an exception, while an
    // unusable source is passed on as null and ends in a logged error.
    void Material_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr other)
    {
        Material& material = MaterialSelf(self);
        Material* source = dynamic_kolvi_object_cast<Material>(Scripting::GetEngineObjectFromWrapper(other));
        ShaderScriptBindings::CopyPropertiesFromMaterial(material, source);
    }

    ScriptingArrayPtr Material_GetShaderKeywords(ScriptingObjectPtr self)
    {
        // The material keeps its keywords as std::string while the marshalling call takes
        // core::string, so the list is rebuilt before it becomes a script array.
        std::vector<core::string> names;
        for (const std::string& name : MaterialSelf(self).GetShaderKeywords())
            names.emplace_back(name.c_str());
        return Marshalling::VectorToStringArray(names);
    }

    void Material_SetShaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr names)
    {
        // Self is resolved before the array is converted, so a dead material raises its exception
        // first.
        Material& material = MaterialSelf(self);
        std::vector<std::string> list;
        for (const core::string& name : Marshalling::StringArrayToVector(names))
            list.emplace_back(name.c_str());
        ShaderScriptBindings::SetShaderKeywords(material, list);
    }

    ScriptingObjectPtr Shader_Find(ScriptingStringPtr name)
    {
        // A null name is searched for as an empty string. The converted string is a temporary that
        // lives to the end of the full expression, so its c_str() stays valid for the whole Find
        // call.
        return Scripting::GetManagedWrapperForObject(
            ShaderScriptBindings::Find(name != nullptr ? ScriptingStringToCoreString(name).c_str() : ""));
    }

    // The result is returned as a 32-bit integer instead of a bool, giving the script side 0 or 1
    // at a fixed width. Other yes-or-no entry points here do the same.
    int32_t Shader_get_isSupported(ScriptingObjectPtr self)
    {
        Shader* shader = dynamic_kolvi_object_cast<Shader>(Scripting::GetEngineObjectFromWrapper(self));
        if (shader == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return shader->IsSupported();
    }

    ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapperForObject(MaterialSelf(self).GetShader());
    }

    // The ID is turned back into a name without a string lookup. Scripts are expected to pass what
    // PropertyToID gave them, which is -1 for a null name.
    int32_t Material_HasProperty(ScriptingObjectPtr self, int32_t id)
    {
        return MaterialSelf(self).HasProperty(FastPropertyName::FromIndex(id));
    }

    void Material_set_renderQueue(ScriptingObjectPtr self, int32_t queue)
    {
        MaterialSelf(self).SetCustomRenderQueue(queue);
    }

    // A null keyword is handed on as an empty string, so the C-string conversion never sees a null
    // script string.
    void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
    {
        Material& material = MaterialSelf(self);
        material.EnableKeyword(keyword != nullptr ? ScriptingStringToCoreString(keyword).c_str() : "");
    }

    void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
    {
        Material& material = MaterialSelf(self);
        material.DisableKeyword(keyword != nullptr ? ScriptingStringToCoreString(keyword).c_str() : "");
    }

    int32_t Material_get_passCount(ScriptingObjectPtr self)
    {
        return MaterialSelf(self).GetPassCount();
    }

    void Material_SetFloatImpl(ScriptingObjectPtr self, int32_t id, float value)
    {
        MaterialSelf(self).SetFloat(FastPropertyName::FromIndex(id), value);
    }

    // Structures such as colours, vectors and matrices cross the script boundary by pointer in the
    // _Injected functions. They are read or written directly, so the script side must supply a
    // valid address.
    void Material_SetColorImpl_Injected(ScriptingObjectPtr self, int32_t id, const ColorRGBAf* color)
    {
        MaterialSelf(self).SetColor(FastPropertyName::FromIndex(id), *color);
    }

    void Material_SetMatrixImpl_Injected(ScriptingObjectPtr self, int32_t id, const Matrix4x4f* matrix)
    {
        MaterialSelf(self).SetMatrix(FastPropertyName::FromIndex(id), *matrix);
    }

    void Material_SetTextureImpl(ScriptingObjectPtr self, int32_t id, ScriptingObjectPtr texture)
    {
        Material& material = MaterialSelf(self);
        // The wrapper may hold an object of another type or none at all. The graphics service
        // decides whether it is a texture, and anything else is stored as instance ID 0, which
        // clears the property instead of raising an exception.
        Object* native = Scripting::GetEngineObjectFromWrapper(texture);
        const bool isTexture = native != nullptr && ShaderGraphicsService::Get().IsTexture(*native);
        material.SetTexture(FastPropertyName::FromIndex(id), isTexture ? native->GetInstanceID() : 0);
    }

    float Material_GetFloatImpl(ScriptingObjectPtr self, int32_t id)
    {
        return MaterialSelf(self).GetFloat(FastPropertyName::FromIndex(id));
    }

    void Material_GetColorImpl_Injected(ScriptingObjectPtr self, int32_t id, ColorRGBAf* out)
    {
        *out = MaterialSelf(self).GetColor(FastPropertyName::FromIndex(id));
    }

    ScriptingObjectPtr Material_GetTextureImpl(ScriptingObjectPtr self, int32_t id)
    {
        return Scripting::GetManagedWrapperForObject(ShaderScriptBindings::GetTexture(MaterialSelf(self), id));
    }

    void Material_GetTextureScaleAndOffsetImpl_Injected(ScriptingObjectPtr self, int32_t id, Vector4f* out)
    {
        *out = ShaderScriptBindings::GetTextureScaleAndOffset(MaterialSelf(self), id);
    }

    void Material_SetTextureOffsetImpl_Injected(ScriptingObjectPtr self, int32_t id, const Vector2f* offset)
    {
        ShaderScriptBindings::SetTextureOffset(MaterialSelf(self), id, *offset);
    }

    void Material_SetTextureScaleImpl_Injected(ScriptingObjectPtr self, int32_t id, const Vector2f* scale)
    {
        ShaderScriptBindings::SetTextureScale(MaterialSelf(self), id, *scale);
    }

    // The strings must match the script class and method names exactly, since they are the only
    // link between a script declaration and its function. A new entry point needs a line here as
    // well as its definition.
    void RegisterShaderBindingCalls()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngine.Shader::Find", &Shader_Find);
        RegisterInternalCall("KolviEngine.Shader::get_isSupported", &Shader_get_isSupported);
        RegisterInternalCall("KolviEngine.Shader::PropertyToID", &Shader_PropertyToID);
        RegisterInternalCall("KolviEngine.Material::CreateWithShader", &Material_CreateWithShader);
        RegisterInternalCall("KolviEngine.Material::CreateWithMaterial", &Material_CreateWithMaterial);
        RegisterInternalCall("KolviEngine.Material::CreateWithString", &Material_CreateWithString);
        RegisterInternalCall("KolviEngine.Material::SetPass", &Material_SetPass);
        RegisterInternalCall("KolviEngine.Material::CopyPropertiesFromMaterial", &Material_CopyPropertiesFromMaterial);
        RegisterInternalCall("KolviEngine.Material::GetShaderKeywords", &Material_GetShaderKeywords);
        RegisterInternalCall("KolviEngine.Material::SetShaderKeywords", &Material_SetShaderKeywords);
        RegisterInternalCall("KolviEngine.Material::get_shader", &Material_get_shader);
        RegisterInternalCall("KolviEngine.Material::HasProperty", &Material_HasProperty);
        RegisterInternalCall("KolviEngine.Material::set_renderQueue", &Material_set_renderQueue);
        RegisterInternalCall("KolviEngine.Material::EnableKeyword", &Material_EnableKeyword);
        RegisterInternalCall("KolviEngine.Material::DisableKeyword", &Material_DisableKeyword);
        RegisterInternalCall("KolviEngine.Material::get_passCount", &Material_get_passCount);
        RegisterInternalCall("KolviEngine.Material::SetFloatImpl", &Material_SetFloatImpl);
        RegisterInternalCall("KolviEngine.Material::SetColorImpl_Injected", &Material_SetColorImpl_Injected);
        RegisterInternalCall("KolviEngine.Material::SetMatrixImpl_Injected", &Material_SetMatrixImpl_Injected);
        RegisterInternalCall("KolviEngine.Material::SetTextureImpl", &Material_SetTextureImpl);
        RegisterInternalCall("KolviEngine.Material::GetFloatImpl", &Material_GetFloatImpl);
        RegisterInternalCall("KolviEngine.Material::GetColorImpl_Injected", &Material_GetColorImpl_Injected);
        RegisterInternalCall("KolviEngine.Material::GetTextureImpl", &Material_GetTextureImpl);
        RegisterInternalCall("KolviEngine.Material::GetTextureScaleAndOffsetImpl_Injected",
                             &Material_GetTextureScaleAndOffsetImpl_Injected);
        RegisterInternalCall("KolviEngine.Material::SetTextureOffsetImpl_Injected",
                             &Material_SetTextureOffsetImpl_Injected);
        RegisterInternalCall("KolviEngine.Material::SetTextureScaleImpl_Injected",
                             &Material_SetTextureScaleImpl_Injected);
    }
} // namespace

namespace ShaderScriptBindings
{
    // Equal strings must give equal numbers for scripts to keep an ID and reuse it. A null string
    // yields -1, an index the shader lookup reports as having no name.
    int32_t PropertyToID(ScriptingStringPtr name)
    {
        if (name == nullptr)
            return -1;
        return FastPropertyName(ScriptingStringToCoreString(name).c_str()).index;
    }

    Material* CreateWithShader(Shader* shader)
    {
        return Material::CreateMaterialFromShader(shader, 0);
    }

    Material* CreateWithMaterial(const Material& source)
    {
        return Material::CreateMaterialCopy(source, 0);
    }

    // Logs the error and then falls back to the default shader, so the caller still receives a
    // material.
    Material* CreateWithString()
    {
        ShaderBindingError(0, "Trying to create a material from string - this is no longer supported.");
        return CreateWithShader(Shader::GetDefault());
    }

    // Makes one pass of the material current for drawing from scripts. It returns false for a pass
    // number out of range, for a pass that is switched off by the quality setting, and for a pass
    // the material fails to apply. Only the first of these logs an error here.
    bool SetPass(Material& material, int pass)
    {
        SubShader* sub = FirstSubShader(material);
        // A missing sub-shader counts as zero passes, so the range check below rejects every
        // number and sub is never null after it. With two passes, 0 and 1 are accepted while -1
        // and 2 are rejected.
        const int count = sub != nullptr ? sub->GetPassCount() : 0;
        if (pass < 0 || pass >= count)
        {
            ShaderBindingError(material.GetInstanceID(),
                               "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.",
                               pass, material.GetName(), count);
            return false;
        }
        // A pass with the lowest flag bit set runs only while soft vegetation is enabled. Skipping
        // it is a normal outcome, so nothing is logged, and the recorded scripting pass stays as
        // it was.
        if ((sub->GetPass(pass)->passFlags & 1) != 0 && !ShaderGraphicsService::Get().SoftVegetation())
            return false;
        Shader* shader = material.GetShader();
        // The shader is recorded with -1 channels before the pass is applied, so a result left by
        // an earlier pass cannot be taken for this one's.
        Shader::SetScriptingSetPass(shader != nullptr ? shader->GetInstanceID() : 0, -1);
        const int channels = material.SetPass(pass, GetDefaultPassContext(), 0);
        // Keeps the shader that is recorded at this point and fills in the channels now known. If
        // applying failed, channels is -1 and the record still says that no pass is usable.
        Shader::SetScriptingSetPass(Shader::GetScriptingSetPassShader(), channels);
        // Only -1 means failure. A pass that reports 0 channels was applied and returns true.
        return channels != -1;
    }

    void CopyPropertiesFromMaterial(Material& material, Material* source)
    {
        if (source == nullptr)
        {
            ShaderBindingError(material.GetInstanceID(), "Trying to copy properties from null material.");
            return;
        }
        material.CopyPropertiesFromMaterial(*source);
    }

    // Without a script mapper there is nothing to search, so the result is null, the same as for a
    // caller that finds no shader.
    Shader* Find(const std::string& name)
    {
        ScriptMapper* mapper = GetScriptMapper();
        return mapper != nullptr ? mapper->FindShader(name) : nullptr;
    }

    // The material stores an instance ID, not a pointer. The object behind it may be gone or may
    // not be a texture, and in both cases the caller gets null.
    Object* GetTexture(Material& material, int32_t id)
    {
        Object* object = DereferenceObjectByInstanceID(material.GetTexture(FastPropertyName::FromIndex(id)));
        return object != nullptr && ShaderGraphicsService::Get().IsTexture(*object) ? object : nullptr;
    }

    Vector4f GetTextureScaleAndOffset(Material& material, int32_t id)
    {
        const FastPropertyName name = FastPropertyName::FromIndex(id);
        if (!material.HasProperty(name))
        {
            // The material logs the missing property; scripts read zero for it.
            material.GetTextureScaleAndOffset(name);
            // A missing property reads as zero scale here, whereas the two setters below assume a
            // scale of 1 for it.
            return Vector4f(0, 0, 0, 0);
        }
        return material.GetTextureScaleAndOffset(name);
    }

    // Scale and offset are stored together, so the current scale is read first and written back
    // beside the new offset. With (2, 2, 0, 0.5) stored, an offset of (0.25, 0) gives (2, 2, 0.25,
    // 0).
    void SetTextureOffset(Material& material, int32_t id, const Vector2f& offset)
    {
        const FastPropertyName name = FastPropertyName::FromIndex(id);
        // For a property the material lacks, scale 1 and offset 0 are assumed. Testing first also
        // avoids the getter's log message about a missing property.
        const Vector4f current =
            material.HasProperty(name) ? material.GetTextureScaleAndOffset(name) : Vector4f(1, 1, 0, 0);
        material.SetTextureScaleAndOffset(name, Vector2f(current.x, current.y), offset);
    }

    // The counterpart of SetTextureOffset: x and y are replaced, and z and w are written back as
    // they were.
    void SetTextureScale(Material& material, int32_t id, const Vector2f& scale)
    {
        const FastPropertyName name = FastPropertyName::FromIndex(id);
        const Vector4f current =
            material.HasProperty(name) ? material.GetTextureScaleAndOffset(name) : Vector4f(1, 1, 0, 0);
        material.SetTextureScaleAndOffset(name, scale, Vector2f(current.z, current.w));
    }

    // Hands the keywords over as one string with single spaces between them, so the names A and B
    // arrive as "A B". An empty list gives an empty string.
    void SetShaderKeywords(Material& material, const std::vector<std::string>& names)
    {
        std::string joined;
        for (size_t i = 0; i < names.size(); ++i)
        {
            // The separator goes in front of every name but the first, which leaves no space at
            // either end.
            if (i != 0)
                joined += ' ';
            joined += names[i];
        }
        material.SetShaderKeywords(joined);
    }
} // namespace ShaderScriptBindings

// Queues the registration function and does not run it. The static flag makes repeated calls
// harmless, so the registrar is added once.
void RegisterShaderScriptBindings()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    AddInternalCallRegistrar(&RegisterShaderBindingCalls);
}
