#pragma once
// Holder of a process-wide object built on first use.
//
// Declare it at namespace scope; its constructor is constexpr, so the holder
// is valid before any dynamic initialiser runs. Get() creates the object once
// (under the holder's spin lock) with MemAlloc under the holder's label and
// alignment, constructing it with the label when T accepts one, and links a
// runtime cleanup node so RunRuntimeCleanups destroys and frees it and clears
// the pointer. A later Get() creates it again.
//
// RegisterInitializeAndCleanup(order) links the start-up node instead, so the
// object is created by RunRuntimeInitializers in that order (and still on an
// earlier first use) and destroyed by RunRuntimeCleanups; call it once from a
// static initialiser or a module's registration function.
//
// Thread safety: Get() may race from any thread; Destroy() belongs to the
// main thread at shutdown, when no other thread uses the object.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"

#include <cstddef>
#include <new>
#include <type_traits>

class RuntimeStaticBase
{
  public:
    enum
    {
        kMaxNameLength = 31
    };

    // Stores the area and object names (cut to 31 characters each).
    void SetNames(const char* areaName, const char* objectName);
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }
    MemLabelId GetLabel() const { return m_Label; }

  protected:
    typedef void (*ConstructFunction)(void* memory, MemLabelId label);
    typedef void (*DestructFunction)(void* object);

    constexpr RuntimeStaticBase(MemLabelId label, size_t size, size_t alignment, ConstructFunction construct,
                                DestructFunction destruct)
        : m_Object(nullptr), m_Label(label), m_Size(size), m_Alignment(alignment), m_Construct(construct),
          m_Destruct(destruct), m_Lock(0), m_AreaName(), m_ObjectName(), m_Node()
    {
    }

    void* GetObject()
    {
        void* object = __atomic_load_n(&m_Object, __ATOMIC_ACQUIRE);
        return object != nullptr ? object : Initialize();
    }
    void* PeekObject() const { return __atomic_load_n(&m_Object, __ATOMIC_ACQUIRE); }

  public:
    // Creates the object when it does not exist yet; returns it.
    void* Initialize();
    // Destroys and frees the object; nothing when it does not exist.
    void Destroy();
    // Creates the object at runtime start-up, in `order`, and destroys it at
    // cleanup. `list` null means the process-wide list (tests pass their own).
    void RegisterInitializeAndCleanup(int32_t order, RuntimeInitializeAndCleanupList* list = nullptr);

  private:
    static void InitializeThunk(void* holder);
    static void CleanupThunk(void* holder);

    void* m_Object;
    MemLabelId m_Label;
    size_t m_Size;
    size_t m_Alignment;
    ConstructFunction m_Construct;
    DestructFunction m_Destruct;
    int m_Lock;
    char m_AreaName[kMaxNameLength + 1];
    char m_ObjectName[kMaxNameLength + 1];
    RuntimeInitializeAndCleanupNode m_Node;
};

template <class T> class RuntimeStatic : public RuntimeStaticBase
{
  public:
    constexpr explicit RuntimeStatic(MemLabelId label, size_t alignment = alignof(T))
        : RuntimeStaticBase(label, sizeof(T), alignment, &Construct, &Destruct)
    {
    }

    T* Get() { return static_cast<T*>(GetObject()); }
    // The object when it exists, else null (never creates it).
    T* GetIfExists() const { return static_cast<T*>(PeekObject()); }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }

  private:
    static void Construct(void* memory, MemLabelId label)
    {
        if constexpr (std::is_constructible_v<T, MemLabelId>)
            new (memory) T(label);
        else
            new (memory) T();
    }
    static void Destruct(void* object) { static_cast<T*>(object)->~T(); }
};
