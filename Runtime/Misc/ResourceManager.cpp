/*
 * Looks up objects by resource path and walks the recorded dependencies, either to list them or to
 * load them. Lookups bisect m_DependentAssets, so it has to be sorted by instance ID whenever one
 * runs: SetDependencies inserts in place, and SortDependencies restores the order after a read.
 * Both walks keep their own stack and skip IDs already met, which ends them on cycles.
 */
#include "Runtime/Misc/ResourceManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <unordered_set>

IMPLEMENT_REGISTER_CLASS(ResourceManager, "ResourceManager", kPersistentTypeID_ResourceManager)
IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

namespace
{
    // No locale is involved, so the bytes of multi-byte UTF-8 characters pass unchanged. Null
    // becomes the empty path, as in AddResource.
    core::string LowerCaseResourcePath(const char* path)
    {
        core::string lower(path != nullptr ? path : "");
        for (size_t i = 0; i < lower.size(); ++i)
        {
            const char c = lower[i];
            if (c >= 'A' && c <= 'Z')
                lower[i] = static_cast<char>(c - 'A' + 'a');
        }
        return lower;
    }

    bool DependencyLess(const ResourceManagerDependency& a, const ResourceManagerDependency& b)
    {
        return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
    }
} // namespace

ResourceManager::ResourceManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

ResourceManager::~ResourceManager() {}

ResourceManager::Range ResourceManager::FindResourcesByPath(const char* path) const
{
    return m_Container.equal_range(LowerCaseResourcePath(path));
}

void ResourceManager::AddResource(const char* path, PPtr<Object> object)
{
    // multimap::insert places the element after the existing equal keys.
    m_Container.insert(Container::value_type(core::string(path != nullptr ? path : ""), object));
}

void ResourceManager::SetDependencies(int32_t instanceID, const std::vector<int32_t>& dependencies)
{
    ResourceManagerDependency record;
    record.m_Object = PPtr<Object>(instanceID);
    for (int32_t id : dependencies)
        record.m_Dependencies.push_back(PPtr<Object>(id));
    // Finds the first record whose ID is not below the new one, which is both the place to replace
    // and the place to insert. With -90 and -40 stored, -60 goes in at index 1.
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), record, DependencyLess);
    if (it != m_DependentAssets.end() && it->m_Object.GetInstanceID() == instanceID)
        *it = std::move(record);
    else
        m_DependentAssets.insert(it, std::move(record));
}

void ResourceManager::SortDependencies()
{
    // Being stable, the sort leaves records with equal IDs in read order, and FindDependency then
    // returns the first of them.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), DependencyLess);
}

const ResourceManagerDependency* ResourceManager::FindDependency(int32_t instanceID) const
{
    ResourceManagerDependency key;
    key.m_Object = PPtr<Object>(instanceID);
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, DependencyLess);
    // The bisection yields the next higher record when the ID is absent: -50 among -90, -60 and
    // -40 lands on -40 and must be rejected. The returned pointer is valid only until the vector
    // changes.
    if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*it;
}

void ResourceManager::CollectDependencies(int32_t instanceID, std::vector<int32_t>& list) const
{
    // An explicit stack keeps deep dependency chains off the call stack; pushing the
    // children in reverse keeps the recursive (stored) order.
    std::vector<int32_t> pending(1, instanceID);
    while (!pending.empty())
    {
        const int32_t id = pending.back();
        pending.pop_back();
        // The list doubles as the visited set, so entries from earlier calls also stop the walk
        // there. Testing on removal, not on pushing, is what preserves the recursive order.
        if (std::find(list.begin(), list.end(), id) != list.end())
            continue;
        list.push_back(id);
        if (const ResourceManagerDependency* record = FindDependency(id))
        {
            for (auto it = record->m_Dependencies.rbegin(); it != record->m_Dependencies.rend(); ++it)
                pending.push_back(it->GetInstanceID());
        }
    }
}

void ResourceManager::PreloadDependencies(int32_t instanceID) const
{
    const Kolvi::Type* monoBehaviourType = Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_MonoBehaviour);
    // Scripts get a walk of their own so that they are loaded before the other dependencies, at
    // whatever depth they sit.
    for (int walk = 0; walk < 2; ++walk)
    {
        const bool onlyScripts = walk == 0;
        std::unordered_set<int32_t> visited;
        std::vector<int32_t> pending(1, instanceID);
        visited.insert(instanceID);
        while (!pending.empty())
        {
            const int32_t id = pending.back();
            pending.pop_back();
            const ResourceManagerDependency* record = FindDependency(id);
            if (record == nullptr)
                continue;
            for (auto it = record->m_Dependencies.rbegin(); it != record->m_Dependencies.rend(); ++it)
            {
                const int32_t dependency = it->GetInstanceID();
                // Children are pushed before the type filter runs, so the script walk also
                // descends through objects that are not scripts.
                if (!visited.insert(dependency).second)
                    continue;
                pending.push_back(dependency);
            }
            // The visited set limits the descent, not the loading. For 1 -> {2, 3}, 2 -> {4, 1}, 3
            // -> {4} the second walk requests 2, 3, 4, 1, 4; the start ID is requested only
            // because 2 lists it.
            for (const PPtr<Object>& dependency : record->m_Dependencies)
            {
                const int32_t dependencyID = dependency.GetInstanceID();
                if (onlyScripts)
                {
                    const Kolvi::Type* type = nullptr;
                    if (Object* live = FindObjectByInstanceID(dependencyID))
                        type = live->GetType();
                    else if (PersistentManager* manager = GetPersistentManagerPtr())
                        type = manager->GetTypeOfInstanceID(dependencyID);
                    // An unknown type is passed over here and left to the second walk.
                    if (type == nullptr || monoBehaviourType == nullptr || !type->IsDerivedFrom(monoBehaviourType))
                        continue;
                }
                DereferenceObjectByInstanceID(dependencyID);
            }
        }
    }
}

ResourceManager* GetResourceManagerPtr()
{
    return static_cast<ResourceManager*>(GetManagerFromContextOfType(kResourceManager, TypeOf<ResourceManager>()));
}

ResourceManager& GetResourceManager()
{
    ResourceManager* manager = GetResourceManagerPtr();
    if (manager == nullptr)
    {
        // The class has to be registered before Produce can make one. Storing the result in the
        // slot lets later calls find the same manager.
        RegisterObjectModelClasses();
        RegisterClass_ResourceManager();
        manager = Object::Produce<ResourceManager>();
        SetManagerInContext(kResourceManager, manager);
    }
    return *manager;
}
