/*
 * Finds or creates the one declaration for a channel layout, going through the double cache when
 * threaded and through an ordered map otherwise. Creation and destruction are left to the
 * subclass's virtual methods. A separate four-entry cache sits in front of a device and keeps its
 * slots ordered by last use.
 */
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"

#include "Runtime/Core/Containers/Map.h"

#include <cstring>

namespace
{
    void LoadWords(const VertexChannelsInfo& key, uint64_t words[7])
    {
        // Copying the bytes avoids alignment and aliasing trouble; the channel array has to fill
        // exactly seven words, 56 bytes.
        std::memcpy(words, key.channels, sizeof(key.channels));
    }
} // namespace

uint32_t VertexDeclaration::ComputeStreamMask(const VertexChannelsInfo& channels)
{
    uint32_t mask = 0;
    for (const ChannelInfo& channel : channels.channels)
        if (!channel.IsZero())
            mask |= 1u << (channel.stream % 32);
    return mask;
}

bool VertexChannelsInfoLess::operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const
{
    uint64_t wa[7], wb[7];
    LoadWords(a, wa);
    LoadWords(b, wb);
    for (int i = 6; i >= 0; --i)
        if (wa[i] != wb[i])
            return wa[i] < wb[i];
    return false;
}

// Its nodes are counted under the vertex data label, as the declarations' keys are layouts.
struct VertexDeclarationCache::MapStorage
{
    core::map<VertexChannelsInfo, VertexDeclaration*, VertexChannelsInfoLess, kMemLabel_VertexData> map;
};

VertexDeclarationCache::VertexDeclarationCache(bool threaded)
    : m_Map(KOLVI_NEW(MapStorage, kMemVertexData)()), m_DoubleCache(true), m_Threaded(threaded)
{
}

VertexDeclarationCache::~VertexDeclarationCache()
{
    // Frees only the map. The declarations must be gone already, because the subclass's destroy
    // method can no longer be called from here.
    KOLVI_DELETE(m_Map, kMemVertexData);
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    if (m_Threaded)
        return m_DoubleCache.Get(channels,
                                 [this](const VertexChannelsInfo& key) { return CreateVertexDeclaration(key); });
    auto it = m_Map->map.lower_bound(channels);
    // lower_bound gives the first key not less than the layout, so if the layout is not less than
    // that key either, they are equal. Otherwise the iterator serves as the insertion hint.
    if (it != m_Map->map.end() && !VertexChannelsInfoLess()(channels, it->first))
        return it->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(channels);
    m_Map->map.emplace_hint(it, channels, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    // After this, DestroyAllDeclarations no longer finds the forgotten declarations.
    if (m_Threaded)
        m_DoubleCache.Clear();
    m_Map->map.clear();
}

void VertexDeclarationCache::DestroyAllDeclarations()
{
    // Pointers are gathered and both containers emptied before anything is destroyed, so no lookup
    // can return a dying declaration.
    dynamic_array<VertexDeclaration*> found(kMemTempAlloc);
    if (m_Threaded)
        m_DoubleCache.ForEachThenClear([&found](VertexDeclaration*& declaration) { found.push_back(declaration); });
    for (auto& entry : m_Map->map)
        found.push_back(entry.second);
    m_Map->map.clear();
    // Vertex formats keep the declarations they were handed; none may outlive its device.
    if (!found.empty())
        DynamicGeometryService::Get().ForgetVertexDeclarations();
    for (VertexDeclaration* declaration : found)
        DestroyVertexDeclaration(declaration);
}

VertexDeclarationMRUCache::VertexDeclarationMRUCache()
{
    for (int i = 0; i < 4; ++i)
    {
        m_Declarations[i] = nullptr;
        // 0xFF marks a free rank and keeps Get from reading a key that was never set.
        m_Order[i] = 0xFF;
    }
}

VertexDeclaration* VertexDeclarationMRUCache::Get(GfxDevice& device, const VertexChannelsInfo& channels)
{
    int slot = -1;
    int rank = 0;
    for (; rank < 4; ++rank)
    {
        uint8_t candidate = m_Order[rank];
        if (candidate == 0xFF)
        {
            // Ranks fill from the front, so the first free rank equals the number of slots in use:
            // order {1, 0, FF, FF} gives slot 2.
            slot = rank;
            break;
        }
        if (m_Keys[candidate] == channels)
        {
            // Moves the hit to the front: slot 1 found in {2, 0, 1, 3} gives {1, 2, 0, 3}. The
            // device is not asked, so entries hold only for the device that filled them.
            for (int r = rank; r > 0; --r)
                m_Order[r] = m_Order[r - 1];
            m_Order[0] = candidate;
            return m_Declarations[candidate];
        }
    }
    if (slot < 0)
        slot = m_Order[3];
    m_Keys[slot] = channels;
    m_Declarations[slot] = device.GetVertexDeclaration(channels);
    for (int r = 3; r > 0; --r)
        m_Order[r] = m_Order[r - 1];
    m_Order[0] = static_cast<uint8_t>(slot);
    return m_Declarations[slot];
}
