/*
 * Queues callbacks with a due time and runs those that are due in Update, using the clock that a
 * call's mode selects. Update first collects the keys of the due calls and then looks each one up
 * again, which lets callbacks add, cancel or clear calls during a pass. Cancelling and clearing
 * take entries out of the queue before their cleanups run, so a cleanup can call back into the
 * manager.
 */
#include "Runtime/GameCode/DelayedCallManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

IMPLEMENT_REGISTER_CLASS(DelayedCallManager, "DelayedCallManager", -1)

namespace DelayedCallDetail
{
    // `queuedFrame` is compared for kWaitForNextFrame. `queuedInPass` holds the pass during which
    // the call was queued, or 0 outside a pass.
    struct QueuedDelayedCall
    {
        DelayedCallback callback;
        DelayedCallCleanup cleanup;
        void* userData;
        int32_t instanceID;
        int32_t mode;
        double repeatRate;
        int32_t queuedFrame;
        uint32_t queuedInPass;
    };
} // namespace DelayedCallDetail

namespace
{

    using DelayedCallDetail::QueuedDelayedCall;

    // Without a match function the user data is compared by address, so equal content at two
    // addresses does not match.
    bool DelayedCallUserDataMatches(DelayedCallMatch match, void* queued, void* given)
    {
        return match != nullptr ? match(queued, given) : queued == given;
    }
} // namespace

// Keyed by (due time, queue sequence): due-time order, then queue order.
struct DelayedCallManager::Calls
{
    // The sequence number keeps keys unique, so two calls due at the same time are both kept.
    std::map<std::pair<double, uint64_t>, QueuedDelayedCall> queue;
};

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Calls(new Calls())
{
}

DelayedCallManager::~DelayedCallManager()
{
    // Gives the user data of calls still waiting its cleanup before the queue is deleted.
    ClearAll();
    delete m_Calls;
}

double DelayedCallManager::GetTimeForMode(int32_t mode) const
{
    DelayedCallClockService& clock = DelayedCallClockService::Get();
    double fixedTime = clock.FixedTime();
    double gameTime = clock.GameTime();
    bool fixed = (mode & kRunFixedFrameRate) != 0;
    bool dynamic = (mode & kRunDynamicFrameRate) != 0;
    // The smaller time means that both clocks must have reached the due time: with fixed time 2.0
    // and game time 2.5, a call due at 2.2 still waits.
    if (fixed && dynamic)
        return std::min(fixedTime, gameTime);
    if (fixed)
        return fixedTime;
    if (dynamic)
        return gameTime;
    return clock.RealTime();
}

void DelayedCallManager::CallDelayed(DelayedCallback callback, int32_t instanceID, void* userData,
                                     DelayedCallCleanup cleanup, int32_t mode, double delay, double repeatRate)
{
    if (callback == nullptr)
        return;
    QueuedDelayedCall call;
    call.callback = callback;
    call.cleanup = cleanup;
    call.userData = userData;
    call.instanceID = instanceID;
    call.mode = mode;
    call.repeatRate = repeatRate;
    call.queuedFrame = DelayedCallClockService::Get().FrameCount();
    // Keeps a call with zero delay, queued by a callback, from running in the same pass, where it
    // could queue itself again without end.
    call.queuedInPass = m_InPass ? m_PassIndex : 0;
    double due = GetTimeForMode(mode) + delay;
    // The due time is fixed here: game time 10.0 with a delay of 1.5 gives the key 11.5.
    m_Calls->queue.emplace(std::make_pair(due, ++m_NextSequence), call);
}

void DelayedCallManager::CallDelayed(DelayedCallback callback, Object* object, void* userData,
                                     DelayedCallCleanup cleanup, int32_t mode, double delay, double repeatRate)
{
    // A null object becomes ID 0, which Update treats as a call without an owner and runs with a
    // null object.
    CallDelayed(callback, object != nullptr ? object->GetInstanceID() : 0, userData, cleanup, mode, delay, repeatRate);
}

