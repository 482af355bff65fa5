/*
 * Keeps categories, markers and three callback lists in file-level statics behind one spin lock,
 * so ProfilerManager itself is stateless. A marker links itself into a global list on construction
 * and out of it on destruction. New categories and markers are announced by copying the callback
 * list under the lock and calling the copies after it is released. Marker events take another
 * path: Emit walks the marker's own record chain while the read lock is held. ProfilerRecorder is
 * one such listener and pairs begin and end events through a per-thread stack of open samples.
 */
#include "Runtime/Profiler/ProfilerManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <atomic>
#include <cstring>
#include <new>
#include <sched.h>

namespace
{
    // Reader/writer spin lock: >= 0 readers, -1 a writer. All state below is
    // constant-initialised because markers register from static initialisers.
    std::atomic<int32_t> g_Lock{0};

    // Readers share the lock by raising the count, so read locks may nest on one thread. A waiting
    // writer does not hold new readers back.
    void ReadLock()
    {
        int spins = 0;
        for (;;)
        {
            int32_t value = g_Lock.load(std::memory_order_relaxed);
            if (value >= 0 && g_Lock.compare_exchange_weak(value, value + 1, std::memory_order_acquire))
                return;
            // Yields on every 100th failed try, so that a waiting thread does not keep the core
            // from the lock's holder.
            if (++spins % 100 == 0)
                sched_yield();
        }
    }
    void ReadUnlock()
    {
        g_Lock.fetch_sub(1, std::memory_order_release);
    }

    // Succeeds only from 0, with no reader and no writer. It is not recursive: a thread that
    // already holds the lock in either mode would spin here forever.
    void WriteLock()
    {
        int spins = 0;
        for (;;)
        {
            // Reset on each try, because a failed exchange overwrites it with the value it found.
            int32_t expected = 0;
            if (g_Lock.compare_exchange_weak(expected, -1, std::memory_order_acquire))
                return;
            if (++spins % 100 == 0)
                sched_yield();
        }
    }
    void WriteUnlock()
    {
        // A plain store is enough, since no other thread can change the value while it is -1.
        g_Lock.store(0, std::memory_order_release);
    }

    struct ScopedRead
    {
        ScopedRead() { ReadLock(); }
        ~ScopedRead() { ReadUnlock(); }
    };
    struct ScopedWrite
    {
        ScopedWrite() { WriteLock(); }
        ~ScopedWrite() { WriteUnlock(); }
    };

    // Indexed directly by category ID, so the order must match the ProfilerCategoryId enum.
    const ProfilerCategoryInfo kBuiltinCategories[kProfilerCategoryBuiltinCount] = {
        {"Render", 0xFF7FA04Bu},     {"Scripts", 0xFFD08D3Bu},  {"Managers", 0xFF5B8CC8u},  {"Internal", 0xFF888888u},
        {"GUI", 0xFF2FA4A4u},        {"Physics", 0xFFEE9A21u},  {"Animation", 0xFF5CB0D8u}, {"AI", 0xFF3E8E6Bu},
        {"Graphics", 0xFF8BC34Au},   {"Audio", 0xFF9C4E9Bu},    {"Video", 0xFFB65C9Cu},     {"Particles", 0xFFE6C532u},
        {"Lighting", 0xFFF4D23Bu},   {"Network", 0xFF4C7BD0u},  {"Loading", 0xFF8E6BC2u},   {"Other", 0xFF6A6A6Au},
        {"UI", 0xFF34A0C8u},         {"GC", 0xFFC0504Du},       {"VSync", 0xFFD7D7D7u},     {"Overhead", 0xFF505050u},
        {"PlayerLoop", 0xFF4F81BDu}, {"Director", 0xFF7F6084u}, {"VR", 0xFF31859Cu},        {"Memory", 0xFF9BBB59u},
        {"FileIO", 0xFFB07F3Au},     {"Input", 0xFF4BACC6u},
    };

    const int kMaxCategories = 256;
    // Continues the ID range after the built-in table: with 26 built-ins it has room for 230
    // entries, IDs 26 to 255.
    ProfilerCategoryInfo g_ExtraCategories[kMaxCategories - kProfilerCategoryBuiltinCount];
    int g_ExtraCategoryCount = 0;

