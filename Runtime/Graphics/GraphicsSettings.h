#pragma once
// GraphicsSettings: the project-wide rendering settings (global manager, slot 6, stored in
// "globalgamemanagers"): the shaders of the eight built-in passes, always-included and
// preloaded shader lists, the default sprite material, the render-pipeline asset, the
// default transparency sorting of cameras, three tiers of rendering options, the shader
// defines per compiler platform and the two flags that change how light colours are
// computed. Nothing here renders; the renderer reads these values.
//
// Storage: the reference arrays and the define list belong to the object; material caches
// of built-in passes belong to their callers (BuiltinShaderSettings::GetMaterial).
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Material;
class Shader;

enum BuiltinShaderType : int32_t
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferredLighting = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
};

struct BuiltinShaderSettings
{
    int32_t m_Mode = 1; // 0 switches the pass off
    PPtr<Shader> m_Shader;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Keeps the caller's material in step with m_Shader: nothing without a shader or when
    // the shader's active sub-shader has fewer than passCount passes (logged); otherwise
    // the cached material gets this shader, or a new material (hide flags 61) is created
    // and stored in the cache, which owns it from then on.
    void GetMaterial(Material*& cache, int passCount) const;
};

// The material a built-in pass draws with, kept by instance ID: the material lives for the
// rest of the process, but an unload of every object can still destroy it, and a raw
// pointer kept across that would dangle. Once it is gone the next Get makes a new one.
class BuiltinPassMaterial
{
  public:
    // The material after BuiltinShaderSettings::GetMaterial with passCount; it may still
    // hold an earlier shader when the setting's shader has too few passes.
    Material* Get(const BuiltinShaderSettings& settings, int passCount);
    // The material as it is now, without asking the settings (null once destroyed).
    Material* Current() const;

  private:
    int32_t m_InstanceID = 0;
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A one-word bit set as stored ("fixed_bitset" of one "unsigned int").
struct ShaderDefineBits
{
    uint32_t bits = 0;
    static const char* GetTypeString() { return "fixed_bitset"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    ShaderDefineBits defines_Tier1;
    ShaderDefineBits defines_Tier2;
    ShaderDefineBits defines_Tier3;

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Stored references to classes this build does not have; kept as instance IDs so that
// settings files read and write them unchanged.
struct ShaderVariantCollectionRef
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<ShaderVariantCollection>"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

struct RenderPipelineAssetRef
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<MonoBehaviour>"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    static constexpr int kBuiltinShaderCount = 8;
    static constexpr int kTierCount = 3;

    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);

    // Modes back to 1 (shaders kept), preloaded list emptied, tiers zeroed, sort defaults,
    // every flag cleared.
    void Reset() override;

    // The record of a built-in pass; numbers outside 0..7 give the deferred-shading record.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    // The tier record of the active tier (clamped into 0..2).
    const TierGraphicsSettings& GetTierSettings(int tier) const;
    TierGraphicsSettings& GetTierSettings(int tier);
    int32_t GetCustomRenderPipelineID() const { return m_CustomRenderPipeline.instanceID; }
    // The default sprite material's instance ID; 0 with suppress.
    int32_t GetDefaultSpriteMaterial(bool suppress) const;
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    bool LightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool LightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    bool RealtimeAreaLightsEnabled() const { return m_RealtimeAreaLights; }
    // Changes re-derive every light's final colour.
    void SetLightsUseLinearIntensity(bool value);
    void SetLightsUseColorTemperature(bool value);
    bool GetLogWhenShaderIsCompiled() const { return m_LogWhenShaderIsCompiled; }

    // Copies the entry of the platform into the current defines; no match keeps them.
    void SelectCurrentPlatformDefines(int shaderPlatform);
    const PlatformShaderDefines& GetCurrentPlatformDefines() const { return m_CurrentPlatformDefines; }
    dynamic_array<PlatformShaderDefines>& GetShaderDefinesPerShaderCompiler()
    {
        return m_ShaderDefinesPerShaderCompiler;
    }
    // Warms up every preloaded variant collection not warmed up yet, logging how many
    // variant passes each drew.
    void WarmUpPreloadedShaders();

    dynamic_array<PPtr<Shader>>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    dynamic_array<ShaderVariantCollectionRef>& GetPreloadedShaders() { return m_PreloadedShaders; }

  protected:
    ~GraphicsSettings() override;

  private:
    template <class TransferFunction> void TransferLightFlag(TransferFunction& transfer, bool& flag, const char* name);

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<PPtr<Shader>> m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionRef> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    RenderPipelineAssetRef m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[kTierCount];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentPlatformDefines;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis{0.0f, 0.0f, 1.0f};
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
    bool m_RealtimeAreaLights = false;
    bool m_LogWhenShaderIsCompiled = false;
};

// The settings object (manager slot 6), or null before it exists.
GraphicsSettings* GetGraphicsSettingsPtr();
GraphicsSettings& GetGraphicsSettings();
// The record of the tier the graphics caps report as active, or null before the settings
// exist.
const TierGraphicsSettings* GetActiveTierSettings();

// Registers the class. Idempotent.
void RegisterGraphicsSettingsClass();
