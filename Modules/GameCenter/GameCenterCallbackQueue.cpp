#include "Modules/GameCenter/GameCenterCallbackQueue.h"

#include <atomic>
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
        // The queue's length, written under the lock: a frame with nothing queued reads it
        // and takes no lock.
        std::atomic<size_t> s_Queued{0};
    } // namespace

    void QueueCallback(std::function<void()> callback)
    {
        std::lock_guard<std::recursive_mutex> lock(QueueMutex());
        Queue().push_back(std::move(callback));
        s_Queued.store(Queue().size(), std::memory_order_release);
    }

    bool FlushGameCenterCallbackQueue()
    {
        if (s_Queued.load(std::memory_order_acquire) == 0)
            return false;
        // The lock stays held while the completion runs: a service thread's new result waits
        // until it is over, and the completion itself (the lock is recursive) may queue more,
        // which wait for a later flush.
        std::lock_guard<std::recursive_mutex> lock(QueueMutex());
        if (Queue().empty())
            return false;
        std::function<void()> next = std::move(Queue().front());
        Queue().pop_front();
        s_Queued.store(Queue().size(), std::memory_order_release);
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
        s_Queued.store(0, std::memory_order_release);
    }
} // namespace gamecenter
