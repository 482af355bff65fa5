#pragma once
// RenderLoopContext: the record of one camera render that the render loops share: the
// camera, its cull results and node queue, the sort set-up of the camera, and the two
// lists of per-node-per-material records (RenderObjectData) the loops draw: opaque
// (render queue 2500 or less) and transparent (2501 and above). RenderLoop is the
// camera's holder of the context of the render in progress.
//
// Storage: a context is allocated under kMemTempJobAlloc and reference counted; the
// camera holds one reference between CreateRenderLoopContext and
// ReleaseRenderLoopContext, every render job scratch another. The lists are rebuilt at
// every render. The cull results must outlive the context (the camera owns both and
// releases the context first).
//
// Threading: built on the main thread; render jobs read it and drop their references
// (atomically) wherever they run.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class Camera;
class CullResults;
class ProfilerMarker;
class RenderNodeQueue;
class Shader;
struct RenderLoop;

// Opens a profiler marker and the graphics device's profile event of the same marker;
// both close when the scope ends.
class RenderLoopProfileScope
{
  public:
    explicit RenderLoopProfileScope(const ProfilerMarker& marker);
    ~RenderLoopProfileScope();
    RenderLoopProfileScope(const RenderLoopProfileScope&) = delete;
    RenderLoopProfileScope& operator=(const RenderLoopProfileScope&) = delete;

  private:
    const ProfilerMarker& m_Marker;
};

// The last render queue of the opaque list.
const int kRenderLoopLastOpaqueQueue = 2500;

// One visible node and material slot.
struct RenderObjectData
{
    Shader* shader;
    // Material instance ID << 20, OR (without GPU instancing) the low 20 bits of the
    // hash of the node's custom property sheet for the slot.
    uint32_t materialKey;
    uint32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMeshIndex;
    // -1: the loop chooses; else the replacement sub-shader.
    int16_t subShaderIndex;
    int32_t rendererPriority;
    // Slot index in bits 1..15.
    uint16_t materialIndexWord;
    // Larger is nearer (see ComputeSortDistances).
    float sortDistance;
    // Positive in front of the camera.
    float viewDepth;
    uint32_t instancingKey;
    uint32_t sortingKey;
    uint32_t sortingGroupWord;

    int GetMaterialIndex() const { return materialIndexWord >> 1; }
    void SetMaterialIndex(int index)
    {
        materialIndexWord = uint16_t((materialIndexWord & 1u) | (uint32_t(index & 0x7FFF) << 1));
    }
};

enum TransparencySortMode : int32_t
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

// The camera type value of preview cameras (no GPU instancing).
const int kCameraTypePreview = 4;

struct RenderLoopSortParameters
{
    Matrix4x4f worldToCamera;
    Rectf renderRect{0, 0, 0, 0};
    Vector3f position{0, 0, 0};
    Vector3f customAxis{0, 0, 1};
    int cameraType = 1;
    int transparencySortMode = kTransparencySortPerspective;
    bool replacement = false;
};

struct RenderLoopContext
{
    RenderLoopContext();
    ~RenderLoopContext();
    RenderLoopContext(const RenderLoopContext&) = delete;
    RenderLoopContext& operator=(const RenderLoopContext&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys and frees the context.
    void Release();

    MemLabelId label;
    std::atomic<int> refCount{1};
    Camera* camera = nullptr;
    RenderLoopSortParameters sort;
    // The renderer-update frame of the render (nodes moved in this frame carry it).
    int frameIndex = 0;
    // Unless 3, light scissor rectangles are offset by the viewport origin.
    int renderManagerMode = 2;
    CullResults* cullResults = nullptr;
    RenderNodeQueue* nodeQueue = nullptr;
    dynamic_array<RenderObjectData> opaque;
    dynamic_array<RenderObjectData> transparent;
    RenderLoop* renderLoop = nullptr;
};

// The camera's holder: the context of the render in progress (null between renders).
struct RenderLoop
{
    RenderLoopContext* context = nullptr;
    Camera* camera = nullptr;
};

RenderLoop* CreateRenderLoop(Camera& camera);
// Null is ignored; a context still held is released.
void DeleteRenderLoop(RenderLoop* renderLoop);

// Makes the context of a render, stores it in the holder and points it at the results.
RenderLoopContext* CreateRenderLoopContext(Camera& camera, CullResults& cullResults, RenderLoop& renderLoop);
// Gives the frame's grab textures back, then drops the holder's reference.
void ReleaseRenderLoopContext(RenderLoop& renderLoop);

// The sort fields: camera matrices and position, render rectangle, type, transparency
// sort (mode 0 resolved to 2 for orthographic cameras, else 1) and the replacement flag.
void SetupRenderLoopContext(RenderLoopContext& context, bool hasReplacementShader);

// Sort distance (larger is nearer) and camera-space z of a bounds centre by the
// context's sort mode; other modes leave both outputs unchanged.
void ComputeSortDistances(const RenderLoopSortParameters& sort, const Vector3f& centre, float sortOffset,
                          float& sortDistance, float& viewDepth);

// The camera's opaque-only (or final) image filters with their camera events around
// them; the camera's render set-up is applied again afterwards.
void RenderImageEffectsStep(Camera& camera, bool opaqueOnly);

// The frame's halos, drawn into the opaque picture: after the motion vectors, before the
// opaque image effects and the transparent geometry (nothing with a replacement shader).
void RenderHalosForCamera(const CullResults& cullResults, Camera& camera);

// Fills the context's opaque and transparent lists from its node queue (shadows-only
// nodes and empty slots produce no record). `replacement` may be null.
void BuildRenderObjectLists(RenderLoopContext& context, const Shader* replacement, int replacementTagID);
