#pragma once
// The process-wide registry of dynamically scaled render surfaces: surfaces created with
// the dynamic-scale flag register here and are rescaled on the current device whenever
// the scale differs from 1. Render textures multiply their size by the factors.
//
// Storage: one instance created on first use (label Graphics), never destroyed; the
// surfaces are kept sorted by address, without duplicates. The frame-timing records it
// hands to the device are used in turn (three of them).
// Threading: main thread (surfaces are created and destroyed on the device's thread).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

struct RenderSurfaceBase;

class DynamicResolutionScaler
{
  public:
    DynamicResolutionScaler();

    // Inserts the surface (no effect when present) and rescales it when a scale is not 1.
    void Register(RenderSurfaceBase* surface);
    // Rescales it back to 1 when asked and a scale is not 1, then removes it.
    void Unregister(RenderSurfaceBase* surface, bool rescale);
    bool IsRegistered(const RenderSurfaceBase* surface) const;
    size_t GetRegisteredCount() const { return m_Surfaces.size(); }

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }

  private:
    float m_WidthScale;
    float m_HeightScale;
    dynamic_array<RenderSurfaceBase*> m_Surfaces;
    FrameTimingScale m_TimingRecords[3];
    int m_NextTimingRecord;
};

DynamicResolutionScaler& GetDynamicResolutionScaler();
