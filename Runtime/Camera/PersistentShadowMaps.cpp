/*
 * Maps a light's instance ID to its finished shadow map through an ordered map held in Impl.
 * Insert makes the cache the holder of an entry's texture, Find lends the entry out, and Clear
 * returns the textures.
 */
#include "Runtime/Camera/PersistentShadowMaps.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Camera/CameraObjectLookup.h"

#include <functional>
#include <map>

struct PersistentShadowMaps::Impl
{
    using Allocator = stl_allocator<std::pair<const int32_t, PersistentShadowMapEntry>, kMemLabel_Shadow>;
    std::map<int32_t, PersistentShadowMapEntry, std::less<int32_t>, Allocator> entries;
};

PersistentShadowMaps::PersistentShadowMaps() : m_Impl(KOLVI_NEW(Impl, kMemShadow)()) {}

PersistentShadowMaps::~PersistentShadowMaps()
{
    KOLVI_DELETE(m_Impl, kMemShadow);
}

PersistentShadowMaps* PersistentShadowMaps::Create()
{
    return KOLVI_NEW(PersistentShadowMaps, kMemShadow)();
}

void PersistentShadowMaps::Destroy(PersistentShadowMaps* maps)
{
    KOLVI_DELETE(maps, kMemShadow);
}

void PersistentShadowMaps::Clear()
{
    // An ID of 0 means no texture to release. Textures go back first, while the entries still hold
    // their IDs.
    for (auto& [id, entry] : m_Impl->entries)
        if (entry.shadowMap != 0)
            ReleaseTemporaryTextureByID(entry.shadowMap);
    m_Impl->entries.clear();
}

const PersistentShadowMapEntry* PersistentShadowMaps::Find(int32_t lightInstanceID) const
{
    // The pointer returned stays valid through later inserts, as map nodes don't move, but not
    // past Clear.
    auto it = m_Impl->entries.find(lightInstanceID);
    return it != m_Impl->entries.end() ? &it->second : nullptr;
}

bool PersistentShadowMaps::Insert(int32_t lightInstanceID, const PersistentShadowMapEntry& entry)
{
    return m_Impl->entries.emplace(lightInstanceID, entry).second;
}

size_t PersistentShadowMaps::GetCount() const
{
    return m_Impl->entries.size();
}
