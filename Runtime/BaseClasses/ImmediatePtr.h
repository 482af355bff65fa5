#pragma once
// ImmediatePtr<T>: an owner-tied reference that keeps both the instance ID
// (what is transferred, as a PPtr) and a cached pointer resolved on first use.
// Used between a game object and its components, whose lifetimes are tied:
// the cache is dropped whenever a transfer changes the ID.

#include "Runtime/BaseClasses/PPtr.h"

template <class T> class ImmediatePtr
{
  public:
    ImmediatePtr() = default;
    ImmediatePtr(T* object) { *this = object; }
    ImmediatePtr& operator=(T* object)
    {
        m_Object = object;
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    T* Get() const
    {
        if (m_Object == nullptr && m_InstanceID != 0)
        {
            Object* object = DereferenceObjectByInstanceID(m_InstanceID);
            if (object != nullptr && object->IsDerivedFrom(TypeOf<T>()))
                m_Object = static_cast<T*>(object);
        }
        return m_Object;
    }
    // The object when it is in memory; never loads.
    T* FindLoaded() const
    {
        if (m_Object == nullptr && m_InstanceID != 0)
        {
            Object* object = FindObjectByInstanceID(m_InstanceID);
            if (object != nullptr && object->IsDerivedFrom(TypeOf<T>()))
                m_Object = static_cast<T*>(object);
        }
        return m_Object;
    }
    // The object when it has already been resolved, else null; never looks the ID up, so it
    // suits a prefetch or a per-frame test that must not load anything.
    T* GetResolvedPtr() const { return m_Object; }
    T* operator->() const { return Get(); }
    operator T*() const { return Get(); }
    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t id)
    {
        if (id != m_InstanceID)
            m_Object = nullptr;
        m_InstanceID = id;
    }

    static const char* GetTypeString() { return TypeOf<T>()->GetPPtrTypeName(); }
    static bool MightContainPPtr() { return true; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        int32_t id = m_InstanceID;
        transfer.TransferPPtr(id);
        SetInstanceID(id);
    }

  private:
    mutable T* m_Object = nullptr;
    int32_t m_InstanceID = 0;
};
