/*
 * Picks a level mask and a fade for the group records of each camera by comparing a distance
 * metric with per-level switch values. UpdateGroup turns a description into a record;
 * ComputeCameraLOD runs SelectGroup over the records and writes into the camera's own arrays.
 * Those arrays are also the animation state: an animated fade reads the last mask and fade and
 * moves them by one step. The record array and the camera arrays must keep the same length,
 * because both are indexed by group.
 */
#include "Runtime/Graphics/LOD/LODGroupManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
    LODGroupManager* g_LODGroupManager = nullptr;
    int32_t g_PositionRotationSystem = -1;
    int32_t g_ScaleSystem = -1;

    uint32_t LODFadeBits(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    float LODFadeFromBits(uint32_t bits)
    {
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Negative zero marks the interpolated fade across a whole level.
    bool IsInterpolatedFade(float parameter)
    {
        // The bits have to be compared, because -0.0f == 0.0f is true and a level without a fade
        // holds plain 0.0f.
        return LODFadeBits(parameter) == 0x80000000u;
    }

    bool IsAnimatedTag(float parameter)
    {
        const uint32_t bits = LODFadeBits(parameter);
        return bits == kLODFadeAnimatedTag || bits == kLODFadeAnimatedFromPreviousTag;
    }

    // The animated cross-fade toward the winning level (bit b); false when it does not
    // apply to the current mask.
    bool AnimatedStep(uint32_t tag, uint32_t b, uint8_t& mask, float& fade, float step)
    {
        // Without a positive step the caller settles on the winning level at once.
        if (!(step > 0.0f))
            return false;
        // Level 0's tag lacks this bit. Its previous mask would be 1 >> 1 = 0, which is also the
        // mask of a group that shows nothing.
        if ((tag & 2u) != 0)
        {
            // Coming from the previous (nearer) level: that level fades out.
            const uint32_t previous = b >> 1;
            if (mask == previous)
            {
                // The fade is the nearer level's share in both directions, so here it starts at 1
                // and falls. With b = 2 the mask runs 0x1, 0x3, 0x2.
                mask = uint8_t(b | previous);
                fade = 1.0f;
                return true;
            }
            if (mask == (b | previous))
            {
                fade -= step;
                if (fade <= 0.0f)
                {
                    mask = uint8_t(b);
                    fade = 0.0f;
                }
                return true;
            }
        }
        if (b != 0x80u)
        {
            // Coming from the next (farther) level: this level fades in.
            const uint32_t next = b << 1;
            if (mask == next)
            {
                mask = uint8_t(b | next);
                fade = 0.0f;
                return true;
            }
            // A change of direction halfway lands here too: at mask 0x3 and fade 0.5, a step of
            // 0.25 goes back up to 0.75 once level 0 wins again.
            if (mask == (b | next))
            {
                fade += step;
                if (fade >= 1.0f)
                {
                    mask = uint8_t(b);
                    fade = 0.0f;
                }
                return true;
            }
        }
        // No transition fits, for example because the mask is already b or comes from two levels
        // away; the caller then sets b outright.
        return false;
    }

    void SelectGroup(const LODGroupRecord& record, int firstLevel, uint32_t startBit, uint8_t& mask, float& fade,
                     float distance, float step)
    {
        // A forced mask skips the distance but still lands in the camera's state, so an animated
        // fade can start from it once the force is lifted.
        if (record.forcedMask != 0)
        {
            mask = record.forcedMask;
            fade = 0.0f;
            return;
        }
        const int count = std::min(record.lodCount, kMaximumLODLevels);
        if (firstLevel < count && distance < record.farthestSwitch)
        {
            uint32_t b = startBit;
            for (int i = firstLevel; i < count; ++i, b <<= 1)
            {
                const float switchValue = record.switchValues[i];
                if (!(distance < switchValue))
                    continue;
                const float f = record.fadeParameters[i];
                if (f > 0.0f)
                {
                    // The fade zone is the last f units before the switch. With switch value 4 and
                    // f 0.364, distance 3.9 gives level 0 the mask 0x3 and the fade 0.1 / 0.364 =
                    // 0.275. On the last level, b << 1 is a bit that no level of the group owns.
                    if (switchValue - distance < f)
                    {
                        mask = uint8_t(b | (b << 1));
                        fade = (switchValue - distance) / f;
                    }
                    else
                    {
                        mask = uint8_t(b);
                        fade = 0.0f;
                    }
                }
                else if (IsInterpolatedFade(f))
                {
                    // q is where this level's range begins; for level 0 that is the world size,
                    // the switch value of height 1. A range of 4 to 8 at distance 6 gives 0.5. The
                    // distance can lie before q when the maximum level skips nearer ones, hence
                    // the clamp to 0.
                    const float q = i == 0 ? record.worldSize : record.switchValues[i - 1];
                    mask = uint8_t(b);
                    fade = std::max(0.0f, distance - q) / (switchValue - q);
                }
                else if (IsAnimatedTag(f))
                {
                    if (!AnimatedStep(LODFadeBits(f), b, mask, fade, step))
                    {
                        mask = uint8_t(b);
                        fade = 0.0f;
                    }
                }
                else
                {
                    mask = uint8_t(b);
                    fade = 0.0f;
                }
                return;
            }
            // Reached when only levels before firstLevel switch beyond this distance, since
            // farthestSwitch covers them too.
            mask = 0;
            fade = 0.0f;
            return;
        }
        // Beyond the last level: an animated last level fades out to "culled".
        if (count >= 1 && count <= 7 && IsAnimatedTag(record.fadeParameters[count - 1]))
        {
            // Culled takes the bit after the last level, 0x4 for two levels. AnimatedStep then
            // sees it as the next level and can fade the last one back in, which a mask of 0 would
            // not allow. The bit has to fit the 8-bit mask, hence the limit of seven levels.
            const uint32_t culled = 1u << count;
            const uint32_t last = 1u << (count - 1);
            if (step > 0.0f)
            {
                if (mask == last)
                {
                    mask = uint8_t(last | culled);
                    fade = 1.0f;
                    return;
                }
                if (mask == (last | culled))
                {
                    fade -= step;
                    if (fade > 0.0f)
                        return;
                }
            }
            mask = uint8_t(culled);
            fade = 0.0f;
            return;
        }
        mask = 0;
        fade = 0.0f;
    }
} // namespace

LODGroupManager::LODGroupManager() : m_Groups(kMemRenderer), m_Cameras(kMemRenderer), m_Time(&GetTimeSinceStartup)
{
    // Record 0 is reserved: scene nodes outside every group carry group index 0.
    m_Groups.push_back(LODGroupRecord());
}

LODGroupManager::~LODGroupManager()
{
    for (CameraRecord* camera : m_Cameras)
        KOLVI_DELETE(camera, kMemRenderer);
}

void LODGroupManager::UpdateGroup(uint32_t index, const LODGroupDescription& group, const Vector3f& worldReferencePoint,
                                  float worldSize)
{
    if (index == 0)
        return;
    if (index >= m_Groups.size())
    {
        // Growing can leave default records before index; their lodCount of 0 yields mask 0. The
        // camera arrays grow in the same step because ComputeCameraLOD indexes them by group
        // without a check.
        m_Groups.resize_initialized(index + 1, LODGroupRecord());
        for (CameraRecord* camera : m_Cameras)
        {
            camera->masks.resize_initialized(m_Groups.size(), 0);
            camera->fades.resize_initialized(m_Groups.size(), 0.0f);
        }
    }
    LODGroupRecord& record = m_Groups[index];
    // The forced mask outlives the reset; the other fields are rebuilt, and farthestSwitch has to
    // start from 0 for the maximum below. Camera masks and fades stay untouched, so a running fade
    // goes on.
    const uint8_t forced = record.forcedMask;
    record = LODGroupRecord();
    record.forcedMask = forced;
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    // Only the address is kept, and UpdateChangedGroups reads through it later, so the description
    // has to stay alive until then.
    record.group = &group;
    const int n = int(std::min(group.levels.size(), size_t(kMaximumLODLevels)));
    record.lodCount = n;
    // The first level that may take a width or an animated tag: the last one with kFadeSpeedTree,
    // otherwise level 0.
    const int s = group.fadeMode == LODGroupDescription::kFadeSpeedTree ? n - 1 : 0;
    for (int i = 0; i < n; ++i)
    {
        const LODGroupDescription::Level& level = group.levels[size_t(i)];
        // A level qualifies while worldSize / distance exceeds its height. Solved for distance,
        // size 2 and heights 0.5, 0.25 and 0.1 give 4, 8 and 20.
        record.switchValues[i] = worldSize / level.height;
        record.farthestSwitch = std::max(record.farthestSwitch, record.switchValues[i]);
        record.fadeParameters[i] = 0.0f;
        if (!(std::fabs(worldSize) > 1e-6f))
            continue;
        if (i < s || group.fadeMode == LODGroupDescription::kFadeNone)
        {
            if (group.fadeMode == LODGroupDescription::kFadeSpeedTree && i < s)
                record.fadeParameters[i] = -0.0f;
            continue;
        }
        // An animated eighth level still fades in from the seventh; no level has a bit behind
        // the eighth for a fade out to culled.
        if (group.animateCrossFading)
            record.fadeParameters[i] = LODFadeFromBits(i <= s ? kLODFadeAnimatedTag : kLODFadeAnimatedFromPreviousTag);
        if (i > 6)
        {
            if (!level.renderers.empty())
            {
                char text[64];
                std::snprintf(text, sizeof(text), "Cross-fading from LOD%d to Culled is disabled.", i);
                WarningStringObject(text, group.instanceID);
            }
            break;
        }
        if (!group.animateCrossFading)
        {
            const float w = level.fadeTransitionWidth;
            if (w > 1e-5f)
            {
                // The zone begins at the height that lies w of the way toward the previous
                // level's. Size 2, height 0.5, previous 1.0 and w 0.1 give 4 - 2 / 0.55 = 0.364; w
                // = 1 would cover the whole level. The maximum yields no fade when the previous
                // height is the smaller one.
                const float previous = i == 0 ? 1.0f : group.levels[size_t(i - 1)].height;
                record.fadeParameters[i] =
                    std::max(0.0f, record.switchValues[i] - worldSize / (level.height + w * (previous - level.height)));
            }
        }
    }
}

// Index 0 and indices without a record are ignored, so UpdateGroup has to come first. A mask of 0
// returns the group to selection by distance.
void LODGroupManager::SetForcedMask(uint32_t index, uint8_t mask)
{
    if (index != 0 && index < m_Groups.size())
        m_Groups[index].forcedMask = mask;
}

void LODGroupManager::UpdateChangedGroups()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (dispatch == nullptr || m_Groups.size() <= 1)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Only the scale system recomputes the size. A transform reported by both is updated twice,
    // with the scale pass last, so the record ends up with the new size.
    for (int32_t system : {g_PositionRotationSystem, g_ScaleSystem})
    {
        if (system < 0)
            continue;
        changed.clear();
        dispatch->GetChangedTransforms(system, changed);
        for (const TransformAccess& access : changed)
        {
            Transform* transform = access.hierarchy->transforms[access.index];
            for (uint32_t i = 1; i < m_Groups.size(); ++i)
            {
                const LODGroupDescription* group = m_Groups[i].group;
                if (group == nullptr || group->transform != transform || transform == nullptr)
                    continue;
                const Vector3f point = transform->TransformPoint(group->localReferencePoint);
                float size = m_Groups[i].worldSize;
                if (system == g_ScaleSystem)
                {
                    const Vector3f scale = transform->GetWorldScaleLossy();
                    // The largest axis decides, whatever its sign: scale (-3, 1, 2) with a group
                    // size of 2 gives 6.
                    size = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z))) * group->size;
                }
                UpdateGroup(i, *group, point, size);
            }
        }
    }
}

