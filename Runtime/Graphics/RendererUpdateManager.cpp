/*
 * Decides which renderers need new world matrices and bounds, and has the callbacks of their
 * renderer type compute them. Registering a renderer's interest makes its transform record changes
 * under the bit of the type's system; a pass compares the dirty bits with the entries' interest
 * masks and runs prepare, update and finish for the types that match. The single-renderer path
 * reads and clears the same bits directly in the transform hierarchy. The utility functions at the
 * end are building blocks for the callbacks and write the results into the renderer and the
 * scene's bounds array. The TransformChangeDispatch has to exist before types are registered,
 * because registration does nothing without it.
 */
#include "Runtime/Graphics/RendererUpdateManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>
#include <vector>

namespace
{
    RendererUpdateManager* s_Manager = nullptr;
    std::vector<RendererKindRegistration>& KindRegistrations()
    {
        // A function-local static is built on the first call, so kinds may add themselves during
        // static initialisation of other source files, whatever order those run in.
        static std::vector<RendererKindRegistration> s_Registrations;
        return s_Registrations;
    }

    // Transform changes of kinds position, rotation, scale and renderer refresh.
    constexpr uint32_t kRendererChangeKinds = 0xF;

    // Gives null when the game object, its Transform or the transform's storage is absent. Callers
    // dereference the hierarchy of the returned transform's access without a further test, so the
    // storage check has to stay here.
    Transform* WatchedTransform(Renderer& renderer)
    {
        GameObject* gameObject = renderer.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        return transform != nullptr && transform->HasStorage() ? transform : nullptr;
    }
} // namespace

RendererUpdateManager* GetRendererUpdateManager()
{
    return s_Manager;
}

void CreateRendererUpdateManager()
{
    if (s_Manager != nullptr)
        return;
    // The pointer is set before the registrations run, so a registration that calls
    // GetRendererUpdateManager already gets this instance. A registration must not add another one
    // from inside this loop, since growing the vector would invalidate the iteration.
    s_Manager = KOLVI_NEW(RendererUpdateManager, kMemRenderer)();
    for (RendererKindRegistration registration : KindRegistrations())
        registration(*s_Manager);
}

void AddRendererKindRegistration(RendererKindRegistration registration)
{
    std::vector<RendererKindRegistration>& registrations = KindRegistrations();
    // Compared by function address: adding the same function twice neither stores it again nor
    // runs it a second time.
    if (std::find(registrations.begin(), registrations.end(), registration) != registrations.end())
        return;
    registrations.push_back(registration);
    if (s_Manager != nullptr)
        registration(*s_Manager);
}

void DestroyRendererUpdateManager()
{
    KOLVI_DELETE(s_Manager, kMemRenderer);
}

RendererUpdateManager::RendererUpdateManager() = default;

RendererUpdateManager::~RendererUpdateManager()
{
    // Goes over the whole type range, since UnregisterRendererType returns at once for types that
    // were not registered. This takes the manager's systems out of the dispatch before the entries
    // vanish.
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        UnregisterRendererType(type);
}

void RendererUpdateManager::RegisterRendererType(uint32_t type, uint64_t extraInterest, RendererUpdateFunction update,
                                                 RendererPrepareAllFunction prepareAll,
                                                 RendererPrepareOneFunction prepareOne, RendererFinishFunction finish)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    // The first registration of a type wins: a second call leaves its callbacks and system as they
    // are. To replace them, unregister the type first.
    if (type >= kRendererTypeCount || m_Entries[type].valid || dispatch == nullptr)
        return;
    Entry& entry = m_Entries[type];
    entry.update = update;
    entry.prepareAll = prepareAll;
    entry.prepareOne = prepareOne;
    entry.finish = finish;
    entry.systemIndex = dispatch->RegisterSystem(GetRendererTypeName(type), kRendererChangeKinds);
    // With system index 5 and extra interest 0x100 the mask becomes 0x20 | 0x100 = 0x120. A
    // negative index means no system was obtained; the shift is then skipped and only the extra
    // bits remain.
    entry.interestMask = extraInterest | (entry.systemIndex >= 0 ? uint64_t(1) << entry.systemIndex : 0);
    entry.valid = true;
    // The cached mask is read again after each change to the registered systems, because
    // DirtyRenderer relies on it to mark the systems interested in renderer refreshes. A stale
    // copy would miss this new system.
    m_RendererRefreshSystems = dispatch->GetInterestedSystems(TransformChangeKindBit(kChangeRendererRefresh));
}

