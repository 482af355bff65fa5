/*
 * Stores text requests under a mutex and later delivers them to active game objects looked up by
 * name. Enqueue appends and publishes the new length in an atomic, which ProcessQueue reads first
 * to skip the lock on idle frames. ProcessQueue then takes the whole batch and the dispatcher in
 * one locked section and delivers with the lock released.
 */
#include "Runtime/GameCode/NativeSendMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <string>
#include <vector>

namespace
{
    struct NativeMessageRequest
    {
        std::string objectName;
        std::string method;
        std::string message;
    };

    struct NativeMessageState
    {
        Mutex mutex;
        std::vector<NativeMessageRequest> queue;
        // The queue's length, written under the lock: a frame with nothing queued reads it
        // and takes no lock. A request queued before ProcessQueue began is seen, since its
        // store comes before the unlock that the caller's order follows.
        std::atomic<size_t> queued{0};
        NativeSendMessageQueue::Dispatcher dispatcher = nullptr;
    };

    // Created on first use, which the language makes thread-safe, and never deleted, so a thread
    // still running at shutdown finds the mutex alive.
    NativeMessageState& GetNativeMessageState()
    {
        static NativeMessageState* s_State = new NativeMessageState();
        return *s_State;
    }

    // Scans the active objects for an exact name; with duplicates the first in the list wins.
    GameObject* FindActiveGameObjectByName(const std::string& name)
    {
        std::vector<GameObject*> active;
        GameObject::GetActiveGameObjects(active);
        for (GameObject* gameObject : active)
        {
            if (name == gameObject->GetName())
                return gameObject;
        }
        return nullptr;
    }
} // namespace

void NativeSendMessageQueue::Enqueue(const char* objectName, const char* method, const char* message)
{
    NativeMessageState& state = GetNativeMessageState();
    Mutex::AutoLock lock(state.mutex);
    state.queue.push_back(NativeMessageRequest{objectName != nullptr ? objectName : "", method != nullptr ? method : "",
                                               message != nullptr ? message : ""});
    state.queued.store(state.queue.size(), std::memory_order_release);
}

void NativeSendMessageQueue::ProcessQueue()
{
    NativeMessageState& state = GetNativeMessageState();
    if (state.queued.load(std::memory_order_acquire) == 0)
        return;
    std::vector<NativeMessageRequest> requests;
    Dispatcher dispatcher;
    {
        Mutex::AutoLock lock(state.mutex);
        // The swap keeps the lock short and lets a dispatcher call Enqueue without deadlock. A
        // request added that way waits for the next ProcessQueue.
        requests.swap(state.queue);
        state.queued.store(0, std::memory_order_relaxed);
        dispatcher = state.dispatcher;
    }
    for (const NativeMessageRequest& request : requests)
    {
        // Looked up per request, not once per batch, since an earlier delivery may have
        // deactivated or destroyed the target.
        GameObject* target = FindActiveGameObjectByName(request.objectName);
        if (target == nullptr)
        {
            ErrorStringFormat("SendMessage: object %s not found!", request.objectName.c_str());
            continue;
        }
        // With no dispatcher installed the request is still consumed, without a message.
        if (dispatcher != nullptr)
            dispatcher(*target, request.method.c_str(), request.message.c_str());
    }
}

void NativeSendMessageQueue::SetDispatcher(Dispatcher dispatcher)
{
    NativeMessageState& state = GetNativeMessageState();
    Mutex::AutoLock lock(state.mutex);
    state.dispatcher = dispatcher;
}

size_t NativeSendMessageQueue::GetQueuedCount()
{
    NativeMessageState& state = GetNativeMessageState();
    Mutex::AutoLock lock(state.mutex);
    return state.queue.size();
}