LODSelection LODGroupManager::ComputeCameraLOD(int32_t cameraID, const LODCameraParameters& parameters, float deltaTime)
{
    CameraRecord* record = nullptr;
    for (CameraRecord* camera : m_Cameras)
        if (camera->cameraID == cameraID)
            record = camera;
    if (record == nullptr)
    {
        record = KOLVI_NEW(CameraRecord, kMemRenderer)(kMemRenderer);
        record->cameraID = cameraID;
        record->masks.resize_initialized(m_Groups.size(), 0);
        record->fades.resize_initialized(m_Groups.size(), 0.0f);
        m_Cameras.push_back(record);
    }
    const double now = m_Time();
    const double since = now - record->time;
    // Several render passes of one frame share the selection.
    if (record->time >= 0.0 && since >= 0.0 && since <= 0.001)
        return LODSelection{record->masks.data(), record->fades.data(), uint32_t(record->masks.size())};
    // Stored only for a fresh computation, so the shared millisecond and the age in
    // DropStaleCameras both count from the last computation, not the last request.
    record->time = now;

    const float a = parameters.orthographic ? parameters.orthographicSize
                                            : std::tan(parameters.fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    // The metric is the view height at the group's distance, divided by the bias: 90 degrees and
    // distance 3 give 2 * 1 * 3 = 6, and a bias of 2 halves that to 3.
    const float scale = 2.0f * a / m_LODBias;
    const int first = m_MaximumLODLevel;
    // The clamp keeps the bit within the 8-bit mask. A first level past 7 never uses it, as
    // SelectGroup's loop ends at lodCount.
    const uint32_t startBit = 1u << std::min(std::max(first, 0), 7);
    const float step = deltaTime / m_CrossFadeDuration;
    record->fades[0] = 0.0f;
    for (size_t g = 1; g < m_Groups.size(); ++g)
    {
        const LODGroupRecord& group = m_Groups[g];
        const float distance =
            parameters.orthographic ? scale : scale * Magnitude(parameters.position - group.worldReferencePoint);
        SelectGroup(group, first, startBit, record->masks[g], record->fades[g], distance, step);
    }
    // The pointers refer to the camera record's own arrays: the next computation overwrites them,
    // and growth in UpdateGroup or removal of the camera can invalidate them.
    return LODSelection{record->masks.data(), record->fades.data(), uint32_t(record->masks.size())};
}

void LODGroupManager::RemoveCamera(int32_t cameraID)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
        if (m_Cameras[i]->cameraID == cameraID)
        {
            KOLVI_DELETE(m_Cameras[i], kMemRenderer);
            m_Cameras.erase(m_Cameras.begin() + i);
            return;
        }
}

