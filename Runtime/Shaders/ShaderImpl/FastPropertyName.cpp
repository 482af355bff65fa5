/*
 * Turns shader property names into 32-bit ids through Init and back into text through GetName.
 * Both share one registry: its map leads from text to id, its list from a registered id to text,
 * while built-in ids are computed from the device layer's tables. Lookups hold s_Lock for reading
 * and registrations hold it for writing. InitializeFastPropertyNames must run before names get
 * ids, and it replays earlier requests. Ids must not be carried across CleanupFastPropertyNames,
 * because the next registry counts from 0 again.
 */
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{
    // Compares text, not addresses, so a caller's pointer finds the registry's own copy. A null
    // key can't be compared, which is why Init turns null away first.
    struct CStringLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    // The map owns the name copies and the list borrows them. counter equals list.size(), because
    // registering a name that isn't built in advances both under the write lock.
    struct PropertyNameRegistry
    {
        std::map<const char*, int32_t, CStringLess> map;
        // Registered id -> name; counted under DynamicArray like the engine's other arrays.
        dynamic_array<const char*> list{kMemDynamicArray};
        int32_t counter = 0;
    };

    const char kNonInit[] = "<noninit>";

    PropertyNameRegistry* s_Registry = nullptr;
    // Set once the registry has existed: only names made before that (static initialisers,
    // which live for the whole run) are queued; a name made while the registry is gone again
    // (after shutdown, between test fixtures) may be a temporary and stays uninitialised.
    bool s_RegistryEverCreated = false;
    // Lives outside the registry, so cleanup can still hold it while deleting the registry.
    ReadWriteSpinLock s_Lock;

    // Requests made before the registry exists (static initialisers); replayed in order.
    std::vector<std::pair<FastPropertyName*, const char*>>& EarlyQueue()
    {
        // Built on the first call, so static initialisers in other source files can queue names
        // whatever order they run in.
        static std::vector<std::pair<FastPropertyName*, const char*>> queue;
        return queue;
    }

    // Packs the table index under two class bits: vector 75 gives 0x4000004B. Matrix and texture
    // ids are negative as int32_t, so test for -1, not for a negative value.
    bool FindBuiltin(const char* name, int32_t& id)
    {
        int index = 0;
        if (BuiltinParamNameRegistry::FindVector(name, index))
            id = int32_t(0x40000000u | uint32_t(index));
        else if (BuiltinParamNameRegistry::FindMatrix(name, index))
            id = int32_t(0x80000000u | uint32_t(index));
        else if (BuiltinParamNameRegistry::FindTexture(name, index))
            id = int32_t(0xC0000000u | uint32_t(index));
        else
            return false;
        return true;
    }

    char* CopyName(const char* name)
    {
        size_t length = std::strlen(name) + 1;
        char* copy = static_cast<char*>(KOLVI_MALLOC_ALIGNED(kMemShader, length, 16));
        std::memcpy(copy, name, length);
        return copy;
    }
} // namespace

void FastPropertyName::Init(const char* name)
{
    // The queue keeps only addresses, so the object and its text must both live until the replay.
    // Null and "<noninit>" are queued too and sorted out then.
    if (s_Registry == nullptr)
    {
        if (s_RegistryEverCreated)
            index = -1;
        else
            EarlyQueue().emplace_back(this, name);
        return;
    }
    if (name == nullptr || std::strcmp(name, kNonInit) == 0)
    {
        index = -1;
        return;
    }
    {
        ReadWriteSpinLock::AutoReadLock lock(s_Lock);
        auto it = s_Registry->map.find(name);
        if (it != s_Registry->map.end())
        {
            index = it->second;
            return;
        }
    }
    int32_t builtinId = -1;
    bool builtin = FindBuiltin(name, builtinId);
    char* copy = CopyName(name);
    ReadWriteSpinLock::AutoWriteLock lock(s_Lock);
    // Another thread may have registered the name between the two locks, so it is looked up again;
    // the loser frees its copy and takes the winner's id.
    auto it = s_Registry->map.find(name);
    if (it != s_Registry->map.end())
    {
        KOLVI_FREE(kMemShader, copy);
        index = it->second;
        return;
    }
    // Built-in names, aliases included, enter the map but not the list, so they use up no counter
    // value and list[id] keeps matching.
    int32_t id = builtin ? builtinId : s_Registry->counter++;
    s_Registry->map.emplace(copy, id);
    if (!builtin)
        s_Registry->list.push_back(copy);
    index = id;
}

