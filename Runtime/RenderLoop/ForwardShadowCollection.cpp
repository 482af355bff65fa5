// The forward loop's shadows: each shadow record's map comes from the camera's cache or
// from a shadow-map job started after the sort; before the opaque pass draws, the maps are
// rendered (or taken from the cache), the main directional light's screen-space mask is
// collected when cascades are in use, fresh maps go into the cache, and after the pass the
// collected masks and the jobs are released.

#include "Runtime/RenderLoop/ForwardShaderRenderLoop.h"

#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Lighting/LightPassHelpers.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraObjectLookup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/Camera/ScopedMonoStereoRendering.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>

namespace
{
    // The screen-space shadow material, made on first use from the graphics settings.
    BuiltinPassMaterial s_ScreenSpaceShadowMaterial;
    // This scope spans the whole collection call, including its early returns; the marker below
    // starts only once a usable material, a buffer manager and a camera are known, so it times
    // just the mask work.
    ProfilerMarker g_CollectShadowsMarker(kProfilerCategoryRender, "RenderForwardOpaque.CollectShadows");
    ProfilerMarker g_ScreenSpaceMaskMarker(kProfilerCategoryRender, "Shadows.CollectShadows");

    // The first pass of the material's active sub-shader whose tag has the value; -1 none.
    int FindPassWithTag(const Material& material, const char* tag, const char* value)
    {
        // A material without a shader, a shader without an implementation and one with no
        // sub-shaders all end in -1, so callers need only test for a negative index.
        const Shader* shader = material.GetShader();
        const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        if (impl == nullptr || impl->GetSubShaderCount() == 0)
            return -1;
        const SubShader& sub = impl->GetActiveSubShader();
        const ShaderTagID name = GetShaderTagID(tag);
        const ShaderTagID wanted = GetShaderTagID(value);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            // Passes are tried in index order and the tag value must be equal, not merely similar.
            // If passes 1 and 3 carry the same value, 1 is returned.
            const ShaderPass* pass = sub.GetPass(p);
            auto it = pass->tags.find(name);
            if (it != pass->tags.end() && it->second == wanted)
                return p;
        }
        return -1;
    }

    // Reads the active graphics tier's cascade switch. Missing settings count as no cascades, and
    // then RenderOrCollectLightShadow never turns a directional map into a screen-space mask.
    bool TierUsesCascades()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
    }

    // A null texture still writes the property, with ID 0 and a 2D dimension, so the previous
    // light's map does not stay bound under this name.
    void SetShadowMapProperty(ShaderPassContext& passContext, RenderTexture* texture)
    {
        static const FastPropertyName kShadowMapTexture("_ShadowMapTexture");
        passContext.properties.SetTextureByID(kShadowMapTexture,
                                              texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0,
                                              texture != nullptr ? texture->GetDimension() : kTexDim2D, 0);
    }

    // Copies everything a later user of the map needs out of the job, because ReleaseShadowJobs
    // lets the job go after the pass while the cache entry may live on. A null map is stored as ID
    // 0.
    PersistentShadowMapEntry MakeCacheEntry(const ShadowMapJobHeader& job, RenderTexture* map)
    {
        PersistentShadowMapEntry entry;
        entry.shadowMap = map != nullptr ? map->GetInstanceID() : 0;
        // The arrays are copied at full size, four matrices, five distances and four spheres,
        // whatever cascadeCount says; readers must use the count to know which of them matter.
        std::copy(job.worldToShadow, job.worldToShadow + 4, entry.worldToShadow);
        std::copy(job.splitDistances, job.splitDistances + 5, entry.splitDistances);
        std::copy(job.splitSpheres, job.splitSpheres + 4, entry.splitSpheres);
        entry.cascadeCount = job.cascadeCount;
        return entry;
    }
} // namespace

// Looks a record up by the address of the VisibleLight, not by its contents, so the pointer must
// be the one stored by FindShadowMaps. The main light is tested first because its record lives
// outside m_ShadowRecords. A null light or one without a record gives null.
ForwardShadowRecord* ForwardShaderRenderLoop::FindShadowRecord(const VisibleLight* light)
{
    if (light == nullptr)
        return nullptr;
    if (light == m_MainShadowLight)
        return &m_MainShadowRecord;
    for (ForwardShadowRecord& record : m_ShadowRecords)
        if (record.light == light)
            return &record;
    return nullptr;
}

