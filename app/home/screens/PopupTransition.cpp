/*
 * Opens and closes panels with a short tween and carries the answer of the delete question to the
 * gallery tiles. OpenPanel and ClosePanel put the panel and its target into fields and start a
 * coroutine; both ways end in Sequence, which reads those fields after its pause and from then on
 * works with local copies. Opening and closing have a panel field each but share `targetPosition`,
 * so the value present when the pause ends is the one used. OpenPopup stores the name by which the
 * button handlers later find their tiles, so it comes before them.
 */
#include "PopupTransition.h"

#include "GalleryTiles.h"
#include "HomeScreen.h"
#include "HomeShared.h"
#include "StudioLog.h"
#include "Tweening.h"

#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "platform/kits/Tween.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::PopupTransition, "Assembly-CSharp.dll", "", "PopupTransition", xk::TA_Public)
    XK_STATIC_FIELD(instance, xk::FA_Private)
    XK_FIELD(popupPanel, xk::FA_Public)
    XK_FIELD(firstButton, xk::FA_Public)
    XK_FIELD(secondButton, xk::FA_Public)
    XK_FIELD(itemName, xk::FA_Public)
    XK_FIELD(origin, xk::FA_Public)
    XK_FIELD(openingPanel, xk::FA_Private)
    XK_FIELD(targetPosition, xk::FA_Private)
    XK_FIELD(closingPanel, xk::FA_Private)
    XK_FIELD(m_FirstListener, xk::FA_Private)
    XK_FIELD(m_SecondListener, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OpenPopup, xk::MA_Public)
    XK_METHOD(OpenPanel, xk::MA_Public)
    XK_METHOD(ClosePanel, xk::MA_Public)
    XK_METHOD(CloseAndResetItems, xk::MA_Public)
    XK_METHOD(CloseAndAnimateItems, xk::MA_Public)
    XK_METHOD(OpenSequence, xk::MA_Private)
    XK_METHOD(CloseSequence, xk::MA_Private)
    XK_METHOD(Sequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;

    namespace
    {
        // The first two are seconds, so a step takes about 0.1 + 0.5 = 0.6 s. `kSmall` is a scale,
        // used both as the start of opening and the end of closing.
        constexpr float kPause = 0.1f, kTween = 0.5f, kSmall = 0.01f;

        // The named tiles of the home screen's gallery that carry a project tile.
        template <class F> void ForEachNamedTile(const Ref<System::String>& name, F each)
        {
            // Without a home screen, an item list or a name nothing is called, so a pop-up closed
            // before any OpenPopup touches no tile.
            Ref<HomeScreen> home = HomeScreen::instance;
            if (!home || !home->items || !name)
                return;
            const std::string wanted = Utf8(name);
            // The search does not stop at the first hit: two items with the same name both get the
            // call.
            for (int32_t i = 0; i < home->items->get_Count(); ++i)
            {
                Ref<KolviEngine::GameObject> item = home->items->get_Item(i);
                if (!item || NameOf(item) != wanted)
                    continue;
                // An item may match by name and still have no ProjectTile; it is passed over.
                if (Ref<ProjectTile> tile = item->GetComponent<ProjectTile>())
                    each(tile);
            }
        }
    } // namespace

    void PopupTransition::Awake()
    {
        instance = this;
    }

    void PopupTransition::OnDestroy()
    {
        // Clears the pointer just when it still names this object, so another instance whose Awake
        // ran later stays registered.
        if (instance.raw() == this)
            instance = nullptr;
    }

    void PopupTransition::OnEnable()
    {
        using Action = KolviEngine::Events::KolviAction;
        if (firstButton)
        {
            // The delegate is kept in a field because OnDisable has to hand the same one to
            // RemoveListener. Adding here and removing there keeps one listener per button however
            // often the object is switched off and on.
            m_FirstListener = xk::MakeDelegate<Action>(this, &PopupTransition::CloseAndResetItems);
            firstButton->get_onClick()->AddListener(m_FirstListener);
        }
        if (secondButton)
        {
            m_SecondListener = xk::MakeDelegate<Action>(this, &PopupTransition::CloseAndAnimateItems);
            secondButton->get_onClick()->AddListener(m_SecondListener);
        }
    }

    void PopupTransition::OnDisable()
    {
        if (firstButton && m_FirstListener)
            firstButton->get_onClick()->RemoveListener(m_FirstListener);
        if (secondButton && m_SecondListener)
            secondButton->get_onClick()->RemoveListener(m_SecondListener);
        // Dropping the delegates also lets go of their reference to this object.
        m_FirstListener = nullptr;
        m_SecondListener = nullptr;
    }

    // World position of `origin`, or the world's zero point when none is set.
    Vector3 PopupTransition::OriginPosition()
    {
        return origin ? origin->get_transform()->get_position() : Vector3(0, 0, 0);
    }

    void PopupTransition::OpenPopup(Ref<System::String> name)
    {
        itemName = name;
        const Vector3 at = OriginPosition();
        // Start and target are the same point, so the move part of the tween stands still and just
        // the growth is seen.
        OpenPanel(popupPanel, at, at);
    }

    void PopupTransition::OpenPanel(Ref<KolviEngine::GameObject> panel, Vector3 start, Vector3 target)
    {
        // Set before the coroutine starts, since Sequence takes its panel and target from these
        // fields.
        openingPanel = panel;
        targetPosition = target;
        if (panel)
        {
            // Scale and position are prepared while the panel is about to be hidden; Sequence
            // later reads them back as the tween's starting values. It stays inactive through the
            // pause until the show callback.
            panel->get_transform()->set_localScale(Vector3(kSmall, kSmall, 0));
            panel->get_transform()->set_position(start);
            panel->SetActive(false);
        }
        StartCoroutine(OpenSequence());
    }

    xk::Iterator PopupTransition::OpenSequence()
    {
        return Sequence(true);
    }

    xk::Iterator PopupTransition::CloseSequence()
    {
        return Sequence(false);
    }

    // After the pause, one tween sequence moves the step's panel to `targetPosition` and
    // scales it to 1 (opening: shown first) or to 0.01 (closing: hidden at the end).
    xk::Iterator PopupTransition::Sequence(bool opening)
    {
        // The fields are read after this wait, so a second OpenPanel during the pause replaces the
        // panel for both coroutines.
        co_yield xk::New<KolviEngine::WaitForSeconds>(kPause);
        Ref<KolviEngine::GameObject> panel = opening ? openingPanel : closingPanel;
        if (!panel)
            co_return;
        // Starting values come from the panel as it is now, so closing begins at its current place
        // and size without a jump.
        const Vector3 from = panel->get_transform()->get_position();
        const Vector3 to = targetPosition;
        const Vector3 fromScale = panel->get_transform()->get_localScale();
        const Vector3 toScale = opening ? Vector3(1, 1, 1) : Vector3(kSmall, kSmall, kSmall);
        kits::tween::Sequence sequence;
        // A step that does not apply gets -1, an id meant to match no callback. Opening is show,
        // then tween; closing is tween, then hide.
        const auto show = opening ? sequence.AppendCallback() : -1;
        const auto move = sequence.Append(kTween);
        // Join runs the scaling alongside the move, so together they last 0.5 s and not 1 s.
        const auto scale = sequence.Join(kTween);
        const auto hide = opening ? -1 : sequence.AppendCallback();
        // The first Advance gets 0 seconds, which puts the starting state in place before any
        // frame time counts.
        float dt = 0.0f;
        while (!sequence.Advance(
            dt,
            [&](kits::tween::Sequence::Id id, float p)
            {
                if (id == move)
                    TweenMove(panel->get_transform(), from, to, p);
                else if (id == scale)
                    TweenScale(panel->get_transform(), fromScale, toScale, p);
            },
            [&](kits::tween::Sequence::Id id)
            {
                // One expression serves both ways: when opening, id equals `show` and the panel
                // goes active; when closing, `show` is -1, the comparison is false and the panel
                // goes inactive.
                if (id == show || id == hide)
                    panel->SetActive(id == show);
            }))
        {
            // Yields one frame, then takes that frame's duration for the next Advance.
            co_yield Ref<System::Object>();
            dt = KolviEngine::Time::get_deltaTime();
        }
        HomeLog(std::string("[Home] popup ") + (opening ? "opened " : "closed ") + NameOf(panel));
    }

    void PopupTransition::ClosePanel(Ref<KolviEngine::GameObject> panel, Vector3 target)
    {
        closingPanel = panel;
        targetPosition = target;
        StartCoroutine(CloseSequence());
    }

    void PopupTransition::CloseAndResetItems()
    {
        ClosePanel(popupPanel, OriginPosition());
        ForEachNamedTile(itemName, [](const Ref<ProjectTile>& tile) { tile->CancelDelete(); });
    }

    void PopupTransition::CloseAndAnimateItems()
    {
        ForEachNamedTile(itemName, [](const Ref<ProjectTile>& tile) { tile->StartDelete(); });
        ClosePanel(popupPanel, OriginPosition());
    }
} // namespace studio