    // Stores a callback of any of the three types as an untyped pointer. Each list holds a single
    // type, and its users cast back to exactly that type before the call.
    struct CallbackSlot
    {
        void* function;
        void* userData;
    };
    const int kMaxCallbacks = 32;
    struct CallbackList
    {
        CallbackSlot slots[kMaxCallbacks];
        int count;
    };
    CallbackList g_CategoryCallbacks;
    CallbackList g_MarkerCallbacks;
    CallbackList g_FrameCallbacks;

    ProfilerMarker* g_MarkerHead = nullptr;
    // Only grows, so it doubles as the next marker ID, and the ID of a destroyed marker is not
    // given out again.
    uint32_t g_MarkerCount = 0;

    // Returns false for a null function or a full list. The same function and userData may be
    // added twice; they are then called twice and need two removals.
    bool AddToList(CallbackList& list, void* function, void* userData)
    {
        if (function == nullptr)
            return false;
        bool full;
        {
            ScopedWrite lock;
            full = list.count >= kMaxCallbacks;
            if (!full)
                list.slots[list.count++] = CallbackSlot{function, userData};
        }
        // Logged after the lock is released, because logging code that used the profiler would
        // otherwise wait on a lock its own thread holds.
        if (full)
            DebugStringToFile("Callback registration failed. Increase kMaxCallback.",
                              "Runtime/Profiler/ProfilerManager", __LINE__, kLogMessageFlagError);
        return !full;
    }

    // Removes the first entry where both function and userData match, so one function can be
    // registered for several userData values.
    bool RemoveFromList(CallbackList& list, void* function, void* userData)
    {
        ScopedWrite lock;
        for (int i = 0; i < list.count; ++i)
        {
            if (list.slots[i].function == function && list.slots[i].userData == userData)
            {
                // Closes the gap by shifting instead of moving the last slot in, which keeps the
                // calls in registration order.
                for (int j = i + 1; j < list.count; ++j)
                    list.slots[j - 1] = list.slots[j];
                --list.count;
                return true;
            }
        }
        return false;
    }

    // Callbacks run outside the lock on a copy, so they may query the manager.
    int CopyList(const CallbackList& list, CallbackSlot* out)
    {
        ScopedRead lock;
        // The out array needs room for kMaxCallbacks slots. A removal that comes after this copy
        // does not cancel the calls about to be made from it.
        std::memcpy(out, list.slots, sizeof(CallbackSlot) * list.count);
        return list.count;
    }

    // The caller must hold the lock. An extra category sits at its ID minus 26: ID 27 is
    // g_ExtraCategories[1] and is known once two extras are registered.
    bool CategoryInfoLocked(uint16_t id, ProfilerCategoryInfo& out)
    {
        if (id < kProfilerCategoryBuiltinCount)
        {
            out = kBuiltinCategories[id];
            return true;
        }
        if (id - kProfilerCategoryBuiltinCount < g_ExtraCategoryCount)
        {
            out = g_ExtraCategories[id - kProfilerCategoryBuiltinCount];
            return true;
        }
        return false;
    }

    // A begin event still waiting for its end. The recorder pointer is only compared, never
    // dereferenced.
    struct ActiveSample
    {
        const void* recorder;
        uint64_t startTicks;
    };
    const int kMaxNestedSamples = 32;
    // One stack per thread, so a begin is matched only by an end on the same thread and no lock is
    // needed.
    thread_local ActiveSample t_Samples[kMaxNestedSamples];
    thread_local int t_SampleDepth = 0;
} // namespace

ProfilerManager* ProfilerManager::Get()
{
    // No state: everything lives in the constant-initialised statics above.
    static ProfilerManager s_Manager;
    return &s_Manager;
}

uint16_t ProfilerManager::GetCategoryCount() const
{
    ScopedRead lock;
    return (uint16_t)(kProfilerCategoryBuiltinCount + g_ExtraCategoryCount);
}

