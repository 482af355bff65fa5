#pragma once
// RenderSettings: a scene's environment lighting (per-scene manager, slot 21 for the active
// scene): ambient light (skybox probe, gradient, flat colour or a custom probe), fog, the
// skybox material, default reflection, halo and flare strengths, the default spot cookie and
// the sun. ApplySettings turns the stored values into rendering state (the ambient probe
// renderers without probes are lit with, the indirect specular colour, the fog constants)
// and pushes it into the global shader properties and keywords and the device's built-in
// vectors; render loops call SetupAmbient before drawing.
//
// Storage: references are kept as stored; the derived probe lives in the object.
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class GfxDevice;
class Light;
class Material;
class Texture2D;
class Texture;

enum AmbientMode : int32_t
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientFlat = 3,
    kAmbientCustom = 4,
};

enum FogMode : int32_t
{
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

// References to classes this build does not have, kept as stored instance IDs.
struct StoredCubemapRef
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Cubemap>"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

class RenderSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    RenderSettings(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Pushes everything; acts only for the active scene's settings.
    void ApplySettings();
    void UpdateAmbientProbe();
    // Hands the default reflection cube and intensity to the reflection-probe manager.
    void ApplyDefaultReflection();
    void ApplyFog();
    void ApplyHaloTexture();
    void UpdateIndirectSpecularColor();
    // The ambient and shadow-colour built-in vectors.
    void SetupAmbient(GfxDevice& device) const;
    void SetUseFog(bool fog);

    // m_Sun when it resolves; else the brightest directional light whose game object's
    // layer is in the mask; null when none.
    Light* GetSun(uint32_t layerMask) const;
    Texture2D* GetSpotCookie() const;
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    int32_t GetAmbientModeValue() const { return int32_t(m_AmbientMode); }
    const SphericalHarmonicsL2& GetAmbientProbeForRendering() const { return m_AmbientProbeForRendering; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    bool GetUseFog() const { return m_Fog; }
    float GetFogDensity() const { return m_FogDensity; }
    int32_t GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    Material* GetSkyboxMaterial() const;

    // Fields, in declaration order (public so that tools and tests set them directly).
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = kAmbientSkybox;
    ColorRGBAf m_SubtractiveShadowColor;
    bool m_UseRadianceAmbientProbe = false;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int32_t m_FogMode = kFogExp2;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity = 1.0f;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    StoredCubemapRef m_CustomReflection;
    StoredCubemapRef m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor{0.0f, 0.0f, 0.0f, 1.0f};

  protected:
    ~RenderSettings() override;

  private:
    bool IsActiveSettings() const;

    SphericalHarmonicsL2 m_AmbientProbeForRendering;
};

// The active scene's settings, or null.
RenderSettings* GetRenderSettingsPtr();
RenderSettings& GetRenderSettings();

// 1 - exp(-(density^2 x distance^2)).
float CalculateFogFactorExp2(float density, float distance);

// Registers the class, its field renames and its class hooks. Idempotent.
void RegisterRenderSettingsClass();
