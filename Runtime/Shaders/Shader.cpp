#include "Runtime/Shaders/Shader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderProgramContainer.h"

#include <algorithm>
#include <climits>

IMPLEMENT_REGISTER_CLASS(Shader, "Shader", 48)
IMPLEMENT_OBJECT_SERIALIZE(Shader)

namespace
{
    Shader* s_ErrorShader = nullptr;
    Shader* s_ClearShader = nullptr;
    ShaderImpl* s_Placeholder = nullptr; // the error shader's runtime shader, shared
    std::vector<int32_t> s_RebuildQueue;
    int32_t s_ScriptingSetPassShader = 0;
    // Read by immediate-mode drawing (GL.Begin), which hands them to the device.
    int s_ScriptingSetPassChannels = -1;
    bool s_ShaderSystemInitialized = false;

    int CurrentRenderer()
    {
        GfxDevice* real = GetRealGfxDeviceAlt();
        return real != nullptr ? int(real->GetRenderer()) : int(kGfxRendererNull);
    }

    struct ShaderDependencyRef
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return "PPtr<Shader>"; }
        static bool MightContainPPtr() { return true; }
        template <class T> void Transfer(T& transfer) { transfer.TransferPPtr(instanceID); }
    };

    struct ShaderTextureRef
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return "PPtr<Texture>"; }
        static bool MightContainPPtr() { return true; }
        template <class T> void Transfer(T& transfer) { transfer.TransferPPtr(instanceID); }
    };

    Shader* LoadBuiltinShader(const char* name)
    {
        Object* object = GetBuiltinResourceManager().GetResource(TypeOf<Shader>(), name);
        return object != nullptr && object->IsDerivedFrom<Shader>() ? static_cast<Shader*>(object) : nullptr;
    }
} // namespace

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ParsedForm(new SerializedShader())
{
    if (s_Placeholder == nullptr && !s_ShaderSystemInitialized)
    {
        s_ShaderSystemInitialized = true;
        SetGlobalMaximumShaderLOD(INT_MAX);
    }
    // Made on the main thread, the shader draws as the error shader until it is built, its
    // shadow caster included; a loading thread's shader takes its own at its awake.
    if (mode != kCreateObjectFromNonMainThread)
        PostBuild();
}

Shader::~Shader()
{
    if (s_ErrorShader == this)
    {
        s_ErrorShader = nullptr;
        // Shaders that stood in with the error shader's runtime shader now have none; the
        // runtime shader itself is this shader's own and goes with it below.
        s_Placeholder = nullptr;
    }
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
    delete m_Impl;
    delete m_ParsedForm;
}

const std::string& Shader::GetNameString() const
{
    static thread_local std::string objectName;
    if (m_ParsedForm != nullptr && !m_ParsedForm->name.empty())
        return m_ParsedForm->name;
    objectName = m_Name.c_str();
    return objectName;
}

ShaderImpl* Shader::GetShaderImpl() const
{
    return m_UsesPlaceholder ? s_Placeholder : m_Impl;
}

bool Shader::IsSupported() const
{
    return !m_UsesPlaceholder && m_Impl != nullptr;
}

int Shader::GetActiveSubShaderIndex() const
{
    ShaderImpl* impl = GetShaderImpl();
    return impl != nullptr ? impl->activeSubShader : 0;
}

ShaderPass* Shader::GetShadowCasterPass(int subShaderIndex, int* outPassIndex) const
{
    ShaderImpl* impl = GetShaderImpl();
    if (outPassIndex != nullptr)
        *outPassIndex = 0;
    if (impl == nullptr || subShaderIndex < 0 || subShaderIndex >= impl->GetSubShaderCount())
        return nullptr;
    const SubShader& sub = impl->GetSubShader(subShaderIndex);
    if (!sub.castsShadows)
        return nullptr;
    if (sub.shadowCasterPass >= 0)
    {
        if (outPassIndex != nullptr)
            *outPassIndex = sub.shadowCasterPass;
        return sub.GetPass(sub.shadowCasterPass);
    }
    if (outPassIndex != nullptr)
        *outPassIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int tagNameId, int tagValueId) const
{
    ShaderImpl* impl = GetShaderImpl();
    if (impl == nullptr)
        return -1;
    for (int i = 0; i < impl->GetSubShaderCount(); ++i)
    {
        const ShaderTagMap& tags = impl->GetSubShader(i).tags;
        auto it = tags.find(tagNameId);
        if (it != tags.end() && it->second == tagValueId)
            return i;
    }
    return -1;
}

bool Shader::GetProgramEntry(uint32_t k, const uint8_t** data, uint32_t* length) const
{
    return GetProgramDataEntry(m_ProgramData, k, data, length);
}

int Shader::GetShaderCompilerPlatform(int renderer)
{
    return int(::GetShaderCompilerPlatform(renderer));
}