bool ProfilerManager::GetCategoryInfo(uint16_t categoryId, ProfilerCategoryInfo& out) const
{
    ScopedRead lock;
    return CategoryInfoLocked(categoryId, out);
}

// Takes the next ID under the lock and tells the listeners after releasing it. When the table is
// full, no listener is called and the caller gets kProfilerCategoryOther, which is still a valid
// category to use.
uint16_t ProfilerManager::RegisterCategory(const char* name, uint32_t color)
{
    uint16_t id;
    ProfilerCategoryInfo info{name != nullptr ? name : "", color};
    {
        ScopedWrite lock;
        if (g_ExtraCategoryCount >= kMaxCategories - kProfilerCategoryBuiltinCount)
            id = kProfilerCategoryOther;
        else
        {
            id = (uint16_t)(kProfilerCategoryBuiltinCount + g_ExtraCategoryCount);
            g_ExtraCategories[g_ExtraCategoryCount++] = info;
        }
    }
    // New IDs start at 26, so kProfilerCategoryOther (15) can only mean that the table was full.
    if (id == kProfilerCategoryOther)
    {
        ErrorStringFormat("Profiler category '%s' not registered: the category table is full.", info.name);
        return id;
    }
    CallbackSlot slots[kMaxCallbacks];
    const int count = CopyList(g_CategoryCallbacks, slots);
    for (int i = 0; i < count; ++i)
        reinterpret_cast<ProfilerCategoryCreatedCallback>(slots[i].function)(id, info, slots[i].userData);
    return id;
}

bool ProfilerManager::AddCategoryCreatedCallback(ProfilerCategoryCreatedCallback callback, void* userData)
{
    // Added before the existing categories are replayed, so a category registered by another
    // thread in the meantime is not missed.
    if (!AddToList(g_CategoryCallbacks, reinterpret_cast<void*>(callback), userData))
        return false;
    const uint16_t count = GetCategoryCount();
    for (uint16_t id = 0; id < count; ++id)
    {
        ProfilerCategoryInfo info;
        if (GetCategoryInfo(id, info))
            callback(id, info, userData);
    }
    return true;
}

bool ProfilerManager::RemoveCategoryCreatedCallback(ProfilerCategoryCreatedCallback callback, void* userData)
{
    return RemoveFromList(g_CategoryCallbacks, reinterpret_cast<void*>(callback), userData);
}

bool ProfilerManager::AddMarkerCreatedCallback(ProfilerMarkerCreatedCallback callback, void* userData)
{
    return AddToList(g_MarkerCallbacks, reinterpret_cast<void*>(callback), userData);
}

bool ProfilerManager::RemoveMarkerCreatedCallback(ProfilerMarkerCreatedCallback callback, void* userData)
{
    return RemoveFromList(g_MarkerCallbacks, reinterpret_cast<void*>(callback), userData);
}

void ProfilerManager::RegisterMarker(ProfilerMarker* marker)
{
    {
        ScopedWrite lock;
        marker->m_ID = g_MarkerCount++;
        marker->m_Next = g_MarkerHead;
        g_MarkerHead = marker;
    }
    CallbackSlot slots[kMaxCallbacks];
    const int count = CopyList(g_MarkerCallbacks, slots);
    for (int i = 0; i < count; ++i)
        reinterpret_cast<ProfilerMarkerCreatedCallback>(slots[i].function)(marker, slots[i].userData);
}

// Walks the links instead of the markers, so that removing the head needs no special case.
void ProfilerManager::UnregisterMarker(ProfilerMarker* marker)
{
    ScopedWrite lock;
    for (ProfilerMarker** link = &g_MarkerHead; *link != nullptr; link = &(*link)->m_Next)
    {
        if (*link == marker)
        {
            *link = marker->m_Next;
            break;
        }
    }
    marker->m_Next = nullptr;
    // The chain is dropped but not freed, as the records belong to whoever linked them.
    marker->m_Callbacks = nullptr;
}

