#pragma once
// ResourceManager: the global manager (slot 12) that maps resource paths (the
// content of the project's resources folders) to objects and records, per object,
// the objects it depends on.
//
// The container is a multimap from lower-case path to object; equal keys keep the
// order they were read in. Look-ups lower-case the query (ASCII A to Z) only, so
// stored keys are expected in lower case. Dependency records are kept sorted by
// object instance ID (re-sorted after every read).
//
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"

#include <map>
#include <utility>
#include <vector>

// Stored as "ResourceManager_Dependency".
struct ResourceManagerDependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    typedef std::multimap<core::string, PPtr<Object>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(MemLabelId label, ObjectCreationMode mode);

    // Entries stored under the lower-cased path, in stored order; empty when none.
    Range FindResourcesByPath(const char* path) const;
    const Container& GetAllResources() const { return m_Container; }

    // Appends `instanceID` when it is not in `list` yet, then its dependencies
    // (recursively, in stored order). Cycles end because each ID is added once.
    void CollectDependencies(int32_t instanceID, std::vector<int32_t>& list) const;
    // Loads the dependencies of `instanceID`: first those of type MonoBehaviour (for
    // IDs not loaded yet, by the type the persistent manager recorded), then all.
    void PreloadDependencies(int32_t instanceID) const;

    // Adds an entry after the entries of the same key (the key is stored as given).
    void AddResource(const char* path, PPtr<Object> object);
    // Replaces (or adds) the dependency record of an object, keeping the records sorted.
    void SetDependencies(int32_t instanceID, const std::vector<int32_t>& dependencies);
    const std::vector<ResourceManagerDependency>& GetDependentAssets() const { return m_DependentAssets; }

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

  protected:
    ~ResourceManager() override;

  private:
    const ResourceManagerDependency* FindDependency(int32_t instanceID) const;
    void SortDependencies();

    Container m_Container;
    std::vector<ResourceManagerDependency> m_DependentAssets;
};

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if (transfer.IsReading())
        SortDependencies();
}

// The manager of slot 12; null when none was loaded.
ResourceManager* GetResourceManagerPtr();
// As above, making an empty one there when none was loaded.
ResourceManager& GetResourceManager();

// The persistent type ID of ResourceManager.
inline constexpr int32_t kPersistentTypeID_ResourceManager = 147;

// Registers the class with the type registry (repeated calls do nothing).
void RegisterClass_ResourceManager();
