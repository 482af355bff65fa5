/*
 * Gives chosen particles a light each, copied from a template light, and feeds those lights to the
 * camera's light culling. Marking sets a light bit per particle; the update step then turns each
 * marked particle into a reference-counted light record placed, coloured and scaled from that
 * particle. The template must be fetched before the update, because without it the update makes no
 * records. Records move between an active list and a pool, and one goes back to the pool only when
 * the module holds its last reference. At culling time a registered callback walks the pass's
 * visible particle renderers and submits the active records that touch the view.
 */
#include "Modules/ParticleSystem/LightsModule.h"

#include "Modules/ParticleSystem/ColorModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Lower bound for both range and intensity: a record below it in either one is skipped at
    // submission.
    constexpr float kMinLightValue = 9.99999997e-07f;

    float EffectiveLightRange(const SharedLightData& light)
    {
        return (light.m_Type == kLightRectangle || light.m_Type == kLightDisc) ? light.m_AreaBoundingRange
                                                                               : light.m_Range;
    }

    // The particle's size that scales its light's range: x, or the root of the axes'
    // product (square for quads, cube for meshes).
    float LightSizeOf(const ParticleSystemParticles& p, size_t i, bool meshMode)
    {
        // With 3D size, axes 2 and 8 give sqrt(16) = 4, and mesh axes 2, 4 and 8 give the cube
        // root of 64, again 4. Without it the x size is returned as is.
        const bool current = p.usesCurrentSize;
        float size = current ? p.sizeX[i] : p.startSizeX[i];
        if (!p.uses3DSize)
            return size;
        size *= current ? p.sizeY[i] : p.startSizeY[i];
        if (meshMode)
            return std::pow(size * (current ? p.sizeZ[i] : p.startSizeZ[i]), 0.33333334f);
        return std::sqrt(size);
    }

    // An entry of the pass's visible lights for a particle light: on screen, no shadows.
    void FillVisibleLight(VisibleLight& v, const LightCullingCameraData& camera, const SharedLightData& record,
                          const Vector4f& sphere, const Rectf rects[2])
    {
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        const float reach = sphere.w;
        v.bakeType = GetLightBakeClass(record);
        v.bakingOutput = record.m_BakingOutput;
        v.cullingMask = record.m_CullingMask;
        v.hasCookie = record.m_HasCookie;
        v.cookieData = record.m_CookieInfo;
        v.renderMode = record.m_RenderMode;
        v.type = record.m_Type;
        v.luminance = record.GetLuminance();
        v.onScreen = true;
        v.stereo = camera.stereo;
        v.screenRects[0] = rects[0];
        v.screenRects[1] = rects[1];
        v.sphere = sphere;
        v.position = centre;
        v.range = reach;
        v.boundsCentre = centre;
        v.boundsExtents = Vector3f(reach, reach, reach);
        const float depth = Dot(camera.forward, centre - camera.position);
        // Both plane tests widen the reach by 1.27 and shift the plane by 0.1%, so borderline
        // lights count as intersecting. With near 0.3 and reach 1, a light at depth 1 intersects
        // (0.3003 >= -0.27), while one at depth 3 does not (0.3003 < 1.73).
        v.intersectsNear = camera.nearDistance * 1.001f >= depth - 1.27f * reach;
        v.intersectsFar = camera.farDistance * 0.999f <= depth + 1.27f * reach;
    }

    bool IsLightRelevantForCamera(const SharedLightData& light, uint32_t cullingMask)
    {
        return IsLightActiveForCulling(light, cullingMask);
    }
} // namespace

LightsModule::LightsModule(MemLabelId label) : ParticleSystemModule(label), rangeCurve(label), intensityCurve(label)
{
    ResetToDefaults();
}

LightsModule::~LightsModule()
{
    ReleaseLights();
}

