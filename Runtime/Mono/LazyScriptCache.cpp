/*
 * Remembers which managed method answers a name on a script class, so that repeated calls by name
 * skip the search through the hierarchy. FindMethod hashes the name, looks up the pair of class
 * handle and hash, and searches the class only on a miss. A start-up node registered during static
 * construction creates the map and hooks Clear into the managed class clearing; cleanup undoes
 * both. The map and the search count are globals shared by all callers.
 */
#include "Runtime/Mono/LazyScriptCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Core/HashFunctions.h"

#include <cstring>

namespace
{
    struct MethodKey
    {
        // The class handle's address, so an entry means something only while that class stays
        // loaded; clearing the managed classes has to empty the map too.
        uint64_t klass;
        uint32_t nameHash;
        bool operator==(const MethodKey& other) const { return klass == other.klass && nameHash == other.nameHash; }
    };

    struct MethodKeyHash
    {
        size_t operator()(const MethodKey& key) const
        {
            // Class handle, then the name hash widened with a zero upper half.
            uint64_t words[2] = {key.klass, uint64_t(key.nameHash)};
            // Hashes 16 fully written bytes. MethodKey itself ends in padding on platforms that
            // align uint64_t to 8, and hashing the struct directly would let those undefined bytes
            // give equal keys different hashes.
            return ComputeXXHash32(words, sizeof(words), kStringHashSeed);
        }
    };

    struct MethodKeyEqual
    {
        bool operator()(const MethodKey& a, const MethodKey& b) const { return a == b; }
    };

    typedef core::hash_map<MethodKey, ScriptingMethodPtr, MethodKeyHash, MethodKeyEqual> LazyMethodMap;

    LazyMethodMap* g_Cache = nullptr;
    size_t g_SearchCount = 0;

    void ClearCallback()
    {
        LazyScriptCache::Clear();
    }

    void InitializeNode(void*)
    {
        LazyScriptCache::Initialize();
    }
    void CleanupNode(void*)
    {
        LazyScriptCache::Cleanup();
    }

    RuntimeInitializeAndCleanupNode g_Node;
    struct NodeRegistrar
    {
        // Runs during static construction; g_Node is declared above it in the same file and is
        // therefore constructed first.
        NodeRegistrar() { RegisterRuntimeInitializeAndCleanup(g_Node, &InitializeNode, &CleanupNode, 0); }
    } g_NodeRegistrar;
} // namespace

void LazyScriptCache::Initialize()
{
    if (g_Cache != nullptr)
        return;
    g_Cache = KOLVI_NEW(LazyMethodMap, kMemLazyScriptCache)(MethodKeyHash(), MethodKeyEqual(), kMemLazyScriptCache);
    CallbackArray& clearList = GlobalCallbacks::Get().clearManagedClassCaches;
    // Keeps a second Initialize after a Cleanup, or one from FindMethod, from hooking the callback
    // twice.
    if (!clearList.IsRegistered(&ClearCallback))
        clearList.Register(&ClearCallback);
}

void LazyScriptCache::Cleanup()
{
    GlobalCallbacks::Get().clearManagedClassCaches.Unregister(&ClearCallback);
    if (g_Cache != nullptr)
    {
        KOLVI_DELETE(g_Cache, kMemLazyScriptCache);
    }
}

ScriptingMethodPtr LazyScriptCache::FindMethod(ScriptingClassPtr klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    // Code that runs without the start-up nodes still gets a cache.
    Initialize();
    MethodKey key{reinterpret_cast<uint64_t>(klass), ComputeXXHash32(name, std::strlen(name), kStringHashSeed)};
    LazyMethodMap::iterator found = g_Cache->find(key);
    // Tested against end(), not against a null method: a stored null means the search was done and
    // found nothing, and it is returned without searching again.
    if (found != g_Cache->end())
        return found->second;
    ++g_SearchCount;
    ScriptingMethodPtr method = ScriptingClassFindMethodInHierarchy(klass, name, kScriptingMethodInstanceOnly);
    g_Cache->insert(std::make_pair(key, method));
    return method;
}

// Empties the map but keeps the map object, so the next FindMethod can insert at once. The search
// count is not reset.
void LazyScriptCache::Clear()
{
    if (g_Cache != nullptr)
        g_Cache->clear_dealloc();
}

size_t LazyScriptCache::GetSearchCount()
{
    return g_SearchCount;
}
