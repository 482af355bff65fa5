/*
 * Declares the widget base class, whose state is held in two layers. The pointer and selection
 * flags, the widget's own switch and the cached group permission are the inputs, and
 * get_currentSelectionState reports one SelectionState for them. DoStateTransition takes such a
 * state and is the virtual point where a subclass changes how it is shown. Separate static fields
 * hold the list shared by all selectables, so that part of the state belongs to no single widget.
 * The simple getters and flag setters are inline here, while the setters for appearance and
 * interactability are defined out of line.
 */
#pragma once
// KolviEngine.UI.Selectable: the base of every interactive widget. It combines its own
// interactable switch with the canvas groups above it, derives a visual state (normal,
// highlighted, pressed, selected, disabled) from the pointer and selection events, shows
// it on a target graphic by colour tint, sprite swap or animator trigger, and navigates to
// a neighbour by move events, to explicit targets or the best one found by direction
// among all enabled selectables. Main thread.

#include "KolviEngine/CanvasGroup.h"
#include "ui/EventSystems/EventInterfaces.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "ui/Graphic.h"
#include "ui/SelectableTypes.h"

namespace KolviEngine::UI
{
    // A forward declaration is enough because Image appears here only inside Ref in the signatures
    // of get_image and set_image.
    class Image;

    class Selectable : public EventSystems::UIBehaviour,
                       public EventSystems::IMoveHandler,
                       public EventSystems::IPointerDownHandler,
                       public EventSystems::IPointerUpHandler,
                       public EventSystems::IPointerEnterHandler,
                       public EventSystems::IPointerExitHandler,
                       public EventSystems::ISelectHandler,
                       public EventSystems::IDeselectHandler
    {
        XK_CLASS(Selectable, EventSystems::UIBehaviour)
      public:
        // Chooses which of the records below supplies the look: m_Colors, m_SpriteState or
        // m_AnimationTriggers. The numbers are written out, so renumbering would change the
        // meaning of any value held as an integer.
        enum class Transition : int32_t
        {
            None = 0,
            ColorTint = 1,
            SpriteSwap = 2,
            Animation = 3,
        };
        // The order matches the colour and trigger fields in ColorBlock and AnimationTriggers.
        // SpriteState has no field for Normal.
        enum class SelectionState : int32_t
        {
            Normal = 0,
            Highlighted = 1,
            Pressed = 2,
            Selected = 3,
            Disabled = 4,
        };

        // Left to its member initialisers this record has mode None; get_defaultNavigation is what
        // yields Automatic.
        Navigation m_Navigation;
        Transition m_Transition = Transition::ColorTint;
        ColorBlock m_Colors;
        SpriteState m_SpriteState;
        // Held by reference, unlike the value records beside it. Two widgets given the same object
        // share its trigger names, and a change made through one is seen by the other.
        Ref<AnimationTriggers> m_AnimationTriggers;
        bool m_Interactable = true;
        Ref<Graphic> m_TargetGraphic;
        // Starts true, so until a group check says otherwise the outcome of IsInteractable rests
        // on m_Interactable alone.
        bool m_GroupsAllowInteraction = true;
        bool m_WillRemove;
        bool isPointerInside_;
        bool isPointerDown_;
        bool hasSelection_;
        Ref<xk::List<Ref<CanvasGroup>>> m_CanvasGroupCache;

        // These three statics are constant-initialised and have one copy for the whole program, so
        // they are usable before any dynamic initialiser runs.
        static inline constinit Ref<xk::Array<Ref<Selectable>>> s_Selectables;
        static inline constinit int32_t s_SelectableCount;
        static inline constinit bool s_IsDirty;

        void ctor();

        static Ref<xk::Array<Ref<Selectable>>> get_allSelectablesArray();
        static int32_t get_allSelectableCount() { return s_SelectableCount; }
        static Ref<xk::List<Ref<Selectable>>> get_allSelectables();
        static int32_t AllSelectablesNoAlloc(Ref<xk::Array<Ref<Selectable>>> selectables);

        Navigation get_navigation() { return m_Navigation; }
        void set_navigation(Navigation value);
        Transition get_transition() { return m_Transition; }
        void set_transition(Transition value);
        // Returns a copy. Calling set_fadeDuration on the result alters just that copy; the
        // changed block has to go back through set_colors.
        ColorBlock get_colors() { return m_Colors; }
        void set_colors(ColorBlock value);
        SpriteState get_spriteState() { return m_SpriteState; }
        void set_spriteState(SpriteState value);
        Ref<AnimationTriggers> get_animationTriggers() { return m_AnimationTriggers; }
        void set_animationTriggers(Ref<AnimationTriggers> value);
        Ref<Graphic> get_targetGraphic() { return m_TargetGraphic; }
        void set_targetGraphic(Ref<Graphic> value);
        // Gives the widget's own switch and ignores the canvas groups. Use IsInteractable to learn
        // whether it can really respond.
        bool get_interactable() { return m_Interactable; }
        void set_interactable(bool value);
        bool get_isPointerInside() { return isPointerInside_; }
        // Stores the flag and nothing more: no transition starts from here. The same holds for the
        // pointer-down and selection setters below.
        void set_isPointerInside(bool value) { isPointerInside_ = value; }
        bool get_isPointerDown() { return isPointerDown_; }
        void set_isPointerDown(bool value) { isPointerDown_ = value; }
        bool get_hasSelection() { return hasSelection_; }
        void set_hasSelection(bool value) { hasSelection_ = value; }
        Ref<Image> get_image();
        void set_image(Ref<Image> value);
        // The first animator of the game object; none in a player without animation.
        Ref<Behaviour> get_animator();
        SelectionState get_currentSelectionState();

        // Both conditions must hold. With m_Interactable true and a group forbidding interaction
        // the answer is false, although get_interactable still returns true. It is virtual, so a
        // subclass can add conditions.
        virtual bool IsInteractable() { return m_GroupsAllowInteraction && m_Interactable; }
        bool IsHighlighted();
        bool IsPressed();

        void Awake() override;
        void OnCanvasGroupChanged() override;
        void OnDidApplyAnimationProperties() override;
        void OnEnable() override;
        void OnTransformParentChanged() override;
        void OnDisable() override;

        virtual void InstantClearState();
        // The instant flag asks for the new look without a fade. The helpers for tint, sprite and
        // trigger are private and not virtual, so a subclass customises the look by overriding
        // this method.
        virtual void DoStateTransition(SelectionState state, bool instant);
        virtual Ref<Selectable> FindSelectable(Vector3 dir);
        virtual Ref<Selectable> FindSelectableOnLeft();
        virtual Ref<Selectable> FindSelectableOnRight();
        virtual Ref<Selectable> FindSelectableOnUp();
        virtual Ref<Selectable> FindSelectableOnDown();
        void OnMove(Ref<EventSystems::AxisEventData> eventData) override;
        void OnPointerDown(Ref<EventSystems::PointerEventData> eventData) override;
        void OnPointerUp(Ref<EventSystems::PointerEventData> eventData) override;
        void OnPointerEnter(Ref<EventSystems::PointerEventData> eventData) override;
        void OnPointerExit(Ref<EventSystems::PointerEventData> eventData) override;
        void OnSelect(Ref<EventSystems::BaseEventData> eventData) override;
        void OnDeselect(Ref<EventSystems::BaseEventData> eventData) override;
        virtual void Select();

        static Vector3 GetPointOnRectEdge(Ref<RectTransform> rect, Vector2 dir);

      protected:
        void OnSetProperty();
        void EvaluateAndTransitionToSelectionState();

      private:
        static void RemoveInvalidSelectables();
        void OnCanvasGroupChangedInternal();
        void Navigate(Ref<EventSystems::AxisEventData> eventData, Ref<Selectable> sel);
        void StartColorTween(Color targetColor, bool instant);
        void DoSpriteSwap(Ref<Sprite> newSprite);
        void TriggerAnimation(Ref<System::String> triggername);
    };
} // namespace KolviEngine::UI

// Placed after the namespace closes, which is why both enums are written with their full names.
XK_ENUM_DECL(KolviEngine::UI::Selectable::Transition)
XK_ENUM_DECL(KolviEngine::UI::Selectable::SelectionState)
