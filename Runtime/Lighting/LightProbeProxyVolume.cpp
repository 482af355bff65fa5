/*
 * Fills 3D textures with light probe coefficients sampled over a box around renderers, and
 * publishes one render record per volume. The manager's Update drives this: it resets the table,
 * then for each registered volume refreshes the box, the resolution and, when due, the textures,
 * and appends the record at the index it gave the volume. Look-ups return that index, so it has
 * meaning only together with the table of the same Update. Probe evaluation is spread over jobs
 * but finishes before the volume's update returns. The manager is one global object, and changes
 * to the light probes reach it through a callback that marks volumes dirty. Separate functions at
 * the end choose a node's lighting mode and reflection probes.
 */
#include "Runtime/Lighting/LightProbeProxyVolume.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/PerObjectCulling.h"
#include "Runtime/Lighting/ReflectionProbeSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    LightProbeProxyVolumeManager* s_ProxyVolumeManager = nullptr;
    constexpr int kMaxProbesPerAxis = LightProbeProxyVolume::kMaxProbesPerAxis;
    constexpr int kProbesPerJob = 64;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Rounds size times density to a whole number and takes the nearer power of two, the larger
    // one on a tie. Size 10 at density 0.5 gives n = 5: p stops at 8, half is 4, and 5 is nearer
    // to 4, so the result is 4. n = 6 lies midway and gives 8. Anything below 2, including a
    // negative size, gives a single probe.
    int AutomaticProbeCount(float size, float density)
    {
        const int n = int(std::lround(size * density));
        if (n < 2)
            return 1;
        int p = 1;
        while (p < n)
            p <<= 1;
        const int half = p >> 1;
        return (n - half) < (p - n) ? half : p;
    }
} // namespace

IMPLEMENT_REGISTER_CLASS(LightProbeProxyVolume, "LightProbeProxyVolume", kUndefinedPersistentTypeID)
IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolume)

// ---- table ----

void ProxyVolumeTable::Init(ProxyVolumeTable& table, MemLabelId label)
{
    table.records = dynamic_array<LightProbeProxyVolumeRenderData>(label);
    table.enabled = false;
}

// Availability is asked anew at each reset, so a changed setting or a removed probe sampler takes
// effect with the next manager update.
void ProxyVolumeTable::Reset(ProxyVolumeTable& table)
{
    table.records.clear();
    table.enabled = ProxyVolumesAvailable();
}

// Copies only the records, not the enabled flag. The resize may leave elements uninitialized
// because the copy overwrites all of them.
void ProxyVolumeTable::CopyTo(dynamic_array<LightProbeProxyVolumeRenderData>& destination,
                              const ProxyVolumeTable& table)
{
    destination.resize_uninitialized(table.records.size());
    std::copy(table.records.begin(), table.records.end(), destination.begin());
}