// The search starts at the most recently registered marker, so that one wins when several share a
// name.
const ProfilerMarker* ProfilerManager::GetMarker(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    ScopedRead lock;
    for (const ProfilerMarker* marker = g_MarkerHead; marker != nullptr; marker = marker->m_Next)
    {
        if (std::strcmp(marker->m_Name, name) == 0)
            return marker;
    }
    return nullptr;
}

uint32_t ProfilerManager::GetMarkerCount() const
{
    ScopedRead lock;
    return g_MarkerCount;
}

// The record is linked, not copied: it must stay alive until it is removed. With its single next
// pointer it can be in only one chain at a time.
void ProfilerManager::AddMarkerEventCallback(ProfilerMarker* marker, ProfilerMarkerCallbackRecord* record)
{
    if (marker == nullptr || record == nullptr || record->callback == nullptr)
        return;
    ScopedWrite lock;
    record->next = marker->m_Callbacks;
    // Published after next is set, so a thread that sees the new head through an acquire load also
    // sees the rest of the chain.
    __atomic_store_n(&marker->m_Callbacks, record, __ATOMIC_RELEASE);
}

bool ProfilerManager::RemoveMarkerEventCallback(ProfilerMarker* marker, ProfilerMarkerCallbackRecord* record)
{
    if (marker == nullptr || record == nullptr)
        return false;
    // Waits until running EmitLocked calls have finished, so after the return none of them still
    // uses the record and its owner may free it.
    ScopedWrite lock;
    ProfilerMarkerCallbackRecord** link = &marker->m_Callbacks;
    while (*link != nullptr)
    {
        if (*link == record)
        {
            __atomic_store_n(link, record->next, __ATOMIC_RELEASE);
            record->next = nullptr;
            return true;
        }
        link = &(*link)->next;
    }
    return false;
}

// Unlike the list callbacks, these run with the read lock held, which keeps the chain unchanged
// during the walk. A callback may query the manager, but anything that takes the write lock, such
// as constructing a marker or enabling a recorder, would never return.
void ProfilerManager::EmitLocked(const ProfilerMarker* marker, uint16_t eventType, uint16_t dataCount,
                                 const ProfilerMarkerData* data)
{
    ScopedRead lock;
    for (const ProfilerMarkerCallbackRecord* record = marker->m_Callbacks; record != nullptr; record = record->next)
        record->callback(marker, eventType, dataCount, data, record->userData);
}

bool ProfilerManager::AddFrameCallback(ProfilerFrameCallback callback, void* userData)
{
    return AddToList(g_FrameCallbacks, reinterpret_cast<void*>(callback), userData);
}

bool ProfilerManager::RemoveFrameCallback(ProfilerFrameCallback callback, void* userData)
{
    return RemoveFromList(g_FrameCallbacks, reinterpret_cast<void*>(callback), userData);
}

// Works on a copy, so a callback added during the pass is first called in the next one.
void ProfilerManager::InvokeFrameCallbacks()
{
    CallbackSlot slots[kMaxCallbacks];
    const int count = CopyList(g_FrameCallbacks, slots);
    for (int i = 0; i < count; ++i)
        reinterpret_cast<ProfilerFrameCallback>(slots[i].function)(slots[i].userData);
}

ProfilerRecorder* ProfilerManager::CreateRecorder(ProfilerMarker* marker)
{
    if (marker == nullptr)
        return nullptr;
    void* memory = MemAlloc(sizeof(ProfilerRecorder), alignof(ProfilerRecorder), kMemProfiler, kAllocateOptionNone,
                            __FILE__, __LINE__);
    // Built in MemAlloc memory, which is why Release runs the destructor by hand and calls MemFree
    // instead of using delete.
    return new (memory) ProfilerRecorder(marker);
}

// Keeps the name pointer, so the text must outlive the marker. A null name becomes an empty
// string, which lets GetMarker compare names without a null check.
ProfilerMarker::ProfilerMarker(uint16_t category, const char* name, uint16_t flags)
    : m_Callbacks(nullptr), m_ID(0), m_Flags(flags), m_Category(category), m_Name(name != nullptr ? name : ""),
      m_Next(nullptr)
{
    // Comes after the fields are set, because other threads can find the marker as soon as it is
    // registered.
    ProfilerManager::Get()->RegisterMarker(this);
}

