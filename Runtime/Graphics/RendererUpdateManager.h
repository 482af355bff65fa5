#pragma once
// RendererUpdateManager: keeps renderers' world matrices and bounds current by recomputing
// them only for renderers whose transform changed.
//
// Storage: one entry per renderer type (16): a transform-change system registered in the
// TransformChangeDispatch under the type's name, the interest mask (the system's bit plus
// extra bits given by the kind) and four callbacks supplied by the renderer kind (prepare a
// whole pass, prepare a single renderer, update a batch of changed transforms, finish).
// The manager never computes matrices itself; the kinds' update callbacks do, following the
// contract of RendererUpdateUtility::UpdateRenderer.
//
// Threading: registration and every pass run on the main thread; update callbacks may run
// on job workers inside the change dispatch (they share only their job data with the pass);
// finish runs on the main thread after the dispatch waited for them.
// Lifetime: one instance, created by the renderer module at start-up, destroyed at cleanup.

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <cstdint>

class Renderer;
class RendererScene;
class Transform;

// The first fields of every job data record a kind's prepare callbacks return.
struct RendererUpdateJobData
{
    // The scene's bounds array (index = scene handle), or null: write no scene bounds.
    AABB* sceneBounds = nullptr;
    int32_t frame = -1;
    uint64_t systemBit = 0;
};

typedef void (*RendererUpdateFunction)(void* jobData, unsigned jobIndex, const TransformAccess* accesses,
                                       const uint64_t* masks, unsigned count);
typedef RendererUpdateJobData* (*RendererPrepareAllFunction)(RendererScene& scene, MemLabelId label, uint32_t type);
typedef RendererUpdateJobData* (*RendererPrepareOneFunction)(RendererScene& scene, Renderer& renderer,
                                                             MemLabelId label);
typedef void (*RendererFinishFunction)(RendererUpdateJobData* jobData, MemLabelId label);

class RendererUpdateManager
{
  public:
    RendererUpdateManager();
    ~RendererUpdateManager();
    RendererUpdateManager(const RendererUpdateManager&) = delete;
    RendererUpdateManager& operator=(const RendererUpdateManager&) = delete;

    // Once per type: registers the type's change system (change kinds mask 0xF).
    void RegisterRendererType(uint32_t type, uint64_t extraInterest, RendererUpdateFunction update,
                              RendererPrepareAllFunction prepareAll, RendererPrepareOneFunction prepareOne,
                              RendererFinishFunction finish);
    // Unregisters the type's system (tests and module shutdown).
    void UnregisterRendererType(uint32_t type);
    bool IsRegistered(uint32_t type) const { return type < kRendererTypeCount && m_Entries[type].valid; }
    int32_t GetSystemIndex(uint32_t type) const { return m_Entries[type].systemIndex; }
    uint64_t GetInterestMask(uint32_t type) const { return m_Entries[type].interestMask; }

    // Every registered type with a queued change for its systems: all prepares, then all
    // updates, then all finishes; a type with nothing to walk is neither prepared nor finished.
    void UpdateAll(RendererScene& scene);
    void UpdateType(RendererScene& scene, uint32_t type);
    // Brings one renderer up to date when its transform changed since its last update.
    void UpdateSingleRenderer(Renderer& renderer, RendererScene& scene);
    bool IsUpToDate(Renderer& renderer) const;

    void RegisterRendererInterest(Renderer& renderer);
    void RemoveRendererInterest(Renderer& renderer);
    // Marks the renderer's transform changed for the refresh systems that watch it.
    void DirtyRenderer(Renderer& renderer);

    int32_t GetFrame() const { return m_Frame; }
    void IncrementFrame() { ++m_Frame; }

  private:
    struct Entry
    {
        bool valid = false;
        int32_t systemIndex = -1;
        uint64_t interestMask = 0;
        RendererUpdateFunction update = nullptr;
        RendererPrepareAllFunction prepareAll = nullptr;
        RendererPrepareOneFunction prepareOne = nullptr;
        RendererFinishFunction finish = nullptr;
    };
    void RunPass(RendererScene& scene, uint32_t firstType, uint32_t lastType);

    Entry m_Entries[kRendererTypeCount];
    uint64_t m_RendererRefreshSystems = 0;
    int32_t m_Frame = 0;
};

// The manager (null before the renderer module's start-up and after its cleanup).
RendererUpdateManager* GetRendererUpdateManager();
// Creating the manager runs every kind registration added below.
void CreateRendererUpdateManager();
void DestroyRendererUpdateManager();
// A renderer kind's RegisterRendererType call, run now when the manager exists and again
// whenever it is created. Added once per kind (from its class initialisation).
typedef void (*RendererKindRegistration)(RendererUpdateManager& manager);
void AddRendererKindRegistration(RendererKindRegistration registration);

namespace RendererUpdateUtility
{
    // Job data of the shared layout for kinds that keep no extra state.
    RendererUpdateJobData* PrepareAll(RendererScene& scene, MemLabelId label, uint32_t type);
    RendererUpdateJobData* PrepareOne(RendererScene& scene, Renderer& renderer, MemLabelId label);
    void Finish(RendererUpdateJobData* jobData, MemLabelId label);
    void InitJobData(RendererUpdateJobData& jobData, RendererScene& scene);

    // The update contract for one renderer: world matrix from GetTransform, world bounds
    // from the local bounds, previous matrix taken once per frame, scene bounds written
    // when the renderer is in the scene and the job data names the bounds array.
    // `access` is the changed transform when known (null: the renderer's own is read).
    void UpdateRenderer(const RendererUpdateJobData& jobData, Renderer& renderer, const TransformAccess* access,
                        const AABB& localBounds);
    // The parts of UpdateRenderer, for kinds whose world bounds are not the local bounds
    // carried through the world matrix (lines whose points are world positions): the world
    // matrix of the renderer (`access` as above), and the store of matrices and both boxes.
    Matrix4x4f ComputeWorldMatrix(Renderer& renderer, const TransformAccess* access);
    void StoreRendererTransform(const RendererUpdateJobData& jobData, Renderer& renderer, const Matrix4x4f& world,
                                const AABB& localBounds, const AABB& worldBounds);

    // An update callback for kinds whose local bounds come from Renderer::ComputeLocalAABB:
    // every renderer of the type on each changed transform's game object is updated.
    void UpdateChangedRenderersOfType(const RendererUpdateJobData& jobData, uint32_t type,
                                      const TransformAccess* accesses, unsigned count);
} // namespace RendererUpdateUtility