bool IsProxyVolumeFeatureSupported()
{
    if (!HasGfxDevice())
        return false;
    // A list of accepted renderers: one that is not named here is refused, whatever its
    // capabilities say.
    switch (GetGfxDevice().GetRenderer())
    {
    case kGfxRendererD3D11:
    case kGfxRendererPS4:
    case kGfxRendererXboxOne:
    case kGfxRendererMetal:
    case kGfxRendererOpenGLCore:
    case kGfxRendererD3D12:
    case kGfxRendererVulkan:
    case kGfxRendererSwitch:
    case kGfxRendererXboxOneD3D12:
        break;
    default:
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.supports3DTextures && caps.IsFormatSupported(GraphicsFormat(52), kUsageSample);
}

// Needs all of these: a manager with a probe sampler, a device that supports the feature, and
// graphics settings whose active tier enables it. A missing manager, device or settings object
// counts as not available.
bool ProxyVolumesAvailable()
{
    const LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    const bool sceneHasLightProbes = manager != nullptr && manager->GetProbeSampler() != nullptr;
    if (!sceneHasLightProbes || !IsProxyVolumeFeatureSupported())
        return false;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV;
}

// ---- look-ups ----

namespace
{
    // Gives -1 both for no object and for an object without a volume, so callers can pass the
    // result of a failed look-up straight in.
    int VolumeIndexOn(const GameObject* gameObject)
    {
        if (gameObject == nullptr)
            return -1;
        const LightProbeProxyVolume* volume = gameObject->QueryComponent<LightProbeProxyVolume>();
        return volume != nullptr ? int(volume->GetVolumeIndex()) : -1;
    }
} // namespace

int GetLightProbeProxyVolumeIndex(const ProxyVolumeTable& table, const Renderer& renderer)
{
    if (!table.enabled || renderer.GetLightProbeUsage() != kLightProbeUsageProxyVolume)
        return -1;
    // A volume on the renderer's own object wins; the override object is only asked when there is
    // none. If neither has a volume the result is -1.
    const int own = VolumeIndexOn(renderer.GetGameObjectPtr());
    if (own != -1)
        return own;
    const PPtr<GameObject> overrideObject(renderer.GetLightProbeVolumeOverrideID());
    return VolumeIndexOn(overrideObject.FindLoaded());
}

int GetLightProbeProxyVolumeIndexById(const ProxyVolumeTable& table, int32_t instanceID)
{
    // An ID that leads to no object is answered before the typed pointer is dereferenced.
    if (!table.enabled || FindObjectByInstanceID(instanceID) == nullptr)
        return -1;
    const LightProbeProxyVolume* volume = PPtr<LightProbeProxyVolume>(instanceID).Dereference();
    return volume != nullptr ? int(volume->GetVolumeIndex()) : -1;
}

// ---- volume component ----

namespace
{
    // Renderers that take their light from a volume: on the object and below it, through
    // active game objects only, depth first.
    template <class Visit> void ForEachProxyVolumeRenderer(GameObject& object, const Visit& visit)
    {
        // An inactive object ends the walk for its whole subtree, so active children below it are
        // not visited either.
        if (!object.IsActive())
            return;
        for (int i = 0; i < object.GetComponentCount(); ++i)
        {
            Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(&object.GetComponentAtIndex(i));
            if (renderer != nullptr && renderer->GetLightProbeUsage() == kLightProbeUsageProxyVolume)
                visit(*renderer);
        }
        Transform* transform = object.QueryComponent<Transform>();
        if (transform == nullptr)
            return;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                ForEachProxyVolumeRenderer(*child, visit);
    }

    // Despite the name this measures size, not volume: a flat box with extents (1, 0, 1) passes.
    // Only boxes shrunk almost to a point are left out, since they would pull the union towards
    // their position.
    bool ProxyVolumeBoxHasVolume(const AABB& box)
    {
        return SqrMagnitude(box.GetExtent()) > 1.1920929e-7f;
    }

    // The union of the volume renderers' world boxes, each taken into `toSpace` corner by
    // corner (identity: world space). False when no renderer has a volume.
    bool ProxyVolumeRendererBounds(GameObject& object, const Matrix4x4f& toSpace, bool world, MinMaxAABB& out)
    {
        // `out` is written only once a box has been accepted. On false it keeps what the caller
        // passed in, so each caller supplies a fallback box of its own.
        bool any = false;
        ForEachProxyVolumeRenderer(object,
                                   [&](Renderer& renderer)
                                   {
                                       const AABB box = renderer.GetWorldAABB();
                                       if (!ProxyVolumeBoxHasVolume(box))
                                           return;
                                       MinMaxAABB placed;
                                       if (world)
                                           placed = MinMaxAABB(box.GetMin(), box.GetMax());
                                       else
                                           TransformAABB(MinMaxAABB(box.GetMin(), box.GetMax()), toSpace, placed);
                                       // The first box replaces `out` instead of being merged, so
                                       // the caller's starting value never enters the union.
                                       if (!any)
                                           out = placed;
                                       else
                                           out.Encapsulate(placed);
                                       any = true;
                                   });
        return any;
    }

    // A probe's four texels: for block s the texel (s x resX + x, y, z) of a 4 resX x resY x
    // resZ texture, as texel indices.
    struct ProxyVolumeProbe
    {
        Vector3f position;
        uint32_t texels[LightProbeProxyVolume::kTextureBlocks];
    };

    // The input shared by all probe jobs of one volume. It only points at data owned by
    // ComputeCoefficients, which therefore waits for the jobs before it returns. `realtime` may be
    // null; `combined` may not.
    struct ProxyVolumeCoefficientJob
    {
        const ProxyVolumeProbeSampler* sampler;
        const ProxyVolumeProbe* probes;
        size_t probeCount;
        int32_t hint;
        Vector4f* combined;
        Vector4f* realtime;
    };

    // Handles one run of up to 64 probes: group 1 covers probes 64 to 127, cut off at the probe
    // count. Groups need no locking because each probe writes only its own four texels.
    void ComputeProxyVolumeProbeGroup(void* data, unsigned group)
    {
        const ProxyVolumeCoefficientJob& job = *static_cast<const ProxyVolumeCoefficientJob*>(data);
        const size_t first = size_t(group) * kProbesPerJob;
        const size_t end = std::min(first + kProbesPerJob, job.probeCount);
        // Each job walks from the shared starting hint; neighbouring probes stay close.
        int32_t hint = job.hint;
        // The realtime look-up keeps a hint of its own, so the two walks do not disturb each
        // other. Both are local copies because the job record is shared and read only.
        int32_t realtimeHint = job.hint;
        for (size_t i = first; i < end; ++i)
        {
            const ProxyVolumeProbe& probe = job.probes[i];
            Vector4f coefficients[3];
            Vector4f occlusion(1, 1, 1, 1);
            job.sampler->Evaluate(probe.position, hint, coefficients, occlusion);
            for (int c = 0; c < 3; ++c)
                job.combined[probe.texels[c]] = coefficients[c];
            // Blocks 0 to 2 hold the coefficients and block 3 the occlusion. The realtime texture
            // has the same layout, but its fourth block is filled with ones.
            job.combined[probe.texels[3]] = occlusion;
            if (job.realtime != nullptr)
            {
                job.sampler->EvaluateRealtime(probe.position, realtimeHint, coefficients);
                for (int c = 0; c < 3; ++c)
                    job.realtime[probe.texels[c]] = coefficients[c];
                job.realtime[probe.texels[3]] = Vector4f(1, 1, 1, 1);
            }
        }
    }

    // Treats the texture's data as an array of four-float texels, which is valid only for the RGBA
    // float format that CreateTextures asks for. A missing texture gives null.
    Vector4f* ProxyVolumeTexels(Texture3D* texture)
    {
        return texture != nullptr ? reinterpret_cast<Vector4f*>(texture->GetData()) : nullptr;
    }
} // namespace

// The infinite size means "not set". Half extents of 0.5 describe a unit box until UpdateBounds
// has run.
LightProbeProxyVolume::LightProbeProxyVolume(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_BoundingBoxSize(kInfinity, kInfinity, kInfinity), m_BoxExtents(0.5f, 0.5f, 0.5f)
{
}

LightProbeProxyVolume::~LightProbeProxyVolume() = default;

void LightProbeProxyVolume::Reset()
{
    Super::Reset();
    m_BoundingBoxMode = kBoundingBoxAutomaticLocal;
    m_ResolutionMode = kResolutionAutomatic;
    m_RefreshMode = kRefreshAutomatic;
    m_QualityMode = kQualityNormal;
    m_ProbePositionMode = kProbePositionCellCorner;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 4;
    m_ProbeDensity = 0.5f;
    // Unset again, so a volume in custom mode gets a new box fitted around its renderers at the
    // next UpdateBounds.
    m_BoundingBoxSize = Vector3f(kInfinity, kInfinity, kInfinity);
    m_BoundingBoxOrigin = Vector3f(0, 0, 0);
    m_Dirty = true;
}

void LightProbeProxyVolume::CheckConsistency()
{
    Super::CheckConsistency();
    m_BoundingBoxMode = std::clamp(m_BoundingBoxMode, int32_t(kBoundingBoxAutomaticLocal), int32_t(kBoundingBoxCustom));
    // Replaced here because comparisons with NaN are false: the later clamp in
    // ComputeProxyVolumeResolution would let it through into the probe count.
    m_ProbeDensity = std::isfinite(m_ProbeDensity) ? m_ProbeDensity : 0.5f;
    // Keeps loaded values in the range the probe grid can use, at least one probe and at most the
    // maximum per axis.
    for (int32_t* side : {&m_ResolutionX, &m_ResolutionY, &m_ResolutionZ})
        *side = std::clamp(*side, int32_t(1), int32_t(kMaxProbesPerAxis));
    // A size that is not finite everywhere means "not set".
    if (!std::isfinite(m_BoundingBoxSize.x) || !std::isfinite(m_BoundingBoxSize.y) ||
        !std::isfinite(m_BoundingBoxSize.z))
        m_BoundingBoxSize = Vector3f(kInfinity, kInfinity, kInfinity);
    // The origin has no "not set" state, so a bad one simply becomes zero.
    if (!std::isfinite(m_BoundingBoxOrigin.x) || !std::isfinite(m_BoundingBoxOrigin.y) ||
        !std::isfinite(m_BoundingBoxOrigin.z))
        m_BoundingBoxOrigin = Vector3f(0, 0, 0);
}

template <class TransferFunction> void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MathTransfer::Vector3 size{m_BoundingBoxSize};
    MathTransfer::Vector3 origin{m_BoundingBoxOrigin};
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_QualityMode, "m_QualityMode");
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ProbeDensity, "m_ProbeDensity");
    transfer.Transfer(size, "m_BoundingBoxSize");
    transfer.Transfer(origin, "m_BoundingBoxOrigin");
    // Loaded data may change anything the coefficients were computed from, so the volume is marked
    // dirty whatever its refresh mode.
    if (transfer.IsReading())
        m_Dirty = true;
}

