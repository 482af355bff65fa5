#include "Runtime/Serialize/TypeTreeCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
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
    // Open addressing with linear probing over 64-bit keys. A slot is published by storing
    // its state with release order after its key and value, so a lock-free reader that
    // sees the state sees both. Slots are never emptied while the table is current.
    template <class Value> class DoubleBufferedMap
    {
      public:
        DoubleBufferedMap() = default;

        bool Find(uint64_t key, Value& out) const
        {
            const Table* table = m_Current.load(std::memory_order_acquire);
            if (table == nullptr)
                return false;
            for (uint32_t i = Home(key, table->mask);; i = (i + 1) & table->mask)
            {
                const Slot& slot = table->slots[i];
                if (slot.state.load(std::memory_order_acquire) == 0)
                    return false;
                if (slot.key == key)
                {
                    out = slot.value;
                    return true;
                }
            }
        }

        // False when the key is present (its entry stays).
        bool Insert(uint64_t key, const Value& value)
        {
            Mutex::AutoLock lock(m_Mutex);
            Table* table = m_Current.load(std::memory_order_relaxed);
            if (table != nullptr && Lookup(*table, key) != nullptr)
                return false;
            if (table == nullptr || (table->count + 1) * 2 > table->mask + 1)
            {
                Table* grown = Allocate(table ? (table->mask + 1) * 2 : 64);
                if (table != nullptr)
                    for (uint32_t i = 0; i <= table->mask; ++i)
                        if (table->slots[i].state.load(std::memory_order_relaxed) != 0)
                            Place(*grown, table->slots[i].key, table->slots[i].value);
                m_Current.store(grown, std::memory_order_release);
                if (table != nullptr)
                    DelayedDeletor::Schedule(table, kMemTypeTree, nullptr, true);
                table = grown;
            }
            Place(*table, key, value);
            return true;
        }

        // Calls visit on every entry, then drops them. The old table goes through the
        // end-of-frame deletion like a grown one.
        template <class Visit> void Clear(Visit visit)
        {
            Mutex::AutoLock lock(m_Mutex);
            Table* table = m_Current.exchange(nullptr, std::memory_order_acq_rel);
            if (table == nullptr)
                return;
            for (uint32_t i = 0; i <= table->mask; ++i)
                if (table->slots[i].state.load(std::memory_order_relaxed) != 0)
                    visit(table->slots[i].value);
            DelayedDeletor::Schedule(table, kMemTypeTree, nullptr, true);
        }

        size_t Count() const
        {
            const Table* table = m_Current.load(std::memory_order_acquire);
            return table ? table->count : 0;
        }

      private:
        struct Slot
        {
            std::atomic<uint32_t> state;
            uint64_t key;
            Value value;
        };
        struct Table
        {
            uint32_t mask;
            uint32_t count;
            Slot slots[1];
        };

        static uint32_t Home(uint64_t key, uint32_t mask)
        {
            // Pointer keys share their low bits; mix before masking.
            key ^= key >> 33;
            key *= 0xFF51AFD7ED558CCDull;
            key ^= key >> 33;
            return uint32_t(key) & mask;
        }
        static Table* Allocate(uint32_t capacity)
        {
            size_t bytes = sizeof(Table) + sizeof(Slot) * (capacity - 1);
            void* memory = KOLVI_MALLOC(kMemTypeTree, bytes);
            std::memset(memory, 0, bytes);
            Table* table = static_cast<Table*>(memory);
            table->mask = capacity - 1;
            table->count = 0;
            return table;
        }
        static const Slot* Lookup(const Table& table, uint64_t key)
        {
            for (uint32_t i = Home(key, table.mask);; i = (i + 1) & table.mask)
            {
                const Slot& slot = table.slots[i];
                if (slot.state.load(std::memory_order_relaxed) == 0)
                    return nullptr;
                if (slot.key == key)
                    return &slot;
            }
        }
        static void Place(Table& table, uint64_t key, const Value& value)
        {
            uint32_t i = Home(key, table.mask);
            while (table.slots[i].state.load(std::memory_order_relaxed) != 0)
                i = (i + 1) & table.mask;
            table.slots[i].key = key;
            table.slots[i].value = value;
            table.slots[i].state.store(1, std::memory_order_release);
            ++table.count;
        }

        std::atomic<Table*> m_Current{nullptr};
        Mutex m_Mutex;
    };

    struct TreeValue
    {
        int32_t flags;
        TypeTreeData* data;
    };

    DoubleBufferedMap<TreeValue>& Trees()
    {
        // Never destroyed: trees stay valid for threads still running at exit.
        static DoubleBufferedMap<TreeValue>* map = new DoubleBufferedMap<TreeValue>();
        return *map;
    }
    DoubleBufferedMap<uint64_t>& ClassHashes()
    {
        static DoubleBufferedMap<uint64_t>* map = new DoubleBufferedMap<uint64_t>();
        return *map;
    }

    TypeTreeCache::ScriptingHooks s_Hooks;
    TypeTreeCache::ClassNames s_ClassNames;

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
        uint8_t bytes[4] = {uint8_t(flags), uint8_t(flags >> 8), uint8_t(flags >> 16), uint8_t(flags >> 24)};
        return CityHash64(bytes, 4);
    }

    uint64_t ClassKey(int32_t persistentTypeID, uint32_t flags)
    {
        uint32_t id = uint32_t(persistentTypeID);
        uint8_t bytes[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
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
        hash = CityHash64WithSeed(
            name, std::strlen(name),
            CityHash64WithSeed(space, std::strlen(space), CityHash64(assembly, std::strlen(assembly))));
        ClassHashes().Insert(key, hash);
        return hash;
    }

    CachedTypeTreeData Find(uint64_t key)
    {
        CachedTypeTreeData entry;
        TreeValue value;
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
        data->Release();
        return false;
    }

    void Clear()
    {
        Trees().Clear([](TreeValue& value) { value.data->Release(); });
        ClassHashes().Clear([](uint64_t&) {});
    }

    size_t GetTreeCount()
    {
        return Trees().Count();
    }

    void SetScriptingHooks(const ScriptingHooks& hooks)
    {
        s_Hooks = hooks;
    }

    const ScriptingHooks& GetScriptingHooks()
    {
        return s_Hooks;
    }

    void SetClassNameQueries(const ClassNames& queries)
    {
        s_ClassNames = queries;
    }
} // namespace TypeTreeCache
