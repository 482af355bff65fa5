/*
 * Holds the project-wide graphics settings, reads and writes them, and acts on them at start-up.
 * Registering the class creates the render manager and hooks graphics start-up; that hook picks
 * the running platform's shader defines and arranges for the preloaded shaders to be warmed up
 * before the first scene. The settings object lives in the manager context, and most of the free
 * functions at the end accept that it may be absent. A changed light flag, whether set or read
 * from data, makes the lighting service recalculate the light colours.
 */
#include "Runtime/Graphics/GraphicsSettings.h"

#include "Runtime/Core/Services/LightingServices.h"

#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"

#include <algorithm>

namespace
{
    // Declared ahead because the registration macro below takes their addresses before they are
    // defined.
    void InitializeGraphicsSettingsClass();
    void CleanupGraphicsSettingsClass();
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(GraphicsSettings, "GraphicsSettings", "Core", 30,
                                        &InitializeGraphicsSettingsClass, nullptr, &CleanupGraphicsSettingsClass)
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

namespace
{
    // Materials made for built-in passes are hidden and never saved.
    constexpr uint32_t kGraphicsSettingsMaterialHideFlags = 61;

    // Looks the settings up when the callback runs, not when it is registered, so it copes with
    // settings that were replaced or removed in between.
    void WarmUpPreloadedShadersBeforeFirstScene()
    {
        if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
            settings->WarmUpPreloadedShaders();
    }

    // At graphics start-up: the running platform's defines, and the warm-up before the
    // first scene (registered once however often graphics start).
    void OnEngineGraphicsInitialized()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        // Without settings not even the warm-up is registered; a later graphics start gets another
        // chance.
        if (settings == nullptr)
            return;
        // Without a device there is no renderer to derive the platform from, so the current
        // defines stay as they are, but the warm-up is still registered.
        if (GfxDevice* device = GetRealGfxDeviceAlt())
            settings->SelectCurrentPlatformDefines(Shader::GetShaderCompilerPlatform(int(device->GetRenderer())));
        CallbackArray& beforeFirstScene = GlobalCallbacks::Get().beforeFirstSceneLoad;
        if (!beforeFirstScene.IsRegistered(&WarmUpPreloadedShadersBeforeFirstScene))
            beforeFirstScene.Register(&WarmUpPreloadedShadersBeforeFirstScene);
    }

    void InitializeGraphicsSettingsClass()
    {
        // Halos and lens flares have no managers in this build; the render manager is the
        // one the settings' class owns.
        RendererCameraService::Get().CreateRenderManager();
        CallbackArray& graphics = GlobalCallbacks::Get().afterEngineGraphicsInitialized;
        // The check keeps a repeated initialisation from running the start-up work twice.
        if (!graphics.IsRegistered(&OnEngineGraphicsInitialized))
            graphics.Register(&OnEngineGraphicsInitialized);
    }

    // Takes back both callbacks, including the one that OnEngineGraphicsInitialized added later,
    // so that neither list calls into settings code after the class is gone.
    void CleanupGraphicsSettingsClass()
    {
        GlobalCallbacks::Get().afterEngineGraphicsInitialized.Unregister(&OnEngineGraphicsInitialized);
        GlobalCallbacks::Get().beforeFirstSceneLoad.Unregister(&WarmUpPreloadedShadersBeforeFirstScene);
        RendererCameraService::Get().DestroyRenderManager();
    }
} // namespace

template <class TransferFunction> void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

// `cache` is both input and result: an existing material is kept and pointed at the current
// shader, and a null one is replaced by a new material. On a missing or unsuitable shader it is
// left untouched, so a caller may still hold the material from before. The mode plays no part
// here.
void BuiltinShaderSettings::GetMaterial(Material*& cache, int passCount) const
{
    Shader* shader = m_Shader.Dereference();
    if (shader == nullptr)
        return;
    ShaderImpl* impl = shader->GetShaderImpl();
    // The order matters: the implementation and the subshader count are tested before the active
    // subshader is asked for its passes. With `passCount` 8, a shader of 7 passes is reported and
    // refused.
    if (impl == nullptr || impl->GetSubShaderCount() == 0 || impl->GetActiveSubShader().GetPassCount() < passCount)
    {
        ErrorStringObject(Format("This custom render path shader needs to have at least %i passes.", passCount).c_str(),
                          shader->GetInstanceID());
        return;
    }
    if (cache != nullptr)
    {
        // Assigns the shader only when it changed, so fetching the material repeatedly does not
        // set it up again each time.
        if (cache->GetShader() != shader)
            cache->SetShader(shader);
        return;
    }
    cache = Material::CreateMaterialFromShader(shader, kGraphicsSettingsMaterialHideFlags);
}