void RendererUpdateManager::UnregisterRendererType(uint32_t type)
{
    if (type >= kRendererTypeCount || !m_Entries[type].valid)
        return;
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
    {
        dispatch->UnregisterSystem(m_Entries[type].systemIndex);
        m_RendererRefreshSystems = dispatch->GetInterestedSystems(TransformChangeKindBit(kChangeRendererRefresh));
    }
    // Resetting the entry puts the index back to -1 and the mask to 0, so passes skip the type and
    // it can be registered again. The system index is needed above, so the reset comes last.
    m_Entries[type] = Entry();
}

// Works on an inclusive range of types in three separate loops, so that all job data of the range
// exists before the first update and no job data is released until the last update call has
// returned. The caller must keep lastType below kRendererTypeCount.
void RendererUpdateManager::RunPass(RendererScene& scene, uint32_t firstType, uint32_t lastType)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (dispatch == nullptr)
        return;
    // Indexed by type, not by position in the range. A slot left null tells the two later loops to
    // skip that type.
    RendererUpdateJobData* jobs[kRendererTypeCount] = {};
    // A kind whose systems have no queued change would walk nothing: its job data is not
    // made (most passes of a still frame, three a frame, change nothing).
    const uint64_t dirtySystems = dispatch->GetQueuedHierarchyCount() != 0 ? dispatch->GetDirtySystems() : 0;
    if (dirtySystems == 0)
        return;
    for (uint32_t type = firstType; type <= lastType; ++type)
    {
        const Entry& entry = m_Entries[type];
        // With an interest mask of 0x120, dirty systems 0x20 let the type through, while 0x40
        // shares no bit and skips it before anything is allocated.
        if (!entry.valid || entry.prepareAll == nullptr || (entry.interestMask & dirtySystems) == 0)
            continue;
        jobs[type] = entry.prepareAll(scene, kMemTempJobAlloc, type);
        if (jobs[type] == nullptr)
            continue;
        // Set after prepareAll because InitJobData leaves frame at -1 and systemBit at 0.
        // StoreRendererTransform needs the real frame to decide when the previous matrix is taken.
        jobs[type]->frame = m_Frame;
        jobs[type]->systemBit = entry.systemIndex >= 0 ? uint64_t(1) << entry.systemIndex : 0;
    }
    for (uint32_t type = firstType; type <= lastType; ++type)
    {
        const Entry& entry = m_Entries[type];
        if (jobs[type] != nullptr && entry.update != nullptr)
            dispatch->ForEachChangedTransform(entry.interestMask, entry.update, jobs[type]);
    }
    for (uint32_t type = firstType; type <= lastType; ++type)
    {
        const Entry& entry = m_Entries[type];
        if (jobs[type] != nullptr && entry.finish != nullptr)
            entry.finish(jobs[type], kMemTempJobAlloc);
    }
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    RunPass(scene, 0, kRendererTypeCount - 1);
}

void RendererUpdateManager::UpdateType(RendererScene& scene, uint32_t type)
{
    if (type < kRendererTypeCount)
        RunPass(scene, type, type);
}

// True only if the type is registered, its system watches the transform and none of the bits in
// the interest mask is set. Where changes cannot be tracked, as with no watched transform, the
// answer is false, so UpdateSingleRenderer recomputes rather than trusting old values.
bool RendererUpdateManager::IsUpToDate(Renderer& renderer) const
{
    const uint32_t type = renderer.GetRendererType();
    if (!m_Entries[type].valid)
        return false;
    Transform* transform = WatchedTransform(renderer);
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (transform == nullptr || dispatch == nullptr)
        return false;
    const TransformAccess access = transform->GetTransformAccess();
    if (!dispatch->IsSystemInterested(*access.hierarchy, access.index, m_Entries[type].systemIndex))
        return false;
    return (access.hierarchy->changedMasks[access.index] & m_Entries[type].interestMask) == 0;
}