// Leaves the record with either a cached map or a started job. Both may stay null when
// StartShadowMapJob returns none, and callers test for that. The context's camera must not be null
// here; FindShadowMaps checks it first.
void ForwardShaderRenderLoop::PrepareShadowRecord(ForwardShadowRecord& record, const VisibleLight& light,
                                                  CullResults& cullResults, PersistentShadowMaps& cache)
{
    record.light = &light;
    // The key is the light owner's instance ID, the same one RenderOrCollectLightShadow passes to
    // Insert, so a map rendered by one pass can be found by a later one with the same camera.
    if (const PersistentShadowMapEntry* cached = cache.Find(light.light->m_OwnerInstanceID))
    {
        record.cachedMap = cached;
        record.shadowTexture = cached->shadowMap;
        // The main record gets its matrix only in RenderOrCollectLightShadow, which writes it for
        // every record it handles. The others have the first cached matrix from here on.
        if (&record != &m_MainShadowRecord)
            record.worldToShadow = cached->worldToShadow[0];
        return;
    }
    // Works on a copy, so the record's own bounds stay as gathered. The small growth gives
    // perfectly flat receivers, such as a ground plane, some thickness.
    MinMaxAABB receivers = record.receiverBounds;
    receivers.Expand(0.01f);
    record.job = StartShadowMapJob(light, cullResults, *m_Context->camera, receivers);
}

// Must run before CollectShadows, since it fills the cachedMap and job fields that method tests.
// The return value is the main light to use from now on: null if there was none, if it has no
// light data, or if neither a cached map nor a job could be had for it.
const VisibleLight* ForwardShaderRenderLoop::FindShadowMaps(const VisibleLight* mainShadowLight,
                                                            CullResults& cullResults)
{
    Camera* camera = m_Context->camera;
    if (camera == nullptr)
    {
        // Without a camera there is no cache and no job to start. Clearing the member keeps
        // FindShadowRecord from matching a light left from an earlier call.
        m_MainShadowLight = nullptr;
        return nullptr;
    }
    PersistentShadowMaps& cache = camera->GetShadowCache();
    if (mainShadowLight != nullptr && mainShadowLight->light != nullptr)
    {
        PrepareShadowRecord(m_MainShadowRecord, *mainShadowLight, cullResults, cache);
        // A main light with nothing to draw is dropped here, so that CollectShadows does not count
        // it and BindLightShadow finds no main record for it.
        if (m_MainShadowRecord.cachedMap == nullptr && m_MainShadowRecord.job == nullptr)
            mainShadowLight = nullptr;
    }
    else
        mainShadowLight = nullptr;
    // Records whose light is missing are passed over and keep their fields as they are. A record
    // that ends up with neither map nor job stays in the list, and CollectShadows skips it.
    for (ForwardShadowRecord& record : m_ShadowRecords)
        if (record.light != nullptr && record.light->light != nullptr)
            PrepareShadowRecord(record, *record.light, cullResults, cache);
    m_MainShadowLight = mainShadowLight;
    return mainShadowLight;
}

// Writes the centre from which the shadow fade is measured. Only the stable-fit projection uses a
// sphere; for other settings the vector is all zero, and its w of 0 instead of 1 tells the two
// cases apart.
void SetForwardShadowFadeValues(Camera& camera)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
    // The fade needs only the shadow volume's cull sphere: the same terms as the shadow cull
    // data's, without its matrices (their full inverse costs more than the rest of an empty
    // pass).
    Vector4f centerAndType(0.0f, 0.0f, 0.0f, 0.0f);
    if (GetShadowProjectionSetting() == kShadowProjectionStableFit)
    {
        const Vector3f position = camera.GetPosition();
        // The camera looks down its negative Z axis, hence the minus sign.
        const Vector3f forward = -camera.GetCameraToWorldMatrix().GetAxisZ();
        // The sphere follows the nearer of the two limits. With a far plane of 1000 and a shadow
        // distance of 150, the centre lies d * 150 units ahead of the camera; with a far plane of
        // 100 it lies d * 100 ahead.
        const float distance = std::min(camera.GetFar(), shadowDistance);
        const float d = CalculateShadowSphereOffset(camera.GetOrthographic(), camera.GetFieldOfView());
        const Vector3f centre = position + forward * (d * distance);
        centerAndType = Vector4f(centre.x, centre.y, centre.z, 1.0f);
    }
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShaderVecShadowFadeCenterAndType, centerAndType);
}