const char* FastPropertyName::GetName() const
{
    // Must come first: -1 has both top bits set and would otherwise be read as texture 0x3FFFFFFF.
    if (index == -1)
        return kNonInit;
    uint32_t bits = uint32_t(index);
    int builtinIndex = int(bits & 0x3FFFFFFFu);
    switch (bits >> 30)
    {
    case 1:
        return BuiltinParamNameRegistry::GetVectorName(builtinIndex);
    case 2:
        return BuiltinParamNameRegistry::GetMatrixName(builtinIndex);
    case 3:
        return BuiltinParamNameRegistry::GetTextureName(builtinIndex);
    default:
        break;
    }
    if (s_Registry == nullptr)
        return kNonInit;
    ReadWriteSpinLock::AutoReadLock lock(s_Lock);
    if (size_t(index) < s_Registry->list.size())
        return s_Registry->list[size_t(index)];
    return kNonInit;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    return CRC32::Compute(name, std::strlen(name)) & 0x0FFFFFFFu;
}

FastPropertyName FindPropertyNameByHash(uint32_t hash)
{
    FastPropertyName result;
    if (s_Registry == nullptr)
        return result;
    {
        ReadWriteSpinLock::AutoReadLock lock(s_Lock);
        for (const auto& entry : s_Registry->map)
            if (ComputePropertyNameHash(entry.first) == hash)
                result.index = entry.second;
    }
    if (result.IsValid())
        return result;
    // A built-in name joins the map only once someone asks for it by name; a baked clip that
    // animates one (a renderer's own probe vectors) names it by its hash alone.
    struct BuiltinGroup
    {
        const char* (*name)(int);
        int count;
        uint32_t kind;
    };
    const BuiltinGroup groups[] = {{&BuiltinParamNameRegistry::GetVectorName, kShaderVecCount, 0x40000000u},
                                   {&BuiltinParamNameRegistry::GetMatrixName, kShaderMatCount, 0x80000000u},
                                   {&BuiltinParamNameRegistry::GetTextureName, kShaderTexCount, 0xC0000000u}};
    for (const BuiltinGroup& group : groups)
        for (int i = 0; i < group.count; ++i)
            if (ComputePropertyNameHash(group.name(i)) == hash)
                return FastPropertyName::FromIndex(int32_t(group.kind | uint32_t(i)));
    return result;
}

void InitializeFastPropertyNames()
{
    if (s_Registry != nullptr)
        return;
    BuiltinParamNameRegistry::Create();
    s_Registry = KOLVI_NEW(PropertyNameRegistry, kMemShader)();
    s_RegistryEverCreated = true;
    FastPropertyName empty;
    // Comes before the replay so that it takes id 0 ahead of the queued names.
    empty.Init("");
    std::vector<std::pair<FastPropertyName*, const char*>> queued;
    queued.swap(EarlyQueue());
    for (auto& request : queued)
        request.first->Init(request.second);
}

void CleanupFastPropertyNames()
{
    if (s_Registry == nullptr)
        return;
    {
        ReadWriteSpinLock::AutoWriteLock lock(s_Lock);
        // Frees each copy once, through the map; the list holds the same pointers.
        for (auto& entry : s_Registry->map)
            KOLVI_FREE(kMemShader, const_cast<char*>(entry.first));
        KOLVI_DELETE(s_Registry, kMemShader);
        s_Registry = nullptr;
    }
    BuiltinParamNameRegistry::Destroy();
}

bool AreFastPropertyNamesInitialized()
{
    return s_Registry != nullptr;
}

int ResolveFastPropertyNameID(const char* name)
{
    FastPropertyName id;
    // Before the first start, Init would queue the address of the local id, which is gone by the
    // time of the replay.
    if (s_Registry == nullptr)
        return -1;
    id.Init(name);
    return id.index;
}
