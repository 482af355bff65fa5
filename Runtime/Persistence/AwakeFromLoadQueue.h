#pragma once
// Wakes objects that came into existence together, queue by queue so that an object can
// rely on what it depends on: managers, game objects, transforms, textures, other assets,
// components, scripts last. Filled on one thread (possibly the loading thread), woken on
// the main thread.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
namespace Kolvi
{
    class Type;
}

class AwakeFromLoadQueue
{
  public:
    enum
    {
        kMaxQueues = 21,
        kTransformQueue = 2,
        kScriptQueue = 20
    };
    struct Item
    {
        Object* object;
        int32_t instanceID;
        const Kolvi::Type* type;
    };

    typedef dynamic_array<Item> ItemArray;

    explicit AwakeFromLoadQueue(MemLabelId label = kMemTempAlloc);

    void Reserve(size_t count);
    void Add(Object& object);
    bool IsEmpty() const;
    // Enters every queued object in the instance-ID map (objects produced off the main thread).
    void RegisterObjectInstanceIDs();
    // Objects loaded from disk (mode with kDidLoadFromDisk) first run their consistency
    // repair (CheckConsistency), all of them before the first wakes, without SendMessage.
    // Sorted by instance ID per queue; game objects woken without SendMessage.
    void PersistentManagerAwakeFromLoad(int mode);
    // Unsorted, except scripts: ascending execution order, ties by descending instance ID.
    void AwakeFromLoad(int mode);
    static void AwakeSingleObject(Object& object, int mode);
    void Clear();
    const ItemArray& GetQueue(int index) const { return m_Queues[index]; }

    static int GetQueueIndex(const Kolvi::Type* type);
    // The exact classes with a queue of their own (start-up). An entry is not inherited by
    // derived classes. Main thread, before any load; not synchronised with GetQueueIndex.
    static void RegisterQueueIndex(const Kolvi::Type* type, int queue);
    // Enters the fixed entries (GameObject, Shader, Material, Canvas, Rigidbody, Rigidbody2D,
    // ParticleSystem, Animator) for those of them that are registered; call after the classes
    // are registered. Idempotent.
    static void RegisterAwakeQueueIndices();

    // The scripting bridge, which lives above this layer, answers through its
    // ScriptLoadingService (without it scripts keep insertion order before the tie-break,
    // and no context is saved).
    //  - scriptExecutionOrder: the order of a script object (its script's own order, else its
    //    class's default order).
    //  - saveAndClearScriptContext / restoreScriptContext: bracket every AwakeFromLoad call so
    //    that an object woken during a load does not see the context of the code that started it.

  private:
    void CheckConsistencyOfLoaded(int mode);
    void AwakeQueue(ItemArray& queue, int mode);
    static void SortScriptsByExecutionOrder(ItemArray& queue);

    MemLabelId m_Label;
    ItemArray m_Queues[kMaxQueues];
};