// Runs after FindShadowMaps and before the opaque draws. It changes render targets, matrices and
// light keywords along the way and puts the camera's setup back at the end. What remains for
// BindLightShadow is in the records and in m_Flags.
void ForwardShaderRenderLoop::CollectShadows(const VisibleLight* mainShadowLight, ShaderPassContext& passContext)
{
    Camera* camera = m_Context->camera;
    passContext.ClearLightKeywords();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const BuildSettings* build = GetBuildSettingsOrNull();
    const int qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 0;
    const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
    // Soft shadows need every condition at once: build support, device support, a quality level
    // above 1 and a positive distance. Missing build settings count as support, but missing
    // quality settings give level 0 and distance 0, so the result is false.
    const bool softShadows = (build == nullptr || (build->hasShadows && build->hasSoftShadows)) &&
                             DeviceSupportsShadows() && qualityShadows > 1 && shadowDistance > 0.0f;
    const bool any = mainShadowLight != nullptr || !m_ShadowRecords.empty();
    // Both bits are cleared before being set again, so a value from an earlier pass cannot
    // survive; the other flags are kept. BindLightShadow later reads the soft bit from here.
    m_Flags = uint8_t((m_Flags & ~(kLoopShadowsCollected | kLoopSoftShadows)) | (any ? kLoopShadowsCollected : 0) |
                      (softShadows ? kLoopSoftShadows : 0));

    if (camera != nullptr)
        SetForwardShadowFadeValues(*camera);
    // The record is checked as well as the light, because RenderOrCollectLightShadow dereferences
    // the job whenever there is no cached map.
    if (mainShadowLight != nullptr && (m_MainShadowRecord.cachedMap != nullptr || m_MainShadowRecord.job != nullptr))
        RenderOrCollectLightShadow(m_MainShadowRecord, softShadows, passContext);
    for (ForwardShadowRecord& record : m_ShadowRecords)
        if (record.cachedMap != nullptr || record.job != nullptr)
            RenderOrCollectLightShadow(record, softShadows, passContext);
    if (any && camera != nullptr)
    {
        // The maps were drawn into their own targets: the camera's target and matrices
        // come back before the pass draws.
        camera->SetupRender(camera->GetRenderingParams(), Camera::kRenderFlagSetRenderTarget);
        // The maps and the mask collection switch light keywords on, and those of the last light
        // handled would otherwise carry over into the pass. BindLightShadow sets them again for
        // each light.
        passContext.ClearLightKeywords();
    }
}

