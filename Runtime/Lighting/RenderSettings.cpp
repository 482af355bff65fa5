/*
 * Turns a scene's stored environment values into rendering state and pushes it to the global
 * shader properties, the fog keywords, the device's built-in vectors, the lights and the
 * reflection-probe manager. Initialising the class creates the light-probe and reflection-probe
 * managers and hooks the active-scene change, so ApplySettings runs whenever another scene's
 * settings take over. ApplySettings is the full push and calls the narrower Update and Apply
 * methods in turn. SetupAmbient stands apart: it reads the colour fields afresh on each call, so
 * edits to them show without a push. Transfer stores the fields and upgrades older data step by
 * step.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Lighting/SphericalHarmonicsProjection.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Lighting/SphericalHarmonics.h"
#include "Runtime/Lighting/SphericalHarmonicsTransfer.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    // Declared ahead because the registration macro takes their addresses before the definitions
    // appear.
    void InitializeRenderSettingsClass();
    void CleanupRenderSettingsClass();
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(RenderSettings, "RenderSettings", "Core", 104, &InitializeRenderSettingsClass,
                                        nullptr, &CleanupRenderSettingsClass)
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
    // Reset and ApplySettings both look the cookie up by this name, so the two defaults cannot
    // drift apart.
    const char* const kDefaultSpotCookie = "Soft.psd";

    // The callback's two arguments are ignored: the settings to push are looked up from the
    // current manager context, and nothing happens when there are none.
    void ApplyActiveRenderSettings(int32_t, int32_t)
    {
        if (RenderSettings* settings = GetRenderSettingsPtr())
            settings->ApplySettings();
    }

    void InitializeRenderSettingsClass()
    {
        // Transfer asks for the second name of each pair, so data stored under the first name
        // still reaches it.
        RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
        RegisterFieldRename("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
        CreateLightProbeProxyVolumeManager();
        CreateReflectionProbes();
        ReflectionProbeAnchorManager::Initialize();
        auto& changed = GlobalCallbacks::Get().activeSceneChanged;
        // The check keeps a repeated initialisation from hooking the callback twice, which would
        // push everything twice per scene change.
        if (!changed.IsRegistered(&ApplyActiveRenderSettings))
            changed.Register(&ApplyActiveRenderSettings);
    }

    void CleanupRenderSettingsClass()
    {
        // Unhooked first, so no scene change can reach the probe managers while they go. The rest
        // is torn down in the reverse of the order of creation.
        GlobalCallbacks::Get().activeSceneChanged.Unregister(&ApplyActiveRenderSettings);
        ReflectionProbeAnchorManager::Cleanup();
        DestroyReflectionProbes();
        DestroyLightProbeProxyVolumeManager();
    }

    int FindVectorParam(const char* name)
    {
        // Starts at -1, a value SetBuiltinVectorSlot discards, so a slot that was not found turns
        // into a write that does nothing.
        int index = -1;
        BuiltinParamNameRegistry::FindVector(name, index);
        return index;
    }

    void SetBuiltinVectorSlot(GfxDevice& device, int index, const Vector4f& value)
    {
        // Valid slots run from 0 to kShaderVecCount - 1; any other index is dropped without a
        // message.
        if (index >= 0 && index < kShaderVecCount)
            device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
    }

    void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
    {
        SetBuiltinVectorSlot(device, FindVectorParam(name), value);
    }

    Vector4f ToVector(const ColorRGBAf& c)
    {
        return Vector4f(c.r, c.g, c.b, c.a);
    }

    bool ActiveColorSpaceIsLinear()
    {
        // Value 1 is linear; UpdateIndirectSpecularColor tests for 0 when it converts to gamma.
        return GetActiveColorSpace() == 1;
    }

    ColorRGBAf LinearIfLinearSpace(const ColorRGBAf& c)
    {
        return ActiveColorSpaceIsLinear() ? GammaToLinearSpace(c) : c;
    }

    void SetGlobalTexture(const FastPropertyName& name, Texture* texture)
    {
        ShaderTextureSource source;
        // On a null texture or one that cannot be described, the global keeps whatever it was set
        // to before; it is not cleared.
        if (texture == nullptr || !DescribeTextureForSheet(texture->GetInstanceID(), source))
            return;
        GetDefaultPassContext().properties.SetTexture(TexturePropertyNames(name), &source);
    }

    // The global values the settings push. Names live as long as the program: one made
    // before the name registry exists waits in its queue by address until it does.
    struct GlobalNames
    {
        FastPropertyName lightTextureB0{"_LightTextureB0"}, lightTexture0{"_LightTexture0"},
            shadowMapTexture{"_ShadowMapTexture"}, lightAsQuad{"_LightAsQuad"}, lightPos{"_LightPos"},
            lightDir{"_LightDir"}, lightColor{"_LightColor"}, lightmapHDR{"kolvi_Lightmap_HDR"},
            dynamicLightmapHDR{"kolvi_DynamicLightmap_HDR"}, haloFalloff{"_HaloFalloff"};
    };

    const GlobalNames& Names()
    {
        // Built on the first call and never moved or destroyed before program exit, which the
        // queueing by address described above relies on.
        static const GlobalNames s_Names;
        return s_Names;
    }

    // The nearer power of two, the upper one on a tie.
    int NearestPowerOfTwo(int value)
    {
        if (value <= 1)
            return 1;
        int upper = 1;
        // The cap at 2^30 stops the shift from overflowing an int. Example: 90 gives upper 128 and
        // lower 64, distances 38 and 26, so 64; 96 is 32 from both, so the tie gives 128.
        while (upper < value && upper < (1 << 30))
            upper <<= 1;
        const int lower = upper >> 1;
        return (value - lower) < (upper - value) ? lower : upper;
    }
} // namespace

RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

RenderSettings::~RenderSettings() = default;

void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_UseRadianceAmbientProbe = false;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    // Only the instance ID is stored here. ApplySettings looks it up again if it does not resolve
    // by then.
    m_SpotCookie =
        PPtr<Texture2D>(GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<Texture2D>(), kDefaultSpotCookie));
    m_HaloTexture = PPtr<Texture2D>();
    m_SkyboxMaterial = PPtr<Material>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = StoredCubemapRef();
    m_GeneratedSkyboxReflection = StoredCubemapRef();
    m_Sun = PPtr<Light>();
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    // Rounding comes before clamping, and since both limits are powers of two the result is one
    // too: 100 becomes 128, 5000 becomes 4096 and then 2048, 0 becomes 1 and then 16.
    m_DefaultReflectionResolution = std::clamp(NearestPowerOfTwo(m_DefaultReflectionResolution), 16, 2048);
    // Keeps the linear range from being empty or reversed, since ApplyFog divides by end minus
    // start.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Settings of a scene that is not active are only loaded here; the active-scene callback
    // pushes them once their scene takes over.
    if (int(mode) == 0 && IsActiveSettings())
        ApplySettings();
}

bool RenderSettings::IsActiveSettings() const
{
    // Compares identity, not values: each loaded scene may have its own settings, but only the
    // object in the manager slot may write the global state.
    return GetManagerFromContext(kRenderSettings) == this;
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial.Dereference();
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return m_SpotCookie.Dereference();
}

void RenderSettings::ApplySettings()
{
    if (!IsActiveSettings())
        return;
    ShaderPropertySheet& global = GetDefaultPassContext().properties;
    const GlobalNames& names = Names();
    // Baseline light values in the default property sheet, for shaders that read them when nothing
    // else has supplied any: the light colour is zero and the shadow map white.
    SetGlobalTexture(names.lightTextureB0, FindGeneratedTexture("KolviAttenuation"));
    SetGlobalTexture(names.lightTexture0, FindGeneratedTexture("KolviWhite"));
    SetGlobalTexture(names.shadowMapTexture, FindGeneratedTexture("KolviWhite"));
    global.SetFloat(names.lightAsQuad, 0.0f);
    global.SetVector(names.lightPos, Vector4f(0, 0, 0, 1));
    global.SetVector(names.lightDir, Vector4f(0, 0, 1, 0));
    global.SetVector(names.lightColor, Vector4f(0, 0, 0, 0));
    global.SetVector(names.lightmapHDR, Vector4f(0, 0, 0, 0));
    global.SetVector(names.dynamicLightmapHDR, Vector4f(0, 0, 0, 0));

    // The default replaces the stored reference itself, so saving the settings afterwards writes
    // the default cookie.
    if (m_SpotCookie.Dereference() == nullptr)
        m_SpotCookie =
            PPtr<Texture2D>(GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<Texture2D>(), kDefaultSpotCookie));

    UpdateAmbientProbe();
    ApplyFog();
    ApplyHaloTexture();
    // Lights take the halo strength and the flare strength and fade speed again.
    dynamic_array<Light*> lights(kMemTempAlloc);
    GetLightManager().GetLights(lights);
    for (Light* light : lights)
    {
        light->UpdateHalo();
        light->UpdateFlare();
    }
    ApplyDefaultReflection();
    // This only refreshes the field; the value reaches the device with the next SetupAmbient.
    UpdateIndirectSpecularColor();
}

void RenderSettings::ApplyDefaultReflection()
{
    if (!IsActiveSettings())
        return;
    // Mode 0 takes the generated skybox cube, any other value the custom one. The ID is handed on
    // without being resolved, and 0 means no reflection.
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->SetDefaultReflection(m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.instanceID
                                                                  : m_CustomReflection.instanceID,
                                     m_ReflectionIntensity);
}

void RenderSettings::UpdateAmbientProbe()
{
    // Built in a local copy and assigned once at the end, so m_AmbientProbe stays as stored and
    // repeated calls do not apply the intensity again and again.
    SphericalHarmonicsL2 probe;
    const bool skybox = m_SkyboxMaterial.Dereference() != nullptr;
    if (m_AmbientMode == kAmbientSkybox && skybox)
    {
        probe = m_AmbientProbe;
        // This is the only branch that applies the ambient intensity; the custom probe is used
        // exactly as stored, and the colour modes ignore it.
        SHScale(probe, GammaToLinearSpace(m_AmbientIntensity));
    }
    else if (m_AmbientMode == kAmbientCustom)
        probe = m_AmbientProbe;
    else
    {
        // Converted whatever the active colour space is, because the probe is built from linear
        // light. SetupAmbient differs: it converts only in linear space.
        const ColorRGBAf sky = GammaToLinearSpace(m_AmbientSkyColor);
        const ColorRGBAf equator = GammaToLinearSpace(m_AmbientEquatorColor);
        const ColorRGBAf ground = GammaToLinearSpace(m_AmbientGroundColor);
        // Skybox mode gets here only when its material does not resolve, and then falls back to
        // the flat sky colour.
        if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
            SHAddAmbient(probe, sky);
        else if (m_UseRadianceAmbientProbe)
        {
            // The equator colour fills all directions, and the two opposite lights add only the
            // difference from it. With sky 0.3, equator 0.1 and ground 0 in a channel, the upper
            // light is +0.2 and the lower -0.1, which darkens.
            SHAddAmbient(probe, equator);
            SHAddDirectionalLight(probe, Vector3f(0, 1, 0), sky - equator);
            SHAddDirectionalLight(probe, Vector3f(0, -1, 0), ground - equator);
        }
        else
        {
            // A cube of 2 x 2 faces in 8-bit colour (alpha first): sky above, ground below,
            // the equator around.
            struct Face
            {
                Vector3f u, v, c;
            };
            // The third vector of the rows runs +X, -X, +Y, -Y, +Z, -Z, so index 2 faces up and
            // index 3 down. The colour choice in the loop depends on this order.
            static const Face kFaces[6] = {
                {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
                {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
                {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
                {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
                {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
                {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
            };
            for (int f = 0; f < 6; ++f)
            {
                // Going through 8 bits leaves 256 levels per linear channel, so this branch is
                // coarser than the directional one above.
                const ColorRGBA32 colour(f == 2 ? sky : (f == 3 ? ground : equator));
                uint8_t texels[4][4];
                for (uint8_t* texel : texels)
                {
                    // The byte order must match the ARGB32 format given to the image below.
                    texel[0] = colour.a;
                    texel[1] = colour.r;
                    texel[2] = colour.g;
                    texel[3] = colour.b;
                }
                // The 8 is the row size in bytes: two texels of four bytes.
                const ImageReference face(2, 2, 8, kTexFormatARGB32, texels);
                ProjectCubemapFaceToSH(probe, face, f, kFaces[f].u, kFaces[f].v, kFaces[f].c, false);
            }
        }
    }
    m_AmbientProbeForRendering = probe;
}

void RenderSettings::ApplyFog()
{
    // Fog needs both the switch and a mode; when either is off, the neutral values below are still
    // pushed, so no earlier fog lingers.
    const bool active = m_Fog && m_FogMode != kFogDisabled;
    int mode = 0;
    float density = 0.0f, start = 10000.0f, end = 20000.0f;
    Vector4f params(0, 0, 0, 0);
    if (active)
    {
        mode = m_FogMode;
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        // The exponential modes leave the range at 0, which makes inv 0. The threshold also avoids
        // dividing by a vanishing range when the fields were set directly, without
        // CheckConsistency.
        const float d = mode == kFogLinear ? end - start : 0.0f;
        const float inv = std::fabs(d) > 0.0001f ? 1.0f / d : 0.0f;
        // 1.2011224 is 1/sqrt(ln 2) and 1.442695 is 1/ln 2, so a power of two with these factors
        // equals the matching power of e. The last two values give (end - distance) / (end -
        // start) as z * distance + w: for 0 to 300, z is -1/300 and w is 1, so distance 150 gives
        // 0.5.
        params = Vector4f(density * 1.2011224f, density * 1.442695f, mode == kFogLinear ? -inv : 0.0f,
                          mode == kFogLinear ? end * inv : 0.0f);
    }
    // Without a device only the vectors are skipped; the keywords below are still brought up to
    // date.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        SetBuiltinVector(*device, "kolvi_FogStart", Vector4f(start, start, start, start));
        SetBuiltinVector(*device, "kolvi_FogEnd", Vector4f(end, end, end, end));
        SetBuiltinVector(*device, "kolvi_FogDensity", Vector4f(density, density, density, density));
        SetBuiltinVector(*device, "kolvi_FogParams", params);
        SetBuiltinVector(*device, "kolvi_FogColor", ToVector(LinearIfLinearSpace(m_FogColor)));
    }
    const ShaderLocalKeywordMap* map = GetDefaultLocalKeywordMap();
    if (map == nullptr)
        return;
    const ShaderLocalKeywordMap& keywords = *map;
    ShaderKeywordSet& set = GetDefaultPassContext().keywords;
    static const char* const kFogKeywords[] = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};
    // All three are cleared first, so at most one fog keyword is on after a mode change.
    for (const char* keyword : kFogKeywords)
        DisableKeyword(keywords, set, keyword);
    // Modes 1 to 3 map to array entries 0 to 2, e.g. kFogExp2 (3) to FOG_EXP2. The range check
    // keeps a stray stored mode from indexing outside the array; it leaves all three keywords off.
    if (active && mode >= kFogLinear && mode <= kFogExp2)
        EnableKeyword(keywords, set, kFogKeywords[mode - 1]);
}

void RenderSettings::ApplyHaloTexture()
{
    Texture* halo = m_HaloTexture.Dereference();
    SetGlobalTexture(Names().haloFalloff, halo != nullptr ? halo : FindGeneratedTexture("KolviHalo"));
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (m_SkyboxMaterial.Dereference() == nullptr)
    {
        // With no skybox the specular colour is black with alpha 1, whatever the reflection
        // intensity.
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // The three entries are nine apart: the first of the nine coefficients of each colour channel.
    // They come from the stored probe, not the one for rendering, so the ambient intensity has no
    // part in this colour.
    float rgb[3] = {m_AmbientProbe.sh[0], m_AmbientProbe.sh[9], m_AmbientProbe.sh[18]};
    for (float& c : rgb)
    {
        c *= m_ReflectionIntensity;
        // Converted to the active space here because SetupAmbient passes this colour on unchanged.
        if (GetActiveColorSpace() == 0)
            c = LinearToGammaSpace(c);
    }
    // Alpha carries the reflection intensity itself, without conversion.
    m_IndirectSpecularColor = ColorRGBAf(rgb[0], rgb[1], rgb[2], m_ReflectionIntensity);
}

void RenderSettings::SetupAmbient(GfxDevice& device) const
{
    // Every camera pass sets these: their slots are looked up by name once (the registry's
    // tables are constant).
    static const char* const kNames[] = {"glstate_lightmodel_ambient", "kolvi_AmbientSky",
                                         "kolvi_AmbientEquator",       "kolvi_AmbientGround",
                                         "kolvi_IndirectSpecColor",    "kolvi_ShadowColor"};
    constexpr size_t kCount = sizeof(kNames) / sizeof(kNames[0]);
    // A name without a slot keeps its out-of-range index here for good, and SetBuiltinVectorSlot
    // then skips it on each call.
    static const std::array<int, kCount> s_Slots = []
    {
        std::array<int, kCount> slots{};
        for (size_t i = 0; i < kCount; ++i)
            slots[i] = FindVectorParam(kNames[i]);
        return slots;
    }();
    // The colour space is looked up once for the four colours (each lookup finds the player
    // settings again).
    const bool linear = ActiveColorSpaceIsLinear();
    const auto inSpace = [linear](const ColorRGBAf& c) { return linear ? GammaToLinearSpace(c) : c; };
    const ColorRGBAf sky = inSpace(m_AmbientSkyColor);
    // The order must match kNames, as the loop pairs them by index. The first entry is half the
    // sky colour, halved after conversion. The indirect specular colour is not converted, being in
    // the active space already.
    const Vector4f values[kCount] = {ToVector(sky * 0.5f),
                                     ToVector(sky),
                                     ToVector(inSpace(m_AmbientEquatorColor)),
                                     ToVector(inSpace(m_AmbientGroundColor)),
                                     ToVector(m_IndirectSpecularColor),
                                     ToVector(inSpace(m_SubtractiveShadowColor))};
    for (size_t i = 0; i < kCount; ++i)
        SetBuiltinVectorSlot(device, s_Slots[i], values[i]);
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    // Pushes the whole fog state at once, so the change shows without a full ApplySettings.
    ApplyFog();
}

Light* RenderSettings::GetSun(uint32_t layerMask) const
{
    // An assigned sun wins outright: neither its type, its render mode nor the layer mask is
    // checked.
    if (Light* sun = m_Sun.Dereference())
        return sun;
    LightManager* manager = GetLightManagerIfExists();
    if (manager == nullptr)
        return nullptr;
    dynamic_array<Light*> lights(kMemTempAlloc);
    manager->GetLights(lights);
    Light* best = nullptr;
    float bestBrightness = 0.0f;
    for (Light* light : lights)
    {
        const SharedLightData& d = light->GetLightData();
        if (d.m_Type != kLightDirectional || d.m_RenderMode == kLightRenderModeNotImportant)
            continue;
        if ((light->GetGameObject().GetLayerMask() & layerMask) == 0)
            continue;
        float brightness = d.GetLuminance();
        // Shadow casters are strongly preferred: one with luminance 0.1 scores 1.6 and beats a
        // shadowless light of 1.5. The weight affects only this choice.
        if (d.m_Shadows.m_Type != kShadowNone)
            brightness *= 16.0f;
        // The null test lets even a light of brightness 0 be chosen when it is the only candidate.
        // The strict comparison keeps the earlier light on a tie.
        if (best == nullptr || brightness > bestBrightness)
        {
            best = light;
            bestBrightness = brightness;
        }
    }
    return best;
}

template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(9);
    // The proxies write through to the fields they wrap, so a read through them fills the members
    // directly.
    MathTransfer::Color fogColor{m_FogColor};
    MathTransfer::Color sky{m_AmbientSkyColor};
    MathTransfer::Color equator{m_AmbientEquatorColor};
    MathTransfer::Color ground{m_AmbientGroundColor};
    MathTransfer::Color shadow{m_SubtractiveShadowColor};
    MathTransfer::Color specular{m_IndirectSpecularColor};
    // The order and names of these calls define the stored layout; changing either needs a new
    // version number and an upgrade step below.
    transfer.Transfer(m_Fog, "m_Fog");
    // Pads after the one-byte bool so that the next field starts aligned.
    transfer.Align();
    transfer.Transfer(fogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(sky, "m_AmbientSkyColor");
    transfer.Transfer(equator, "m_AmbientEquatorColor");
    transfer.Transfer(ground, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(shadow, "m_SubtractiveShadowColor");
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    transfer.Transfer(m_Sun, "m_Sun");
    transfer.Transfer(specular, "m_IndirectSpecularColor");
    transfer.Transfer(m_UseRadianceAmbientProbe, "m_UseRadianceAmbientProbe");

    // The upgrades need the stored version and lookup of fields by their old names, so every other
    // kind of transfer ends here. The steps run from oldest to newest and each builds on the one
    // before: version 1 data passes through all of them.
    if (!transfer.IsSafeBinaryRead())
        return;
    if (transfer.StoredVersionAtMost(1))
    {
        ColorRGBAf ambient = m_AmbientSkyColor;
        MathTransfer::Color old{ambient};
        transfer.Transfer(old, "m_AmbientLight");
        // The single old colour goes to all three, so the next step, which copies the equator to
        // the sky, changes nothing for this data.
        m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
        m_AmbientMode = kAmbientFlat;
    }
    // Up to version 4 the flat colour was held in the equator field; UpdateAmbientProbe reads it
    // from the sky field.
    if (transfer.StoredVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.StoredVersionAtMost(5))
    {
        // The skybox branch of UpdateAmbientProbe converts the intensity from gamma to linear, so
        // the old value is put through the inverse first to come out the same.
        if (m_AmbientMode != kAmbientTrilight && ActiveColorSpaceIsLinear())
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
    if (transfer.StoredVersionAtMost(6))
    {
        // The colour modes do not apply the intensity, so it is baked into the colours once. This
        // has to follow the conversion above, which may have changed the intensity.
        m_AmbientSkyColor *= m_AmbientIntensity;
        m_AmbientEquatorColor *= m_AmbientIntensity;
        m_AmbientGroundColor *= m_AmbientIntensity;
    }
    if (transfer.StoredVersionAtMost(7))
    {
        MathTransfer::Color old{m_SubtractiveShadowColor};
        // The same colour under its former name, read straight into the current field.
        transfer.Transfer(old, "m_MixedShadowColor");
    }
    if (transfer.StoredVersionAtMost(8))
        m_UseRadianceAmbientProbe = false;
}

RenderSettings* GetRenderSettingsPtr()
{
    return static_cast<RenderSettings*>(GetManagerFromContextOfType(kRenderSettings, TypeOf<RenderSettings>()));
}

RenderSettings& GetRenderSettings()
{
    // Dereferences without a check: call it only where active settings are known to exist, and use
    // GetRenderSettingsPtr elsewhere.
    return *GetRenderSettingsPtr();
}

float CalculateFogFactorExp2(float density, float distance)
{
    // 0 at distance 0 and rising towards 1: density 0.01 at distance 100 makes the exponent -1 and
    // the result about 0.632.
    return 1.0f - std::exp(-(density * density * distance * distance));
}

void RegisterRenderSettingsClass()
{
    // A second call returns here, before the class could be registered twice.
    if (TypeOf<RenderSettings>()->IsRegistered())
        return;
    RegisterClass_RenderSettings();
}
