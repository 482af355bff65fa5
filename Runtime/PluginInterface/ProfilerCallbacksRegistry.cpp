/*
 * Lets plug-ins add and remove profiler callbacks through two static tables of plain functions
 * that answer 0 or -1. Category and marker callbacks pass through a single registry object, which
 * notes what it handed to the profiler so that it can limit the numbers and undo everything when
 * destroyed. Its add and remove methods change their own list under a lock and call the profiler
 * after releasing it. Removed marker-event records wait in one of two lists and are freed by a
 * frame callback. Frame and thread callbacks bypass the registry and go straight to the profiler
 * manager or the thread registry.
 */
#include "Runtime/PluginInterface/ProfilerCallbacksRegistry.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/ThreadRegistry.h"

#include <vector>

namespace
{
    const int kCategorySlots = 4;
    const size_t kMaxMarkerCreatedCallbacks = 4;

    // The slot's address is given to the profiler as user data, so a slot must not move while
    // registered; a fixed array ensures that. A null callback marks a free slot.
    struct CategorySlot
    {
        KolviProfilerCreateCategoryCallback callback = nullptr;
        void* userData = nullptr;
    };
    struct MarkerCreatedEntry
    {
        KolviProfilerCreateMarkerCallback callback;
        void* userData;
    };
    // Ties a record to the marker it is attached to. The registry owns the record, not the marker.
    struct MarkerEventEntry
    {
        ProfilerMarker* marker;
        ProfilerMarkerCallbackRecord* record;
    };

    // The object's own address is registered as user data for the frame callback, so it must stay
    // in place from construction to destruction. The three kinds of callback have separate locks,
    // and a fourth guards the records waiting to be freed.
    class ProfilerCallbacksRegistry
    {
      public:
        explicit ProfilerCallbacksRegistry(MemLabelId label) : m_Label(label)
        {
            // Reserving the full limit up front means that later additions never reallocate while
            // the spin lock is held.
            m_MarkerCreated.reserve(kMaxMarkerCreatedCallbacks);
            if (ProfilerManager* profiler = GetProfilerManager())
                profiler->AddFrameCallback(&OnFrame, this);
        }
        ~ProfilerCallbacksRegistry();

        static void OnFrame(void* self) { static_cast<ProfilerCallbacksRegistry*>(self)->FreeWaitingRecords(); }
        // Translates the profiler's category report into the plug-in's form. RemoveCategory clears
        // the slot before the profiler forgets it, so a report can still arrive with a null
        // callback and is then dropped.
        static void OnCategoryCreated(uint16_t categoryId, const ProfilerCategoryInfo& info, void* userData)
        {
            const CategorySlot* slot = static_cast<const CategorySlot*>(userData);
            KolviProfilerCreateCategoryCallback callback = slot->callback;
            if (callback == nullptr)
                return;
            // The description lives on the stack, so a plug-in must copy what it wants to keep
            // after the callback returns.
            KolviProfilerCategoryDesc desc = {categoryId, 0, info.color, info.name};
            callback(&desc, slot->userData);
        }

        int AddCategory(KolviProfilerCreateCategoryCallback callback, void* userData);
        int RemoveCategory(KolviProfilerCreateCategoryCallback callback, void* userData);
        int AddMarkerCreated(KolviProfilerCreateMarkerCallback callback, void* userData);
        int RemoveMarkerCreated(KolviProfilerCreateMarkerCallback callback, void* userData);
        int AddMarkerEvent(const ProfilerMarker* marker, KolviProfilerMarkerEventCallback callback, void* userData);
        int RemoveMarkerEvent(const ProfilerMarker* marker, KolviProfilerMarkerEventCallback callback, void* userData);

      private:
        void FreeWaitingRecords();

        ReadWriteSpinLock m_CategoryLock;
        CategorySlot m_Categories[kCategorySlots];
        ReadWriteSpinLock m_MarkerCreatedLock;
        std::vector<MarkerCreatedEntry> m_MarkerCreated;
        ReadWriteLock m_MarkerEventLock;
        std::vector<MarkerEventEntry> m_MarkerEvents;
        Mutex m_FreeLock;
        // Removed records go into the list chosen by m_Collecting; the other list holds those
        // removed before the last swap, which are due to be freed next.
        std::vector<ProfilerMarkerCallbackRecord*> m_Waiting[2];
        int m_Collecting = 0;
        // Records are allocated and freed under this label, so both sides must keep using the same
        // one.
        MemLabelId m_Label;
    };

    ProfilerCallbacksRegistry* s_ProfilerCallbacks = nullptr;

