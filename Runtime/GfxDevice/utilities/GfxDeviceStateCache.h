#pragma once
// The device state objects of a back end, unique per description: equal blend, depth,
// stencil or raster descriptions always give the same object, so the object's address
// stands for the whole description (pipeline keys hold it; state setters compare it).
//
// Storage: four GfxDoubleCache instances (reader/writer locked) from a description to a
// heap copy of it (the state object, label GfxDevice). Entries live as long as the cache.
// Threading: lookups from any thread (shared read lock, exclusive insert).
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"

class GfxDeviceStateCache
{
  public:
    GfxDeviceStateCache();
    ~GfxDeviceStateCache();
    GfxDeviceStateCache(const GfxDeviceStateCache&) = delete;
    GfxDeviceStateCache& operator=(const GfxDeviceStateCache&) = delete;

    DeviceBlendState* GetBlendState(const GfxBlendState& description);
    DeviceDepthState* GetDepthState(const GfxDepthState& description);
    DeviceStencilState* GetStencilState(const GfxStencilState& description);
    DeviceRasterState* GetRasterState(const GfxRasterState& description);

  private:
    template <class Key, class Value>
    using Cache = GfxDoubleCache<Key, Value*, GfxGenericHash<Key>, MemCmpEqualTo<Key>,
                                 GfxDoubleCacheConcurrencyPolicy::ReadWriteLocked>;
    template <class Key, class Value> static void FreeAll(Cache<Key, Value>& cache);

    Cache<GfxBlendState, DeviceBlendState> m_Blend;
    Cache<GfxDepthState, DeviceDepthState> m_Depth;
    Cache<GfxStencilState, DeviceStencilState> m_Stencil;
    Cache<GfxRasterState, DeviceRasterState> m_Raster;
};
