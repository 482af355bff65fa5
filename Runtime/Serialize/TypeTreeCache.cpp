/*
 * Turns class ids, transfer flags and script classes into 64-bit keys and maps each key to a
 * reference-counted type tree. Keys are chained: the result of one hash seeds the next, so
 * ScriptKey extends what ClassKey or FlagsHash gave. A second map remembers name hashes by class
 * address, and Clear empties it together with the trees. Both maps are created on first use, so
 * they work before the registered initialisation step has run.
 */
#include "Runtime/Serialize/TypeTreeCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DoubleBufferedMap.h"
#include "Runtime/Core/Callbacks/DelayedDeletor.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CityHash.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{
    struct TreeValue
    {
        int32_t flags;
        TypeTreeData* data;
    };

    DoubleBufferedMap<TreeValue, kMemTypeTree>& Trees()
    {
        // Never destroyed: trees stay valid for threads still running at exit.
        static DoubleBufferedMap<TreeValue, kMemTypeTree>* map = new DoubleBufferedMap<TreeValue, kMemTypeTree>();
        return *map;
    }
    // The key is the class address, so an entry means something only while that class is alive.
    DoubleBufferedMap<uint64_t, kMemTypeTree>& ClassHashes()
    {
        static DoubleBufferedMap<uint64_t, kMemTypeTree>* map = new DoubleBufferedMap<uint64_t, kMemTypeTree>();
        return *map;
    }

    // Read without a lock by ClassHash, so it has to be set while no other thread hashes.
    TypeTreeCache::ClassNames s_ClassNames;

    // A null result becomes an empty string because ClassHash passes it to strlen.
    const char* NameOrEmpty(const char* (*query)(ScriptingClassPtr), const char* (*fallback)(ScriptingClassPtr),
                            ScriptingClassPtr klass)
    {
        const char* text = query ? query(klass) : fallback(klass);
        return text ? text : "";
    }

    void ClearOnManagedClassEvent()
    {
        TypeTreeCache::Clear();
    }

    void InitializeTypeTreeCache(void*)
    {
        GlobalCallbacks::Get().clearManagedClassCaches.Register(&ClearOnManagedClassEvent);
    }

    void CleanupTypeTreeCache(void*)
    {
        GlobalCallbacks::Get().clearManagedClassCaches.Unregister(&ClearOnManagedClassEvent);
        TypeTreeCache::Clear();
    }

    RuntimeInitializeAndCleanupRegistration s_TypeTreeCacheRegistration(&InitializeTypeTreeCache, &CleanupTypeTreeCache,
                                                                        -999);
} // namespace

namespace TypeTreeCache
{
    uint64_t FlagsHash(uint32_t flags)
    {
        // Shifts fix the byte order, so the hash does not depend on the machine's.
        uint8_t bytes[4] = {uint8_t(flags), uint8_t(flags >> 8), uint8_t(flags >> 16), uint8_t(flags >> 24)};
        return CityHash64(bytes, 4);
    }

    uint64_t ClassKey(int32_t persistentTypeID, uint32_t flags)
    {
        uint32_t id = uint32_t(persistentTypeID);
        uint8_t bytes[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
        // The type id 29011 (0x7153) is hashed as the bytes 53 71 00 00, seeded by the flags.
        return CityHash64WithSeed(bytes, 4, FlagsHash(flags));
    }

    uint64_t ScriptKey(uint64_t keySoFar, uint64_t classHash)
    {
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(classHash >> (8 * i));
        return CityHash64WithSeed(bytes, 8, keySoFar);
    }

    uint64_t ClassHash(ScriptingClassPtr klass)
    {
        if (klass == nullptr)
            return 0;
        uint64_t key = uint64_t(uintptr_t(klass));
        uint64_t hash = 0;
        if (ClassHashes().Find(key, hash))
            return hash;
        const char* assembly = NameOrEmpty(s_ClassNames.assemblyName, &ScriptingClassGetAssemblyName, klass);
        const char* space = NameOrEmpty(s_ClassNames.classNamespace, &ScriptingClassGetNamespace, klass);
        const char* name = NameOrEmpty(s_ClassNames.name, &ScriptingClassGetName, klass);
        // Each part is hashed on its own and seeds the next, so moving a letter from the namespace
        // to the name changes the input.
        hash = CityHash64WithSeed(
            name, std::strlen(name),
            CityHash64WithSeed(space, std::strlen(space), CityHash64(assembly, std::strlen(assembly))));
        // Two threads may both miss and get here; they computed the same value, so a refused
        // insert can be ignored.
        ClassHashes().Insert(key, hash);
        return hash;
    }

    CachedTypeTreeData Find(uint64_t key)
    {
        CachedTypeTreeData entry;
        TreeValue value;
        // On a miss the entry keeps its defaults. On a hit the pointer is lent without a
        // reference: a caller that keeps it must take its own.
        if (Trees().Find(key, value))
        {
            entry.state = 0;
            entry.flags = value.flags;
            entry.data = value.data;
        }
        return entry;
    }

    bool Insert(uint64_t key, uint32_t flags, TypeTreeData* data)
    {
        if (data == nullptr)
            return false;
        // The reference is taken before publishing: a reader may share the data at once.
        data->Retain();
        if (Trees().Insert(key, TreeValue{int32_t(flags), data}))
            return true;
        // The key was present, so the reference taken above goes back and the count is as before.
        data->Release();
        return false;
    }

    void Clear()
    {
        // A tree that a TypeTree still shares outlives this, held by that tree's own reference.
        Trees().Clear([](TreeValue& value) { value.data->Release(); });
        ClassHashes().Clear([](uint64_t&) {});
    }

    size_t GetTreeCount()
    {
        return Trees().Count();
    }

    void SetClassNameQueries(const ClassNames& queries)
    {
        // Hashes already in the map stay as they are; Clear is needed for new queries to reach
        // those classes.
        s_ClassNames = queries;
    }

    const ClassNames& GetClassNameQueries()
    {
        return s_ClassNames;
    }
} // namespace TypeTreeCache

KOLVI_SERVICE(TypeTreeScriptService, NullTypeTreeScriptService, Subsystem::kBindings)
