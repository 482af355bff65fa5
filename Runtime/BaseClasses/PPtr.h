#pragma once
// PPtr<T>: a persistent reference to an engine object.
//
// In memory a PPtr is the object's instance ID (0 for none). Stored, it is
// "m_FileID" ("int") and "m_PathID" ("SInt64"); the back ends convert (see
// Transfer below). Dereferencing looks the ID up in the instance-ID map and,
// when the object is not loaded and the ID is positive (an object of a file),
// loads it through the persistent manager (its PersistentObjectLoadService). Typed
// dereferences add a class
// test: an object of another class gives null.
//
// Threading: dereferencing may load, which the persistent manager serialises;
// call it on the main thread unless the loader says otherwise.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Services/Service.h"

#include <cstdint>
#include <type_traits>

// Loads the object of a (positive) instance ID that is not live; null when it cannot. The
// persistent manager installs it; the null implementation loads nothing.
class PersistentObjectLoadService
{
  public:
    KOLVI_SERVICE_ACCESS(PersistentObjectLoadService)
    virtual ~PersistentObjectLoadService() = default;
    virtual Object* ReadObject(int32_t instanceID) = 0;
};

class NullPersistentObjectLoadService : public PersistentObjectLoadService
{
  public:
    Object* ReadObject(int32_t) override { return nullptr; }
};

// IDs of 0 or less give null; a live object is returned as it is; otherwise
// the persistent manager's ReadObject.
Object* ReadObjectFromPersistentManager(int32_t instanceID);

// Reference conversions of the transfers, forwarded to the persistent manager
// (SetPersistentIDConverters of the serialization code). Path ID 0 gives 0.
int32_t PersistentIDToInstanceID(const PersistentReference& reference);
PersistentReference InstanceIDToPersistentID(int32_t instanceID);

// The live object of an ID, loading a persistent one that is not loaded.
Object* DereferenceObjectByInstanceID(int32_t instanceID);

template <class T> class PPtr
{
  public:
    PPtr() = default;
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    template <class U> PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID())
    {
        static_assert(std::is_base_of_v<T, U>, "PPtr conversion only from a derived class");
    }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t id) { m_InstanceID = id; }
    bool IsNull() const { return m_InstanceID == 0; }

    // The object, loaded when needed; null for 0, a missing object or one of
    // another class.
    T* Dereference() const
    {
        Object* object = DereferenceObjectByInstanceID(m_InstanceID);
        return object != nullptr && object->IsDerivedFrom(TypeOf<T>()) ? static_cast<T*>(object) : nullptr;
    }
    T* operator->() const { return Dereference(); }
    T& operator*() const { return *Dereference(); }
    operator T*() const { return Dereference(); }
    // Whether the object is alive without loading it.
    bool IsLoaded() const { return FindObjectByInstanceID(m_InstanceID) != nullptr; }
    // The live object without loading.
    T* FindLoaded() const
    {
        Object* object = FindObjectByInstanceID(m_InstanceID);
        return object != nullptr && object->IsDerivedFrom(TypeOf<T>()) ? static_cast<T*>(object) : nullptr;
    }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    // "PPtr<ClassName>" for type trees.
    static const char* GetTypeString() { return TypeOf<T>()->GetPPtrTypeName(); }
    static bool MightContainPPtr() { return true; }

    // Every back end implements TransferPPtr(instanceID): stream writers and
    // readers store {file ID, path ID} (converted under
    // kReadWriteFromSerializedFile, else the instance ID and 8 zero bytes), the
    // type-tree builder describes "m_FileID"/"m_PathID", the remapper hands
    // the ID to its functor and may write a new one back.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }

  private:
    int32_t m_InstanceID = 0;
};