    // Claims the first free slot and then registers it with the profiler. Fails without a
    // profiler, with a null callback or when all four slots are taken.
    int ProfilerCallbacksRegistry::AddCategory(KolviProfilerCreateCategoryCallback callback, void* userData)
    {
        ProfilerManager* profiler = GetProfilerManager();
        if (profiler == nullptr || callback == nullptr)
            return -1;
        CategorySlot* slot = nullptr;
        {
            ReadWriteSpinLock::AutoWriteLock lock(m_CategoryLock);
            for (CategorySlot& candidate : m_Categories)
                if (candidate.callback == nullptr)
                {
                    candidate.callback = callback;
                    candidate.userData = userData;
                    slot = &candidate;
                    break;
                }
        }
        if (slot == nullptr)
            return -1;
        // Called with the lock released, because registration reports the existing categories
        // through the plug-in's callback. If that callback added or removed a category while the
        // lock was held, it would wait on itself.
        profiler->AddCategoryCreatedCallback(&OnCategoryCreated, slot);
        return 0;
    }

    // Frees the first slot whose callback and user data both match. If the same pair was added
    // twice, each call removes one of them.
    int ProfilerCallbacksRegistry::RemoveCategory(KolviProfilerCreateCategoryCallback callback, void* userData)
    {
        ProfilerManager* profiler = GetProfilerManager();
        if (profiler == nullptr)
            return -1;
        CategorySlot* slot = nullptr;
        {
            ReadWriteSpinLock::AutoWriteLock lock(m_CategoryLock);
            // The null test is needed because a free slot holds null in both fields: without it,
            // removing a null pair would match a free slot and report success.
            for (CategorySlot& candidate : m_Categories)
                if (candidate.callback == callback && candidate.userData == userData && callback != nullptr)
                {
                    candidate.callback = nullptr;
                    candidate.userData = nullptr;
                    slot = &candidate;
                    break;
                }
        }
        if (slot == nullptr)
            return -1;
        profiler->RemoveCategoryCreatedCallback(&OnCategoryCreated, slot);
        return 0;
    }

    // The profiler receives the plug-in's callback directly, without a slot in between. The list
    // here serves the limit of four and the clean-up in the destructor; the same pair added twice
    // counts twice.
    int ProfilerCallbacksRegistry::AddMarkerCreated(KolviProfilerCreateMarkerCallback callback, void* userData)
    {
        ProfilerManager* profiler = GetProfilerManager();
        if (profiler == nullptr || callback == nullptr)
            return -1;
        {
            ReadWriteSpinLock::AutoWriteLock lock(m_MarkerCreatedLock);
            if (m_MarkerCreated.size() >= kMaxMarkerCreatedCallbacks)
                return -1;
            m_MarkerCreated.push_back({callback, userData});
        }
        profiler->AddMarkerCreatedCallback(callback, userData);
        return 0;
    }

    int ProfilerCallbacksRegistry::RemoveMarkerCreated(KolviProfilerCreateMarkerCallback callback, void* userData)
    {
        ProfilerManager* profiler = GetProfilerManager();
        if (profiler == nullptr)
            return -1;
        bool found = false;
        {
            ReadWriteSpinLock::AutoWriteLock lock(m_MarkerCreatedLock);
            for (size_t i = 0; i < m_MarkerCreated.size(); ++i)
                if (m_MarkerCreated[i].callback == callback && m_MarkerCreated[i].userData == userData)
                {
                    m_MarkerCreated.erase(m_MarkerCreated.begin() + i);
                    found = true;
                    break;
                }
        }
        if (found)
            profiler->RemoveMarkerCreatedCallback(callback, userData);
        // An unknown pair also ends here with 0; -1 is returned only when there is no profiler.
        return 0;
    }

    // Allocates one record per registration, so a callback added to two markers has two records
    // that can be removed separately. There is no limit on their number.
    int ProfilerCallbacksRegistry::AddMarkerEvent(const ProfilerMarker* marker,
                                                  KolviProfilerMarkerEventCallback callback, void* userData)
    {
        ProfilerManager* profiler = GetProfilerManager();
        if (profiler == nullptr || marker == nullptr || callback == nullptr)
            return -1;
        ProfilerMarkerCallbackRecord* record = KOLVI_NEW(ProfilerMarkerCallbackRecord, m_Label)();
        // The record is filled in before the profiler sees it, since the marker can fire as soon
        // as it is attached.
        record->callback = callback;
        record->userData = userData;
        ProfilerMarker* target = const_cast<ProfilerMarker*>(marker);
        m_MarkerEventLock.AcquireWrite();
        m_MarkerEvents.push_back({target, record});
        m_MarkerEventLock.ReleaseWrite();
        profiler->AddMarkerEventCallback(target, record);
        return 0;
    }

