#pragma once
// Wakes objects that came into existence together, queue by queue so that an object can
// rely on what it depends on: managers, game objects, transforms, textures, other assets,
// components, scripts last. Filled on one thread (possibly the loading thread), woken on
// the main thread.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdint>
#include <vector>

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
        kMaxQueues = 21
    };
    struct Item
    {
        Object* object;
        int32_t instanceID;
        const Kolvi::Type* type;
    };

    explicit AwakeFromLoadQueue(MemLabelId label = kMemTempAlloc) : m_Label(label) {}

    void Reserve(size_t count);
    void Add(Object& object);
    bool IsEmpty() const;
    // Enters every queued object in the instance-ID map (objects produced off the main thread).
    void RegisterObjectInstanceIDs();
    // Sorted by instance ID per queue; game objects woken without SendMessage.
    void PersistentManagerAwakeFromLoad(int mode);
    void AwakeFromLoad(int mode);
    static void AwakeSingleObject(Object& object, int mode);
    void Clear();
    const std::vector<Item>& GetQueue(int index) const { return m_Queues[index]; }

    static int GetQueueIndex(const Kolvi::Type* type);
    // The exact classes with a queue of their own (start-up).
    static void RegisterQueueIndex(const Kolvi::Type* type, int queue);

private:
    void AwakeQueue(std::vector<Item>& queue, int mode);

    MemLabelId m_Label;
    std::vector<Item> m_Queues[kMaxQueues];
};
