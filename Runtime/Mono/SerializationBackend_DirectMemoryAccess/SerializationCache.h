#pragma once
// The process-wide cache of command lists: one entry per managed class with up to ten
// lists, one per TransferTraitsKey. An entry is built once per class: the lists of the
// built-in back ends (1,0), (3,0), (6,0), (7,1), (7,0), (5,0) in that order, then whatever
// the registered transfer callbacks add (the JSON module adds 9 and 8).
//
// The map is double-buffered: look-ups read the current table without a lock; an insert
// takes the cache's mutex, publishes a copied table with one atomic store and hands the
// old one to the end-of-frame deletion. Two threads building the same class: the loser
// frees its entry and uses the winner's. Entries are freed together when the managed
// classes are cleared (GlobalCallbacks::clearManagedClassCaches) and at runtime cleanup.

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

namespace SerializationCache
{
    enum
    {
        kMaxListsPerEntry = 10
    };

    struct CacheEntry
    {
        int32_t count = 0;
        TransferTraitsKey keys[kMaxListsPerEntry];
        SerializationCommandList lists[kMaxListsPerEntry];
    };

    // Places an entry's key (the complemented class pointer) in the table: CityHash64 over
    // its 8 bytes. Only the slot follows the hash; entries are told apart by the key.
    struct CommandsHashMapHasher
    {
        uint64_t operator()(uint64_t key) const;
    };

    // Null for a null class.
    CacheEntry* GetOrCreate(ScriptingClassPtr klass);
    // The list whose key matches both bytes, or null (also for a null entry).
    const SerializationCommandList* Find(const CacheEntry* entry, TransferTraitsKey key);
    // Frees every entry (the managed classes are going away) and starts a new generation.
    // No transfer may run.
    void Clear();
    // Changes with every Clear; holders of entry pointers (script records) compare it.
    uint32_t GetGeneration();
    size_t GetEntryCount();
} // namespace SerializationCache

namespace ManagedSerialization
{
    // (class, entry being built, the entry's depth-reported flag): may add lists for
    // further keys with ExecuteTransferCommands.
    typedef void (*TransferCallback)(ScriptingClassPtr klass, SerializationCache::CacheEntry& entry,
                                     bool* depthReported);
    // Duplicates are ignored. Main thread, at module start and shutdown.
    void RegisterTransferCallback(TransferCallback callback);
    void UnregisterTransferCallback(TransferCallback callback);

    // Emits the list of one more key for the class and appends it to the entry. An entry
    // that already holds ten lists gets nothing more (logged once per class).
    void ExecuteTransferCommands(TransferTraitsKey key, ScriptingClassPtr klass, SerializationCache::CacheEntry& entry,
                                 bool* depthReported);
    // The list for `key` emitted afresh (for back ends registered after an entry was built).
    void EmitCommandList(TransferTraitsKey key, ScriptingClassPtr klass, SerializationCommandList& out,
                         bool* depthReported);
} // namespace ManagedSerialization