void LightsModule::ResetToDefaults()
{
    enabled = false;
    // A ratio of zero picks no particle in either distribution mode, so lights appear only once it
    // is raised.
    ratio = 0.0f;
    randomDistribution = true;
    color = true;
    range = true;
    intensity = true;
    rangeCurve.Reset(MinMaxCurveMode::Constant, 1.0f);
    intensityCurve.Reset(MinMaxCurveMode::Constant, 1.0f);
    // Limits how many active records are looked at during submission; it does not limit how many
    // the update creates.
    maxLights = 20;
    distributionAccumulator = 0.0f;
    ReleaseLights();
    templateLightID = 0;
}

template <class TransferFunction> void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferClamped01Float(ratio, "ratio", transfer);
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(color, "color");
    transfer.Transfer(range, "range");
    transfer.Transfer(intensity, "intensity");
    Transfer_NonNegative(rangeCurve, "rangeCurve", transfer);
    Transfer_NonNegative(intensityCurve, "intensityCurve", transfer);
    transfer.Transfer(maxLights, "maxLights");
    // A negative value becomes 0, which submits no lights.
    maxLights = std::max(maxLights, 0);
}

INSTANTIATE_TEMPLATE_TRANSFER(LightsModule)

void LightsModule::ResetRandom(uint32_t seed)
{
    // Seed and accumulator restart together, so both the random and the even distribution repeat
    // the same picks after a reset with the same seed.
    random.SetSeed(seed);
    distributionAccumulator = 0.0f;
}

// Decides once per new particle whether it carries a light. Random mode rolls for each particle
// from first to the end of the array; even mode gives a turn to at most newCount of them and
// leaves the rest unlit.
void LightsModule::MarkParticlesWithLights(ParticleSystemParticles& p, size_t first, size_t newCount)
{
    p.SetUsesLightBits();
    const size_t count = p.array_size();
    for (size_t i = first; i < count; ++i)
    {
        bool lit = false;
        // The explicit zero test matters because a roll of exactly 0 would otherwise pass the <=
        // comparison.
        if (randomDistribution)
            lit = ratio != 0.0f && random.GetFloat() <= ratio;
        else if (newCount > 0)
        {
            --newCount;
            // Spreads lights evenly by carrying the remainder on, also across calls. With ratio
            // 0.75 from zero, the sum goes 0.75 (unlit), 1.5 (lit, leaves 0.5), 1.25 (lit, leaves
            // 0.25), 1.0 (lit, leaves 0): three of every four.
            distributionAccumulator += ratio;
            if (distributionAccumulator >= 1.0f)
            {
                lit = true;
                distributionAccumulator -= 1.0f;
            }
        }
        p.lightBits[i] = lit ? 1 : 0;
    }
}

// Refreshes the module's own reference to the template's data. If no light is assigned the
// reference stays null, which makes both the update and the submission do nothing with a template.
void LightsModule::UpdateTemplateLight()
{
    if (templateLightData != nullptr)
    {
        templateLightData->Release();
        templateLightData = nullptr;
    }
    Light* templateLight = light;
    if (templateLight == nullptr)
        return;
    const SharedLightData& data = templateLight->GetLightData();
    // This reference keeps the data alive between steps and is given back on the next refresh or
    // in ReleaseLights.
    data.AddRef();
    templateLightData = &data;
    // Records start as copies of their template, and the update rewrites only some fields; others,
    // such as the render mode and baking output, keep the copied values. Records made from a
    // different light therefore cannot be reused and both lists are dropped.
    if (templateLight->GetInstanceID() != templateLightID)
    {
        ReleaseLightList(activeLights);
        ReleaseLightList(pooledLights);
        templateLightID = templateLight->GetInstanceID();
    }
}

// Gives up one reference per record, so a record that is also held elsewhere outlives the list.
void LightsModule::ReleaseLightList(std::vector<SharedLightData*>& list)
{
    for (SharedLightData* record : list)
        record->Release();
    list.clear();
}

void LightsModule::ReleaseLights()
{
    if (templateLightData != nullptr)
    {
        templateLightData->Release();
        templateLightData = nullptr;
    }
    ReleaseLightList(activeLights);
    ReleaseLightList(pooledLights);
}

