#include "Modules/GameCenter/GameCenterCallbackQueue.h"

#include <deque>
#include <mutex>

namespace gamecenter
{
    namespace
    {
        std::recursive_mutex& QueueMutex()
        {
            static std::recursive_mutex* m = new std::recursive_mutex();
            return *m;
        }
        std::deque<std::function<void()>>& Queue()
        {
            static auto* q = new std::deque<std::function<void()>>();
            return *q;
        }
    } // namespace

    void QueueCallback(std::function<void()> callback)
    {
        std::lock_guard<std::recursive_mutex> lock(QueueMutex());
        Queue().push_back(std::move(callback));
    }

    bool FlushOne()
    {
        std::function<void()> next;
        {
            std::lock_guard<std::recursive_mutex> lock(QueueMutex());
            if (Queue().empty())
                return false;
            next = std::move(Queue().front());
            Queue().pop_front();
        }
        // Run outside the lock: the completion may queue more, or ask the back end.
        next();
        return true;
    }

    size_t QueuedCount()
    {
        std::lock_guard<std::recursive_mutex> lock(QueueMutex());
        return Queue().size();
    }

    void DropQueued()
    {
        std::lock_guard<std::recursive_mutex> lock(QueueMutex());
        Queue().clear();
    }
} // namespace gamecenter