void LODGroupManager::DropStaleCameras()
{
    const double now = m_Time();
    for (size_t i = 0; i < m_Cameras.size();)
        if (now - m_Cameras[i]->time > double(m_CrossFadeDuration))
        {
            KOLVI_DELETE(m_Cameras[i], kMemRenderer);
            // The next record moves into slot i, so i must not advance here.
            m_Cameras.erase(m_Cameras.begin() + i);
        }
        else
            ++i;
}

void CreateLODGroupManager()
{
    if (g_LODGroupManager != nullptr)
        return;
    g_LODGroupManager = KOLVI_NEW(LODGroupManager, kMemRenderer)();
    // Without a dispatcher both systems stay at -1, which UpdateChangedGroups skips.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
    {
        g_PositionRotationSystem =
            dispatch->RegisterSystem("kSystemLODGroupPositionRotation",
                                     TransformChangeKindBit(kChangePosition) | TransformChangeKindBit(kChangeRotation));
        g_ScaleSystem = dispatch->RegisterSystem("kSystemLODGroupScale", TransformChangeKindBit(kChangeScale));
    }
}

void DestroyLODGroupManager()
{
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
    {
        dispatch->UnregisterSystem(g_PositionRotationSystem);
        dispatch->UnregisterSystem(g_ScaleSystem);
    }
    g_PositionRotationSystem = -1;
    g_ScaleSystem = -1;
    KOLVI_DELETE(g_LODGroupManager, kMemRenderer);
}