void LightProbeProxyVolume::AddToManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->AddVolume(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->RemoveVolume(*this);
}

// The volume produced these textures and owns them, so both pairs are destroyed here with it.
void LightProbeProxyVolume::MainThreadCleanup()
{
    DestroyTextures(m_CombinedTextures);
    DestroyTextures(m_RealtimeTextures);
    Super::MainThreadCleanup();
}

// Stores the values as given. They are limited later in ComputeProxyVolumeResolution, and
// UpdateResolution marks the volume dirty if the final grid differs.
void LightProbeProxyVolume::SetCustomResolution(int x, int y, int z)
{
    m_ResolutionX = x;
    m_ResolutionY = y;
    m_ResolutionZ = z;
}

// Decides whether a moved box or a new resolution triggers new coefficients: always outside play
// mode, and while playing only with automatic refresh.
bool LightProbeProxyVolume::ChangesMarkDirty() const
{
    return !IsPlaying() || m_RefreshMode == kRefreshAutomatic;
}

bool LightProbeProxyVolume::UsesRealtimeGI()
{
    // Realtime GI on in the lighting settings, and a level-of-detail group registered (the
    // group table's first record is the manager's own empty one).
    const GISettings* settings = GetGISettingsPtr();
    const LODGroupManager* groups = GetLODGroupManager();
    return settings != nullptr && settings->IsRealtimeGIEnabled() && groups != nullptr &&
           groups->GetGroupRecordCount() > 1;
}