// Takes one record from map or job to the texture the opaque shaders will sample. First the map is
// fetched or rendered, then a directional map may be turned into a screen-space mask, and last a
// fresh map is offered to the cache. The record must have a light with data, and either a cached
// map or a job.
void ForwardShaderRenderLoop::RenderOrCollectLightShadow(ForwardShadowRecord& record, bool softShadows,
                                                         ShaderPassContext& passContext)
{
    Camera* camera = m_Context->camera;
    const VisibleLight& light = *record.light;
    const SharedLightData& data = *light.light;
    const int projection = GetShadowProjectionSetting();
    // Set before the map is rendered, so that the caster draws run with the variants for this
    // light's type and shadow type.
    passContext.SetLightKeywords(data.m_Type, data.m_Shadows.m_Type, projection == kShadowProjectionStableFit ? 1 : 0,
                                 false, softShadows ? 1 : 0);
    GfxDevice& device = GetGfxDevice();
    if (camera != nullptr)
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());

    const bool cached = record.cachedMap != nullptr;
    RenderTexture* map = nullptr;
    PersistentShadowMapEntry values;
    if (cached)
    {
        // Copied by value, so the rest of the method treats cached and fresh maps alike and can
        // change the entry without touching the cache.
        values = *record.cachedMap;
        map = RenderTextureFromInstanceID(values.shadowMap);
    }
    else
    {
        map = RenderShadowMap(*record.job, passContext, 0);
        values = MakeCacheEntry(*record.job, map);
    }
    // This is the plain map for now. The cascade branch below replaces it with the mask, or with 0
    // if no mask could be made.
    record.shadowTexture = map != nullptr ? map->GetInstanceID() : 0;
    record.worldToShadow = values.worldToShadow[0];

    // The same test BuildScreenSpaceShadowTexture makes to decide whether it gives the map back.
    // The two must agree, since mapGivenBack is derived from this value alone.
    const bool eyesOneByOne = camera != nullptr && camera->IsRenderingStereoEyes();
    bool mapGivenBack = false;
    if (cached && values.screenSpaceMask)
    {
        // A deferred path collected the mask already; the cache keeps owning it.
        record.collectedTexture = record.shadowTexture;
        // With this flag false, ReleaseShadowTextures forgets the texture's ID without releasing
        // it.
        record.releaseCollectedTexture = false;
        if (map != nullptr)
            SetShadowCascadeConstants(values.worldToShadow, values.cascadeCount, values.splitDistances,
                                      values.splitSpheres, passContext);
        passContext.ClearLightKeywords();
    }
    else if (TierUsesCascades() && map != nullptr && data.m_Type == kLightDirectional && (eyesOneByOne || !cached))
    {
        passContext.SetLightKeywords(kLightDirectional, data.m_Shadows.m_Type,
                                     projection == kShadowProjectionStableFit ? 1 : 0, false, softShadows ? 1 : 0);
        // The first cascade's matrix too: the collection reads all four, and the last light
        // drawn may have left its own in the first slot.
        device.GetBuiltinParamValues().SetMatrixParam(kShaderMatWorldToShadow, values.worldToShadow[0]);
        // The collection picks a cascade for each pixel, so all matrices, split distances and
        // spheres must be in place before it draws.
        SetShadowCascadeConstants(values.worldToShadow, values.cascadeCount, values.splitDistances, values.splitSpheres,
                                  passContext);
        RenderTexture* mask = CollectScreenSpaceShadows(map, light, passContext);
        // Outside stereo the collection gives the map back to the pool.
        mapGivenBack = !eyesOneByOne;
        if (mask != nullptr)
        {
            record.shadowTexture = mask->GetInstanceID();
            record.collectedTexture = mask->GetInstanceID();
            // The mask is a temporary texture of this pass in every case; it goes back to the
            // pool when the pass is done.
            record.releaseCollectedTexture = true;
        }
        else
            record.shadowTexture = 0;
    }
    else
        passContext.ClearLightKeywords();

    if (!cached && camera != nullptr)
    {
        // A map already given back to the pool must not stay in the cache, which would give
        // it back a second time.
        if (mapGivenBack)
            values.shadowMap = 0;
        // The entry is inserted even with a map ID of 0, so its matrices and splits are still
        // recorded. If Insert returns false, the cache does not own the map and it is released
        // here; an ID of 0 has nothing to release.
        if (!camera->GetShadowCache().Insert(data.m_OwnerInstanceID, values) && values.shadowMap != 0)
            ReleaseTemporaryTextureByID(values.shadowMap);
    }
}

RenderTexture* ForwardShaderRenderLoop::CollectScreenSpaceShadows(RenderTexture* shadowMap, const VisibleLight& light,
                                                                  ShaderPassContext& passContext)
{
    RenderLoopProfileScope profile(g_CollectShadowsMarker);
    return BuildScreenSpaceShadowTexture(m_Context->camera, shadowMap, light, passContext);
}

// Decides whether the collection should look for a shader pass that rebuilds positions through the
// inverse projection. It depends on its arguments alone.
bool ScreenSpaceShadowsForceInverseProjection(int projectionMatrixMode, const Matrix4x4f& projection)
{
    // The camera's own perspective projection only: a projection a script set, or the
    // physical camera's (lens shift), keeps the plain soft pass.
    constexpr int kImplicitProjection = 1;
    // An orthographic matrix has the bottom row 0, 0, 0, 1 and a usual perspective one 0, 0, -1,
    // 0. Any departure from the first counts as perspective, so the -1 in the third column is
    // enough.
    const bool perspective = projection.Get(3, 0) != 0 || projection.Get(3, 1) != 0 || projection.Get(3, 2) != 0 ||
                             projection.Get(3, 3) != 1;
    return projectionMatrixMode == kImplicitProjection && perspective;
}

// Every condition must hold. A light set to hard shadows stays hard at any quality level, and a
// soft one turns hard when the level is 1 or less, the distance is 0 or the device rules it out.
bool ScreenSpaceShadowsSoft(int shadowType, float shadowDistance, int qualityShadows, bool deviceHasSoftShadows,
                            bool deviceDisablesSoftShadows)
{
    return shadowType == kShadowSoft && shadowDistance > 0.0f && qualityShadows > 1 && deviceHasSoftShadows &&
           !deviceDisablesSoftShadows;
}