// A reference count of 1 means only this module holds the record, so it may be overwritten.
// Survivors are compacted in place and keep their order: with counts 1, 2, 1 the first and third
// go to the pool and the second moves to slot 0.
void LightsModule::ReturnIdleLightsToPool()
{
    // A record culling still holds stays active, ahead of the ones this step places.
    size_t kept = 0;
    for (SharedLightData* record : activeLights)
    {
        if (record->GetRefCount() == 1)
            pooledLights.push_back(record);
        else
            activeLights[kept++] = record;
    }
    activeLights.resize(kept);
}

// Hands out a record that is already in the active list, so the caller fills it in but does not
// own it. A template must be present, since an empty pool leads to a copy of it.
SharedLightData* LightsModule::TakeRecord()
{
    SharedLightData* record;
    if (pooledLights.empty())
    {
        // A record that cannot be made stops the update: the allocator ends the process when
        // memory runs out, and a failed copy frees its block and goes on up.
        record = SharedLightData::CreateCopy(*templateLightData, kMemParticles);
        // Each copy gets an identity of its own, distinct from the template's, and keeps it
        // through later trips to the pool.
        record->m_OwnerInstanceID = Object::AllocateRuntimeInstanceID();
    }
    else
    {
        // Taking from the front reuses the record that has waited longest in the pool.
        record = pooledLights.front();
        pooledLights.erase(pooledLights.begin());
    }
    activeLights.push_back(record);
    return record;
}

// Rebuilds the active lights for the particles in [first, end). Each call begins by recycling idle
// records, so a step needs a single call over its whole range: a second call could take back the
// records the first one placed.
void LightsModule::Update(const ParticleSystemParticles& p, size_t first, size_t end,
                          const ParticleLightsContext& context)
{
    // Runs before the early return so that lights of an earlier step do not linger once the
    // template or the light bits are gone.
    ReturnIdleLightsToPool();
    if (templateLightData == nullptr || !p.usesLightBits)
        return;
    // A point light shines equally in all directions and needs only a position; other types also
    // need a rotation.
    if (templateLightData->m_Type == kLightPoint)
        UpdatePointLights(p, first, end, context);
    else
        UpdateOrientedLights(p, first, end, context);
}

void LightsModule::UpdatePointLights(const ParticleSystemParticles& p, size_t first, size_t end,
                                     const ParticleLightsContext& context)
{
    UpdateLightRecords(p, first, end, context, false);
}

void LightsModule::UpdateOrientedLights(const ParticleSystemParticles& p, size_t first, size_t end,
                                        const ParticleLightsContext& context)
{
    UpdateLightRecords(p, first, end, context, true);
}