void RendererUpdateManager::UpdateSingleRenderer(Renderer& renderer, RendererScene& scene)
{
    if (IsUpToDate(renderer))
        return;
    const uint32_t type = renderer.GetRendererType();
    const Entry& entry = m_Entries[type];
    // Kinds without update entries are never updated (every pass skips them).
    if (!entry.valid || entry.prepareOne == nullptr || entry.update == nullptr || entry.finish == nullptr)
        return;
    RendererUpdateJobData* jobData = entry.prepareOne(scene, renderer, kMemTempJobAlloc);
    if (jobData == nullptr)
        return;
    jobData->frame = m_Frame;
    jobData->systemBit = entry.systemIndex >= 0 ? uint64_t(1) << entry.systemIndex : 0;
    // A renderer outside the scene has no slot in the bounds array. Clearing the pointer keeps the
    // callback from writing one, while the renderer's own matrices and boxes are still updated.
    if (!renderer.IsInScene())
        jobData->sceneBounds = nullptr;
    Transform* transform = WatchedTransform(renderer);
    if (transform == nullptr)
    {
        // The update callback needs a transform access, and there is none here, so the shared
        // update is called directly with a null access. The job data still has to go through
        // finish to be released.
        RendererUpdateUtility::UpdateRenderer(*jobData, renderer, nullptr, renderer.ComputeLocalAABB());
        entry.finish(jobData, kMemTempJobAlloc);
        return;
    }
    TransformAccess access = transform->GetTransformAccess();
    // The old bits are read before the next statement clears this type's share, leaving those of
    // other systems for their own passes. With interest 0x120 and changed bits 0x300, 0x200 stays
    // in the hierarchy.
    const uint64_t changed = access.hierarchy->changedMasks[access.index];
    access.hierarchy->changedMasks[access.index] &= ~entry.interestMask;
    // The system's own bit is always added, so the callback gets a non-empty mask even if no
    // change was recorded, for example when the transform was not being watched. Following the
    // numbers above with system bit 0x20, the mask is 0x20 | 0x100 = 0x120.
    const uint64_t localMask = jobData->systemBit | (entry.interestMask & changed);
    entry.update(jobData, 0, &access, &localMask, 1);
    entry.finish(jobData, kMemTempJobAlloc);
}

void RendererUpdateManager::RegisterRendererInterest(Renderer& renderer)
{
    const Entry& entry = m_Entries[renderer.GetRendererType()];
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    Transform* transform = WatchedTransform(renderer);
    if (!entry.valid || entry.systemIndex < 0 || dispatch == nullptr || transform == nullptr)
        return;
    TransformAccess access = transform->GetTransformAccess();
    // Interest comes before the dirty mark: DirtyRenderer keeps only bits found in the transform's
    // interest mask, so in the reverse order the new system's bit would be dropped and the first
    // update could be missed.
    dispatch->SetSystemInterested(*access.hierarchy, access.index, entry.systemIndex, true);
    DirtyRenderer(renderer);
}

// Interest belongs to the transform and the type, not to a single renderer, so it is given up only
// when no other renderer of that type on the game object is in the scene.
void RendererUpdateManager::RemoveRendererInterest(Renderer& renderer)
{
    const Entry& entry = m_Entries[renderer.GetRendererType()];
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    Transform* transform = WatchedTransform(renderer);
    if (!entry.valid || entry.systemIndex < 0 || dispatch == nullptr || transform == nullptr)
        return;
    // Another renderer of the same kind on the game object still needs the transform.
    GameObject& gameObject = renderer.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kolvi::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || component == &renderer || !component->IsDerivedFrom<Renderer>())
            continue;
        Renderer* other = static_cast<Renderer*>(component);
        if (other->IsInScene() && other->GetRendererType() == renderer.GetRendererType())
            return;
    }
    TransformAccess access = transform->GetTransformAccess();
    dispatch->SetSystemInterested(*access.hierarchy, access.index, entry.systemIndex, false);
}

void RendererUpdateManager::DirtyRenderer(Renderer& renderer)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    Transform* transform = WatchedTransform(renderer);
    if (dispatch == nullptr || transform == nullptr)
        return;
    TransformAccess access = transform->GetTransformAccess();
    TransformHierarchy& hierarchy = *access.hierarchy;
    // Limits the mark to refresh systems that watch this transform. With refresh systems 0x60 and
    // an interest mask of 0x20, only 0x20 is set.
    const uint64_t bits = m_RendererRefreshSystems & hierarchy.interestMasks[access.index];
    hierarchy.changedMasks[access.index] |= bits;
    // The same bits go into the transform's mask, the hierarchy's combined mask and, through the
    // queue, the dispatch. RunPass returns early when no hierarchy is queued, so the queue call is
    // what lets the next pass see the mark.
    hierarchy.combinedChangedMask |= bits;
    dispatch->QueueHierarchy(hierarchy);
}

namespace RendererUpdateUtility
{
    void InitJobData(RendererUpdateJobData& jobData, RendererScene& scene)
    {
        jobData.sceneBounds = scene.GetBoundsArray();
        jobData.frame = -1;
        jobData.systemBit = 0;
    }

