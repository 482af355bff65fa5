/*
 * Gives a UI control its interaction state, its matching look and its directional navigation.
 * Pointer and selection events set three flags, get_currentSelectionState reduces them to one
 * state, and DoStateTransition shows it as a tint, a sprite or an animation trigger. Enabled
 * controls are kept in a static array shared by all instances, which FindSelectable searches for
 * the best neighbour in a direction. Disabling only marks an entry and sets s_IsDirty, so code
 * that reads or extends the array first calls RemoveInvalidSelectables when that flag is set.
 */
#include "ui/Selectable.h"

#include "KolviEngine/Quaternion.h"
#include "xk/reflection.h"
#include "ui/ClassTables.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/Image.h"
#include "ui/SetPropertyUtility.h"

#include <cmath>

using KolviEngine::UI::Selectable;
namespace ES = KolviEngine::EventSystems;

// clang-format off
XK_BEGIN_ENUM(Selectable::Transition, "KolviEngine.UI.dll", "", "Transition", xk::TA_NestedPublic)
    XK_NESTED_IN(Selectable)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(ColorTint) XK_ENUM_VALUE(SpriteSwap) XK_ENUM_VALUE(Animation)
XK_END_CLASS()
XK_BEGIN_ENUM(Selectable::SelectionState, "KolviEngine.UI.dll", "", "SelectionState", xk::TA_NestedPublic)
    XK_NESTED_IN(Selectable)
    XK_ENUM_VALUE(Normal) XK_ENUM_VALUE(Highlighted) XK_ENUM_VALUE(Pressed) XK_ENUM_VALUE(Selected) XK_ENUM_VALUE(Disabled)