    // Null user data matches any user data, and a null marker matches any marker. With a marker
    // given, at most one record is removed; with null, all matching records go. Answers -1 when
    // nothing matched.
    int ProfilerCallbacksRegistry::RemoveMarkerEvent(const ProfilerMarker* marker,
                                                     KolviProfilerMarkerEventCallback callback, void* userData)
    {
        ProfilerManager* profiler = GetProfilerManager();
        if (profiler == nullptr)
            return -1;
        // Matches are gathered here so that the profiler is called only after the write lock is
        // released.
        std::vector<MarkerEventEntry> removed;
        m_MarkerEventLock.AcquireWrite();
        for (size_t i = 0; i < m_MarkerEvents.size();)
        {
            const MarkerEventEntry& entry = m_MarkerEvents[i];
            const bool matches = entry.record->callback == callback &&
                                 (userData == nullptr || entry.record->userData == userData) &&
                                 (marker == nullptr || entry.marker == marker);
            if (!matches)
            {
                ++i;
                continue;
            }
            // The entry is a reference into the vector, so it has to be copied out before the next
            // line overwrites its place.
            removed.push_back(entry);
            m_MarkerEvents[i] = m_MarkerEvents.back(); // the last entry takes the removed one's place
            // The index is not advanced, because the entry moved in has not been tested yet.
            // Removing the first of three entries puts the third in position 0, and the next pass
            // tests it there.
            m_MarkerEvents.pop_back();
            if (marker != nullptr)
                break;
        }
        m_MarkerEventLock.ReleaseWrite();
        if (removed.empty())
            return -1;
        for (const MarkerEventEntry& entry : removed)
        {
            // Detached first, so that the wait before freeing starts only once the profiler has
            // been told to drop the record. The delay is there because another thread may still be
            // inside the callback.
            profiler->RemoveMarkerEventCallback(entry.marker, entry.record);
            Mutex::AutoLock lock(m_FreeLock);
            m_Waiting[m_Collecting].push_back(entry.record);
        }
        return 0;
    }

    // Frees the list filled before the last swap, then swaps. A record put in list 0 survives the
    // next call, which frees list 1, and is freed by the call after that. The wait is therefore at
    // least one full interval between frame calls.
    void ProfilerCallbacksRegistry::FreeWaitingRecords()
    {
        Mutex::AutoLock lock(m_FreeLock);
        // With both lists empty, skipping the swap changes nothing, as no record's wait depends on
        // it.
        if (m_Waiting[0].empty() && m_Waiting[1].empty())
            return;
        std::vector<ProfilerMarkerCallbackRecord*>& ready = m_Waiting[1 - m_Collecting];
        for (ProfilerMarkerCallbackRecord* record : ready)
            KOLVI_DELETE(record, m_Label);
        ready.clear();
        m_Collecting = 1 - m_Collecting;
    }

    // Detaches everything from the profiler before freeing, because the profiler holds pointers to
    // the slots, the records and this object. No lock is taken, so other threads must have stopped
    // using the registry by now.
    ProfilerCallbacksRegistry::~ProfilerCallbacksRegistry()
    {
        ProfilerManager* profiler = GetProfilerManager();
        if (profiler)
        {
            profiler->RemoveFrameCallback(&OnFrame, this);
            for (CategorySlot& slot : m_Categories)
                if (slot.callback)
                    profiler->RemoveCategoryCreatedCallback(&OnCategoryCreated, &slot);
            for (const MarkerCreatedEntry& entry : m_MarkerCreated)
                profiler->RemoveMarkerCreatedCallback(entry.callback, entry.userData);
            for (const MarkerEventEntry& entry : m_MarkerEvents)
                profiler->RemoveMarkerEventCallback(entry.marker, entry.record);
        }
        for (MarkerEventEntry& entry : m_MarkerEvents)
            KOLVI_DELETE(entry.record, m_Label);
        // These records were detached when they were removed and are no longer in m_MarkerEvents,
        // so each is freed once and needs no call to the profiler.
        for (auto& list : m_Waiting)
            for (ProfilerMarkerCallbackRecord* record : list)
                KOLVI_DELETE(record, m_Label);
    }