LODGroupManager* GetLODGroupManager()
{
    return g_LODGroupManager;
}

void ApplyQualityLODSettings(float lodBias, int maximumLODLevel, int strippedMaximumLODLevel)
{
    if (g_LODGroupManager == nullptr)
        return;
    g_LODGroupManager->SetLODBias(lodBias);
    g_LODGroupManager->SetMaximumLODLevel(std::max(maximumLODLevel, strippedMaximumLODLevel));
}

void GetLODGroupIndexAndMask(const LODGroupDescription& group, uint32_t recordIndex, int32_t rendererID,
                             uint32_t& index, uint8_t& mask)
{
    index = recordIndex;
    mask = 0;
    // Levels past the eighth have no mask bit. A renderer listed in levels 0 and 2 gets 0x5.
    const size_t count = std::min(group.levels.size(), size_t(kMaximumLODLevels));
    for (size_t i = 0; i < count; ++i)
        if (std::find(group.levels[i].renderers.begin(), group.levels[i].renderers.end(), rendererID) !=
            group.levels[i].renderers.end())
            mask = uint8_t(mask | (1u << i));
}

void RemoveLODGroupCachedRenderer(LODGroupDescription& group, int32_t rendererID)
{
    std::vector<int32_t>& cached = group.cachedRenderers;
    for (size_t i = 0; i < cached.size(); ++i)
        if (cached[i] == rendererID)
        {
            cached[i] = cached.back();
            cached.pop_back();
            return;
        }
}

uint32_t EncodeLODFade(uint8_t rendererMask, uint8_t activeMask, float fade)
{
    const int shown = std::popcount(uint32_t(activeMask));
    // With one level shown, bit 16 marks a fade other than 0 and the low 16 bits hold it,
    // truncated: 0.25 gives 16383.
    if (shown == 1)
        return (fade != 0.0f ? 1u << 16 : 0u) | (uint32_t(int32_t(fade * 65535.0f)) & 0xFFFFu);
    if (shown != 2)
        return 0;
    if ((activeMask & rendererMask) == activeMask)
        return 0;
    // The clamps keep the fade away from 0, 0.5 and 1: 0.5 becomes 0.499 and 1 becomes 0.999.
    const float x = fade <= 0.5f ? std::clamp(fade, 0.001f, 0.499f) : std::clamp(fade, 0.501f, 0.999f);
    // The shift tells whether the renderer belongs to the farther shown level: with active 0x3,
    // renderer 0x2 shifts to 0x1 and gives 3, while renderer 0x1 shifts to 0 and gives 2.
    const uint32_t higher = (activeMask & (rendererMask >> 1)) != 0 ? 3u : 2u;
    return (higher << 16) | uint32_t(x * 65535.0f);
}