template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (!transfer.IsRemapPPtrTransfer())
    {
        if (transfer.IsWriting())
        {
            if (m_ParsedForm == nullptr)
            {
                ErrorStringFormat("Trying to clone shader (%s) at runtime.\nAs we unload shader source data after "
                                  "loading it, we cannot create a copy, so error shader will be used instead.",
                                  GetName());
                m_ParsedForm = new SerializedShader();
            }
            m_ParsedForm->BuildPassNameTables(m_KeywordMaps);
        }
        if (m_ParsedForm == nullptr)
            m_ParsedForm = new SerializedShader();
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        if (transfer.IsReading())
            m_ParsedForm->ResolvePassNames(m_KeywordMaps);

        // The container lives only while the shader is read: one platform's entry stays.
        ShaderProgramContainer container;
        transfer.Transfer(container.platforms, "platforms");
        transfer.Align();
        transfer.Transfer(container.offsets, "offsets");
        transfer.Align();
        transfer.Transfer(container.compressedLengths, "compressedLengths");
        transfer.Align();
        transfer.Transfer(container.decompressedLengths, "decompressedLengths");
        transfer.Align();
        transfer.Transfer(container.compressedBlob, "compressedBlob");
        transfer.Align();
        if (transfer.IsReading())
            m_ContainerDamaged = !ReadShaderProgramContainer(container, CurrentRenderer(), GetName(), m_ProgramData);
    }
    std::vector<ShaderDependencyRef> dependencies;
    for (int32_t id : m_Dependencies)
        dependencies.push_back(ShaderDependencyRef{id});
    transfer.Transfer(dependencies, "m_Dependencies");
    transfer.Align();
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        m_Dependencies.clear();
        for (const ShaderDependencyRef& ref : dependencies)
            m_Dependencies.push_back(ref.instanceID);
    }
    std::map<std::string, ShaderTextureRef> textures;
    for (const auto& entry : m_NonModifiableTextures)
        textures[entry.first] = ShaderTextureRef{entry.second};
    transfer.Transfer(textures, "m_NonModifiableTextures");
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        m_NonModifiableTextures.clear();
        for (const auto& entry : textures)
            m_NonModifiableTextures[entry.first] = entry.second.instanceID;
    }
    if (!transfer.IsRemapPPtrTransfer())
    {
        bool baked = transfer.IsWriting() ? true : m_ShaderIsBaked;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
        if (transfer.IsReading())
            m_ShaderIsBaked = baked;
    }
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!m_BuildPending && (m_Impl != nullptr || (m_UsesPlaceholder && m_ParsedForm == nullptr)))
        return;
    Build();
    PostBuild();
}

void Shader::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    if (m_UsesPlaceholder)
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_BuildPending = true;
    }
}

void Shader::BuildIfPending()
{
    if (m_BuildPending && !m_Building)
    {
        Build();
        PostBuild();
    }
}

void Shader::ResetScriptingSetPassCache()
{
    // The channels remembered for this shader's pass belong to the runtime form that goes.
    if (s_ScriptingSetPassShader == GetInstanceID())
        s_ScriptingSetPassChannels = -1;
}

// The channels are the ones immediate-mode drawing (GL.Begin) hands to the device.
void Shader::SetScriptingSetPass(int32_t shaderInstanceID, int channels)
{
    s_ScriptingSetPassShader = shaderInstanceID;
    s_ScriptingSetPassChannels = channels;
}

int32_t Shader::GetScriptingSetPassShader()
{
    return s_ScriptingSetPassShader;
}

int Shader::GetScriptingSetPassChannels()
{
    return s_ScriptingSetPassChannels;
}

void Shader::Build()
{
    m_BuildPending = false;
    if (s_ErrorShader == this)
        s_Placeholder = nullptr;
    if (m_Impl != nullptr)
    {
        ResetScriptingSetPassCache();
        // Cleared as soon as it is deleted: a lookup that reaches this shader while its
        // runtime form is rebuilt (a cycle of fallbacks) must never see the freed one.
        ShaderImpl* old = m_Impl;
        m_Impl = nullptr;
        delete old;
    }
    m_UsesPlaceholder = true;
    m_Building = true;
    if (m_ParsedForm != nullptr && !m_ParsedForm->name.empty())
        SetName(m_ParsedForm->name.c_str());
    // A damaged container loads as the error shader (its reader logged why).
    ShaderImpl* impl = m_ParsedForm != nullptr && !m_ContainerDamaged
                           ? BuildShaderImpl(m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this)
                           : nullptr;
    m_Building = false;
    FreeLoadingData();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (impl == nullptr)
    {
        AnalyseBatchingCompatibility(this);
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - Setting to default shader.\n", m_Name.c_str());
        return;
    }
    m_Impl = impl;
    m_UsesPlaceholder = false;
    if (s_ErrorShader == this)
        s_Placeholder = m_Impl;
    AnalyseBatchingCompatibility(this);
}

void Shader::FreeLoadingData()
{
    delete m_ParsedForm;
    m_ParsedForm = nullptr;
    std::vector<uint8_t>().swap(m_ProgramData);
}