// Returns false and the identity when probe positions are already in world space. In custom mode
// the box is kept centred on zero, so the origin is applied first and the object's transform after
// it: with origin (1, 0, 0) and an identity transform, the box centre lands at (1, 0, 0).
bool LightProbeProxyVolume::GetLocalToWorld(Matrix4x4f& out)
{
    out = Matrix4x4f::identity;
    Transform* transform = QueryComponent<Transform>();
    if (m_BoundingBoxMode == kBoundingBoxAutomaticWorld || transform == nullptr)
        return false;
    out = transform->GetLocalToWorldMatrix();
    if (m_BoundingBoxMode == kBoundingBoxCustom)
    {
        Matrix4x4f origin;
        origin.SetTranslate(m_BoundingBoxOrigin);
        out = out * origin;
    }
    return true;
}

// The inverse of GetLocalToWorld and bound to follow it: the same cases give the identity, and in
// custom mode the steps run in reverse, the object's transform first and then the negated origin.
Matrix4x4f LightProbeProxyVolume::GetWorldToLocal()
{
    Transform* transform = QueryComponent<Transform>();
    if (m_BoundingBoxMode == kBoundingBoxAutomaticWorld || transform == nullptr)
        return Matrix4x4f::identity;
    Matrix4x4f out = transform->GetWorldToLocalMatrix();
    if (m_BoundingBoxMode == kBoundingBoxCustom)
    {
        Matrix4x4f origin;
        origin.SetTranslate(-m_BoundingBoxOrigin);
        out = origin * out;
    }
    return out;
}