// Resolves the stored ID on every call instead of keeping a pointer, so a material destroyed
// elsewhere does not leave a dangling one behind.
Material* BuiltinPassMaterial::Current() const
{
    return dynamic_kolvi_object_cast<Material>(Object::IDToPointer(m_InstanceID));
}

// Fetches the remembered material, lets the settings update or create it, and stores the resulting
// ID. The answer is null, with ID 0, when there was no material and the shader could not supply
// one.
Material* BuiltinPassMaterial::Get(const BuiltinShaderSettings& settings, int passCount)
{
    Material* material = Current();
    settings.GetMaterial(material, passCount);
    m_InstanceID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

template <class TransferFunction> void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderingPath, "renderingPath");
    transfer.Transfer(hdrMode, "hdrMode");
    transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
    transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
    transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
    transfer.Transfer(enableLPPV, "enableLPPV");
    transfer.Transfer(useHDR, "useHDR");
    // Pads the stream after the narrow flags. The padding is part of the stored layout, so
    // removing it would shift whatever follows.
    transfer.Align();
}

template <class TransferFunction> void ShaderDefineBits::Transfer(TransferFunction& transfer)
{
    // One stored word: an "Array" of "data" elements of type "unsigned int".
    dynamic_array<uint32_t> words(kMemTempAlloc);
    // Filled before the transfer for the writing case; a read replaces the contents. Bits of 5 are
    // written as an array of one element, 5.
    words.push_back(bits);
    transfer.TransferSTLStyleArray(words, kNoTransferFlags);
    // An empty stored array means no defines, and words after the first are ignored.
    if (transfer.IsReading())
        bits = words.empty() ? 0u : words[0];
    transfer.Align();
}

template <class TransferFunction> void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(shaderPlatform, "shaderPlatform");
    transfer.Transfer(defines_Tier1, "defines_Tier1");
    transfer.Transfer(defines_Tier2, "defines_Tier2");
    transfer.Transfer(defines_Tier3, "defines_Tier3");
    transfer.Align();
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AlwaysIncludedShaders(label), m_PreloadedShaders(label),
      m_ShaderDefinesPerShaderCompiler(kMemDynamicArray)
{
}

GraphicsSettings::~GraphicsSettings() = default;

// Restores defaults by plain assignment, so no light colours are recalculated here. The
// always-included shaders, the shader references and the sprite material are not reset.
void GraphicsSettings::Reset()
{
    Super::Reset();
    for (int i = 0; i < kBuiltinShaderCount; ++i)
        GetBuiltinShaderSettings(i).m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
    m_RealtimeAreaLights = false;
    m_LogWhenShaderIsCompiled = false;
}

// The default case serves the deferred shader and also any unknown code, so the function always
// has a valid entry to return.
BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    switch (type)
    {
    case kBuiltinShaderDeferredReflections:
        return m_DeferredReflections;
    case kBuiltinShaderLegacyDeferredLighting:
        return m_LegacyDeferred;
    case kBuiltinShaderScreenSpaceShadows:
        return m_ScreenSpaceShadows;
    case kBuiltinShaderDepthNormals:
        return m_DepthNormals;
    case kBuiltinShaderMotionVectors:
        return m_MotionVectors;
    case kBuiltinShaderLightHalo:
        return m_LightHalo;
    case kBuiltinShaderLensFlare:
        return m_LensFlare;
    default:
        return m_Deferred;
    }
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier) const
{
    // An out-of-range tier is answered by the nearest one: -1 gives the first tier, and anything
    // too large the last.
    return m_TierSettings[std::clamp(tier, 0, kTierCount - 1)];
}

// Clamps in the same way, so writing through an out-of-range tier changes the first or last one.
TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier)
{
    return m_TierSettings[std::clamp(tier, 0, kTierCount - 1)];
}

namespace
{
    // The 2D kind of the render pipeline's default materials (Material::GetRenderPipelineDefaultMaterial).
    constexpr int kRenderPipelineDefault2DMaterial = 7;
} // namespace

// Answers an instance ID, with 0 for "no material" when suppressed. The render pipeline's material
// comes before the one stored in these settings.
int32_t GraphicsSettings::GetDefaultSpriteMaterial(bool suppress) const
{
    if (suppress)
        return 0;
    // A render pipeline that draws sprites its own way brings the material they start with.
    if (Material* material = Material::GetRenderPipelineDefaultMaterial(kRenderPipelineDefault2DMaterial))
        return material->GetInstanceID();
    return m_SpritesDefaultMaterial.GetInstanceID();
}