void LightsModule::UpdateLightRecords(const ParticleSystemParticles& p, size_t first, size_t end,
                                      const ParticleLightsContext& context, bool oriented)
{
    const SharedLightData& base = *templateLightData;
    const Matrix4x4f& m = context.simulationToWorld;
    const Vector3f& s = context.emitterScale;
    // Geometric mean of the scale axes: (2, 4, 1) gives the cube root of 8, which is 2. The
    // absolute value keeps a mirrored emitter from feeding pow a negative base, which would yield
    // NaN.
    float scaleFactor = std::pow(std::fabs(s.x * s.y * s.z), 0.33333334f);
    // Written as a negated comparison so that NaN also falls back to the floor.
    if (!(scaleFactor > 1e-5f))
        scaleFactor = 1e-5f;
    const bool meshMode = context.meshMode && p.uses3DSize;
    const float baseRange = EffectiveLightRange(base);
    end = std::min(end, p.array_size());
    for (size_t i = first; i < end; ++i)
    {
        if (p.lightBits[i] == 0)
            continue;
        SharedLightData& record = *TakeRecord();
        const Vector3f position = m.MultiplyPoint3(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]));
        Matrix4x4f world;
        if (oriented)
        {
            Vector3f d(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                       p.velocityZ[i] + p.animatedVelocityZ[i]);
            const float length = Magnitude(d);
            // A particle that is practically at rest has no direction to normalise, so its light
            // points along the simulation space's X axis.
            d = length > 1e-5f ? d * (1.0f / length) : Vector3f(1.0f, 0.0f, 0.0f);
            d = m.MultiplyVector3(d);
            Quaternionf q = Quaternionf::identity();
            // A direction straight up or down leaves the rotation undefined with Y as the up
            // vector, so X is tried as up instead.
            if (!LookRotationToQuaternion(d, Vector3f(0.0f, 1.0f, 0.0f), &q))
                LookRotationToQuaternion(d, Vector3f(1.0f, 0.0f, 0.0f), &q);
            world.SetTR(position, q);
        }
        else
            world.SetTranslate(position);
        record.m_LightToWorld = world;
        Matrix4x4f::InvertAffine(world, record.m_WorldToLight);

        // An inverse lifetime of 0 gives lifetime 0 and t 0 rather than a division by zero. With
        // an inverse of 0.2 and an age of 40 percent, lifetime is 5, t is 0.4 and the remaining
        // life passed on below is 3.
        const float lifetime = p.invStartLifetime[i] > 0.0f ? 1.0f / p.invStartLifetime[i] : 0.0f;
        const float t = lifetime > 0.0f ? std::clamp(p.agePercent[i] * 0.01f, 0.0f, 1.0f) : 0.0f;
        // Separate seed offsets make the range and intensity picks independent, while the
        // particle's own seed keeps each pick steady from step to step.
        const float rangeValue = rangeCurve.Evaluate(t, ParticleRandom01(p.randomSeed[i], kLightRangeSeedOffset));
        const float intensityValue =
            intensityCurve.Evaluate(t, ParticleRandom01(p.randomSeed[i], kLightIntensitySeedOffset));

        // The colour the particle is drawn with.
        uint32_t c = p.color[i];
        // The colour modules multiply into the local copy, so the particle's stored colour stays
        // unchanged.
        if (context.colorOverLifetime != nullptr)
            context.colorOverLifetime->MultiplyParticleColor(p.randomSeed[i], lifetime * (1.0f - t), lifetime, c);
        if (context.colorBySpeed != nullptr)
            context.colorBySpeed->MultiplyParticleColor(p.randomSeed[i],
                                                        Vector3f(p.velocityX[i] + p.animatedVelocityX[i],
                                                                 p.velocityY[i] + p.animatedVelocityY[i],
                                                                 p.velocityZ[i] + p.animatedVelocityZ[i]),
                                                        c);
        // Red sits in the lowest byte and alpha in the highest: 0x80FF0000 unpacks to red 0, green
        // 0, blue 1 and alpha 128/255, about 0.5.
        record.m_Color = color ? ColorRGBAf(float(c & 0xFFu) / 255.0f, float((c >> 8) & 0xFFu) / 255.0f,
                                            float((c >> 16) & 0xFFu) / 255.0f, float(c >> 24) / 255.0f)
                               : base.m_Color;
        record.m_Intensity = intensityValue * base.m_Intensity;
        // Alpha dims the light even when the colour option is off, because the particle colour is
        // worked out either way.
        if (intensity)
            record.m_Intensity = record.m_Intensity * float(c >> 24) / 255.0f;
        const float size = range ? LightSizeOf(p, i, meshMode) : 1.0f;
        // With scale factor 2, curve value 1, size 0.5 and base range 10, the result is 2 * 5 =
        // 10.
        record.m_Range = (scaleFactor * rangeValue) * (size * baseRange);

        // A pooled record still carries values from its last use, so these are copied again each
        // step and template edits reach it.
        record.m_Type = base.m_Type;
        record.m_CullingMask = base.m_CullingMask;
        record.m_SpotAngle = base.m_SpotAngle;
        record.m_Shadows = base.m_Shadows;
        record.m_Cookie = base.m_Cookie;
        record.m_CookieInfo = base.m_CookieInfo;
        record.m_HasCookie = base.m_HasCookie;
        record.m_DrawHalo = base.m_DrawHalo;
        record.m_ColorTemperature = base.m_ColorTemperature;
        record.m_UseColorTemperature = base.m_UseColorTemperature;
        record.m_BounceIntensity = base.m_BounceIntensity;
    }
}

