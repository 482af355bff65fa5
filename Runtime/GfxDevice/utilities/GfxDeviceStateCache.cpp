/*
 * Turns blend, depth, stencil and raster descriptions into heap objects kept in four caches that
 * work alike. A lookup that misses copies the description into a new object and stores its
 * address; the destructor deletes the stored objects, which the caches themselves do not do.
 */
#include "Runtime/GfxDevice/utilities/GfxDeviceStateCache.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    template <class Value, class Key> Value* CopyOf(const Key& description)
    {
        Value* value = KOLVI_NEW(Value, kMemGfxDevice)();
        value->sourceState = description;
        return value;
    }
} // namespace

GfxDeviceStateCache::GfxDeviceStateCache() = default;

template <class Key, class Value> void GfxDeviceStateCache::FreeAll(Cache<Key, Value>& cache)
{
    // The objects are deleted before the entries are dropped, as afterwards no pointer to them
    // would remain here.
    cache.ForEachThenClear([](Value*& value) { KolviDeleteImpl(value, kMemGfxDevice); });
}

GfxDeviceStateCache::~GfxDeviceStateCache()
{
    FreeAll(m_Blend);
    FreeAll(m_Depth);
    FreeAll(m_Stencil);
    FreeAll(m_Raster);
}

DeviceBlendState* GfxDeviceStateCache::GetBlendState(const GfxBlendState& d)
{
    return m_Blend.Get(d, [](const GfxBlendState& key) { return CopyOf<DeviceBlendState>(key); });
}

DeviceDepthState* GfxDeviceStateCache::GetDepthState(const GfxDepthState& d)
{
    return m_Depth.Get(d, [](const GfxDepthState& key) { return CopyOf<DeviceDepthState>(key); });
}

DeviceStencilState* GfxDeviceStateCache::GetStencilState(const GfxStencilState& d)
{
    return m_Stencil.Get(d, [](const GfxStencilState& key) { return CopyOf<DeviceStencilState>(key); });
}

DeviceRasterState* GfxDeviceStateCache::GetRasterState(const GfxRasterState& d)
{
    return m_Raster.Get(d, [](const GfxRasterState& key) { return CopyOf<DeviceRasterState>(key); });
}