// The new value is stored before the recalculation, which has to see it. Setting the same value
// again returns early, since recalculating all lights for nothing would be wasted work.
void GraphicsSettings::SetLightsUseLinearIntensity(bool value)
{
    if (m_LightsUseLinearIntensity == value)
        return;
    m_LightsUseLinearIntensity = value;
    LightingService::Get().RecalculateAllLightColors();
}

void GraphicsSettings::SetLightsUseColorTemperature(bool value)
{
    if (m_LightsUseColorTemperature == value)
        return;
    m_LightsUseColorTemperature = value;
    LightingService::Get().RecalculateAllLightColors();
}

// The first entry for the platform wins and is copied, so later changes to the list take effect
// only when this is called again. With no matching entry the earlier selection stays.
void GraphicsSettings::SelectCurrentPlatformDefines(int shaderPlatform)
{
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
        if (defines.shaderPlatform == shaderPlatform)
        {
            m_CurrentPlatformDefines = defines;
            return;
        }
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const ShaderVariantCollectionRef& ref : m_PreloadedShaders)
    {
        auto* collection =
            dynamic_kolvi_object_cast<ShaderVariantCollection>(DereferenceObjectByInstanceID(ref.instanceID));
        // References that do not resolve to a collection are skipped, as are collections already
        // warmed up, so calling this again repeats no work.
        if (collection == nullptr || collection->IsWarmedUp())
            continue;
        const int drawn = collection->WarmUp(false);
        LogPrintf("Warmed up %d shader variant passes of preloaded collection '%s'\n", drawn, collection->GetName());
    }
}

// Writing passes the flag straight through. Reading goes into a copy first, so that old and new
// can be compared: a stored true over false updates the flag and recalculates the lights, while
// true over true does nothing. The recalculation runs in the middle of the read, once for each
// flag that changed.
template <class TransferFunction>
void GraphicsSettings::TransferLightFlag(TransferFunction& transfer, bool& flag, const char* name)
{
    if (!transfer.IsReading())
    {
        transfer.Transfer(flag, name);
        return;
    }
    bool stored = flag;
    transfer.Transfer(stored, name);
    // A safe binary read may find that the stored data lacks the property; then the flag keeps its
    // value. Other reads have no such gap and count as present.
    const bool present = !transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty();
    if (present && stored != flag)
    {
        flag = stored;
        LightingService::Get().RecalculateAllLightColors();
    }
}

// The order of the calls, the names and the alignments together define the stored layout, so a
// change to any of them affects data that already exists.
template <class TransferFunction> void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Align();
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Align();
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    MathTransfer::Vector3 sortAxis{m_TransparencySortAxis};
    transfer.Transfer(sortAxis, "m_TransparencySortAxis", kTransferUsingFlowMappingStyle);
    // The three tiers are stored as separately named properties, not as an array, so a further
    // tier would need its own line here.
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    transfer.Align();
    TransferLightFlag(transfer, m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
    TransferLightFlag(transfer, m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    transfer.Transfer(m_LogWhenShaderIsCompiled, "m_LogWhenShaderIsCompiled");
    // Data of version 10 or older has both light flags forced off, whatever was read; version 11
    // keeps them. This has to follow the two transfers above, which would otherwise overwrite it.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(10))
    {
        m_LightsUseLinearIntensity = false;
        m_LightsUseColorTemperature = false;
    }
    transfer.Align();
}

// Null when the context holds no graphics settings. The cast relies on the lookup having asked for
// this very type.
GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerFromContextOfType(kGraphicsSettings, TypeOf<GraphicsSettings>()));
}

// Dereferences without a check, so it is only for code that runs while the settings exist;
// otherwise use GetGraphicsSettingsPtr.
GraphicsSettings& GetGraphicsSettings()
{
    return *GetGraphicsSettingsPtr();
}

// The pointer leads into the settings object, so it must not outlive it. The device's active tier
// is clamped on the way, and null means that there are no settings.
const TierGraphicsSettings* GetActiveTierSettings()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? &settings->GetTierSettings(GetGraphicsCaps().activeTier) : nullptr;
}

// May be called repeatedly; only the first call registers the class.
void RegisterGraphicsSettingsClass()
{
    if (TypeOf<GraphicsSettings>()->IsRegistered())
        return;
    RegisterClass_GraphicsSettings();
}

// Without settings the answer is false, the same as the default that Reset gives.
bool LightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->LightsUseLinearIntensity();
}

bool RealtimeAreaLightsEnabled()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->RealtimeAreaLightsEnabled();
}