// Works out the box in the volume's space, then its world box to detect movement. Must run before
// UpdateResolution, which reads the extents set here.
void LightProbeProxyVolume::UpdateBounds()
{
    GameObject* object = GetGameObjectPtr();
    Transform* transform = QueryComponent<Transform>();
    if (object == nullptr || transform == nullptr)
        return;
    // Runs only while the size is still unset. The fitted box is stored in the volume's own
    // settings, so later updates keep it even when renderers move.
    if (m_BoundingBoxMode == kBoundingBoxCustom && m_BoundingBoxSize.x == kInfinity &&
        m_BoundingBoxSize.y == kInfinity && m_BoundingBoxSize.z == kInfinity)
    {
        // The first box around the renderers, in the volume's own space.
        MinMaxAABB local;
        if (ProxyVolumeRendererBounds(*object, transform->GetWorldToLocalMatrix(), false, local))
        {
            m_BoundingBoxSize = local.m_Max - local.m_Min;
            m_BoundingBoxOrigin = (local.m_Min + local.m_Max) * 0.5f;
        }
        else
        {
            // No usable renderer: a unit box at the object, which also ends the "not set" state.
            m_BoundingBoxSize = Vector3f(1, 1, 1);
            m_BoundingBoxOrigin = Vector3f(0, 0, 0);
        }
    }
    MinMaxAABB box;
    switch (m_BoundingBoxMode)
    {
    case kBoundingBoxCustom:
        // Centred on zero because the matrices carry the origin; adding it here as well would
        // count it twice.
        box = MinMaxAABB(-m_BoundingBoxSize * 0.5f, m_BoundingBoxSize * 0.5f);
        break;
    case kBoundingBoxAutomaticWorld:
        if (!ProxyVolumeRendererBounds(*object, Matrix4x4f::identity, true, box))
        {
            const Vector3f position = transform->GetPosition();
            // Without renderers the box is one unit wide around the object's world position.
            box = MinMaxAABB(position - Vector3f(0.5f, 0.5f, 0.5f), position + Vector3f(0.5f, 0.5f, 0.5f));
        }
        break;
    default:
        // The automatic local case: the renderers' boxes are united in the object's own space, so
        // the volume turns and scales with the object.
        if (!ProxyVolumeRendererBounds(*object, transform->GetWorldToLocalMatrix(), false, box))
            box = MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f));
        break;
    }
    m_BoxCentre = (box.m_Min + box.m_Max) * 0.5f;
    m_BoxExtents = (box.m_Max - box.m_Min) * 0.5f;
    Matrix4x4f localToWorld;
    GetLocalToWorld(localToWorld);
    MinMaxAABB world;
    TransformAABB(box, localToWorld, world);
    // The world box is compared, not the local one, so moving the object counts as a change
    // although its local box stays the same.
    if ((world.m_Min != m_WorldMin || world.m_Max != m_WorldMax) && ChangesMarkDirty())
        m_Dirty = true;
    // Stored even when the change did not mark the volume dirty; the next comparison is against
    // this update, not against the last computed coefficients.
    m_WorldMin = world.m_Min;
    m_WorldMax = world.m_Max;
}

// Turns the box into a number of probes per axis. Relies on the extents that UpdateBounds has just
// set.
void LightProbeProxyVolume::UpdateResolution()
{
    Vector3f size = m_BoxExtents * 2.0f;
    if (m_BoundingBoxMode != kBoundingBoxAutomaticWorld)
        if (Transform* transform = QueryComponent<Transform>())
            size = Scale(size, Abs(transform->GetLocalScale()));
    const int custom[3] = {m_ResolutionX, m_ResolutionY, m_ResolutionZ};
    int resolution[3];
    ComputeProxyVolumeResolution(size, m_ResolutionMode != kResolutionAutomatic, custom, m_ProbeDensity, resolution);
    if ((resolution[0] != m_Resolution[0] || resolution[1] != m_Resolution[1] || resolution[2] != m_Resolution[2]) &&
        ChangesMarkDirty())
        m_Dirty = true;
    std::copy(resolution, resolution + 3, m_Resolution);
}

// The box that the texture as a whole covers. Texel centres sit half a cell inside its faces, so
// for probes on the corners of the volume the box is widened by n / (n - 1). With extent 1 and 4
// probes it becomes 4/3, the cell is 2/3 wide, and the probes run from exactly -1 to 1. An axis
// with one probe is left alone, which also avoids a division by zero.
void LightProbeProxyVolume::GetSamplingBox(Vector3f& centre, Vector3f& extents) const
{
    centre = m_BoxCentre;
    extents = m_BoxExtents;
    if (m_ProbePositionMode != kProbePositionCellCorner)
        return;
    for (int axis = 0; axis < 3; ++axis)
        if (m_Resolution[axis] > 1)
            extents[axis] *= float(m_Resolution[axis]) / float(m_Resolution[axis] - 1);
}

// Takes the pair by reference and clears the pointers, so it can be called again on a pair that is
// already empty.
void LightProbeProxyVolume::DestroyTextures(Texture3D* (&pair)[2])
{
    for (Texture3D*& texture : pair)
    {
        if (texture != nullptr)
            Object::DestroyAndFree(texture);
        texture = nullptr;
    }
}