XK_END_CLASS()
XK_BEGIN_CLASS(Selectable, "KolviEngine.UI.dll", "KolviEngine.UI", "Selectable", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Selectable"_s, 70), KOLVI_UI_SINGLE)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IMoveHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerEnterHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerExitHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISelectHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDeselectHandler)
    XK_FIELD(m_Navigation, xk::FA_Private, KOLVI_UI_FORMERLY(u"navigation"_s))
    XK_FIELD(m_Transition, xk::FA_Private, KOLVI_UI_FORMERLY(u"transition"_s))
    XK_FIELD(m_Colors, xk::FA_Private, KOLVI_UI_FORMERLY(u"colors"_s))
    XK_FIELD(m_SpriteState, xk::FA_Private, KOLVI_UI_FORMERLY(u"spriteState"_s))
    XK_FIELD(m_AnimationTriggers, xk::FA_Private, KOLVI_UI_FORMERLY(u"animationTriggers"_s))
    XK_FIELD(m_Interactable, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Can the Selectable be interacted with?"_s)))
    XK_FIELD(m_TargetGraphic, xk::FA_Private, KOLVI_UI_FORMERLY2(u"highlightGraphic"_s, u"m_HighlightGraphic"_s))
    XK_FIELD(m_GroupsAllowInteraction, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_WillRemove, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(isPointerInside_, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(isPointerDown_, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(hasSelection_, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CanvasGroupCache, xk::FA_Private | xk::FA_NotSerialized | xk::FA_InitOnly)
    XK_STATIC_FIELD(s_Selectables, xk::FA_Family)
    XK_STATIC_FIELD(s_SelectableCount, xk::FA_Family)
    XK_STATIC_FIELD(s_IsDirty, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_allSelectablesArray, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_allSelectableCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_allSelectables, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"Replaced with allSelectablesArray to have better performance when disabling a element"_s))
    XK_METHOD(AllSelectablesNoAlloc, xk::MA_Public)
    XK_METHOD(get_navigation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_navigation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_transition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_transition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_colors, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_colors, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_spriteState, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_spriteState, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_animationTriggers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_animationTriggers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_targetGraphic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_targetGraphic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_interactable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_interactable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_image, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_animator, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isPointerInside, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(set_isPointerInside, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(get_isPointerDown, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(set_isPointerDown, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(get_hasSelection, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(set_hasSelection, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(get_currentSelectionState, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(IsInteractable, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(IsHighlighted, xk::MA_Family)
    XK_METHOD(IsPressed, xk::MA_Family)
    XK_METHOD(Awake, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCanvasGroupChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(InstantClearState, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(DoStateTransition, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(FindSelectable, xk::MA_Public)
    XK_METHOD(GetPointOnRectEdge, xk::MA_Private)
    XK_METHOD(OnSetProperty, xk::MA_Private)
    XK_METHOD(RemoveInvalidSelectables, xk::MA_Private)
    XK_METHOD(EvaluateAndTransitionToSelectionState, xk::MA_Private)
    XK_METHOD(StartColorTween, xk::MA_Private)
    XK_METHOD(DoSpriteSwap, xk::MA_Private)
    XK_METHOD(TriggerAnimation, xk::MA_Private)
    XK_METHOD(FindSelectableOnLeft, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnRight, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnMove, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerEnter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerExit, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnSelect, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDeselect, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Select, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    void Selectable::ctor()
    {
        m_Navigation = Navigation::get_defaultNavigation();
        m_Colors = ColorBlock::get_defaultColorBlock();
        m_AnimationTriggers = xk::New<AnimationTriggers>();
        // One list kept per control, so walking up the parents for canvas groups does not allocate
        // a new list each time.
        m_CanvasGroupCache = xk::New<xk::List<Ref<CanvasGroup>>>();
        UIBehaviour::ctor();
    }

    // Compacts the registry by moving the last entry into each freed slot, so order is not kept.
    // With A, B, C, D and B marked, D moves into B's slot and the result is A, D, C with a count
    // of 3.
    void Selectable::RemoveInvalidSelectables()
    {
        if (!s_Selectables.raw())
            return;
        // Runs backwards so that the entry moved into slot i comes from a higher index and has
        // already been checked.
        for (int32_t i = s_SelectableCount - 1; i >= 0; --i)
        {
            Ref<Selectable> s = s_Selectables->at_unchecked(i);
            if (!s || s->m_WillRemove)
            {
                --s_SelectableCount;
                s_Selectables->at_unchecked(i) = s_Selectables->at_unchecked(s_SelectableCount);
                // Clears the vacated slot so the array does not keep a removed control referenced
                // beyond the count.
                s_Selectables->at_unchecked(s_SelectableCount) = nullptr;
            }
        }
        s_IsDirty = false;
    }

    // Returns a fresh array of exactly the live entries, so callers can change it or hold on to it
    // without touching the registry.
    Ref<xk::Array<Ref<Selectable>>> Selectable::get_allSelectablesArray()
    {
        if (s_IsDirty)
            RemoveInvalidSelectables();
        Ref<xk::Array<Ref<Selectable>>> temp = xk::Array<Ref<Selectable>>::New(s_SelectableCount);
        // The registry array does not exist until the first control is enabled; the count is 0
        // then and the copy is skipped.
        if (s_SelectableCount > 0)
            System::Array::Copy(s_Selectables, 0, temp, 0, s_SelectableCount);
        return temp;
    }

    // Builds the list from the array copy, so each call allocates both an array and a list.
    Ref<xk::List<Ref<Selectable>>> Selectable::get_allSelectables()
    {
        Ref<xk::Array<Ref<Selectable>>> array = get_allSelectablesArray();
        Ref<xk::List<Ref<Selectable>>> list = xk::New<xk::List<Ref<Selectable>>>();
        for (int32_t i = 0; i < array->get_Length(); ++i)
            list->Add(array->at_unchecked(i));
        return list;
    }

    // Fills the caller's array with as many entries as fit and returns how many were written. With
    // 7 controls and a length of 4 it copies 4; with a longer array the slots past the returned
    // count keep their old contents.
    int32_t Selectable::AllSelectablesNoAlloc(Ref<xk::Array<Ref<Selectable>>> selectables)
    {
        if (s_IsDirty)
            RemoveInvalidSelectables();
        int32_t copyCount =
            selectables->get_Length() < s_SelectableCount ? selectables->get_Length() : s_SelectableCount;
        if (copyCount > 0)
            System::Array::Copy(s_Selectables, 0, selectables, 0, copyCount);
        return copyCount;
    }

    // Like the setters below, stores the value through SetPropertyUtility and refreshes the look
    // only if that reports a change.
    void Selectable::set_navigation(Navigation value)
    {
        if (SetPropertyUtility::SetStruct(m_Navigation, value))
            OnSetProperty();
    }
    void Selectable::set_transition(Transition value)
    {
        if (SetPropertyUtility::SetStruct(m_Transition, value))
            OnSetProperty();
    }
    void Selectable::set_colors(ColorBlock value)
    {
        if (SetPropertyUtility::SetStruct(m_Colors, value))
            OnSetProperty();
    }
    void Selectable::set_spriteState(SpriteState value)
    {
        if (SetPropertyUtility::SetStruct(m_SpriteState, value))
            OnSetProperty();
    }
    // Null is accepted here, so the methods that read the triggers test for it and then have no
    // trigger to fire.
    void Selectable::set_animationTriggers(Ref<AnimationTriggers> value)
    {
        if (SetPropertyUtility::SetClass(m_AnimationTriggers, value))
            OnSetProperty();
    }
    void Selectable::set_targetGraphic(Ref<Graphic> value)
    {
        if (SetPropertyUtility::SetClass(m_TargetGraphic, value))
            OnSetProperty();
    }

    // Turning interaction off also gives up the selection, so that keyboard or gamepad input does
    // not stay on a control that cannot respond.
    void Selectable::set_interactable(bool value)
    {
        if (!SetPropertyUtility::SetStruct(m_Interactable, value))
            return;
        if (!m_Interactable)
        {
            Ref<ES::EventSystem> current = ES::EventSystem::get_current();
            // Compared with this object first, so that another control's selection is left alone.
            if (current && KolviEngine::Object::op_Equality(current->get_currentSelectedGameObject(), get_gameObject()))
                current->SetSelectedGameObject(nullptr);
        }
        // Runs after the deselection, so the state shown is worked out from the final flags.
        OnSetProperty();
    }

    // Null when the target graphic is some other kind of graphic; DoSpriteSwap then does nothing.
    Ref<Image> Selectable::get_image()
    {
        return xk::As<Image>(m_TargetGraphic);
    }
    // Stores the graphic without a transition, unlike set_targetGraphic; the look is applied with
    // the next state change.
    void Selectable::set_image(Ref<Image> value)
    {
        m_TargetGraphic = value;
    }

    // Gives null both when the animation type cannot be found and when the object has no such
    // component, so callers need a single test.
    Ref<Behaviour> Selectable::get_animator()
    {
        // Looked up by name: the animation module is not part of every player.
        Ref<System::Type> animatorType = xk::GetTypeByName(u"KolviEngine.Animator, KolviEngine.AnimationModule"_s);
        if (!animatorType.raw())
            return nullptr;
        return xk::As<Behaviour>(GetComponent(animatorType));
    }

    // Several flags can be set at once, so the order of the tests is the priority. A control that
    // is hovered, selected and held down reads as Pressed; after release it reads as Selected, and
    // it shows Highlighted only once it is deselected with the pointer still inside.
    Selectable::SelectionState Selectable::get_currentSelectionState()
    {
        if (!IsInteractable())
            return SelectionState::Disabled;
        if (isPointerDown_)
            return SelectionState::Pressed;
        if (hasSelection_)
            return SelectionState::Selected;
        if (isPointerInside_)
            return SelectionState::Highlighted;
        return SelectionState::Normal;
    }

    // Agrees with the priority in get_currentSelectionState, where a press or a selection hides
    // the highlight, but also requires the control to be active.
    bool Selectable::IsHighlighted()
    {
        if (!IsActive() || !IsInteractable())
            return false;
        return isPointerInside_ && !isPointerDown_ && !hasSelection_;
    }

    bool Selectable::IsPressed()
    {
        if (!IsActive() || !IsInteractable())
            return false;
        return isPointerDown_;
    }

    void Selectable::Awake()
    {
        // Fills in only a missing graphic, so one assigned beforehand is kept.
        if (!m_TargetGraphic)
            m_TargetGraphic = GetComponent<Graphic>();
    }

    void Selectable::OnCanvasGroupChanged()
    {
        OnCanvasGroupChangedInternal();
    }

    // Walks from this object up through its parents to decide whether canvas groups allow
    // interaction. A group that is not interactable blocks the control and ends the walk; a group
    // that ignores its parents ends it too. So under a blocking grandparent, a parent group that
    // is interactable and ignores parent groups leaves the control usable.
    void Selectable::OnCanvasGroupChangedInternal()
    {
        bool groupAllowInteraction = true;
        Ref<Transform> t = get_transform();
        while (t)
        {
            t->GetComponents<CanvasGroup>(m_CanvasGroupCache);
            bool shouldBreak = false;
            // Goes through every group on this object before stopping, so a group that ignores its
            // parents cannot hide a blocking one beside it.
            for (int32_t i = 0; i < m_CanvasGroupCache->get_Count(); ++i)
            {
                Ref<CanvasGroup> group = m_CanvasGroupCache->get_Item(i);
                if (!group->get_interactable())
                {
                    groupAllowInteraction = false;
                    shouldBreak = true;
                }
                if (group->get_ignoreParentGroups())
                    shouldBreak = true;
            }
            if (shouldBreak)
                break;
            t = t->get_parent();
        }
        // Starts a transition only when the answer changes, since these notifications can arrive
        // without affecting this control.
        if (groupAllowInteraction != m_GroupsAllowInteraction)
        {
            m_GroupsAllowInteraction = groupAllowInteraction;
            OnSetProperty();
        }
    }

    // Animation writes the fields directly and bypasses the setters, so the look is refreshed
    // here.
    void Selectable::OnDidApplyAnimationProperties()
    {
        OnSetProperty();
    }

    // Adds the control to the shared registry and shows its current state at once, without a fade.
    void Selectable::OnEnable()
    {
        UIBehaviour::OnEnable();
        // Must come before m_WillRemove is cleared. A control that was disabled and enabled again
        // may still have its marked entry in the array; clearing the mark first would keep that
        // entry, and the control would then be listed twice.
        if (s_IsDirty)
            RemoveInvalidSelectables();
        m_WillRemove = false;
        if (!s_Selectables.raw())
            s_Selectables = xk::Array<Ref<Selectable>>::New(10);
        // Doubles a full array, from 10 to 20 to 40, so enabling many controls causes few copies.
        if (s_SelectableCount == s_Selectables->get_Length())
        {
            Ref<xk::Array<Ref<Selectable>>> temp = xk::Array<Ref<Selectable>>::New(s_Selectables->get_Length() * 2);
            System::Array::Copy(s_Selectables, 0, temp, 0, s_Selectables->get_Length());
            s_Selectables = temp;
        }
        s_Selectables->at_unchecked(s_SelectableCount) = this;
        ++s_SelectableCount;
        // A press from before the control was disabled must not show as still held.
        isPointerDown_ = false;
        DoStateTransition(get_currentSelectionState(), true);
    }

    void Selectable::OnTransformParentChanged()
    {
        UIBehaviour::OnTransformParentChanged();
        // A new parent can bring other canvas groups, so the groups are checked again. This calls
        // the internal method directly and does not go through the overridable
        // OnCanvasGroupChanged.
        OnCanvasGroupChangedInternal();
    }

    // Shows the current state with the normal fade. Unlike EvaluateAndTransitionToSelectionState
    // it also runs when the control is not interactable, which is how the Disabled look appears.
    void Selectable::OnSetProperty()
    {
        DoStateTransition(get_currentSelectionState(), false);
    }

    void Selectable::OnDisable()
    {
        // Only marks the entry for removal. The next reader or OnEnable sweeps the array, so
        // disabling many controls in a row costs one pass instead of one each.
        m_WillRemove = true;
        s_IsDirty = true;
        InstantClearState();
        UIBehaviour::OnDisable();
    }

    // Forgets pointer and selection state and returns to a neutral look: white tint, no override
    // sprite, or the normal trigger. It calls the effect methods directly because
    // DoStateTransition does nothing for an object that is inactive in the hierarchy, as it is
    // when its deactivation led here.
    void Selectable::InstantClearState()
    {
        // Null triggers (the setter accepts null) mean no trigger to fire.
        Ref<System::String> triggerName =
            m_AnimationTriggers.raw() ? m_AnimationTriggers->get_normalTrigger() : Ref<System::String>();
        isPointerInside_ = false;
        isPointerDown_ = false;
        hasSelection_ = false;
        switch (m_Transition)
        {
        case Transition::ColorTint:
            StartColorTween(Color::get_white(), true);
            break;
        case Transition::SpriteSwap:
            DoSpriteSwap(nullptr);
            break;
        case Transition::Animation:
            TriggerAnimation(triggerName);
            break;
        default:
            break;
        }
    }

    // Picks colour, sprite and trigger for the state, then applies only the one that m_Transition
    // selects. With the None transition the look is left as it is.
    void Selectable::DoStateTransition(SelectionState state, bool instant)
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        Color tintColor;
        Ref<Sprite> transitionSprite;
        Ref<System::String> triggerName;
        Ref<AnimationTriggers> triggers = m_AnimationTriggers;
        switch (state)
        {
        case SelectionState::Normal:
            tintColor = m_Colors.m_NormalColor;
            // Normal has no sprite of its own; a null override brings back the image's regular
            // sprite.
            transitionSprite = nullptr;
            triggerName = triggers.raw() ? triggers->get_normalTrigger() : nullptr;
            break;
        case SelectionState::Highlighted:
            tintColor = m_Colors.m_HighlightedColor;
            transitionSprite = m_SpriteState.m_HighlightedSprite;
            triggerName = triggers.raw() ? triggers->get_highlightedTrigger() : nullptr;
            break;
        case SelectionState::Pressed:
            tintColor = m_Colors.m_PressedColor;
            transitionSprite = m_SpriteState.m_PressedSprite;
            triggerName = triggers.raw() ? triggers->get_pressedTrigger() : nullptr;
            break;
        case SelectionState::Selected:
            tintColor = m_Colors.m_SelectedColor;
            transitionSprite = m_SpriteState.m_SelectedSprite;
            triggerName = triggers.raw() ? triggers->get_selectedTrigger() : nullptr;
            break;
        case SelectionState::Disabled:
            tintColor = m_Colors.m_DisabledColor;
            transitionSprite = m_SpriteState.m_DisabledSprite;
            triggerName = triggers.raw() ? triggers->get_disabledTrigger() : nullptr;
            break;
        default:
            tintColor = Color::get_black();
            transitionSprite = nullptr;
            triggerName = u""_s;
            break;
        }
        switch (m_Transition)
        {
        case Transition::ColorTint:
            // The multiplier can lift a tint above its stored value: a component of 0.5 with a
            // multiplier of 2 becomes 1.
            StartColorTween(tintColor * m_Colors.m_ColorMultiplier, instant);
            break;
        case Transition::SpriteSwap:
            DoSpriteSwap(transitionSprite);
            break;
        case Transition::Animation:
            TriggerAnimation(triggerName);
            break;
        default:
            break;
        }
    }

    // Finds the control that lies best in a world-space direction, or null if none qualifies.
    // Candidates are measured from the edge of this rectangle to their own centre and scored by
    // closeness and alignment together.
    Ref<Selectable> Selectable::FindSelectable(Vector3 dir)
    {
        dir = dir.get_normalized();
        // The edge point is computed in this control's local space, so the world direction is
        // rotated back first.
        Vector3 localDir = Quaternion::Inverse(get_transform()->get_rotation()) * dir;
        Vector3 pos = get_transform()->TransformPoint(
            GetPointOnRectEdge(xk::As<RectTransform>(get_transform()), Vector2(localDir.x, localDir.y)));
        float maxScore = -INFINITY;
        Ref<Selectable> bestPick;
        // Swept before the loop so that controls disabled since the last sweep are not offered as
        // targets.
        if (s_IsDirty)
            RemoveInvalidSelectables();
        for (int32_t i = 0; i < s_SelectableCount; ++i)
        {
            Ref<Selectable> sel = s_Selectables->at_unchecked(i);
            if (xk::ReferenceEquals(sel, Ref<Selectable>(this)))
                continue;
            if (!sel->IsInteractable() || sel->m_Navigation.get_mode() == Navigation::Mode::None)
                continue;
            Ref<RectTransform> selRect = xk::As<RectTransform>(sel->get_transform());
            // Uses the rectangle's centre, not its pivot, so pivot placement does not affect
            // navigation.
            Vector3 selCenter = selRect ? Vector3(selRect->get_rect().get_center()) : Vector3::get_zero();
            Vector3 myVector = sel->get_transform()->TransformPoint(selCenter) - pos;
            float dot = Vector3::Dot(dir, myVector);
            // Drops controls behind or exactly sideways. A candidate at the very same point has a
            // dot of 0 and is dropped too, which keeps the division below from having a zero
            // divisor.
            if (dot <= 0)
                continue;
            // Equals the cosine of the angle divided by the distance. Going right, an offset of
            // (10, 0) scores 10 / 100 = 0.1 and (10, 10) scores 10 / 200 = 0.05, but a near
            // diagonal at (4, 4) scores 4 / 32 = 0.125 and wins.
            float score = dot / myVector.get_sqrMagnitude();
            // On equal scores the earlier entry in the registry wins, and compaction can change
            // that order.
            if (score > maxScore)
            {
                maxScore = score;
                bestPick = sel;
            }
        }
        return bestPick;
    }

    // Returns the local point where a ray from the centre along dir meets the rectangle scaled
    // from a square. For dir (0.6, 0.8) and a size of 100 by 40, dir becomes (0.75, 1) and the
    // point is the centre plus (37.5, 20), on the top edge.
    Vector3 Selectable::GetPointOnRectEdge(Ref<RectTransform> rect, Vector2 dir)
    {
        if (!rect)
            return Vector3::get_zero();
        // A zero direction would divide zero by zero; skipping the scaling yields the centre
        // instead.
        if (dir != Vector2::get_zero())
        {
            float ax = std::fabs(dir.x), ay = std::fabs(dir.y);
            dir = dir / (ax > ay ? ax : ay);
        }
        Rect r = rect->get_rect();
        Vector2 point = r.get_center() + Vector2::Scale(r.get_size(), dir * 0.5f);
        return Vector3(point);
    }

    // Moves the selection through the event data. With no target, or an inactive one, the
    // selection stays where it is.
    void Selectable::Navigate(Ref<ES::AxisEventData> eventData, Ref<Selectable> sel)
    {
        if (sel && sel->IsActive())
            eventData->set_selectedObject(sel->get_gameObject());
    }

    // Explicit mode returns the assigned target, even if it is null, without searching. Otherwise
    // the mode is tested as bits, so any mode that includes Horizontal searches. The direction
    // turns with the control: rotated by 90 degrees about z, its left (-1, 0) becomes (0, -1) in
    // world space.
    Ref<Selectable> Selectable::FindSelectableOnLeft()
    {
        if (m_Navigation.get_mode() == Navigation::Mode::Explicit)
            return m_Navigation.get_selectOnLeft();
        if ((int32_t(m_Navigation.get_mode()) & int32_t(Navigation::Mode::Horizontal)) != 0)
            return FindSelectable(get_transform()->get_rotation() * Vector3::get_left());
        return nullptr;
    }
    Ref<Selectable> Selectable::FindSelectableOnRight()
    {
        if (m_Navigation.get_mode() == Navigation::Mode::Explicit)
            return m_Navigation.get_selectOnRight();
        if ((int32_t(m_Navigation.get_mode()) & int32_t(Navigation::Mode::Horizontal)) != 0)
            return FindSelectable(get_transform()->get_rotation() * Vector3::get_right());
        return nullptr;
    }
    // Same scheme as the horizontal pair, but the search depends on the Vertical bit, so a
    // horizontal-only control finds nothing here.
    Ref<Selectable> Selectable::FindSelectableOnUp()
    {
        if (m_Navigation.get_mode() == Navigation::Mode::Explicit)
            return m_Navigation.get_selectOnUp();
        if ((int32_t(m_Navigation.get_mode()) & int32_t(Navigation::Mode::Vertical)) != 0)
            return FindSelectable(get_transform()->get_rotation() * Vector3::get_up());
        return nullptr;
    }
    Ref<Selectable> Selectable::FindSelectableOnDown()
    {
        if (m_Navigation.get_mode() == Navigation::Mode::Explicit)
            return m_Navigation.get_selectOnDown();
        if ((int32_t(m_Navigation.get_mode()) & int32_t(Navigation::Mode::Vertical)) != 0)
            return FindSelectable(get_transform()->get_rotation() * Vector3::get_down());
        return nullptr;
    }

    // Maps the move direction to the matching search method. Those methods are virtual, so a
    // derived control can change where a move leads without overriding this one.
    void Selectable::OnMove(Ref<ES::AxisEventData> eventData)
    {
        switch (eventData->moveDir)
        {
        case ES::MoveDirection::Right:
            Navigate(eventData, FindSelectableOnRight());
            break;
        case ES::MoveDirection::Up:
            Navigate(eventData, FindSelectableOnUp());
            break;
        case ES::MoveDirection::Left:
            Navigate(eventData, FindSelectableOnLeft());
            break;
        case ES::MoveDirection::Down:
            Navigate(eventData, FindSelectableOnDown());
            break;
        default:
            break;
        }
    }

    void Selectable::StartColorTween(Color targetColor, bool instant)
    {
        if (!m_TargetGraphic)
            return;
        // A duration of zero applies the colour at once; otherwise the fade time comes from the
        // colour block.
        m_TargetGraphic->CrossFadeColor(targetColor, instant ? 0.0f : m_Colors.m_FadeDuration, true, true);
    }

    void Selectable::DoSpriteSwap(Ref<Sprite> newSprite)
    {
        Ref<Image> img = get_image();
        if (!img)
            return;
        // Sets the override and not the sprite itself, so passing null later restores the
        // original.
        img->set_overrideSprite(newSprite);
    }

    // Fires a trigger on the animator after resetting the others. It returns early unless the
    // Animation transition is in use, the animator is active and enabled, and the trigger has a
    // name.
    void Selectable::TriggerAnimation(Ref<System::String> triggername)
    {
        // Without an animator (none in this player yet) the transition does nothing. The
        // animator is reached by name, as it is looked up.
        Ref<Behaviour> animator = get_animator();
        if (m_Transition != Transition::Animation || !animator || !animator->get_isActiveAndEnabled() ||
            !triggername.raw() || triggername->get_Length() == 0)
            return;
        // Triggers are sent only if the animator reports bound playables; an answer that is
        // missing or not a bool counts as no.
        Ref<System::Object> bound = xk::InvokeByName(animator, u"get_hasBoundPlayables"_s, nullptr);
        if (!bound.raw() || !xk::Is<bool>(bound) || !xk::Unbox<bool>(bound))
            return;
        // A trigger stays set until the animator consumes it. Resetting all five first keeps one
        // left from an earlier state from firing after the new one.
        Ref<AnimationTriggers> triggers = m_AnimationTriggers;
        if (triggers.raw())
            for (Ref<System::String> name :
                 {triggers->get_normalTrigger(), triggers->get_highlightedTrigger(), triggers->get_pressedTrigger(),
                  triggers->get_selectedTrigger(), triggers->get_disabledTrigger()})
                xk::InvokeByName(animator, u"ResetTrigger"_s, name);
        xk::InvokeByName(animator, u"SetTrigger"_s, triggername);
    }

    // Used by the pointer and selection handlers after they change a flag. When the control is
    // inactive or not interactable the flag stays recorded but the look does not change.
    void Selectable::EvaluateAndTransitionToSelectionState()
    {
        if (!IsActive() || !IsInteractable())
            return;
        DoStateTransition(get_currentSelectionState(), false);
    }

    void Selectable::OnPointerDown(Ref<ES::PointerEventData> eventData)
    {
        if (eventData->button != ES::PointerEventData::InputButton::Left)
            return;
        Ref<ES::EventSystem> current = ES::EventSystem::get_current();
        // Selects the control before the press is recorded. A mode of None keeps a control from
        // taking the selection by click, though it still shows the press below.
        if (IsInteractable() && m_Navigation.get_mode() != Navigation::Mode::None && current)
            current->SetSelectedGameObject(get_gameObject(), eventData);
        isPointerDown_ = true;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::OnPointerUp(Ref<ES::PointerEventData> eventData)
    {
        if (eventData->button != ES::PointerEventData::InputButton::Left)
            return;
        // Only the press ends here; the selection made on pointer down remains, so the control
        // usually falls back to Selected.
        isPointerDown_ = false;
        EvaluateAndTransitionToSelectionState();
    }

    // Records hovering whichever button is held, and even while a press or selection hides the
    // highlight, so the highlight can appear once those end.
    void Selectable::OnPointerEnter(Ref<ES::PointerEventData>)
    {
        isPointerInside_ = true;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::OnPointerExit(Ref<ES::PointerEventData>)
    {
        isPointerInside_ = false;
        EvaluateAndTransitionToSelectionState();
    }

    // Sets the selection flag in response to the event, whichever route the selection came by: a
    // click, a move or a call to Select.
    void Selectable::OnSelect(Ref<ES::BaseEventData>)
    {
        hasSelection_ = true;
        EvaluateAndTransitionToSelectionState();
    }

    void Selectable::OnDeselect(Ref<ES::BaseEventData>)
    {
        hasSelection_ = false;
        EvaluateAndTransitionToSelectionState();
    }

    // Asks the event system for the selection and leaves hasSelection_ to OnSelect. It does
    // nothing without an event system, or while a selection change is already in progress, which
    // avoids starting a second change inside the first.
    void Selectable::Select()
    {
        Ref<ES::EventSystem> current = ES::EventSystem::get_current();
        if (!current || current->get_alreadySelecting())
            return;
        current->SetSelectedGameObject(get_gameObject());
    }
} // namespace KolviEngine::UI