    RendererUpdateJobData* PrepareAll(RendererScene& scene, MemLabelId label, uint32_t)
    {
        RendererUpdateJobData* jobData = KOLVI_NEW(RendererUpdateJobData, label)();
        InitJobData(*jobData, scene);
        return jobData;
    }

    RendererUpdateJobData* PrepareOne(RendererScene& scene, Renderer&, MemLabelId label)
    {
        return PrepareAll(scene, label, 0);
    }

    void Finish(RendererUpdateJobData* jobData, MemLabelId label)
    {
        KOLVI_DELETE(jobData, label);
    }

    Matrix4x4f ComputeWorldMatrix(Renderer& renderer, const TransformAccess* access)
    {
        Matrix4x4f world;
        // A submesh count of zero means the renderer is not statically batched and follows its own
        // transform. The given access is preferred; the component lookup is the fallback for
        // callers that pass null.
        if (renderer.GetRendererData().subMeshCount == 0)
        {
            TransformAccess own = access != nullptr ? *access : TransformAccess();
            if (own.hierarchy == nullptr)
            {
                GameObject* gameObject = renderer.GetGameObjectPtr();
                Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
                if (transform != nullptr && transform->HasStorage())
                    own = transform->GetTransformAccessUnsynced();
            }
            if (own.hierarchy != nullptr)
                own.hierarchy->GetLocalToWorldMatrix(int32_t(own.index), world);
            return world;
        }
        // A statically batched renderer is placed by its batch root; without one it sits at
        // the origin (the internal identity transform). Only loaded objects are looked at,
        // since this may run on a job worker.
        Object* root = Object::IDToPointer(renderer.GetStaticBatchRootID());
        Transform* transform = dynamic_kolvi_object_cast<Transform>(root);
        if (transform != nullptr && transform->HasStorage())
        {
            TransformAccess rootAccess = transform->GetTransformAccessUnsynced();
            rootAccess.hierarchy->GetLocalToWorldMatrix(int32_t(rootAccess.index), world);
        }
        return world;
    }

    void UpdateRenderer(const RendererUpdateJobData& jobData, Renderer& renderer, const TransformAccess* access,
                        const AABB& localBounds)
    {
        const Matrix4x4f world = ComputeWorldMatrix(renderer, access);
        AABB worldBounds;
        TransformAABBByExtents(localBounds, world, worldBounds);
        StoreRendererTransform(jobData, renderer, world, localBounds, worldBounds);
    }

    void StoreRendererTransform(const RendererUpdateJobData& jobData, Renderer& renderer, const Matrix4x4f& world,
                                const AABB& localBounds, const AABB& worldBounds)
    {
        TransformInfo& info = renderer.GetWritableTransformInfo();
        // The previous matrix is taken once per frame, before worldMatrix is overwritten below. If
        // the last store was in frame 6 and this one is in frame 7, the matrix of frame 6 moves to
        // prevWorldMatrix; a second store in frame 7 leaves it alone. On the first store (-1) both
        // matrices are equal, so no false motion appears.
        if (jobData.frame != renderer.GetTransformFrame())
        {
            info.prevWorldMatrix = renderer.GetTransformFrame() == -1 ? world : info.worldMatrix;
            renderer.SetTransformFrame(jobData.frame);
            info.frame = jobData.frame;
        }
        info.worldMatrix = world;
        info.worldAABB = worldBounds;
        info.localAABB = localBounds;
        // The mirror bit is what the transform's combined type gives (an odd number of negative
        // scales in its chain): the world matrix's handedness, which the draw flips faces by.
        info.transformType = int32_t(ComputeTransformType(world));
        const SceneHandle handle = renderer.GetSceneHandle();
        if (handle != kInvalidSceneHandle && jobData.sceneBounds != nullptr)
            jobData.sceneBounds[handle] = worldBounds;
    }

    void UpdateChangedRenderersOfType(const RendererUpdateJobData& jobData, uint32_t type,
                                      const TransformAccess* accesses, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            {
                Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(c);
                if (component == nullptr || !component->IsDerivedFrom<Renderer>())
                    continue;
                Renderer& renderer = *static_cast<Renderer*>(component);
                // One game object may hold renderers of several types, and each type has its own
                // system and callback. The filter keeps this call to its own type, and several
                // renderers of that type share the same access.
                if (renderer.GetRendererType() == type)
                    UpdateRenderer(jobData, renderer, &accesses[i], renderer.ComputeLocalAABB());
            }
        }
    }
} // namespace RendererUpdateUtility
