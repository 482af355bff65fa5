/*
 * Builds, stores and frees the command lists of each managed class. On a miss, GetOrCreate has
 * CreateEntry fill a new entry on the calling thread and only then offers it to the shared map, so
 * other threads see finished entries only. Built-in keys and registered callbacks add their lists
 * through ExecuteTransferCommands, which emits by way of EmitCommandList. Clear frees the entries
 * and raises the generation, so an entry or list pointer obtained earlier must not be used
 * afterwards.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Containers/DoubleBufferedMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandEmitter.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/CityHash.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
    typedef SerializationCache::CacheEntry CacheEntry;

    // Starts at 1 so a record's zeroed slot never matches.
    std::atomic<uint32_t> g_Generation{1};

    typedef DoubleBufferedMap<CacheEntry*, kMemSerializationCache, SerializationCache::CommandsHashMapHasher> EntryMap;

    EntryMap& Entries()
    {
        // Never destroyed: loading threads may still look up at exit.
        static auto* map = new EntryMap();
        return *map;
    }

    // No lock guards this vector, and CreateEntry copies it on whichever thread builds an entry,
    // so registering or unregistering must not overlap with a build.
    std::vector<ManagedSerialization::TransferCallback>& TransferCallbacks()
    {
        static std::vector<ManagedSerialization::TransferCallback> s_Callbacks;
        return s_Callbacks;
    }

    // The class itself is the key (its complemented pointer), the hash only its slot: two
    // classes whose hashes are equal still get entries of their own.
    uint64_t KeyOf(ScriptingClassPtr klass)
    {
        // Complementing is one-to-one, so distinct classes cannot share a key: address 0x1000
        // gives 0xFFFFFFFFFFFFEFFF.
        return ~uint64_t(reinterpret_cast<uintptr_t>(klass));
    }

    void FreeEntry(CacheEntry* entry)
    {
        KOLVI_DELETE(entry, kMemMono);
    }

    // The lists every entry starts with, in this order.
    constexpr TransferTraitsKey kBuiltinKeys[] = {
        {kTransferBackendBinaryRead, kTransferAllFields},
        {kTransferBackendBinaryWrite, kTransferAllFields},
        {kTransferBackendTypeTreeBuilder, kTransferAllFields},
        {kTransferBackendRemapPPtr, kTransferObjectReferencesOnly},
        {kTransferBackendRemapPPtr, kTransferAllFields},
        {kTransferBackendSafeBinaryRead, kTransferAllFields},
    };

    CacheEntry* CreateEntry(ScriptingClassPtr klass)
    {
        CacheEntry* entry = KOLVI_NEW(CacheEntry, kMemMono)();
        // One flag serves all the lists of this build, so a field that is too deep is reported for
        // the first list that meets it and not again for the others.
        bool depthReported = false;
        for (const TransferTraitsKey& key : kBuiltinKeys)
            ManagedSerialization::ExecuteTransferCommands(key, klass, *entry, &depthReported);
        // The loop runs over a copy, so a callback that registers or unregisters another one
        // cannot invalidate the iteration.
        const std::vector<ManagedSerialization::TransferCallback> callbacks = TransferCallbacks();
        for (ManagedSerialization::TransferCallback callback : callbacks)
            callback(klass, *entry, &depthReported);
        return entry;
    }

    void ClearOnManagedClassEvent()
    {
        SerializationCache::Clear();
    }

    void InitializeSerializationCache(void*)
    {
        GlobalCallbacks::Get().clearManagedClassCaches.Register(&ClearOnManagedClassEvent);
    }

    void CleanupSerializationCache(void*)
    {
        GlobalCallbacks::Get().clearManagedClassCaches.Unregister(&ClearOnManagedClassEvent);
        // The map itself is never destroyed, so its entries have to be freed here.
        SerializationCache::Clear();
    }

    RuntimeInitializeAndCleanupRegistration s_SerializationCacheRegistration(&InitializeSerializationCache,
                                                                             &CleanupSerializationCache, -999);
} // namespace

namespace SerializationCache
{
    uint64_t CommandsHashMapHasher::operator()(uint64_t key) const
    {
        uint8_t bytes[8];
        // Lowest byte first on any platform: key 0x0102 is hashed as 02 01 followed by six zero
        // bytes.
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(key >> (8 * i));
        return CityHash64(reinterpret_cast<const char*>(bytes), 8);
    }

    CacheEntry* GetOrCreate(ScriptingClassPtr klass)
    {
        if (klass == nullptr)
            return nullptr;
        const uint64_t key = KeyOf(klass);
        // The entry is built before the insert, so two threads may both build one for the same
        // class. The loser frees its own and goes round again, where Find normally returns the
        // winner's; if that has been cleared meanwhile, it builds anew.
        for (;;)
        {
            CacheEntry* found = nullptr;
            if (Entries().Find(key, found))
                return found;
            CacheEntry* built = CreateEntry(klass);
            if (Entries().Insert(key, built))
                return built;
            // Another thread inserted first: use its entry.
            FreeEntry(built);
        }
    }

    const SerializationCommandList* Find(const CacheEntry* entry, TransferTraitsKey key)
    {
        if (entry == nullptr)
            return nullptr;
        // Backend and option must both match. For (7,0), slot 3 holding (7,1) is passed over and
        // the list in slot 4 is returned. If a key was added twice, the first list wins.
        for (int32_t i = 0; i < entry->count; ++i)
            if (entry->keys[i] == key)
                return &entry->lists[i];
        return nullptr;
    }

    void Clear()
    {
        Entries().Clear([](CacheEntry* entry) { FreeEntry(entry); });
        // Raised after the entries are freed; the release here pairs with the acquire in
        // GetGeneration, so a thread that reads the new number also sees the clearing done.
        g_Generation.fetch_add(1, std::memory_order_acq_rel);
    }

    uint32_t GetGeneration()
    {
        return g_Generation.load(std::memory_order_acquire);
    }

    size_t GetEntryCount()
    {
        return Entries().Count();
    }
} // namespace SerializationCache

namespace ManagedSerialization
{
    void RegisterTransferCallback(TransferCallback callback)
    {
        // A new callback takes part in later builds only; entries already in the map are not
        // extended.
        std::vector<TransferCallback>& callbacks = TransferCallbacks();
        if (callback != nullptr && std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
            callbacks.push_back(callback);
    }

    void UnregisterTransferCallback(TransferCallback callback)
    {
        std::vector<TransferCallback>& callbacks = TransferCallbacks();
        // Lists the callback has already added stay in their entries until Clear.
        callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end());
    }

    void EmitCommandList(TransferTraitsKey key, ScriptingClassPtr klass, SerializationCommandList& out,
                         bool* depthReported)
    {
        SerializationEmissionContext context;
        context.klass = klass;
        context.core = &GetCoreScriptingClasses();
        context.depth = 0;
        context.key = key;
        context.traits = TransferFunctionScriptingTraitsCache::Get(key);
        context.depthReported = depthReported;
        // The class is the root of the walk: not a base class, and with no enclosing field.
        EmitSerializationCommandsForClass(context, out, false, nullptr);
    }

    void ExecuteTransferCommands(TransferTraitsKey key, ScriptingClassPtr klass, SerializationCache::CacheEntry& entry,
                                 bool* depthReported)
    {
        if (entry.count >= SerializationCache::kMaxListsPerEntry)
        {
            LogStringOnce("Serialization cache entry is full: a transfer back end gets no cached command list",
                          kLogMessageFlagError);
            return;
        }
        const int32_t slot = entry.count;
        entry.keys[slot] = key;
        entry.lists[slot].commands.clear();
        EmitCommandList(key, klass, entry.lists[slot], depthReported);
        // Raised last, because Find reads only the slots below count. The six built-in lists fill
        // slots 0 to 5, which leaves four for callbacks.
        entry.count = slot + 1;
    }
} // namespace ManagedSerialization
