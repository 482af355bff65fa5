/*
 * Drives two tween demonstrations as components. Start reads the transforms' starting values,
 * builds timed sequences and keeps them in a map under the component's address. Update finds that
 * entry, advances it by the frame's delta time and writes mixed values back to the transforms.
 * OnDestroy drops the entry. Update does nothing until Start has stored an entry, and targets are
 * worked out once in Start, so later changes to the starting points have no effect.
 */
#include "TweenDemos.h"

#include "HomeShared.h"
#include "KolviEngine/Time.h"
#include "Tweening.h"
#include "platform/kits/Tween.h"
#include "xk/register.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_map>

// clang-format off
XK_BEGIN_CLASS(studio::TweenDemoA, "Assembly-CSharp.dll", "", "TweenDemoA", xk::TA_Public)
    XK_FIELD(moved, xk::FA_Public)
    XK_FIELD(driven, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::TweenDemoB, "Assembly-CSharp.dll", "", "TweenDemoB", xk::TA_Public)
    XK_FIELD(moved, xk::FA_Public)
    XK_FIELD(follower, xk::FA_Public)
    XK_FIELD(target, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::IdleHook, "Assembly-CSharp.dll", "", "IdleHook", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Nothing, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using kits::tween::Ease;
    using kits::tween::LoopType;
    using kits::tween::Sequence;
    using KolviEngine::Vector3;

    namespace
    {
        // The passes of an endless loop that are logged (the rest only move).
        constexpr int32_t kLoggedPasses = 4;

        std::string DemoPoint(Vector3 v, int decimals = 2)
        {
            // Text longer than 63 characters is cut, not written past the buffer.
            char text[64];
            std::snprintf(text, sizeof text, "%.*f,%.*f,%.*f", decimals, v.x, decimals, v.y, decimals, v.z);
            return text;
        }

        float DemoMix(float a, float b, float p)
        {
            // `p` is not clamped: an ease that overshoots carries the result past `b`, so 0 to 2
            // at 1.1 gives 2.2.
            return a + (b - a) * p;
        }

        Vector3 DemoMix(Vector3 a, Vector3 b, float p)
        {
            return Vector3(DemoMix(a.x, b.x, p), DemoMix(a.y, b.y, p), DemoMix(a.z, b.z, p));
        }
    } // namespace

    // ---- A: two endless back-and-forth moves (managed objects hold no native members: each
    // demonstration's motions live here, by the component)

    struct TweenDemoA::Motion
    {
        Sequence sequence;
        std::function<Vector3()> get;
        std::function<void(Vector3)> set;
        Vector3 from, to;
        int32_t passes = 0;

        Motion(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 by)
            : get(std::move(getter)), set(std::move(setter))
        {
            // Read through the member, since the parameter `getter` has been moved from by now.
            from = get();
            to = Vector3(from.x + by.x, from.y + by.y, from.z + by.z);
            sequence.Append(1.0f);
            sequence.SetLoops(-1, LoopType::Yoyo);
        }

        // Moves on by `dt`; the name logs each of the first passes as it ends (where the
        // motion stands then: a frame's step into the next pass).
        void Advance(float dt, const char* name)
        {
            // The sequence has a single step, so the step's id is ignored.
            sequence.Advance(dt, [&](Sequence::Id, float p) { set(DemoMix(from, to, p)); }, {});
            // A long frame can end several passes: with `passes` at 1 and three done, passes 2 and
            // 3 are both logged, at the same point. Counting stops at kLoggedPasses while the
            // motion goes on.
            for (; passes < sequence.PassesDone() && passes < kLoggedPasses; ++passes)
                HomeLog(std::string("[Tweens] A ") + name + " pass " + std::to_string(passes + 1) + " at " +
                        DemoPoint(get(), 1));
        }
    };

    namespace
    {
        struct MotionsA
        {
            std::unique_ptr<TweenDemoA::Motion> moved, driven;
        };
        // The maps own the motions, but the address used as key does not keep its component alive.
        std::unordered_map<const void*, MotionsA> s_MotionsA;
        std::unordered_map<const void*, std::unique_ptr<TweenDemoB::Motion>> s_MotionsB;
    } // namespace

    void TweenDemoA::Start()
    {
        // Checked before anything is stored, so a failed Start leaves no entry and Update stays
        // idle.
        if (!moved || !driven)
            xk::ThrowNullReference();
        // An offset, not a destination: from (1, 0, 0) the motion swings to (-1, 2, 0) and back.
        const Vector3 by(-2, 2, 0);
        // `moved` is the transform tween's own target; `driven` goes through a getter and a setter.
        Ref<KolviEngine::Transform> own = moved, other = driven;
        MotionsA& m = s_MotionsA[this];
        // The closures hold their own references, so giving the field another transform later does
        // not redirect the motion. `v` is already mixed by Advance, hence the same point passed
        // twice.
        m.moved = std::make_unique<Motion>([own] { return own->get_position(); },
                                           [own](Vector3 v) { TweenMove(own, v, v, 1.0f); }, by);
        m.driven = std::make_unique<Motion>([other] { return other->get_position(); },
                                            [other](Vector3 v) { other->set_position(v); }, by);
        HomeLog("[Tweens] A started from " + DemoPoint(m.moved->from) + " and " + DemoPoint(m.driven->from));
        // Must come last: Update returns early unless both motions are stored.
        Update();
    }

    void TweenDemoA::Update()
    {
        auto it = s_MotionsA.find(this);
        // Looked up with find, as indexing would add an empty entry.
        if (it == s_MotionsA.end() || !it->second.moved || !it->second.driven)
            return;
        const float dt = KolviEngine::Time::get_deltaTime();
        it->second.moved->Advance(dt, "moved");
        it->second.driven->Advance(dt, "driven");
    }

    void TweenDemoA::OnDestroy()
    {
        // Also frees the closures and the references they hold; harmless when Start stored
        // nothing.
        s_MotionsA.erase(this);
    }

    // ---- B: a four-pass sequence and a follower

    struct TweenDemoB::Motion
    {
        Sequence sequence, follow;
        // -1 means not added yet; Update tests `go` this way to know whether the follower is
        // ready.
        Sequence::Id up = -1, turn = -1, squash = -1, slide = -1, go = -1;
        Vector3 fromPosition, fromEuler, fromScale, followerFrom, followerTo;
        // The last progress reported for each step, kept so that a step not reported in a frame
        // holds its value.
        float pUp = 0, pTurn = 0, pSquash = 0, pSlide = 0;
        bool logged = false, followerLogged = false;
    };

    void TweenDemoB::Start()
    {
        if (!moved)
            xk::ThrowNullReference();
        std::unique_ptr<Motion>& slot = s_MotionsB[this];
        slot = std::make_unique<Motion>();
        Motion& m = *slot;
        m.fromPosition = moved->get_position();
        m.fromEuler = moved->get_eulerAngles();
        m.fromScale = moved->get_localScale();
        m.up = m.sequence.Append(1.0f);
        m.turn = m.sequence.Join(1.0f);
        m.squash = m.sequence.Append(1.0f);
        // Added after the squash so that Duration() covers both one-second steps: the slide spans
        // the whole two seconds, while the rise and turn share the first and the squash takes the
        // second.
        m.slide = m.sequence.Insert(0, m.sequence.Duration());
        // An even number of passes, so the last one runs backwards and ends at the starting
        // values.
        m.sequence.SetLoops(4, LoopType::Yoyo);
        HomeLog("[Tweens] B started from " + DemoPoint(m.fromPosition));
        // Runs while `go` is still -1, so this call leaves the follower alone.
        Update();
        // The follower needs its target; the sequence above runs without it.
        if (!follower || !target)
            xk::ThrowNullReference();
        // Both ends are fixed here: the follower goes to where the target stood now, even if the
        // target moves afterwards.
        m.followerFrom = follower->get_position();
        m.followerTo = target->get_position();
        m.go = m.follow.Append(1.0f, Ease::OutBack);
    }

    void TweenDemoB::Update()
    {
        auto it = s_MotionsB.find(this);
        if (it == s_MotionsB.end() || !it->second)
            return;
        Motion& m = *it->second;
        const float dt = KolviEngine::Time::get_deltaTime();
        // `logged` also ends the motion: once set, the transform is no longer written.
        if (!m.logged)
        {
            // The callback only records progress; the transform is written afterwards because its
            // position combines two steps, the slide and the rise.
            const bool done = m.sequence.Advance(dt,
                                                 [&](Sequence::Id id, float p)
                                                 {
                                                     if (id == m.up)
                                                         m.pUp = p;
                                                     else if (id == m.turn)
                                                         m.pTurn = p;
                                                     else if (id == m.squash)
                                                         m.pSquash = p;
                                                     else if (id == m.slide)
                                                         m.pSlide = p;
                                                 },
                                                 {});
            // x is relative and y absolute: from (1, 0, 0), a half slide and a full rise give (3,
            // 2, 0).
            moved->set_position(
                Vector3(m.fromPosition.x + 4 * m.pSlide, DemoMix(m.fromPosition.y, 2.0f, m.pUp), m.fromPosition.z));
            // Angles are mixed as plain numbers, not by the shorter way round: 350 to 135 passes
            // 242.5 halfway.
            moved->set_eulerAngles(DemoMix(m.fromEuler, Vector3(0, 135, 0), m.pTurn));
            moved->set_localScale(Vector3(m.fromScale.x, DemoMix(m.fromScale.y, 0.2f, m.pSquash), m.fromScale.z));
            if (done)
            {
                m.logged = true;
                HomeLog("[Tweens] B done after " + std::to_string(m.sequence.PassesDone()) + " passes at " +
                        DemoPoint(moved->get_position()) + " scale " + DemoPoint(moved->get_localScale()));
            }
        }
        // Independent of the sequence above, so the follower can still be moving after that has
        // finished, or the reverse.
        if (m.go >= 0 && !m.followerLogged && follower)
        {
            const bool arrived = m.follow.Advance(
                dt, [&](Sequence::Id, float p) { follower->set_position(DemoMix(m.followerFrom, m.followerTo, p)); },
                {});
            if (arrived)
            {
                m.followerLogged = true;
                HomeLog("[Tweens] follower at " + DemoPoint(follower->get_position()));
            }
        }
    }

    void TweenDemoB::OnDestroy()
    {
        s_MotionsB.erase(this);
    }

    void IdleHook::Nothing() {}
} // namespace studio
