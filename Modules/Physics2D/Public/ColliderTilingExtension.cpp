/*
 * Keeps a copy of the sprite renderer's tiling record for a collider and decides when a change
 * leads to a rebuild. A change announced by the renderer is compared, stored and, with auto tiling
 * on, passed to the rebuild hook; a record fetched from the renderer is stored without calling the
 * hook.
 */
#include "Modules/Physics2D/Public/ColliderTilingExtension.h"

#include "Runtime/BaseClasses/GameObject.h"

ColliderTilingExtension::ColliderTilingExtension()
{
    m_SpriteTilingProperty.border = Vector4f(0, 0, 0, 0);
    m_SpriteTilingProperty.pivot = Vector2f(0, 0);
    m_SpriteTilingProperty.oldSize = Vector2f(0, 0);
    m_SpriteTilingProperty.newSize = Vector2f(0, 0);
}

void ColliderTilingExtension::Reset()
{
    m_AutoTiling = false;
}

void ColliderTilingExtension::OnSpriteTilingPropertyChange(const SpriteTilingProperty& property)
{
    if (m_SpriteTilingProperty.Equals(property))
        return;
    // Stored even with auto tiling off, and before the hook runs, so that a rebuild reading the
    // record sees the new values.
    m_SpriteTilingProperty = property;
    if (m_AutoTiling)
        OnTilingChanged();
}

void ColliderTilingExtension::RefreshFromSpriteRenderer(const Kolvi::Component& collider)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    const SpriteRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SpriteRenderer>() : nullptr;
    if (renderer == nullptr)
        return;
    SpriteTilingProperty current;
    renderer->GetSpriteTilingProperty(current);
    if (!m_SpriteTilingProperty.Equals(current))
        m_SpriteTilingProperty = current;
}

bool ColliderTilingExtension::IsTilingActive() const
{
    return m_AutoTiling && m_SpriteTilingProperty.drawMode != kSpriteDrawModeSimple;
}
