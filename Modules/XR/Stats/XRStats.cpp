/*
 * Collects named float statistics from XR plug-ins and makes them readable one frame at a time. A
 * plug-in registers its subsystem, then each name, and gets back an index; setting a value queues
 * the index, the value and the calling thread's frame number. At the end of a frame ApplyFrame
 * drains the queue into the value array, from which GetStatValue reads. The store and its engine
 * callbacks come into being on first use and go away at shutdown or with the last subsystem.
 */
#include "Modules/XR/Stats/XRStats.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

namespace
{
    // 32768 / 16 gives 2048 slots, so at most 2047 entries may be pending.
    constexpr size_t kStatsRingBytes = 32768;
    // A ring entry takes 16 bytes with its length; one slot stays free, as plug-ins expect.
    constexpr int32_t kMaxPendingEntries = int32_t(kStatsRingBytes / 16) - 1;
    constexpr const char* kStatsFile = "Modules/XR/Stats/XRStats";

    struct XRStatsEntry
    {
        uint32_t index;
        float value;
        uint32_t frame;
    };
    static_assert(sizeof(XRStatsEntry) == 12, "a ring entry is 12 bytes (16 with its length)");

    // The highest index handed out; -1 when none.
    std::atomic<int32_t> g_StatCount{-1};
    // The main and render threads advance their own counters at different moments, so a value is
    // stamped with the frame its setter is working on.
    ThreadSpecificValue<uint32_t> g_ThreadStatFrame;

    void WarnStats(const char* message)
    {
        DebugStringToFile(message, kStatsFile, 0, LogTypeToMode(kLogTypeWarning, kLogOptionNoStacktrace));
    }

    // Indexes are shared by all subsystems: each inner map leads from a name to a position in
    // values. The frame member is the one ApplyFrame will apply next, and pending counts entries
    // queued but not yet read.
    struct Store
    {
        std::map<KolviSubsystemHandle, std::map<core::string, uint32_t>> subsystems;
        MultiWriterSingleReaderAtomicCircularBuffer queue{kStatsRingBytes};
        // Counted with the rest of the XR layer; 16-byte aligned for readers that load four at once.
        dynamic_array<float, 16> values{kMemVR};
        dynamic_array<uint32_t> resetEachFrame{kMemDynamicArray};
        uint32_t frame = 0;
        std::atomic<int32_t> pending{0};
    };
    Store* g_Store = nullptr;

    // The place is claimed in pending before the ring is touched, so concurrent writers cannot
    // pass the limit together. With 2046 pending the entry is accepted, with 2047 it is refused;
    // each failure path gives its claim back.
    bool Queue(const XRStatsEntry& entry)
    {
        if (g_Store->pending.fetch_add(1) >= kMaxPendingEntries)
        {
            g_Store->pending.fetch_sub(1);
            return false;
        }
        MultiWriterSingleReaderAtomicCircularBuffer::Reservation r = g_Store->queue.Reserve(sizeof(entry));
        if (!r)
        {
            g_Store->pending.fetch_sub(1);
            return false;
        }
        g_Store->queue.Commit(r, &entry, sizeof(entry));
        return true;
    }

    void AdvanceThreadFrame()
    {
        g_ThreadStatFrame.Set(g_ThreadStatFrame.Get() + 1);
    }
    void AdvanceRenderThreadFrame(int, void*)
    {
        AdvanceThreadFrame();
    }
    void ResetRenderThreadFrame(int, void*)
    {
        g_ThreadStatFrame.Set(0);
    }
    void OnBeforeEarlyUpdate()
    {
        AdvanceThreadFrame();
    }
    // The counter belongs to a thread, so the render thread's cannot be advanced directly from
    // here; an event sent through the device does it.
    void OnFrameStarted()
    {
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->IssuePluginEventAndData(&AdvanceRenderThreadFrame, 0, nullptr);
    }
    void OnFrameComplete()
    {
        XRStats::ApplyFrame();
    }
    void OnShutdown()
    {
        XRStats::TearDown();
    }

    // Creating the store and registering the callbacks go together; a callback added here must
    // also be unregistered in TearDown.
    Store& EnsureStore()
    {
        if (g_Store != nullptr)
            return *g_Store;
        g_Store = KOLVI_NEW(Store, kMemVR)();
        XREngineCallbacks& callbacks = XREngineCallbacks::Get();
        callbacks.beforeEarlyUpdate.Register(&OnBeforeEarlyUpdate);
        callbacks.frameStarted.Register(&OnFrameStarted);
        callbacks.frameComplete.Register(&OnFrameComplete);
        GlobalCallbacks::Get().playerWillShutdown.Register(&OnShutdown);
        return *g_Store;
    }
} // namespace

namespace XRStats
{
    int32_t RegisterStatsSubsystem(KolviSubsystemHandle handle)
    {
        // The subscript creates an empty name map for a new handle and leaves the statistics of a
        // known one as they are.
        EnsureStore().subsystems[handle];
        return kXRStatsOk;
    }