void DelayedCallManager::CancelCallDelayed(int32_t instanceID, DelayedCallback callback, DelayedCallMatch match,
                                           void* userData)
{
    // Cleanups run after the loop, because one that changes the queue could invalidate `it`.
    std::vector<QueuedDelayedCall> removed;
    for (auto it = m_Calls->queue.begin(); it != m_Calls->queue.end();)
    {
        const QueuedDelayedCall& call = it->second;
        if (call.instanceID == instanceID && call.callback == callback &&
            DelayedCallUserDataMatches(match, call.userData, userData))
        {
            removed.push_back(call);
            it = m_Calls->queue.erase(it);
        }
        else
            ++it;
    }
    for (const QueuedDelayedCall& call : removed)
    {
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

// Like CancelCallDelayed but ignores the user data, so one call can remove several entries of the
// same callback.
void DelayedCallManager::CancelAllCallDelayed(int32_t instanceID, DelayedCallback callback)
{
    std::vector<QueuedDelayedCall> removed;
    for (auto it = m_Calls->queue.begin(); it != m_Calls->queue.end();)
    {
        if (it->second.instanceID == instanceID && it->second.callback == callback)
        {
            removed.push_back(it->second);
            it = m_Calls->queue.erase(it);
        }
        else
            ++it;
    }
    for (const QueuedDelayedCall& call : removed)
    {
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

// A one-shot call has left the queue by the time its callback runs, so it is not found from there;
// a repeating one is, since its next run is already queued.
bool DelayedCallManager::HasDelayedCall(int32_t instanceID, DelayedCallback callback, DelayedCallMatch match,
                                        void* userData) const
{
    for (const auto& entry : m_Calls->queue)
    {
        const QueuedDelayedCall& call = entry.second;
        if (call.instanceID == instanceID && call.callback == callback &&
            DelayedCallUserDataMatches(match, call.userData, userData))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    std::map<std::pair<double, uint64_t>, QueuedDelayedCall> queue;
    // Cleanups walk a local queue, so calls they add land in the emptied member queue and are not
    // part of this clear.
    queue.swap(m_Calls->queue);
    for (const auto& entry : queue)
    {
        if (entry.second.cleanup != nullptr)
            entry.second.cleanup(entry.second.userData);
    }
}

size_t DelayedCallManager::GetQueuedCallCount() const
{
    return m_Calls->queue.size();
}

void DelayedCallManager::Update(int32_t mask)
{
    // Nested passes (a callback that runs a pass) share the pass number, so
    // calls queued by either wait for a later pass.
    bool outer = !m_InPass;
    if (outer)
    {
        ++m_PassIndex;
        // 0 marks calls queued outside a pass, so the counter skips it when it wraps; otherwise
        // those calls would be held back for that pass.
        if (m_PassIndex == 0)
            m_PassIndex = 1;
        m_InPass = true;
    }
    int32_t frame = DelayedCallClockService::Get().FrameCount();

    // Holds keys, not iterators, because a callback may erase entries that are still to come.
    std::vector<std::pair<double, uint64_t>> due;
    for (const auto& entry : m_Calls->queue)
    {
        const QueuedDelayedCall& call = entry.second;
        if ((call.mode & mask) == 0 || call.queuedInPass == m_PassIndex)
            continue;
        if ((call.mode & kWaitForNextFrame) != 0 && call.queuedFrame == frame)
            continue;
        // The scan cannot stop at the first call that is not due, since times from different
        // clocks share one queue.
        if (entry.first.first <= GetTimeForMode(call.mode))
            due.push_back(entry.first);
    }

    for (const auto& key : due)
    {
        auto it = m_Calls->queue.find(key);
        if (it == m_Calls->queue.end())
            continue; // cancelled by an earlier callback
        QueuedDelayedCall call = it->second;
        Object* object = nullptr;
        if (call.instanceID != 0)
        {
            object = FindObjectByInstanceID(call.instanceID);
            // The owner is gone, so the call is dropped without running, its repeats included, and
            // just the cleanup is done.
            if (object == nullptr)
            {
                m_Calls->queue.erase(it);
                if (call.cleanup != nullptr)
                    call.cleanup(call.userData);
                continue;
            }
        }
        // Removed before the callback runs, so a one-shot callback that cancels itself does not
        // get its cleanup twice.
        m_Calls->queue.erase(it);
        bool repeat = call.repeatRate > 0.0;
        if (repeat)
        {
            QueuedDelayedCall again = call;
            again.queuedInPass = m_PassIndex;
            // Counts from the old due time, not from now, so late passes add no drift: due at 5.0
            // with a rate of 0.5 and run at 5.2, the call is next due at 5.5. Queued before the
            // callback, which can therefore cancel its own repeat.
            m_Calls->queue.emplace(std::make_pair(key.first + call.repeatRate, ++m_NextSequence), again);
        }
        call.callback(object, call.userData);
        // The queued repeat still uses a repeating call's user data, so its cleanup waits until
        // the call is cancelled, cleared or loses its owner.
        if (!repeat && call.cleanup != nullptr)
            call.cleanup(call.userData);
    }

    // A nested pass leaves the flag set, so calls queued during the rest of the outer pass are
    // still marked with its number.
    if (outer)
        m_InPass = false;
}

// Creates the manager on first use and stores it in the context, where later calls find it.
DelayedCallManager& GetDelayedCallManager()
{
    Object* manager = GetManagerFromContextOfType(kDelayedCallManager, TypeOf<DelayedCallManager>());
    if (manager == nullptr)
    {
        RegisterObjectModelClasses();
        manager = Object::Produce<DelayedCallManager>();
        SetManagerInContext(kDelayedCallManager, manager);
    }
    return *static_cast<DelayedCallManager*>(manager);
}

KOLVI_SERVICE(DelayedCallClockService, NullDelayedCallClockService, Subsystem::kShell)
