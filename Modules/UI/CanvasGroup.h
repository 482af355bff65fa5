#pragma once
// UI::CanvasGroup: fades, and stops interaction and raycasts for, a whole subtree of UI
// elements. The component stores its four settings and keeps the alpha in [0, 1]; the
// effective alpha of a transform is the product of the enabled groups from it up to the
// first group that ignores its parents (GetInheritedGroupAlpha). Changes that may alter
// it are broadcast to the subtree as "OnCanvasGroupChanged".
//
// Threading: main thread.

#include "Runtime/GameCode/Behaviour.h"

class Transform;
class MessageIdentifier;

extern MessageIdentifier kCanvasGroupChanged;

namespace UI
{
    class CanvasGroup : public Behaviour
    {
        DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)
        DECLARE_OBJECT_SERIALIZE()

      public:
        CanvasGroup(MemLabelId label, ObjectCreationMode mode);

        void AwakeFromLoad(AwakeFromLoadMode mode) override;
        void CheckConsistency() override;
        void AddToManager() override;
        void RemoveFromManager() override;

        float GetAlpha() const { return m_Alpha; }
        // Clamps to [0, 1]; an unchanged value does nothing; notifies when enabled.
        void SetAlpha(float alpha);
        bool GetInteractable() const { return m_Interactable; }
        bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
        bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
        // Each setter does nothing for an unchanged value and notifies the subtree (the
        // widgets re-evaluate their interactability) when enabled.
        void SetInteractable(bool value);
        void SetBlocksRaycasts(bool value);
        void SetIgnoreParentGroups(bool value);

        // Broadcasts "OnCanvasGroupChanged" to the subtree when the game object is active.
        void NotifyChanged();

      protected:
        ~CanvasGroup() override;

      private:
        float m_Alpha = 1.0f;
        bool m_Interactable = true;
        bool m_BlocksRaycasts = true;
        bool m_IgnoreParentGroups = false;
    };

    // The product of the enabled groups' alphas from `transform` upwards, stopping after
    // the first enabled group that ignores parent groups.
    float GetInheritedGroupAlpha(Transform* transform);
    // Raised by every change of a group that can change an inherited alpha (alpha, enabled,
    // ignoring parents, read); with the hierarchy structure version it tells whether an
    // inherited alpha computed before still holds.
    uint64_t GetCanvasGroupVersion();

    DECLARE_REGISTER_CLASS(CanvasGroup)
} // namespace UI