ProfilerMarker::~ProfilerMarker()
{
    ProfilerManager::Get()->UnregisterMarker(this);
}

void ProfilerMarker::Emit(uint16_t eventType, uint16_t dataCount, const ProfilerMarkerData* data) const
{
    ProfilerManager::Get()->EmitLocked(this, eventType, dataCount, data);
}

ProfilerRecorder::ProfilerRecorder(ProfilerMarker* marker)
    : m_Marker(marker), m_RefCount(1), m_Enabled(false), m_SampleCount(0), m_ElapsedNanoseconds(0)
{
    // The record lives inside the recorder and points back to it, so a recorder must stay at its
    // address while linked.
    m_Record.callback = &ProfilerRecorder::OnEvent;
    m_Record.userData = this;
}

void ProfilerRecorder::AddRef()
{
    __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL);
}

void ProfilerRecorder::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    // Unlinks before the memory goes. This may take the write lock, so the last reference to an
    // enabled recorder must not be dropped from inside a marker event callback.
    SetEnabled(false);
    this->~ProfilerRecorder();
    MemFree(this, kMemProfiler);
}

void ProfilerRecorder::SetEnabled(bool enabled)
{
    // Keeps the record from being linked twice, which could make its next pointer refer to itself
    // and the chain endless.
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (enabled)
        ProfilerManager::Get()->AddMarkerEventCallback(m_Marker, &m_Record);
    else
        ProfilerManager::Get()->RemoveMarkerEventCallback(m_Marker, &m_Record);
}

uint64_t ProfilerRecorder::GetSampleCount() const
{
    return __atomic_load_n(&m_SampleCount, __ATOMIC_ACQUIRE);
}

uint64_t ProfilerRecorder::GetElapsedNanoseconds() const
{
    return __atomic_load_n(&m_ElapsedNanoseconds, __ATOMIC_ACQUIRE);
}

// Leaves open samples alone: one begun before the reset still adds its whole duration when it
// ends, without being counted again.
void ProfilerRecorder::Reset()
{
    __atomic_store_n(&m_SampleCount, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&m_ElapsedNanoseconds, 0, __ATOMIC_RELEASE);
}

void ProfilerRecorder::OnEvent(const ProfilerMarker*, uint16_t eventType, uint16_t, const ProfilerMarkerData*,
                               void* userData)
{
    ProfilerRecorder* recorder = static_cast<ProfilerRecorder*>(userData);
    if (eventType == kProfilerMarkerEventBegin)
    {
        // Counted at begin, and also when the stack below is full; only the first 32 open samples
        // on a thread are timed.
        __atomic_add_fetch(&recorder->m_SampleCount, 1, __ATOMIC_ACQ_REL);
        if (t_SampleDepth < kMaxNestedSamples)
            t_Samples[t_SampleDepth++] = ActiveSample{recorder, GetTicks()};
        return;
    }
    // Other event types neither count nor touch the stack. An end with no open sample for this
    // recorder falls out of the loop below and changes nothing.
    if (eventType != kProfilerMarkerEventEnd)
        return;
    // The innermost open sample of this recorder on this thread.
    for (int i = t_SampleDepth - 1; i >= 0; --i)
    {
        if (t_Samples[i].recorder != recorder)
            continue;
        const uint64_t now = GetTicks();
        // Clamped to 0 if the clock did not advance, since the unsigned subtraction would wrap to
        // a huge value if it went back.
        const uint64_t ticks = now > t_Samples[i].startTicks ? now - t_Samples[i].startTicks : 0;
        __atomic_add_fetch(&recorder->m_ElapsedNanoseconds, (uint64_t)(ticks * GetNanosecondsPerTick()),
                           __ATOMIC_ACQ_REL);
        // Samples of different recorders may overlap without nesting, so the closed one need not
        // be on top. If A begins, B begins and A ends, slot 0 is removed and B moves from slot 1
        // to slot 0.
        for (int j = i + 1; j < t_SampleDepth; ++j)
            t_Samples[j - 1] = t_Samples[j];
        --t_SampleDepth;
        return;
    }
}
