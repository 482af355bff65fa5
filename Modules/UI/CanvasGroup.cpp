/*
 * Changes to a group are published in two ways: a process-wide counter rises, so that an inherited
 * alpha computed earlier can be seen to be stale, and a message goes down the subtree for scripts
 * to react to. Where both happen the counter rises first, so a receiver that compares versions
 * already sees the new one. Interactability and raycast setters only send the message, because
 * those flags have no part in the alpha product. GetInheritedGroupAlpha stores nothing and walks
 * the parents on each call.
 */
#include "Modules/UI/CanvasGroup.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

MessageIdentifier kCanvasGroupChanged("OnCanvasGroupChanged", MessageIdentifier::kSendToScripts);

namespace UI
{
    IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(CanvasGroup, "CanvasGroup", "UI", 225, nullptr, nullptr, nullptr)
    IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

    namespace
    {
        // Starts at 1, so a reader whose remembered version begins at 0 is out of date at its
        // first comparison.
        uint64_t g_GroupVersion = 1;

        float ClampAlpha(float alpha)
        {
            // The negated test also catches a not-a-number alpha, since every ordered comparison
            // with one is false; it ends at 0 like a negative value.
            if (!(alpha > 0.0f))
                return 0.0f;
            return std::min(alpha, 1.0f);
        }
    } // namespace

    CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    CanvasGroup::~CanvasGroup() = default;

    template <class TransferFunction> void CanvasGroup::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Alpha, "m_Alpha");
        transfer.Transfer(m_Interactable, "m_Interactable");
        transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
        transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
        transfer.Align();
        // A read may have replaced any of the settings, whereas writing them out leaves the
        // inherited alphas as they were.
        if (transfer.IsReading())
            ++g_GroupVersion;
    }

    uint64_t GetCanvasGroupVersion()
    {
        return g_GroupVersion;
    }

    void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
    {
        Super::AwakeFromLoad(mode);
        ++g_GroupVersion;
        // A mode with both bits of 5 set raises the version but sends no message; other modes do
        // both.
        if ((mode & 5) != 5)
            NotifyChanged();
    }

    void CanvasGroup::CheckConsistency()
    {
        Super::CheckConsistency();
        // A not-a-number alpha becomes 0, as the clamp below would make it, but not silently.
        StoredValues::RepairNonFinite(*this, {StoredValues::Field("m_Alpha", m_Alpha, 0.0f)});
        m_Alpha = ClampAlpha(m_Alpha);
        ++g_GroupVersion;
    }

    void CanvasGroup::AddToManager()
    {
        ++g_GroupVersion;
        NotifyChanged();
    }

    void CanvasGroup::RemoveFromManager()
    {
        ++g_GroupVersion;
        NotifyChanged();
    }

    void CanvasGroup::SetAlpha(float alpha)
    {
        if (alpha == m_Alpha)
            return;
        m_Alpha = ClampAlpha(alpha);
        ++g_GroupVersion;
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::SetInteractable(bool value)
    {
        if (value == m_Interactable)
            return;
        m_Interactable = value;
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::SetBlocksRaycasts(bool value)
    {
        if (value == m_BlocksRaycasts)
            return;
        m_BlocksRaycasts = value;
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::SetIgnoreParentGroups(bool value)
    {
        if (value == m_IgnoreParentGroups)
            return;
        m_IgnoreParentGroups = value;
        ++g_GroupVersion;
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::NotifyChanged()
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive())
            return;
        if (Transform* transform = gameObject->QueryComponent<Transform>())
        {
            MessageData data;
            transform->BroadcastMessageAny(kCanvasGroupChanged, data);
        }
    }

    float GetInheritedGroupAlpha(Transform* transform)
    {
        float alpha = 1.0f;
        for (Transform* t = transform; t != nullptr; t = t->GetParent())
        {
            GameObject* gameObject = t->GetGameObjectPtr();
            // A transform without a game object adds no factor, but the walk still goes on to its
            // parents.
            if (gameObject == nullptr)
                continue;
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                CanvasGroup* group = dynamic_kolvi_object_cast<CanvasGroup>(gameObject->GetComponentPtrAtIndex(i));
                if (group == nullptr || !group->GetEnabled())
                    continue;
                alpha *= group->GetAlpha();
                // Returning from inside the component loop also leaves out later groups on the
                // same object. A group of 0.5 that ignores its parents, below one of 0.2, gives
                // 0.5 and not 0.1.
                if (group->GetIgnoreParentGroups())
                    return alpha;
            }
        }
        return alpha;
    }
} // namespace UI