// Draws a full-screen quad that turns the cascaded map into a camera-sized mask, and returns it as
// a temporary texture the caller must release. The map must not be null. Outside stereo it is
// given back on every return path, including those that return null, and the caller relies on
// this; in stereo it stays with the caller.
RenderTexture* BuildScreenSpaceShadowTexture(Camera* camera, RenderTexture* shadowMap, const VisibleLight& light,
                                             ShaderPassContext& passContext)
{
    const bool stereo = camera != nullptr && camera->IsRenderingStereoEyes();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    BuiltinShaderSettings* shaderSettings =
        settings != nullptr ? &settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows) : nullptr;
    // With mode 0 no material is created; one made earlier may be returned, but the test on the
    // mode below still ends in no mask.
    Material* material = shaderSettings != nullptr && shaderSettings->m_Mode != 0
                             ? s_ScreenSpaceShadowMaterial.Get(*shaderSettings, 1)
                             : s_ScreenSpaceShadowMaterial.Current();
    // A material kept from an earlier shader is not the settings' mask: with no usable shader
    // named now (none, or too few passes) there is no mask.
    if (material != nullptr && (shaderSettings == nullptr || material->GetShader() == nullptr ||
                                material->GetShader() != shaderSettings->m_Shader.Dereference()))
        material = nullptr;
    RenderBufferManager* manager = GetRenderBufferManager();
    if (shaderSettings == nullptr || shaderSettings->m_Mode == 0 || material == nullptr || manager == nullptr ||
        camera == nullptr)
    {
        LogStringOnce("Screenspace cascaded shadow map support is disabled in graphics settings", 512);
        if (!stereo)
            ReleaseTemporaryTexture(shadowMap);
        return nullptr;
    }
    RenderLoopProfileScope profile(g_ScreenSpaceMaskMarker);
    // The mask is collected mono (each eye's half by itself, below) from here to the last of the
    // light's mask buffers, with single-pass stereo and its keyword off.
    GfxDevice& device = GetGfxDevice();
    // Has to start before the first light event, since the buffers run there are to see the same
    // mono state as the quad.
    ScopedMonoStereoRendering mono(device, passContext);
    const SharedLightData& data = *light.light;
    const int projection = GetShadowProjectionSetting();
    const bool splitSpheres = projection == kShadowProjectionStableFit && data.m_Shadows.m_Type != kShadowNone;
    // The loop relies on the keyword values between these two being consecutive. It clears what
    // the earlier light setup left on before choosing the variant for the collection.
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSplitSpheres; ++k)
        passContext.keywords.Disable(k);
    passContext.keywords.Enable(kKeywordShadowsDepth);
    if (splitSpheres)
        passContext.keywords.Enable(kKeywordShadowsSplitSpheres);

    const Rectf rect = camera->GetPixelRect();
    RenderTextureDesc desc;
    // Rounds to the nearest pixel: a width of 1919.6 gives 1920. An empty rectangle still gives a
    // 1 by 1 texture.
    desc.width = std::max(1, int(rect.width + 0.5f));
    desc.height = std::max(1, int(rect.height + 0.5f));
    desc.colorFormat = kFormatRGBA8_UNorm;
    desc.depthFormat = kDepthFormatNone;
    desc.mipCount = 1;
    // It scales with the camera's own buffers.
    desc.flags = camera->GetUsesDynamicResolution() ? uint32_t(kRTFlagDynamicallyScalable) : 0u;
    RenderTexture* mask = manager->GetTextures().GetTempBuffer(desc);
    if (mask == nullptr)
    {
        if (!stereo)
            ReleaseTemporaryTexture(shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(mask);
    GraphicsHelper::Clear(1, ColorRGBAf(1, 0, 1, 0), 1.0f, 0);
    // Both matrices are kept because the full-screen setup overwrites them; they are loaded again
    // once the mask is finished.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    // Maps 0..1 in x and y to the whole viewport, so the quad's corners can be given as plain 0
    // and 1. Its depth of 0.1 lies within the -1..100 range.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);

    static const FastPropertyName kShadowMapTexture("_ShadowMapTexture");
    material->SetTexture(kShadowMapTexture, shadowMap->GetInstanceID());
    // The light's buffers draw into the mask as the collection does: its full-screen matrices
    // are loaded and the map bound.
    ExecuteLightEvent(*light.light, kLightEventBeforeScreenspaceMask, 0xFFFFFFFFu, passContext);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Worked out for this light, unlike the softShadows value of CollectShadows, which knows
    // nothing of the light's own shadow type.
    const bool soft = quality != nullptr && ScreenSpaceShadowsSoft(data.m_Shadows.m_Type, quality->GetShadowDistance(),
                                                                   quality->GetCurrent().shadows, caps.hasSoftShadows,
                                                                   caps.disableSoftShadows);
    const bool forceInverse =
        ScreenSpaceShadowsForceInverseProjection(camera->GetProjectionMatrixMode(), camera->GetProjectionMatrix());
    // Hard shadows with no forced inverse have no tag to look for and use pass 0 directly.
    const char* const wanted = soft ? (forceInverse ? "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS" : "PCF_SOFT")
                                    : (forceInverse ? "HardShadow_FORCE_INV_PROJECTION_IN_PS" : nullptr);
    int pass = wanted != nullptr ? FindPassWithTag(*material, "ShadowmapFilter", wanted) : 0;
    // A soft request first gives up the inverse projection, then the softness: if
    // PCF_SOFT_FORCE_INV_PROJECTION_IN_PS is absent, PCF_SOFT is tried, and if that is absent too,
    // pass 0 is used. A hard request with a missing pass goes straight to 0.
    if (pass < 0 && soft && forceInverse)
        pass = FindPassWithTag(*material, "ShadowmapFilter", "PCF_SOFT");
    if (pass < 0)
        pass = 0;
    // Both eyes side by side in one pass: the depth and the mask are the double-wide target's
    // size, and each eye's half is collected from that eye's own depth, rays and camera (one
    // view's rays over the whole mask would put the right eye's shadow where the left sees
    // it). The collection draws mono, one half at a time.
    const CameraStereoEyes* eyes =
        mono.GetSavedMode() == kStereoRenderingSinglePass && stereo ? camera->GetSinglePassEyes() : nullptr;
    const float farPlane = camera->GetProjectionFar();
    // View space has negative Z ahead of the camera. This flip makes depth ahead positive, as the
    // rays below need.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1, 1, -1));
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Each eye overwrites this shader value, so it is kept and put back after the loop for the
    // draws that follow.
    const Matrix4x4f savedCameraToWorld = builtins.GetMatrixParam(kShaderMatCameraToWorld);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int views = eyes != nullptr ? 2 : 1;
    for (int eye = 0; eye < views; ++eye)
    {
        Matrix4x4f worldToCamera = camera->GetWorldToCameraMatrix();
        Matrix4x4f worldToClip = camera->GetWorldToClipMatrix();
        // The part of the mask (and of the depth) this view covers, 0..1 across it.
        float u0 = 0.0f, uWidth = 1.0f, v0 = 0.0f, vHeight = 1.0f;
        if (eyes != nullptr)
        {
            worldToCamera = eyes->view[eye];
            MultiplyMatrices4x4(eyes->projection[eye], eyes->view[eye], worldToClip);
            // The eye drew where the device put it (its half unless the device says otherwise).
            Rectf eyeRect(0.5f * float(eye), 0.0f, 0.5f, 1.0f);
            Rectf given;
            const IVRDevice* vr = XRService::Get().Device();
            if (vr != nullptr && vr->GetEyeViewportRect(eye, given) && given.width > 0 && given.height > 0)
                eyeRect = given;
            const float w = float(desc.width), h = float(desc.height);
            // The texture coordinates below are derived from the rounded pixels, not from the
            // device's fractions, so they match the viewport exactly. For a mask 2000 wide and the
            // default right half, x and width are both 1000, so u0 and uWidth are 0.5 and the
            // quad's u runs from 0.5 to 1.
            const RectInt pixels =
                RoundRectToRectInt(Rectf(eyeRect.x * w, eyeRect.y * h, eyeRect.width * w, eyeRect.height * h));
            device.SetViewport(pixels);
            u0 = float(pixels.x) / w;
            uWidth = float(pixels.width) / w;
            v0 = float(pixels.y) / h;
            vHeight = float(pixels.height) / h;
            Matrix4x4f cameraToWorld;
            Matrix4x4f::InvertAffine(flipZ * worldToCamera, cameraToWorld);
            builtins.SetMatrixParam(kShaderMatCameraToWorld, cameraToWorld);
        }
        // Applied once per view, after this eye's camera matrix has been stored.
        const int channels = material->SetPass(pass, passContext);
        // Far-plane corner rays in view space (z forward) for the quad's corners.
        Matrix4x4f inverseViewProjection;
        // A clip matrix may be a perspective one, so it needs the full inverse and a divide by w;
        // the affine inverse used for the camera matrix would not do.
        Matrix4x4f::Invert_Full(worldToClip, inverseViewProjection);
        const Matrix4x4f toView = flipZ * worldToCamera;
        Vector3f rays[4];
        for (int i = 0; i < 4; ++i)
        {
            Vector3f world;
            // Corners go from 0..1 to -1..1, so (0, 1) becomes (-1, 1), with depth 1 for the far
            // end of clip space.
            inverseViewProjection.PerspectiveMultiplyPoint3(
                Vector3f(corners[i][0] * 2 - 1, corners[i][1] * 2 - 1, 1.0f), world);
            rays[i] = toView.MultiplyPoint3(world);
            // Scales each ray until its z equals the far distance, so that multiplying by a 0..1
            // linear depth gives a view-space position. With a far plane of 100, (3, 2, 5) becomes
            // (60, 40, 100). A z of 0 cannot be scaled and is left alone.
            if (rays[i].z != 0.0f)
                rays[i] = rays[i] * (farPlane / rays[i].z);
        }
        // If the pass could not be set, nothing is drawn for this view and the mask keeps its
        // clear colour there.
        if (channels != -1)
        {
            device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
            for (int i = 0; i < 4; ++i)
            {
                // The first coordinate covers only this view's part of the mask, while the vertex
                // spans the full 0..1, because the viewport already confines the quad to that
                // part.
                device.ImmediateTexCoord(0, u0 + corners[i][0] * uWidth, v0 + corners[i][1] * vHeight, 0.0f);
                device.ImmediateTexCoord(1, rays[i].x, rays[i].y, rays[i].z);
                device.ImmediateVertex(corners[i][0], corners[i][1], 0.1f);
            }
            device.ImmediateEnd();
        }
    }
    if (eyes != nullptr)
        builtins.SetMatrixParam(kShaderMatCameraToWorld, savedCameraToWorld);
    ExecuteLightEvent(*light.light, kLightEventAfterScreenspaceMask, 0xFFFFFFFFu, passContext);
    // Stereo must be back on before the eye matrices are loaded, since those belong to the
    // single-pass state that the scope had suspended.
    mono.Restore();
    if (eyes != nullptr)
        camera->LoadSinglePassEyeMatrices(device);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    // Comes after the quad and the last light event, both of which may still read the map.
    if (!stereo)
        ReleaseTemporaryTexture(shadowMap);

    // Leaves the keywords describing a screen-space mask: the depth and cube variants go off and
    // the screen one on, while soft and split spheres follow the light.
    if (data.m_Shadows.m_Type == kShadowSoft)
        passContext.keywords.Enable(kKeywordShadowsSoft);
    else
        passContext.keywords.Disable(kKeywordShadowsSoft);
    if (splitSpheres)
        passContext.keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        passContext.keywords.Disable(kKeywordShadowsSplitSpheres);
    passContext.keywords.Disable(kKeywordShadowsDepth);
    passContext.keywords.Disable(kKeywordShadowsCube);
    passContext.keywords.Enable(kKeywordShadowsScreen);
    return mask;
}

// Loads what the shaders need to sample one light's shadow. With a null texture it returns false
// before writing anything, and BindLightShadow then turns the light's shadow keywords off.
bool ForwardShaderRenderLoop::SetupShadowConstants(const VisibleLight& light, RenderTexture* shadowTexture,
                                                   const Matrix4x4f& worldToShadow, ShaderPassContext& passContext)
{
    if (shadowTexture == nullptr)
        return false;
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    builtins.SetMatrixParam(kShaderMatWorldToShadow, worldToShadow);
    SetShadowMapProperty(passContext, shadowTexture);
    const SharedLightData& data = *light.light;
    // A point light's shadow is compared by distance from the light, so it needs the position, the
    // reciprocal range and depth terms that other types do not use.
    if (data.m_Type == kLightPoint)
    {
        const Vector3f position = data.GetWorldPosition();
        const float range = data.m_Range;
        builtins.SetVectorParam(kShaderVecLightPositionRange,
                                Vector4f(position.x, position.y, position.z, 1.0f / range));
        // Here n is the far distance, slightly beyond the range, and f the near one. For a range
        // of 10 and a near plane of 0.2, n is 10.1 and f is 0.2, giving about -1.02 for the first
        // term and -0.204 for the second.
        const float n = range * 1.01f;
        const float f = std::max(data.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
        builtins.SetVectorParam(kShaderVecLightProjectionParams,
                                Vector4f(n / (f - n), n * f / (f - n), data.m_Shadows.m_Bias, 0.97f));
    }
    Camera* camera = m_Context->camera;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (camera != nullptr)
    {
        ShadowCullData cullData;
        // The full cull data is prepared here because the fade also needs the far clip, distance
        // and fade end, which SetForwardShadowFadeValues does not produce.
        PrepareShadowCullData(*camera, GetShadowProjectionSetting(),
                              quality != nullptr ? quality->GetShadowDistance() : 0.0f, cullData);
        Vector4f centerAndType;
        float distance = 0.0f, fadeEnd = 0.0f;
        GetShadowFadeParameters(cullData, centerAndType, distance, fadeEnd);
        builtins.SetVectorParam(
            kShaderVecLightShadowData,
            CalculateLightShadowFade(cullData.farClip, data.m_Shadows.m_Strength, distance, fadeEnd));
        builtins.SetVectorParam(kShaderVecShadowFadeCenterAndType, centerAndType);
    }
    // Half a texel in texture coordinates, so the four offsets sit at the corners of one texel. A
    // width of 2048 gives about 0.000244. The lower bound of 1 keeps a zero size from dividing by
    // zero.
    const float x = 0.5f / float(std::max(1, shadowTexture->GetDataWidth()));
    const float y = 0.5f / float(std::max(1, shadowTexture->GetDataHeight()));
    const Vector4f offsets[4] = {Vector4f(-x, -y, 0, 0), Vector4f(x, -y, 0, 0), Vector4f(-x, y, 0, 0),
                                 Vector4f(x, y, 0, 0)};
    // Indexing from the first parameter requires the four offset parameters to be consecutive.
    for (int i = 0; i < 4; ++i)
        builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecShadowOffsets0 + i), offsets[i]);
    return true;
}

