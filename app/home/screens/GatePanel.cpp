/*
 * Runs a swipe gate that holds back an action until the player swipes the way the shown arrow
 * points. Open picks one of four arrows and hands the action to the file's one SwipeGate, Update
 * turns the first touch into a swipe for that gate to check, and a passed or cancelled gate ends
 * in CloseArrows. The gate is shared state behind the static Open and Active, so it exists only
 * from a panel's Awake until the current panel's OnDestroy. HideArrowsLater finishes the closing
 * after a short delay.
 */
#include "GatePanel.h"

#include "HomeShared.h"
#include "KolviEngine/Animator.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/project/SwipeGate.h"
#include "xk/register.h"

#include <memory>

// clang-format off
XK_BEGIN_CLASS(studio::GatePanel, "Assembly-CSharp.dll", "", "GatePanel", xk::TA_Public)
    XK_FIELD(arrows, xk::FA_Public)
    XK_FIELD(swiping, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(swipeStart, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(CancelGate, xk::MA_Public)
    XK_METHOD(HideArrowsLater, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The gate of the scene's panel (one panel a scene).
        std::unique_ptr<studio::SwipeGate> s_Gate;
    } // namespace

    void GatePanel::Awake()
    {
        instance = this;
        s_Gate = std::make_unique<studio::SwipeGate>();
        if (arrows)
            arrows->SetActive(false);
    }

    void GatePanel::OnDestroy()
    {
        // A panel that another one has replaced as instance must leave the shared gate alone,
        // since it now belongs to the newer panel.
        if (instance.raw() != this)
            return;
        instance = nullptr;
        s_Gate.reset();
    }

    bool GatePanel::Active()
    {
        // Tests the panel and the gate first, so callers may ask in a scene without a gate panel
        // and get false.
        return instance && s_Gate && s_Gate->Active();
    }

    bool GatePanel::Open(std::function<void()> action)
    {
        Ref<GatePanel> panel = instance;
        if (!panel || !s_Gate)
            return false;
        // The integer Range leaves out its upper bound, so the pick is 0, 1, 2 or 3.
        const int pick = KolviEngine::Random::Range(0, 4);
        s_Gate->Open(pick,
                     [panel, action = std::move(action)]
                     {
                         // Runs when the gate lets a swipe through. The arrows start closing
                         // before the guarded action runs, and an empty action just closes the
                         // gate.
                         HomeLog("[Home] gate passed " + s_Gate->ArrowName());
                         panel->CloseArrows();
                         if (action)
                             action();
                     });
        // Forgets a finger that went down before the gate opened: lifting it must not count as an
        // answer to the new arrow.
        panel->swiping = false;
        if (Ref<KolviEngine::GameObject> root = panel->arrows)
        {
            root->SetActive(true);
            Ref<KolviEngine::Transform> t = root->get_transform();
            for (int32_t i = 0; i < t->get_childCount(); ++i)
            {
                Ref<KolviEngine::GameObject> arrow = t->GetChild(i)->get_gameObject();
                // The children are matched by object name, so renaming an arrow in the scene
                // without changing the gate's names would leave it hidden.
                const bool shown = Utf8(arrow->get_name()) == s_Gate->ArrowName();
                arrow->SetActive(shown);
                // CloseArrows leaves "Closing" set to true; it is cleared here so that the arrow
                // does not reopen in its closing state.
                if (Ref<KolviEngine::Animator> animator = arrow->GetComponent<KolviEngine::Animator>();
                    animator && shown)
                    animator->SetBool(Str("Closing"), false);
            }
        }
        HomeLog("[Home] gate shows " + s_Gate->ArrowName());
        return true;
    }

    void GatePanel::Update()
    {
        if (!s_Gate || !s_Gate->Active())
        {
            // A swipe still under way when the gate closes is dropped and cannot carry over into
            // the next opening.
            swiping = false;
            return;
        }
        if (KolviEngine::Input::get_touchCount() < 1)
            return;
        KolviEngine::Touch touch = KolviEngine::Input::GetTouch(0);
        if (touch.get_phase() == KolviEngine::TouchPhase::Began)
        {
            swipeStart = touch.get_position();
            swiping = true;
        }
        else if (swiping && (touch.get_phase() == KolviEngine::TouchPhase::Ended ||
                             touch.get_phase() == KolviEngine::TouchPhase::Canceled))
        {
            swiping = false;
            // For example, y going from 200 to 900 on a screen 1000 high covers 0.7 of the height,
            // more than the 0.4 a swipe needs.
            const KolviEngine::Vector2 end = touch.get_position();
            // A is the axis measured against the screen's height, B against its width.
            const studio::Swipe swipe{swipeStart.y, end.y, swipeStart.x, end.x};
            if (!s_Gate->Check(swipe, KolviEngine::Screen::get_width(), KolviEngine::Screen::get_height()))
                HomeLog("[Home] gate refused the swipe");
        }
    }

    void GatePanel::CancelGate()
    {
        // The gate is cancelled before the arrows close, so HideArrowsLater finds it inactive and
        // hides them.
        if (s_Gate)
            s_Gate->Cancel();
        CloseArrows();
        HomeLog("[Home] gate cancelled");
    }

    void GatePanel::CloseArrows()
    {
        if (!arrows)
            return;
        Ref<KolviEngine::Transform> t = arrows->get_transform();
        for (int32_t i = 0; i < t->get_childCount(); ++i)
            if (Ref<KolviEngine::Animator> animator = t->GetChild(i)->GetComponent<KolviEngine::Animator>())
                animator->SetBool(Str("Closing"), true);
        // Started by name, so the text must stay equal to the method name registered at the top.
        StartCoroutine(Str("HideArrowsLater"));
    }

    xk::Iterator GatePanel::HideArrowsLater()
    {
        // Gives the closing animation a quarter of a second before its objects are switched off.
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
        // A gate opened again meanwhile keeps its arrow.
        if (arrows && !Active())
            arrows->SetActive(false);
    }
} // namespace studio