    uint32_t RegisterStatDefinition(KolviSubsystemHandle handle, const char* name, uint32_t flags)
    {
        Store& store = EnsureStore();
        // The search is bounded, so a name without a terminator in its first kKolviXRStringSize
        // bytes is refused before a string is built from it.
        if (name == nullptr || memchr(name, '\0', kKolviXRStringSize) == nullptr)
        {
            WarnStats("XRStats::RegisterStatDefinition Failed. The name was invalid.");
            return kXRStatInvalidIndex;
        }
        auto subsystem = store.subsystems.find(handle);
        if (subsystem == store.subsystems.end())
        {
            WarnStats("XRStats::RegisterStatDefinition failed. Subsystem handle was invalid");
            return kXRStatInvalidIndex;
        }
        // Registering a known name again returns its first index, and the flags of the repeated
        // call are ignored.
        auto known = subsystem->second.find(core::string(name));
        if (known != subsystem->second.end())
            return known->second;
        // The counter holds the highest index, not a count: from -1, fetch_add returns -1 and the
        // first index is 0.
        const uint32_t index = uint32_t(g_StatCount.fetch_add(1) + 1);
        subsystem->second[core::string(name)] = index;
        if ((flags & kXRStatFlagResetEachFrame) != 0)
            store.resetEachFrame.push_back(index);
        return index;
    }

    int32_t SetStatFloat(uint32_t statIndex, float value)
    {
        EnsureStore();
        const int32_t count = g_StatCount.load();
        // A negative count needs its own test, because -1 cast to uint32_t would be 4294967295 and
        // let any index through.
        if (statIndex == kXRStatInvalidIndex || count < 0 || statIndex > uint32_t(count))
            return kXRStatsInvalid;
        if (!Queue({statIndex, value, g_ThreadStatFrame.Get()}))
        {
            WarnStats("XRStats::SetStatFloat failed. Stats queue full! Stats for this frame will be lost.");
            return kXRStatsQueueFull;
        }
        return kXRStatsOk;
    }

    int32_t IncrementStatsFrame(uint32_t)
    {
        EnsureStore();
        AdvanceThreadFrame();
        return 0;
    }

    int32_t UnregisterStatsSubsystem(KolviSubsystemHandle handle)
    {
        Store& store = EnsureStore();
        auto it = store.subsystems.find(handle);
        if (it == store.subsystems.end())
            return kXRStatsInvalid;
        // The freed indexes are not handed out again while the store lives. When the last
        // subsystem goes, TearDown deletes the store, so the reference must not be used after it.
        store.subsystems.erase(it);
        if (store.subsystems.empty())
            TearDown();
        return kXRStatsOk;
    }

    bool GetStatValue(KolviSubsystemHandle handle, const char* name, float& out)
    {
        if (g_Store == nullptr || name == nullptr)
            return false;
        auto subsystem = g_Store->subsystems.find(handle);
        if (subsystem == g_Store->subsystems.end())
            return false;
        auto stat = subsystem->second.find(core::string(name));
        // A new statistic has no value until ApplyFrame has grown the array to cover its index;
        // from then on it reads 0 until one is applied.
        if (stat == subsystem->second.end() || stat->second >= g_Store->values.size())
            return false;
        out = g_Store->values[stat->second];
        return true;
    }

    // With the store at frame 5, entries stamped 5 are applied, those stamped 6 or more are queued
    // again and those stamped 4 or less are dropped.
    void ApplyFrame()
    {
        if (g_Store == nullptr)
            return;
        Store& store = *g_Store;
        const int32_t count = g_StatCount.load();
        if (count >= 0 && store.values.size() < size_t(count) + 1)
            store.values.resize(size_t(count) + 1, 0.0f);
        // Later entries wait here because queuing them inside the loop would make it read them
        // again without end.
        std::vector<XRStatsEntry> later;
        XRStatsEntry entry;
        size_t length = 0;
        while (store.queue.Read(&entry, sizeof(entry), &length))
        {
            store.pending.fetch_sub(1);
            if (length != sizeof(entry))
                continue;
            if (entry.frame == store.frame)
            {
                if (entry.index < store.values.size())
                    store.values[entry.index] = entry.value;
            }
            else if (entry.frame > store.frame)
                later.push_back(entry);
        }
        // The resets go first, so that a value set for the next frame wins over them.
        for (uint32_t index : store.resetEachFrame)
            Queue({index, 0.0f, store.frame + 1});
        for (const XRStatsEntry& e : later)
            Queue(e);
        // The resets were stamped with this new number, so a value applied for frame 5 stays
        // readable until frame 6 is applied.
        ++store.frame;
    }

    void TearDown()
    {
        if (g_Store == nullptr)
            return;
        if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
        {
            callbacks->beforeEarlyUpdate.Unregister(&OnBeforeEarlyUpdate);
            callbacks->frameStarted.Unregister(&OnFrameStarted);
            callbacks->frameComplete.Unregister(&OnFrameComplete);
        }
        GlobalCallbacks::Get().playerWillShutdown.Unregister(&OnShutdown);
        // The next store starts empty at frame 0, so indexes start over and the thread counters go
        // back to 0: this thread's at once, the render thread's through an event.
        g_StatCount.store(-1);
        g_ThreadStatFrame.Set(0);
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->IssuePluginEventAndData(&ResetRenderThreadFrame, 0, nullptr);
        KOLVI_DELETE(g_Store, kMemVR);
    }

    bool Exists()
    {
        return g_Store != nullptr;
    }

    void PublishInterface()
    {
        // The table is static so that the pointer given to the registry stays valid after this
        // returns.
        static XRStatsInterface table = []
        {
            XRStatsInterface t;
            t.RegisterStatsSubsystem = &RegisterStatsSubsystem;
            t.RegisterStatDefinition = &RegisterStatDefinition;
            t.SetStatFloat = &SetStatFloat;
            t.IncrementStatsFrame = &IncrementStatsFrame;
            t.UnregisterStatsSubsystem = &UnregisterStatsSubsystem;
            return t;
        }();
        GetPluginInterfaceRegistry()->RegisterInterface(kKolviXRStatsInterfaceGUID, &table);
    }
} // namespace XRStats