void Shader::PostBuild()
{
    ShaderImpl* impl = GetShaderImpl();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (impl == nullptr)
        return;
    if (!m_UsesPlaceholder)
        impl->PostLoad(this);
    for (SubShader* sub : impl->subShaders)
    {
        for (int i = 0; i < sub->GetPassCount(); ++i)
        {
            auto it = sub->GetPass(i)->tags.find(shadertag::kLightMode);
            if (it != sub->GetPass(i)->tags.end() && it->second == shadertag::kShadowCaster)
            {
                m_ShadowCasterPass = sub->GetPass(i);
                m_ShadowCasterPassIndex = i;
                return;
            }
        }
    }
}

void Shader::MainThreadCleanup()
{
    ResetScriptingSetPassCache();
    FreeLoadingData();
    // Materials built with this shader must not keep pointing at it.
    Material::OnShaderDestroyed(this);
    Super::MainThreadCleanup();
}

Shader* Shader::GetDefault()
{
    if (s_ErrorShader == nullptr)
        SetDefault(LoadBuiltinShader("Internal-ErrorShader.shader"));
    return s_ErrorShader;
}

Shader* Shader::GetDefaultIfLoaded()
{
    return s_ErrorShader;
}

void Shader::SetDefault(Shader* shader)
{
    s_ErrorShader = shader;
    // Without an error shader there is no placeholder either: the old one's runtime shader
    // goes with that shader, which no longer clears it once it is not the error shader.
    if (shader == nullptr)
    {
        s_Placeholder = nullptr;
        return;
    }
    // The error shader's runtime shader is the placeholder every unusable shader shares;
    // the error shader keeps owning it.
    s_Placeholder = shader->m_Impl;
}

Shader* Shader::GetClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = LoadBuiltinShader("Internal-Clear.shader");
    return s_ClearShader;
}

ShaderPass* Shader::GetErrorShaderFirstPass()
{
    Shader* error = GetDefault();
    ShaderImpl* impl = error != nullptr ? error->GetShaderImpl() : nullptr;
    if (impl == nullptr || impl->GetSubShaderCount() == 0)
        return nullptr;
    SubShader& active = impl->GetActiveSubShader();
    return active.GetPassCount() > 0 ? active.GetPass(0) : nullptr;
}

void Shader::QueueForRebuild(Shader* shader)
{
    s_RebuildQueue.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ProcessRebuildQueue()
{
    // Runs every frame: with nothing queued no shader changed, and a walk of every material
    // (which also copies the shared data rendering holds) would be spent for nothing.
    if (s_RebuildQueue.empty())
        return;
    std::vector<int32_t> queue;
    queue.swap(s_RebuildQueue);
    for (int32_t id : queue)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFrom<Shader>())
            continue;
        Shader* shader = static_cast<Shader*>(object);
        if (shader->m_UsesPlaceholder || shader->m_Impl == nullptr)
            continue;
        shader->m_Impl->RemoveUnsupportedSubShaders();
        if (shader->m_Impl->GetSubShaderCount() == 0)
        {
            // The shader draws as the error shader from now on, but has no shadow caster of
            // its own; its materials keep it as their shader.
            shader->ResetScriptingSetPassCache();
            ShaderImpl* old = shader->m_Impl;
            shader->m_Impl = nullptr;
            delete old;
            shader->m_UsesPlaceholder = true;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
            continue;
        }
        // The selection runs again too: the active sub-shader's index may have gone with the
        // removed ones.
        shader->PostBuild();
    }
    // Shared data left without a shader goes over to the error shader.
    Material::OnShaderDestroyed(nullptr);
}

void Shader::UnloadDefaults()
{
    // The error shader's runtime shader is the shared placeholder: it goes with the device
    // its programs were made on, and every shader that stood in with it has none.
    if (s_ErrorShader != nullptr && s_ErrorShader->m_Impl != nullptr)
    {
        s_ErrorShader->ResetScriptingSetPassCache();
        ShaderImpl* old = s_ErrorShader->m_Impl;
        s_ErrorShader->m_Impl = nullptr;
        s_ErrorShader->m_UsesPlaceholder = true;
        s_ErrorShader->m_ShadowCasterPass = nullptr;
        s_ErrorShader->m_ShadowCasterPassIndex = 0;
        delete old;
    }
    s_Placeholder = nullptr;
    s_ShaderSystemInitialized = false;
    s_ClearShader = nullptr;
}

void Shader::ClearRebuildQueue()
{
    std::vector<int32_t>().swap(s_RebuildQueue);
}

void Shader::LoadDefault()
{
    GetDefault();
}

int Shader::GetGlobalMaximumLOD()
{
    return GetGlobalMaximumShaderLOD();
}

void RegisterShaderClass()
{
    if (TypeOf<Shader>()->IsRegistered())
        return;
    RegisterClass_Shader();
}
