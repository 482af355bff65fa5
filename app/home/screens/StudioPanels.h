#pragma once
// Small behaviours of the studio's panels:
//   - PlayPauseButton shows the pause picture on the play button while the animation plays and
//     the play picture otherwise (the button's own click and whoever starts or stops playback
//     call UpdateSprite; a change by any other path is caught in the next frame);
//   - PanelActions: button actions of the panels (commit the canvas, close a panel, fire a
//     panel's animator trigger, refresh the current thumbnail);
//   - PanelAnimatorToggle opens and closes a panel through two animators: its own and one found
//     by name;
//   - MessagePopup: the one message box, hidden until Show and by its close button;
//   - UISpriteAnimation shows in a UI image the sprite its animator animates on a hidden sprite
//     renderer (the demonstration's pointer hand);
//   - PanelShownState and PanelClosingState mark the panels' animator states (they add nothing
//     to the state-machine behaviour);
//   - ReadOnlyAttribute marks a field the inspector shows without letting it be edited (the
//     demonstration's running flag).
// Log lines "[Panels] ..." mark what tests wait for. Main thread.

#include "KolviEngine/Animator.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/InspectorAttributes.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Sprite.h"
#include "xk/iterator.h"

namespace KolviEngine
{
    class SpriteRenderer;
}
namespace KolviEngine::UI
{
    class Button;
    class Image;
} // namespace KolviEngine::UI
namespace Zavazozizu
{
    class GLR_Text;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class PlayPauseButton : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PlayPauseButton, KolviEngine::MonoBehaviour)
      public:
        // The last play button woken, until it goes.
        static inline constinit Ref<PlayPauseButton> instance;
        Ref<KolviEngine::UI::Button> button;
        Ref<KolviEngine::Sprite> playSprite, pauseSprite;
        // What the button shows: true for the pause picture.
        bool showsPause = false;

        void Awake();
        void OnDestroy();
        void Update();
        void UpdateSprite();
    };

    class PanelActions : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PanelActions, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every PanelActions works with (null: it went).
        static void Attach(StudioContext* studio);
        // The trigger TriggerPanelAnimation sets.
        static constexpr const char* kTrigger = "Pulse";

        Ref<KolviEngine::GameObject> animatedPanel;

        void CommitCanvas();
        void ClosePanel(Ref<KolviEngine::Component> panel);
        void TriggerPanelAnimation();
        void RefreshCurrentThumbnail();
        xk::Iterator TriggerSequence();
    };

    class PanelAnimatorToggle : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PanelAnimatorToggle, KolviEngine::MonoBehaviour)
      public:
        // The parameters of the two controllers: the other animator's "Shown" trigger (and bool
        // on close), the panel's own "Closing" bool and trigger and "Open" trigger (and bool).
        static constexpr const char* kShown = "Shown";
        static constexpr const char* kClosing = "Closing";
        static constexpr const char* kOpen = "Open";

        Ref<KolviEngine::Animator> ownAnimator;
        bool isOpen = false;
        Ref<KolviEngine::Animator> otherAnimator;
        // The game object whose animator is the other one when none is set.
        Ref<System::String> otherName;

        void Start();
        void Open();
        void Close();

      private:
        void FetchAnimators();
    };

    class MessagePopup : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(MessagePopup, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<MessagePopup> instance;

        Ref<Zavazozizu::GLR_Text> label;
        Ref<KolviEngine::UI::Button> closeButton;

        void Awake();
        void OnDestroy();
        void Show(Ref<System::String> text);
        void Hide();
    };

    class PanelShownState : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(PanelShownState, KolviEngine::StateMachineBehaviour)
    };

    class PanelClosingState : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(PanelClosingState, KolviEngine::StateMachineBehaviour)
    };

    class ReadOnlyAttribute : public KolviEngine::PropertyAttribute
    {
        XK_CLASS(ReadOnlyAttribute, KolviEngine::PropertyAttribute)
    };

    class UISpriteAnimation : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(UISpriteAnimation, KolviEngine::MonoBehaviour)
      public:
        static constexpr const char* kState = "Wave";

        Ref<KolviEngine::UI::Image> image;
        Ref<KolviEngine::SpriteRenderer> spriteRenderer;
        Ref<KolviEngine::Animator> animator;
        int32_t changes = 0;

        void Start();
        void Update();
        void Play();
    };
} // namespace studio
