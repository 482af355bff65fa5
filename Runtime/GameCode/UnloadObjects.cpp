/*
 * Unloads assets that nothing refers to, by mark and sweep over the live objects. Roots are marked
 * first, then references are followed by running each reached object's serialization with a
 * functor that marks the IDs it is shown, and what stays unmarked is destroyed.
 * GarbageCollectSharedAssets is the entry point: it uses the installed function or the default one
 * here, then tells the listeners. The marks live in an UnusedAssetCollector, published through a
 * global pointer while the default collection runs.
 */
#include "Runtime/GameCode/UnloadObjects.h"
#include "Runtime/Core/Services/SceneManagerServices.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <unordered_set>
#include <vector>

namespace
{
    // Null selects DefaultGarbageCollectSharedAssets.
    GarbageCollectSharedAssetsFunction g_GarbageCollectSharedAssets = nullptr;
    // Not owned. Root callbacks are invoked without arguments, so this is how they can reach the
    // running collection.
    UnusedAssetCollector* g_CurrentUnusedAssetCollector = nullptr;
} // namespace

void SetGarbageCollectSharedAssetsFunction(GarbageCollectSharedAssetsFunction function)
{
    g_GarbageCollectSharedAssets = function;
}

namespace
{
    // Marks every reference it is shown and remembers the newly marked ones.
    class UnusedAssetMarkFunctor : public GenerateIDFunctor
    {
      public:
        UnusedAssetMarkFunctor(UnusedAssetCollector& collector, std::vector<int32_t>& pending)
            : m_Collector(collector), m_Pending(pending)
        {
        }
        // Returns the ID unchanged, so the transfer serves only to list references. Testing the
        // mark first keeps cycles from queuing the same object again: if A and B refer to each
        // other, each is pushed at most once from here.
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
        {
            if (instanceID != 0 && !m_Collector.IsMarked(instanceID))
            {
                UnusedAssetCollector::MarkInstanceID(instanceID, m_Collector);
                m_Pending.push_back(instanceID);
            }
            return instanceID;
        }

      private:
        UnusedAssetCollector& m_Collector;
        std::vector<int32_t>& m_Pending;
    };

    // Scene content and managers are never unloaded here: they belong to
    // scenes and the manager context.
    bool IsAlwaysKeptByAssetCollection(Object& object)
    {
        return object.IsDerivedFrom<GameObject>() || object.IsDerivedFrom<Kolvi::Component>() ||
               object.IsDerivedFrom<GameManager>() || object.TestHideFlag(kDontUnloadUnusedAsset) ||
               object.ShouldIgnoreInUnusedAssetScan();
    }
} // namespace

int DefaultGarbageCollectSharedAssets(bool, bool unloadRuntimeAssets)
{
    UnusedAssetCollector collector;
    UnusedAssetCollector* previous = UnusedAssetCollector::GetCurrent();
    UnusedAssetCollector::SetCurrent(&collector);

    std::vector<Object*> live;
    Object::FindAllDerivedObjects(nullptr, live, false);
    std::vector<int32_t> pending;
    for (Object* object : live)
    {
        // An object that is not persistent is a root unless unloadRuntimeAssets is set; with it
        // set, the object must be reached through a reference. A persistent asset is a root only
        // by the always-kept rule.
        bool root = IsAlwaysKeptByAssetCollection(*object) || (!object->IsPersistent() && !unloadRuntimeAssets);
        if (root && !collector.IsMarked(object->GetInstanceID()))
        {
            UnusedAssetCollector::MarkInstanceID(object->GetInstanceID(), collector);
            pending.push_back(object->GetInstanceID());
        }
    }
    // Extra roots: whatever the callbacks mark is visited too.
    GlobalCallbacks::Get().collectUnusedAssetRoots.Invoke();
    // Callbacks set marks but cannot reach the pending list, so marked live objects are queued
    // here. Roots from the first loop are queued twice, which the visited set absorbs.
    for (Object* object : live)
    {
        if (collector.IsMarked(object->GetInstanceID()))
            pending.push_back(object->GetInstanceID());
    }

    UnusedAssetMarkFunctor functor(collector, pending);
    std::unordered_set<int32_t> visited;
    while (!pending.empty())
    {
        int32_t id = pending.back();
        pending.pop_back();
        // Marked means keep, visited means its references were already followed; a callback's mark
        // gives the first without the second.
        if (!visited.insert(id).second)
            continue;
        Object* object = FindObjectByInstanceID(id);
        // A reference can name an object that is not loaded; its ID stays marked, but there is
        // nothing to follow.
        if (object == nullptr)
            continue;
        RemapPPtrTransfer visit(0, false);
        visit.SetGenerateIDFunctor(&functor);
        object->VirtualRedirectTransfer(visit);
    }

    // IDs are collected instead of pointers because destroying one object may take another on the
    // list with it. The lookup below then skips that one, and it is not counted: of three unused
    // objects where one takes another along, the result is 2.
    std::vector<int32_t> unused;
    for (Object* object : live)
    {
        if (!collector.IsMarked(object->GetInstanceID()))
            unused.push_back(object->GetInstanceID());
    }
    int unloaded = 0;
    for (int32_t id : unused)
    {
        if (Object* object = FindObjectByInstanceID(id))
        {
            Object::DestroyAndFree(object);
            ++unloaded;
        }
    }
    // Puts back the outer collector, if there was one, before the local one goes out of scope.
    UnusedAssetCollector::SetCurrent(previous);
    return unloaded;
}

int GarbageCollectSharedAssets(bool includeManagedRoots, bool unloadRuntimeAssets)
{
    const int unloaded = g_GarbageCollectSharedAssets != nullptr
                             ? g_GarbageCollectSharedAssets(includeManagedRoots, unloadRuntimeAssets)
                             : DefaultGarbageCollectSharedAssets(includeManagedRoots, unloadRuntimeAssets);
    // Invoked on either path, even when nothing was unloaded.
    GlobalCallbacks::Get().unusedAssetsCollected.Invoke();
    return unloaded;
}

void UnloadScenesAndUnusedObjects()
{
    SceneUnloadService::Get().UnloadScenesAndUnusedObjects();
}

struct UnusedAssetCollector::Marks
{
    std::unordered_set<int32_t> ids;
};

UnusedAssetCollector::UnusedAssetCollector() : m_Marks(new Marks()) {}

// Clears the global pointer if it still refers to this collector, so it cannot dangle.
UnusedAssetCollector::~UnusedAssetCollector()
{
    if (g_CurrentUnusedAssetCollector == this)
        g_CurrentUnusedAssetCollector = nullptr;
    delete m_Marks;
}

// ID 0 stands for a null reference and is ignored; marking an ID twice changes nothing.
void UnusedAssetCollector::MarkInstanceID(int32_t instanceID, UnusedAssetCollector& collector)
{
    if (instanceID != 0)
        collector.m_Marks->ids.insert(instanceID);
}

bool UnusedAssetCollector::IsMarked(int32_t instanceID) const
{
    return m_Marks->ids.count(instanceID) != 0;
}

size_t UnusedAssetCollector::GetMarkedCount() const
{
    return m_Marks->ids.size();
}

UnusedAssetCollector* UnusedAssetCollector::GetCurrent()
{
    return g_CurrentUnusedAssetCollector;
}

void UnusedAssetCollector::SetCurrent(UnusedAssetCollector* collector)
{
    g_CurrentUnusedAssetCollector = collector;
}

KOLVI_SERVICE(SceneUnloadService, NullSceneUnloadService, Subsystem::kScenes)