// Makes sure the textures match the current grid. The four blocks lie side by side in x, so a 4 x
// 4 x 4 grid needs a 16 x 4 x 4 texture.
void LightProbeProxyVolume::CreateTextures(bool realtimeGI)
{
    const int width = kTextureBlocks * m_Resolution[0];
    const int height = m_Resolution[1];
    const int depth = m_Resolution[2];
    // The data pointer is checked too, because the coefficients are written through it before the
    // upload.
    auto fits = [&](const Texture3D* texture)
    {
        return texture != nullptr && texture->GetDataWidth() == width && texture->GetDataHeight() == height &&
               texture->GetDepth() == depth && texture->GetData() != nullptr;
    };
    auto recreate = [&](Texture3D*(&pair)[2], const char* name)
    {
        if (fits(pair[0]) && fits(pair[1]))
            return;
        DestroyTextures(pair);
        for (Texture3D*& texture : pair)
        {
            texture = Object::Produce<Texture3D>();
            texture->SetHideFlags(kHideAndDontSave);
            texture->SetName(name);
            if (!texture->InitTexture(width, height, depth, kFormatRGBA32_SFloat, 0, 1))
            {
                // A pair is kept whole or not at all, which lets UpdateVolume judge it by its
                // first texture.
                DestroyTextures(pair);
                return;
            }
            texture->SetFilterMode(kTexFilterBilinear);
            texture->SetWrapMode(kTexWrapClamp);
        }
    };
    recreate(m_CombinedTextures, "LPPV_CombinedSHCoefficients");
    if (realtimeGI)
        recreate(m_RealtimeTextures, "LPPV_RealtimeSHCoefficients");
    else
        DestroyTextures(m_RealtimeTextures);
}

// Places the probes, evaluates them in jobs and writes the results into the texture data.
// CreateTextures has to come before it and UploadTextures after it.
void LightProbeProxyVolume::ComputeCoefficients(const ProxyVolumeProbeSampler& sampler)
{
    // Switches to the other texture of each pair, so the one filled last time keeps its contents
    // while this one is written.
    m_BufferIndex ^= 1;
    Vector4f* combined = ProxyVolumeTexels(m_CombinedTextures[m_BufferIndex]);
    if (combined == nullptr)
        return;
    // The walk through the probes' tetrahedra starts where the first volume renderer found
    // its own.
    int32_t hint = -1;
    if (GameObject* object = GetGameObjectPtr())
        ForEachProxyVolumeRenderer(*object,
                                   [&](Renderer& renderer)
                                   {
                                       if (hint == -1)
                                           hint = renderer.GetLightProbeLookupHint();
                                   });
    Vector3f centre, extents;
    // The same box goes into the render data, so a probe is evaluated at the place where the
    // shader will sample its texel.
    GetSamplingBox(centre, extents);
    const Vector3f minimum = centre - extents;
    const Vector3f cell(2.0f * extents.x / float(m_Resolution[0]), 2.0f * extents.y / float(m_Resolution[1]),
                        2.0f * extents.z / float(m_Resolution[2]));
    Matrix4x4f localToWorld;
    // False means that the positions are already in world space and need no transform.
    const bool local = GetLocalToWorld(localToWorld);
    const int resX = m_Resolution[0], resY = m_Resolution[1], resZ = m_Resolution[2];
    dynamic_array<ProxyVolumeProbe> probes(kMemTempJobAlloc);
    probes.resize_uninitialized(size_t(resX) * resY * resZ);
    size_t n = 0;
    for (int z = 0; z < resZ; ++z)
        for (int y = 0; y < resY; ++y)
            for (int x = 0; x < resX; ++x)
            {
                ProxyVolumeProbe& probe = probes[n++];
                const Vector3f position = minimum + Vector3f((float(x) + 0.5f) * cell.x, (float(y) + 0.5f) * cell.y,
                                                             (float(z) + 0.5f) * cell.z);
                probe.position = local ? localToWorld.MultiplyPoint3(position) : position;
                // Rows are packed by z, then y, and hold all four blocks. On a 4 x 4 x 4 grid,
                // probe (1, 2, 1) has row = (1 * 4 + 2) * 16 = 96, so its texels are 97, 101, 105
                // and 109.
                const uint32_t row = (uint32_t(z) * uint32_t(resY) + uint32_t(y)) * uint32_t(kTextureBlocks * resX);
                for (int s = 0; s < kTextureBlocks; ++s)
                    probe.texels[s] = row + uint32_t(s * resX + x);
            }
    ProxyVolumeCoefficientJob job;
    job.sampler = &sampler;
    job.probes = probes.data();
    job.probeCount = probes.size();
    job.hint = hint;
    job.combined = combined;
    job.realtime = ProxyVolumeTexels(m_RealtimeTextures[m_BufferIndex]);
    JobFence fence;
    // The group count is rounded up: 100 probes give (100 + 63) / 64 = 2 groups, the second with
    // 36 probes.
    ScheduleJobForEach(fence, &ComputeProxyVolumeProbeGroup, &job,
                       unsigned((probes.size() + kProbesPerJob - 1) / kProbesPerJob));
    // The job record and the probe array are local to this function, so no job may still be
    // running when it returns.
    fence.Complete();
}

