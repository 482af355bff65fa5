#pragma once
// Counted references to assets that must survive unused-asset collection.
//
// An open-addressing hash set of {hash, instance ID, reference count}. While the
// storage exists it is registered in GlobalCallbacks::collectUnusedAssetRoots and
// marks every instance ID it holds as reachable. AddReference adds an entry with
// count 1 or increments an existing one; Release decrements and drops the entry at
// 0. IDs of 0 and IDs the storage does not hold are ignored.
//
// The process-wide storage is a runtime static ("AssetReferenceStorage", group
// "Managers"); AssetReferenceHandle holds one reference for its lifetime.
//
// Threading: main thread.

#include <cstdint>
#include <vector>

class AssetReferenceStorage
{
  public:
    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    void AddReference(int32_t instanceID);
    void Release(int32_t instanceID);
    // 0 when the ID is not held.
    int32_t GetReferenceCount(int32_t instanceID) const;
    uint32_t GetSize() const { return m_Size; }

    // Marks every held ID on the current unused-asset collector.
    void MarkRoots() const;

  private:
    struct Entry
    {
        uint32_t hash;
        int32_t instanceID;
        int32_t count;
    };
    int FindSlot(int32_t instanceID, uint32_t hash) const;
    void Grow();

    std::vector<Entry> m_Entries;
    uint32_t m_Size;
    uint32_t m_Used;
};

AssetReferenceStorage& GetAssetReferenceStorage();

// Holds one reference to an asset; released in the destructor.
class AssetReferenceHandle
{
  public:
    explicit AssetReferenceHandle(int32_t instanceID);
    ~AssetReferenceHandle();
    AssetReferenceHandle(const AssetReferenceHandle&) = delete;
    AssetReferenceHandle& operator=(const AssetReferenceHandle&) = delete;
    int32_t GetInstanceID() const { return m_InstanceID; }

  private:
    int32_t m_InstanceID;
};