// Adds the records a camera can see to the output. All records share the template's type, so a
// call for another type ends at once.
void LightsModule::SubmitLightsForCulling(const LightCullingCameraData& camera, LightCullingCallbackRecord& out,
                                          int32_t lightType) const
{
    if (templateLightData == nullptr || templateLightData->m_Type != lightType)
        return;
    if (!IsLightRelevantForCamera(*templateLightData, camera.cullingMask))
        return;
    // The cap counts records examined, not added: with 30 active and a limit of 20, the last 10
    // are not considered even if some of the first 20 are skipped.
    const size_t examined = std::min(activeLights.size(), size_t(std::max(maxLights, 0)));
    for (size_t k = 0; k < examined; ++k)
    {
        SharedLightData& record = *activeLights[k];
        const float reach = EffectiveLightRange(record);
        if (reach < kMinLightValue || record.m_Intensity < kMinLightValue)
            continue;
        record.Precalc();
        const Vector3f centre = record.GetWorldPosition();
        const Vector4f sphere(centre.x, centre.y, centre.z, reach);
        bool outside = false;
        // The sphere is outside once its centre lies more than its reach behind one plane: with
        // reach 2, a distance of -1.5 is kept and -3 is rejected.
        for (int plane = 0; plane < camera.planeCount && !outside; ++plane)
            outside = camera.planes[plane].GetDistanceToPoint(centre) < -reach;
        if (outside)
            continue;
        Rectf rects[2];
        int mask = 0;
        CalculateLightScreenRects(camera, sphere, record, rects, mask);
        if (mask == 0)
            continue;
        FillVisibleLight(out.lights.Add(record), camera, record, sphere, rects);
    }
}

void SubmitParticleLightsOfPass(const CullResults& pass, const LightCullingCameraData& camera,
                                LightCullingCallbackRecord& out, int32_t lightType)
{
    // The pass's visible particle renderers, gathered before light culling; a renderer
    // destroyed since waits for its removal and is left out.
    const int listCount = std::min(pass.sourceCount, pass.sceneCullingOutput.listCount);
    for (uint64_t packed : pass.rendererTypeNodes[kRendererParticleSystem])
    {
        // The high 32 bits hold the list and the low 32 bits the node index, so 0x0000000200000005
        // means node 5 of list 2. Both are checked against their counts before the node is read.
        const int list = int(packed >> 32);
        const uint32_t index = uint32_t(packed);
        if (list >= listCount || index >= pass.sources[list].count)
            continue;
        const SceneNode& node = pass.sources[list].nodes[index];
        if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalPendingBit) != 0)
            continue;
        // Nodes of this list are particle renderers, each a Renderer component.
        const Renderer* renderer = static_cast<const Renderer*>(node.renderer);
        GameObject* go = renderer->GetGameObjectPtr();
        ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
        if (system == nullptr || !system->GetModules().lights.GetEnabled() || system->GetState().culled)
            continue;
        // Must come before the submission, which reads the active list and records that an update
        // rebuilds.
        system->SyncJobs();
        system->GetModules().lights.SubmitLightsForCulling(camera, out, lightType);
    }
}

namespace
{
    // The particles' light-culling callback: the lights of the systems whose renderers the
    // camera's pass sees. A pass without cull results has no renderers to go by.
    void CullParticleLights(const void* pass, const void* cameraData, void* record, int32_t lightType)
    {
        if (pass == nullptr || cameraData == nullptr || record == nullptr)
            return;
        // The casts from void pointers are unchecked, so whoever invokes the callback must pass
        // exactly these types.
        SubmitParticleLightsOfPass(*static_cast<const CullResults*>(pass),
                                   *static_cast<const LightCullingCameraData*>(cameraData),
                                   *static_cast<LightCullingCallbackRecord*>(record), lightType);
    }
} // namespace

void RegisterParticleLightCulling()
{
    // The flag keeps a repeated call from registering the callback twice, which would submit the
    // lights twice. If registration reports false, the next call tries again.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = GlobalCallbacks::Get().lightCulling.Register(&CullParticleLights);
}
