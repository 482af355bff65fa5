#pragma once
// LODGroupManager: decides, for every camera and every level-of-detail group, which level
// is shown and how far a cross-fade between two levels has come. One record per group
// (world reference point and size, each level's switch value and fade parameter) and one
// per camera (the shown-level mask and fade of every group). Cameras select once per frame
// before culling (culling reads the masks, render-node preparation packs the fades with
// EncodeLODFade).
//
// No component of this build is a LOD group, so only the reserved record 0 exists and a
// selection handles no group; the description below is what a group component fills, and
// it must give each group a record index from 1 on.
//
// Storage: one global manager from the renderer module's start-up to its shutdown (memory
// label Renderer for it, its arrays and camera records); camera records are dropped by the
// camera's clean-up or when unused for longer than the cross-fade duration.
// Threading: main thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <vector>

class Transform;

const int kMaximumLODLevels = 8;

// What a LOD group component describes of itself.
struct LODGroupDescription
{
    enum FadeMode
    {
        kFadeNone = 0,
        kFadeCrossFade = 1,
        kFadeSpeedTree = 2,
    };
    struct Level
    {
        // Screen-relative transition height.
        float height = 0.0f;
        float fadeTransitionWidth = 0.0f;
        std::vector<int32_t> renderers;
    };

    int32_t instanceID = 0;
    Transform* transform = nullptr;
    Vector3f localReferencePoint{0, 0, 0};
    float size = 1.0f;
    int fadeMode = kFadeNone;
    bool animateCrossFading = false;
    std::vector<Level> levels;
    // Renderers the group hands its levels to, kept for look-ups.
    std::vector<int32_t> cachedRenderers;
};

// The float bit patterns of the animated cross-fade tags of a fade parameter (the second
// also animates the change from the previous level).
const uint32_t kLODFadeAnimatedTag = 0x80000001u;
const uint32_t kLODFadeAnimatedFromPreviousTag = 0x80000003u;

struct LODGroupRecord
{
    Vector3f worldReferencePoint{0, 0, 0};
    float worldSize = 0.0f;
    float farthestSwitch = 0.0f;
    int32_t lodCount = 0;
    float switchValues[kMaximumLODLevels] = {};
    float fadeParameters[kMaximumLODLevels] = {};
    const LODGroupDescription* group = nullptr;
    uint8_t forcedMask = 0;
};

struct LODCameraParameters
{
    bool orthographic = false;
    Vector3f position{0, 0, 0};
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

// A camera's selection: per group record, the levels shown and the fade.
struct LODSelection
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    uint32_t count = 0;
};

class LODGroupManager
{
  public:
    typedef double (*TimeFunction)();

    LODGroupManager();
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // Record `index` (from 1) describes `group` at this world point and size; the records
    // and every camera's arrays grow to hold it.
    void UpdateGroup(uint32_t index, const LODGroupDescription& group, const Vector3f& worldReferencePoint,
                     float worldSize);
    // Refreshes the records of the groups whose transforms moved, turned or scaled.
    void UpdateChangedGroups();
    // The camera's selection, computed at most once per millisecond of time since start-up.
    LODSelection ComputeCameraLOD(int32_t cameraID, const LODCameraParameters& parameters, float deltaTime);
    void RemoveCamera(int32_t cameraID);
    // Drops every camera record unused for longer than the cross-fade duration.
    void DropStaleCameras();

    void SetLODBias(float bias) { m_LODBias = bias; }
    float GetLODBias() const { return m_LODBias; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    float GetCrossFadeDuration() const { return m_CrossFadeDuration; }
    void SetForcedMask(uint32_t index, uint8_t mask);

    size_t GetGroupRecordCount() const { return m_Groups.size(); }
    const LODGroupRecord& GetGroupRecord(uint32_t index) const { return m_Groups[index]; }
    size_t GetCameraCount() const { return m_Cameras.size(); }
    // Tests: where "time since start-up" comes from.
    void SetTimeFunction(TimeFunction function) { m_Time = function; }

  private:
    struct CameraRecord
    {
        int32_t cameraID = 0;
        double time = -1.0;
        dynamic_array<uint8_t> masks;
        dynamic_array<float> fades;
        explicit CameraRecord(MemLabelId label) : masks(label), fades(label) {}
    };

    int32_t m_ManagerIndex = 0;
    dynamic_array<LODGroupRecord> m_Groups;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_CrossFadeDuration = 0.5f;
    dynamic_array<CameraRecord*> m_Cameras;
    TimeFunction m_Time;
};

// Made and destroyed by the renderer module (with the transform-change systems
// "kSystemLODGroupPositionRotation" and "kSystemLODGroupScale").
void CreateLODGroupManager();
void DestroyLODGroupManager();
// Null outside start-up and shutdown.
LODGroupManager* GetLODGroupManager();
// The current quality level's "lodBias" and "maximumLODLevel" (raised to the stripped
// maximum when that is higher).
void ApplyQualityLODSettings(float lodBias, int maximumLODLevel, int strippedMaximumLODLevel);

// The group's record index and the levels whose renderer lists hold the renderer.
void GetLODGroupIndexAndMask(const LODGroupDescription& group, uint32_t recordIndex, int32_t rendererID,
                             uint32_t& index, uint8_t& mask);
// Removes the renderer from the group's cached list (the last entry takes its place).
void RemoveLODGroupCachedRenderer(LODGroupDescription& group, int32_t rendererID);
// The 32-bit LOD fade word of a render node: the renderer's levels, the shown levels and
// the selection's fade.
uint32_t EncodeLODFade(uint8_t rendererMask, uint8_t activeMask, float fade);
