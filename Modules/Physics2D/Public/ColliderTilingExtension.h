#pragma once
// ColliderTilingExtension: the second base of a 2D collider that follows the sliced or tiled
// drawing of its game object's sprite renderer. It keeps the last tiling record the renderer
// announced ("OnSpriteTilingPropertyChange") and, while auto tiling is on, has the collider
// rebuild its shapes when that record changes. A record that differs only in the adaptive
// threshold by at most 1e-6 is no change. Main thread.
#include "Runtime/2D/Renderer/SpriteRenderer.h"

namespace Kolvi
{
    class Component;
}

class ColliderTilingExtension
{
  public:
    ColliderTilingExtension();
    virtual ~ColliderTilingExtension() = default;

    // Auto tiling off; the stored record stays.
    virtual void Reset();
    // The collider's rebuild of its shapes from the stored record.
    virtual void OnTilingChanged() = 0;

    // The renderer's announcement: a different record is stored and, with auto tiling on,
    // OnTilingChanged runs.
    void OnSpriteTilingPropertyChange(const SpriteTilingProperty& property);
    // Stores the current record of the collider's sprite renderer, when it has one and the
    // record differs, without a rebuild.
    void RefreshFromSpriteRenderer(const Kolvi::Component& collider);
    // Auto tiling on and the stored draw mode not simple.
    bool IsTilingActive() const;

    bool GetAutoTiling() const { return m_AutoTiling; }
    void SetAutoTiling(bool on) { m_AutoTiling = on; }
    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }

  protected:
    bool m_AutoTiling = false;
    SpriteTilingProperty m_SpriteTilingProperty;
};