// Called for a light about to be drawn, after CollectShadows has filled its record. Any failure,
// such as no record, no texture or no light data, ends with the light keywords cleared, so the
// light draws unshadowed.
void ForwardShaderRenderLoop::BindLightShadow(const VisibleLight* light, ShaderPassContext& passContext)
{
    ForwardShadowRecord* record = FindShadowRecord(light);
    RenderTexture* texture = record != nullptr ? RenderTextureFromInstanceID(record->shadowTexture) : nullptr;
    // A null light never reaches the dereference, because FindShadowRecord has already returned
    // null for it and the first test stops the chain.
    if (record == nullptr || light->light == nullptr ||
        !SetupShadowConstants(*light, texture, record->worldToShadow, passContext))
    {
        passContext.ClearLightKeywords();
        return;
    }
    // A collected texture selects the screen-space variant, which reads the mask; otherwise the
    // map itself is sampled.
    passContext.SetLightKeywords(light->light->m_Type, light->light->m_Shadows.m_Type,
                                 GetShadowProjectionSetting() == kShadowProjectionStableFit ? 1 : 0,
                                 record->collectedTexture != 0, (m_Flags & kLoopSoftShadows) != 0 ? 1 : 0);
}

// To be called once the opaque draws no longer need the masks. Only textures marked for release go
// back to the pool, so a mask owned by the cache stays. IDs and flags are reset, so a second call
// releases nothing twice.
void ForwardShaderRenderLoop::ReleaseShadowTextures()
{
    auto release = [](ForwardShadowRecord& record)
    {
        if (record.releaseCollectedTexture && record.collectedTexture != 0)
            ReleaseTemporaryTextureByID(record.collectedTexture);
        record.collectedTexture = 0;
        record.releaseCollectedTexture = false;
    };
    release(m_MainShadowRecord);
    for (ForwardShadowRecord& record : m_ShadowRecords)
        release(record);
    ReleaseShadowJobs();
}

// Each job is released once and its pointer cleared, so calling this again does nothing. Map data
// needed later has already been copied into the cache entry and the record.
void ForwardShaderRenderLoop::ReleaseShadowJobs()
{
    auto release = [](ForwardShadowRecord& record)
    {
        if (record.job != nullptr)
            record.job->Release();
        record.job = nullptr;
    };
    release(m_MainShadowRecord);
    for (ForwardShadowRecord& record : m_ShadowRecords)
        release(record);
}