    // --- the functions plug-ins call
    int AddCategoryCreatedCallback(KolviProfilerCreateCategoryCallback callback, void* userData)
    {
        // The tables are static and may be called while no registry exists; this function and the
        // five after it then answer -1.
        return s_ProfilerCallbacks ? s_ProfilerCallbacks->AddCategory(callback, userData) : -1;
    }
    int RemoveCategoryCreatedCallback(KolviProfilerCreateCategoryCallback callback, void* userData)
    {
        return s_ProfilerCallbacks ? s_ProfilerCallbacks->RemoveCategory(callback, userData) : -1;
    }
    int AddMarkerCreatedCallback(KolviProfilerCreateMarkerCallback callback, void* userData)
    {
        return s_ProfilerCallbacks ? s_ProfilerCallbacks->AddMarkerCreated(callback, userData) : -1;
    }
    int RemoveMarkerCreatedCallback(KolviProfilerCreateMarkerCallback callback, void* userData)
    {
        return s_ProfilerCallbacks ? s_ProfilerCallbacks->RemoveMarkerCreated(callback, userData) : -1;
    }
    int AddMarkerEventCallback(const ProfilerMarker* marker, KolviProfilerMarkerEventCallback callback, void* userData)
    {
        return s_ProfilerCallbacks ? s_ProfilerCallbacks->AddMarkerEvent(marker, callback, userData) : -1;
    }
    int RemoveMarkerEventCallback(const ProfilerMarker* marker, KolviProfilerMarkerEventCallback callback,
                                  void* userData)
    {
        return s_ProfilerCallbacks ? s_ProfilerCallbacks->RemoveMarkerEvent(marker, callback, userData) : -1;
    }
    // Not noted in the registry, so destroying it leaves the callback in place; whoever added it
    // must remove it.
    int AddFrameCallback(KolviProfilerFrameCallback callback, void* userData)
    {
        ProfilerManager* profiler = GetProfilerManager();
        return profiler && profiler->AddFrameCallback(callback, userData) ? 0 : -1;
    }
    int RemoveFrameCallback(KolviProfilerFrameCallback callback, void* userData)
    {
        ProfilerManager* profiler = GetProfilerManager();
        return profiler && profiler->RemoveFrameCallback(callback, userData) ? 0 : -1;
    }
    int AddThreadCreatedCallback(KolviProfilerThreadCallback callback, void* userData)
    {
        ThreadRegistry* threads = GetThreadRegistry();
        return threads && threads->AddThreadCreatedCallback(callback, userData) ? 0 : -1;
    }
    int RemoveThreadCreatedCallback(KolviProfilerThreadCallback callback, void* userData)
    {
        ThreadRegistry* threads = GetThreadRegistry();
        if (threads == nullptr)
            return -1;
        threads->RemoveThreadCreatedCallback(callback, userData);
        // The removal's outcome is not checked, so 0 means only that a thread registry exists, not
        // that the pair was registered.
        return 0;
    }
    // Gives the two reserved entries a callable function, so a plug-in that calls one gets 0
    // instead of jumping through a null pointer.
    int Reserved()
    {
        return 0;
    }

    const ProfilerCallbacksInterfaceV2 s_InterfaceV2 = []
    {
        ProfilerCallbacksInterfaceV2 table;
        table.AddCategoryCreatedCallback = &AddCategoryCreatedCallback;
        table.RemoveCategoryCreatedCallback = &RemoveCategoryCreatedCallback;
        table.AddMarkerCreatedCallback = &AddMarkerCreatedCallback;
        table.RemoveMarkerCreatedCallback = &RemoveMarkerCreatedCallback;
        table.AddMarkerEventCallback = &AddMarkerEventCallback;
        table.RemoveMarkerEventCallback = &RemoveMarkerEventCallback;
        table.AddFrameCallback = &AddFrameCallback;
        table.RemoveFrameCallback = &RemoveFrameCallback;
        table.AddThreadCreatedCallback = &AddThreadCreatedCallback;
        table.RemoveThreadCreatedCallback = &RemoveThreadCreatedCallback;
        table.ReservedCallbackA = &Reserved;
        table.ReservedCallbackB = &Reserved;
        return table;
    }();
    // Copies the version 1 part of the table above. It must be defined after it, since objects in
    // one source file are initialised in order of definition.
    const ProfilerCallbacksInterface s_Interface = s_InterfaceV2;
} // namespace

const ProfilerCallbacksInterface* GetProfilerCallbacksInterface()
{
    return &s_Interface;
}

const ProfilerCallbacksInterfaceV2* GetProfilerCallbacksInterfaceV2()
{
    return &s_InterfaceV2;
}

// Allocates with an explicit alignment of 64 and constructs in place. A second call keeps the
// existing registry and its callbacks.
void CreateProfilerCallbacksRegistry()
{
    if (s_ProfilerCallbacks == nullptr)
        s_ProfilerCallbacks =
            new (MemAlloc(sizeof(ProfilerCallbacksRegistry), 64, kMemProfiler, kAllocateOptionNone, __FILE__, __LINE__))
                ProfilerCallbacksRegistry(kMemProfiler);
}

void DestroyProfilerCallbacksRegistry()
{
    ProfilerCallbacksRegistry* registry = s_ProfilerCallbacks;
    // Cleared before the deletion, so that a plug-in function called during the destructor finds
    // no registry and answers -1.
    s_ProfilerCallbacks = nullptr;
    KOLVI_DELETE(registry, kMemProfiler);
}

bool ProfilerCallbacksRegistryExists()
{
    return s_ProfilerCallbacks != nullptr;
}
