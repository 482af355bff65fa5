#include "platform/metal/Object.h"

#include <vector>

namespace mtl
{
    namespace
    {
        struct ThreadPools
        {
            // Level 0 is the thread's implicit pool; it drains when the thread ends.
            std::vector<std::vector<const Object*>> levels{1};

            ~ThreadPools()
            {
                while (!levels.empty())
                {
                    Drain(levels.back());
                    levels.pop_back();
                }
            }

            static void Drain(std::vector<const Object*>& pool)
            {
                // Releasing may autorelease more objects into this pool: drain until empty.
                while (!pool.empty())
                {
                    std::vector<const Object*> batch;
                    batch.swap(pool);
                    for (const Object* object : batch)
                        object->release();
                }
            }
        };

        ThreadPools& Pools()
        {
            thread_local ThreadPools pools;
            return pools;
        }
    } // namespace

    void Object::autorelease() const
    {
        retain();
        Pools().levels.back().push_back(this);
    }

    void PushAutoreleasePool()
    {
        Pools().levels.emplace_back();
    }

    void PopAutoreleasePool()
    {
        ThreadPools& pools = Pools();
        if (pools.levels.size() <= 1)
            return; // the implicit pool stays until the thread ends
        std::vector<const Object*> top;
        top.swap(pools.levels.back());
        ThreadPools::Drain(top);
        // Objects released while draining may have autoreleased into the popped level.
        ThreadPools::Drain(pools.levels.back());
        pools.levels.pop_back();
    }

    size_t AutoreleasedObjectCount()
    {
        size_t count = 0;
        for (const auto& level : Pools().levels)
            count += level.size();
        return count;
    }
} // namespace mtl
