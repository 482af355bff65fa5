/*
 * Drives small pieces of studio interface: a play button, panel closing and animation, an open and
 * close animator pair, a message box and a sprite animation shown in a UI image. The play button
 * and the panel actions reach the drawing screen through one file-level link, filled by
 * PanelActions::Attach; they look the screen up again on each use and do without it when it is
 * absent. The remaining behaviours use no link and work through their own components and the
 * references they hold.
 */
#include "StudioPanels.h"

#include "HomeShared.h"
#include "KolviEngine/Animator.h"
#include "KolviEngine/SpriteRenderer.h"
#include "KolviEngine/YieldInstruction.h"
#include "StudioContext.h"
#include "StudioScreen.h"
#include "UIManager.h"
#include "textmesh/GLR_Text.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::PlayPauseButton, "Assembly-CSharp.dll", "", "PlayPauseButton", xk::TA_Public)
    XK_FIELD(button, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(playSprite, xk::FA_Public)
    XK_FIELD(pauseSprite, xk::FA_Public)
    XK_FIELD(showsPause, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(UpdateSprite, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::PanelActions, "Assembly-CSharp.dll", "", "PanelActions", xk::TA_Public)
    XK_FIELD(animatedPanel, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(CommitCanvas, xk::MA_Public)
    XK_METHOD(ClosePanel, xk::MA_Public)
    XK_METHOD(TriggerPanelAnimation, xk::MA_Public)
    XK_METHOD(RefreshCurrentThumbnail, xk::MA_Public)
    XK_METHOD(TriggerSequence, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::PanelAnimatorToggle, "Assembly-CSharp.dll", "", "PanelAnimatorToggle", xk::TA_Public)
    XK_FIELD(ownAnimator, xk::FA_Public)
    XK_FIELD(isOpen, xk::FA_Public)
    XK_FIELD(otherAnimator, xk::FA_Public)
    XK_FIELD(otherName, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Open, xk::MA_Public)
    XK_METHOD(Close, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::MessagePopup, "Assembly-CSharp.dll", "", "MessagePopup", xk::TA_Public)
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(closeButton, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Show, xk::MA_Public)
    XK_METHOD(Hide, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::PanelShownState, "Assembly-CSharp.dll", "", "PanelShownState", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(studio::UISpriteAnimation, "Assembly-CSharp.dll", "", "UISpriteAnimation", xk::TA_Public)
    XK_FIELD(image, xk::FA_Public)
    XK_FIELD(spriteRenderer, xk::FA_Public)
    XK_FIELD(animator, xk::FA_Public)
    XK_FIELD(changes, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(Play, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::ReadOnlyAttribute, "Assembly-CSharp.dll", "", "ReadOnlyAttribute", xk::TA_Public)
    XK_CTOR_SIG(void())
XK_END_CLASS()

XK_BEGIN_CLASS(studio::PanelClosingState, "Assembly-CSharp.dll", "", "PanelClosingState", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every PanelActions of the scene.
        StudioLink s_PanelsLink;
    } // namespace

    // ---- play button

    void PlayPauseButton::Awake()
    {
        instance = this;
        button = GetComponent<KolviEngine::UI::Button>();
        if (button)
            button->get_onClick()->AddListener(
                xk::MakeDelegate<KolviEngine::Events::KolviAction>(this, &PlayPauseButton::UpdateSprite));
    }

    void PlayPauseButton::OnDestroy()
    {
        // A button that woke later may have taken the instance over by now, so only the current
        // holder clears it.
        if (instance.raw() == this)
            instance = nullptr;
    }

    // Playback also starts and stops by keys and at the end of an export: the picture follows
    // whatever changed it.
    void PlayPauseButton::Update()
    {
        Ref<StudioScreen> studio = s_PanelsLink.screen();
        // Polled each frame, but the sprite is touched only when the playing state differs from
        // what is shown. With no screen the button counts as not playing and falls back to the
        // play picture.
        if ((studio && studio->IsPlaying()) != showsPause)
            UpdateSprite();
    }

    void PlayPauseButton::UpdateSprite()
    {
        Ref<StudioScreen> studio = s_PanelsLink.screen();
        const bool playing = studio && studio->IsPlaying();
        // The sprite is set on every call, changed or not; only the log line waits for a real
        // change.
        if (Ref<KolviEngine::UI::Image> image = GetComponent<KolviEngine::UI::Image>())
            image->set_sprite(playing ? pauseSprite : playSprite);
        if (playing != showsPause)
            Log(std::string("[Panels] play button shows ") + (playing ? "pause" : "play"));
        // Stored last, because the log above compares against the old value. It is stored even
        // without an image; otherwise Update would call this method on every frame of playback.
        showsPause = playing;
    }

    // ---- panel actions

    void PanelActions::CommitCanvas()
    {
        if (Ref<StudioScreen> studio = s_PanelsLink.screen())
            studio->DestroyStrokesAndCommit();
    }

    void PanelActions::ClosePanel(Ref<KolviEngine::Component> panel)
    {
        if (panel)
            panel->get_gameObject()->SetActive(false);
        // The loading overlay is hidden even when no panel was given, so a null panel still ends
        // the loading display.
        if (Ref<UIManager> ui = s_PanelsLink.ui(); ui && ui->loadingOverlay)
            ui->loadingOverlay->SetActive(false);
        if (panel)
            Log("[Panels] closed " + Utf8(panel->get_gameObject()->get_name()));
    }

    void PanelActions::TriggerPanelAnimation()
    {
        StartCoroutine(TriggerSequence());
    }

    xk::Iterator PanelActions::TriggerSequence()
    {
        if (animatedPanel)
            if (Ref<KolviEngine::Animator> animator = animatedPanel->GetComponent<KolviEngine::Animator>())
                animator->SetTrigger(Str(kTrigger));
        // Nothing follows this wait; it just keeps the coroutine alive for half a second after the
        // trigger.
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
    }

    void PanelActions::RefreshCurrentThumbnail()
    {
        if (Ref<StudioScreen> studio = s_PanelsLink.screen())
            studio->RefreshCurrentThumbnail();
    }

    // ---- two-animator toggle

    void PanelAnimatorToggle::FetchAnimators()
    {
        // References already assigned are kept, and the search by name runs only while the other
        // animator is missing. Start, Open and Close all come through here, so an object that did
        // not exist at the start can still be found at the next opening or closing.
        if (!ownAnimator)
            ownAnimator = GetComponent<KolviEngine::Animator>();
        if (!otherAnimator && otherName && otherName->get_Length() > 0)
            if (Ref<KolviEngine::GameObject> other = KolviEngine::GameObject::Find(otherName))
                otherAnimator = other->GetComponent<KolviEngine::Animator>();
    }

    void PanelAnimatorToggle::Start()
    {
        FetchAnimators();
    }

    void PanelAnimatorToggle::Open()
    {
        FetchAnimators();
        isOpen = true;
        if (otherAnimator)
            otherAnimator->SetTrigger(Str(kShown));
        if (ownAnimator)
        {
            // The closing parameter is lowered before the open one is raised, so the animator is
            // not asked for both at once; Close does the reverse.
            ownAnimator->SetBool(Str(kClosing), false);
            ownAnimator->SetTrigger(Str(kOpen));
        }
        Log("[Panels] " + NameOf(Ref<KolviEngine::Object>(get_gameObject())) + " opens");
    }

    void PanelAnimatorToggle::Close()
    {
        FetchAnimators();
        isOpen = false;
        if (otherAnimator)
            otherAnimator->SetBool(Str(kShown), false);
        if (ownAnimator)
        {
            ownAnimator->SetBool(Str(kOpen), false);
            ownAnimator->SetTrigger(Str(kClosing));
        }
        Log("[Panels] " + NameOf(Ref<KolviEngine::Object>(get_gameObject())) + " closes");
    }

    // ---- message box

    void MessagePopup::Awake()
    {
        if (instance && instance.raw() != this)
        {
            // A second box leaves the first as the one; only this component goes.
            KolviEngine::Object::Destroy(Ref<KolviEngine::Object>(this));
            // Leaving here keeps the extra box from taking over the instance, adding a listener or
            // deactivating its object, which it may share with other components.
            return;
        }
        instance = this;
        // One listener for the box's whole life, however often it is shown.
        if (closeButton)
            closeButton->get_onClick()->AddListener(
                xk::MakeDelegate<KolviEngine::Events::KolviAction>(this, &MessagePopup::Hide));
        // The box hides itself at the end of its setup; the instance stays set, so Show can turn
        // the same object on again.
        get_gameObject()->SetActive(false);
    }

    void MessagePopup::OnDestroy()
    {
        // The extra box destroyed in Awake must not clear the first one's entry when it goes.
        if (instance.raw() == this)
            instance = nullptr;
    }

    void MessagePopup::Show(Ref<System::String> text)
    {
        // Activated first, so the text is set and its mesh rebuilt on an active object;
        // ForceMeshUpdate rebuilds at once instead of leaving the new text for a later update.
        get_gameObject()->SetActive(true);
        if (label)
        {
            label->set_text(text);
            label->ForceMeshUpdate();
        }
        Log("[Panels] message " + Utf8(text));
    }

    void MessagePopup::Hide()
    {
        get_gameObject()->SetActive(false);
    }

    // ---- sprite animation in a UI image

    void UISpriteAnimation::Start()
    {
        // Only the drawing is turned off: the renderer remains the source from which Update copies
        // the current sprite to the image.
        if (spriteRenderer)
            spriteRenderer->set_enabled(false);
        Play();
    }

    void UISpriteAnimation::Play()
    {
        if (image)
            image->set_enabled(true);
        if (animator)
            animator->Play(Str(kState));
    }

    void UISpriteAnimation::Update()
    {
        if (!image || !spriteRenderer || !animator || !animator->get_runtimeAnimatorController())
            return;
        Ref<KolviEngine::Sprite> sprite = spriteRenderer->get_sprite();
        // Compared by identity, so the image is touched only on frames where the renderer holds
        // another sprite; a null sprite is copied like any other.
        if (sprite.raw() == image->get_sprite().raw())
            return;
        image->set_sprite(sprite);
        // The first changes tell a test the picture follows the animation.
        if (++changes <= 2)
            Log("[Panels] " + NameOf(Ref<KolviEngine::Object>(get_gameObject())) + " shows " +
                NameOf(Ref<KolviEngine::Object>(sprite)));
    }

    void PanelActions::Attach(StudioContext* studio)
    {
        // One call serves the play button too, since it reads the same s_PanelsLink.
        s_PanelsLink.Attach(studio);
    }
} // namespace studio