// Uploads only the texture that ComputeCoefficients has just written in each pair.
void LightProbeProxyVolume::UploadTextures()
{
    if (Texture3D* combined = m_CombinedTextures[m_BufferIndex])
        combined->UploadTexture();
    if (Texture3D* realtime = m_RealtimeTextures[m_BufferIndex])
        realtime->UploadTexture();
}

// The steps build on each other: box, resolution, textures, coefficients, upload. Index, box and
// resolution are refreshed even without support, because look-ups and render data use them.
void LightProbeProxyVolume::UpdateVolume(uint16_t index, bool supported, const ProxyVolumeProbeSampler* sampler)
{
    m_VolumeIndex = index;
    UpdateBounds();
    UpdateResolution();
    // Leaves the dirty flag as it is, so work that is due is done once support and a sampler are
    // there.
    if (!supported || sampler == nullptr)
        return;
    const bool realtimeGI = UsesRealtimeGI();
    // True when the realtime textures exist exactly if realtime GI is in use. A pair that could
    // not be created fails this test as well, so its creation is tried again at the next update.
    const bool realtimeStateHolds = (m_RealtimeTextures[0] != nullptr) == realtimeGI;
    // Skips the work when nothing is due. Refresh on every frame never takes this exit; the other
    // modes recompute only when dirty, when the realtime state changed or when there is no
    // combined texture.
    if (realtimeStateHolds && m_RefreshMode != kRefreshEveryFrame && !m_Dirty && GetCombinedTexture() != nullptr)
        return;
    CreateTextures(realtimeGI);
    ComputeCoefficients(*sampler);
    UploadTextures();
    m_Dirty = false;
}

// Always produces a complete record. Without textures it falls back to the default 3D texture and
// a texel size of 1, so a volume that has not been computed still fills its slot in the table.
void LightProbeProxyVolume::FillRenderData(LightProbeProxyVolumeRenderData& out) const
{
    out = LightProbeProxyVolumeRenderData();
    const Texture3D* combined = GetCombinedTexture();
    const Texture3D* realtime = GetRealtimeTexture();
    const TextureID none = GetDefaultTextureID(kTexDim3D);
    out.combinedTexture = combined != nullptr ? combined->GetTextureID() : none;
    out.realtimeTexture = realtime != nullptr ? realtime->GetTextureID() : none;
    out.texelSize = combined != nullptr ? combined->GetTexelSize().x : 1.0f;
    GetSamplingBox(out.samplingCenter, out.samplingExtents);
    out.isLocal = m_BoundingBoxMode != kBoundingBoxAutomaticWorld ? 1 : 0;
    // GetWorldToLocal is not declared const, hence the cast; as written it only reads the
    // transform and the box settings.
    out.worldToVolume = const_cast<LightProbeProxyVolume*>(this)->GetWorldToLocal();
    out.highQuality = m_QualityMode == kQualityNormal ? 1 : 0;
}

// Can be called repeatedly; the class is registered only the first time.
void RegisterLightProbeProxyVolumeClass()
{
    if (!TypeOf<LightProbeProxyVolume>()->IsRegistered())
        RegisterClass_LightProbeProxyVolume();
}

// ---- manager ----

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() : m_Volumes(kMemRenderer)
{
    ProxyVolumeTable::Init(m_RenderTable, kMemRenderer);
}

// Pushes one record per volume in list order, so record i belongs to the volume that was given
// index i. Skipping a volume here would shift every later record away from its index.
void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    ProxyVolumeTable::Reset(m_RenderTable);
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        volume.UpdateVolume(uint16_t(i), m_RenderTable.enabled, m_Sampler);
        LightProbeProxyVolumeRenderData record;
        volume.FillRenderData(record);
        m_RenderTable.records.push_back(record);
    }
}

// Follows the rule of ChangesMarkDirty: while playing, volumes with another refresh mode are left
// untouched.
void LightProbeProxyVolumeManager::SetAllDirty()
{
    for (LightProbeProxyVolume* volume : m_Volumes)
        if (!IsPlaying() || volume->GetRefreshMode() == LightProbeProxyVolume::kRefreshAutomatic)
            volume->SetDirty();
}

// A volume already in the list is ignored, since a second entry would update it twice and
// overwrite its index.
void LightProbeProxyVolumeManager::AddVolume(LightProbeProxyVolume& volume)
{
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) == m_Volumes.end())
        m_Volumes.push_back(&volume);
}

// Later volumes move down one place; they learn their new index at the next Update. Removing a
// volume that is not in the list does nothing.
void LightProbeProxyVolumeManager::RemoveVolume(LightProbeProxyVolume& volume)
{
    auto it = std::find(m_Volumes.begin(), m_Volumes.end(), &volume);
    if (it != m_Volumes.end())
        m_Volumes.erase(it);
}

namespace
{
    // A plain function, so that the same pointer can be registered and unregistered as the
    // callback.
    void MarkProxyVolumesDirty()
    {
        if (s_ProxyVolumeManager != nullptr)
            s_ProxyVolumeManager->SetAllDirty();
    }
} // namespace

// A second call returns early, which also keeps the callback from being registered twice.
void CreateLightProbeProxyVolumeManager()
{
    if (s_ProxyVolumeManager != nullptr)
        return;
    s_ProxyVolumeManager = KOLVI_NEW(LightProbeProxyVolumeManager, kMemRenderer)();
    GlobalCallbacks::Get().lightProbesChanged.Register(&MarkProxyVolumesDirty);
}

void DestroyLightProbeProxyVolumeManager()
{
    if (s_ProxyVolumeManager == nullptr)
        return;
    // Unregistered before the manager is deleted, so a probe change cannot reach it while it goes
    // away.
    GlobalCallbacks::Get().lightProbesChanged.Unregister(&MarkProxyVolumesDirty);
    KOLVI_DELETE(s_ProxyVolumeManager, kMemRenderer);
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager()
{
    return s_ProxyVolumeManager;
}

// Density is limited to 0.01 to 1 and matters only in automatic mode. A custom count below 2, zero
// and negative values included, becomes 1. Both modes end at the maximum per axis.
void ComputeProxyVolumeResolution(const Vector3f& size, bool custom, const int customResolution[3], float density,
                                  int out[3])
{
    const float d = std::clamp(density, 0.01f, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        int n = custom ? (customResolution[axis] < 2 ? 1 : customResolution[axis]) : AutomaticProbeCount(size[axis], d);
        out[axis] = std::min(n, kMaxProbesPerAxis);
    }
}

// Picks one mode by precedence: a dynamic lightmap first, then usage 4, then static lightmap and
// probes. An index of 0xFFFE or above means no lightmap. Which bit of contextFlags allows probes
// depends on the usage: bit 1 for usages 1 and 2, bit 0 for usage 3.
int GetNodeLightingMode(uint32_t contextFlags, const NodeLightingInputs& node, bool proxyVolumesSupported)
{
    const int usage = node.lightProbeUsage;
    bool probes = false;
    if (usage == 1 || usage == 2)
        probes = (contextFlags & 2u) != 0;
    else if (usage == 3)
        probes = (contextFlags & 1u) != 0;
    if (node.dynamicLightmapIndex < 0xFFFE)
        return kNodeLightingLightmapped;
    if (usage == 4)
        return kNodeLightingExplicit;
    const bool staticLightmap = node.lightmapIndex < 0xFFFE;
    // Only here can a lightmapped node take probes too. Usage 1 with contextFlags 2, static
    // lightmap 3, no dynamic one, support and frameState 2 gives lightmap and probes; with
    // frameState 1 the same node is just lightmapped.
    if (probes && proxyVolumesSupported && node.frameState > 1)
        return staticLightmap ? kNodeLightingLightmapAndProbes : kNodeLightingProbes;
    if (!staticLightmap)
        return probes ? kNodeLightingProbes : kNodeLightingNone;
    return kNodeLightingLightmapped;
}

// Renderers with reflection probes off get the defaults unchanged. For the others, an empty
// candidate list is passed on as null, just like missing culling output, so the sampling function
// sees a single form of "no candidates".
void GetNodeReflectionProbeData(const ReflectionProbeSamples& defaults, const ReflectionProbeRecord* probes,
                                const PerObjectCullingOutput* perObjectLists, const ProbeSampleRenderer& node,
                                uint32_t objectIndex, ReflectionProbeSamples& out)
{
    if (node.usage == kReflectionProbesOff)
    {
        out = defaults;
        return;
    }
    size_t count = 0;
    const int32_t* candidates = perObjectLists != nullptr ? perObjectLists->GetProbes(objectIndex, count) : nullptr;
    SampleReflectionProbes(defaults, probes, node, count > 0 ? candidates : nullptr, int(count), out);
}
