// The shared loop: running tweens stepped from one loop over one array, in place of an update
// call each. A frame of thousands of tweens was mostly the update pass reaching each behaviour
// and its script object and each step asking the clock for the frame's times.
//
// A tween joins after an update of its own (its first, or its first after being enabled again)
// and leaves when it is disabled, destroyed or moved to the physics steps. One tween in the
// loop, the leader, stays in the update pass and runs the loop from its update; the others
// leave the pass. The tweens step in the order they joined, as they did in the update pass,
// at the leader's place in it. When the leader leaves, the next tween in the loop takes its
// place (it rejoins the pass from the next one on); if it left in a frame whose loop had not
// run yet, the new leader runs that frame's loop from its late update, so no tween misses a
// frame's step.
#include "HashtableTween.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Time.h"
#include "xk/corlib.h"
#include "xk/exception.h"

#include <algorithm>

namespace Tween
{
    Ref<xk::Array<Ref<HashtableTween>>> HashtableTween::drivenTweens;
    int32_t HashtableTween::drivenCount = 0;

    namespace
    {
        struct SharedLoop
        {
            // The tween whose update runs the loop; null while the loop is empty.
            HashtableTween* leader = nullptr;
            // The frame whose loop ran last, and whether a leader left before it ran in a
            // frame, to be caught up by the next leader's late update.
            int32_t lastFrame = -1;
            bool catchUp = false;
            bool on = true;
        };
        SharedLoop s_Loop;

        constexpr int32_t kFirstCapacity = 64;

        // The tweens a step reaches are spread over the heap, each a miss away from the last:
        // the loop asks for the objects of the tweens a few steps ahead, then for what those
        // reach (their values and transform) once their own lines are on their way in.
        constexpr int32_t kObjectsAhead = 8;
        constexpr int32_t kReachAhead = 4;
        constexpr int32_t kEngineAhead = 2;
        constexpr int kObjectLines = 4;
        // Inline by force: a function of prefetches alone has no effect the compiler counts,
        // so out of line it is taken for one without effects and its calls are dropped.
        [[gnu::always_inline]] inline void PrefetchAhead(Ref<HashtableTween>* items, int32_t i, int32_t count)
        {
            if (i + kObjectsAhead < count)
                if (const char* far = static_cast<const char*>(items[i + kObjectsAhead].raw()))
                    for (int line = 0; line < kObjectLines; ++line)
                        __builtin_prefetch(far - 8 + 64 * line);
            if (i + kReachAhead < count)
                if (HashtableTween* near = items[i + kReachAhead].get())
                {
                    // A vector array's three values end past its first line.
                    if (const char* values = static_cast<const char*>(near->vector3Values.raw()))
                    {
                        __builtin_prefetch(values);
                        __builtin_prefetch(values + 64);
                    }
                    __builtin_prefetch(near->cachedTransform.raw());
                }
            // And nearer still, the engine's transform behind the one reached above, now in.
            if (i + kEngineAhead < count)
                if (HashtableTween* nearer = items[i + kEngineAhead].get())
                    if (KolviEngine::Transform* transform = nearer->cachedTransform.get())
                        __builtin_prefetch(transform->m_CachedPtr);
        }

        void MakeLeader(HashtableTween& t)
        {
            s_Loop.leader = &t;
            t.SetUpdateIdle(false);
        }
    } // namespace

    void HashtableTween::JoinSharedLoop()
    {
        if (!s_Loop.on || driverSlot != 0 || !onUpdateLists || usesPhysics)
            return;
        if (!s_Loop.leader)
            drivenCount = 0;
        const int32_t capacity = drivenTweens ? drivenTweens->get_Length() : 0;
        if (drivenCount == capacity)
        {
            Ref<xk::Array<Ref<HashtableTween>>> grown =
                xk::Array<Ref<HashtableTween>>::New(std::max(kFirstCapacity, 2 * capacity));
            for (int32_t i = 0; i < drivenCount; ++i)
                (*grown)[i] = (*drivenTweens)[i];
            drivenTweens = grown;
        }
        (*drivenTweens)[drivenCount] = Ref<HashtableTween>(this);
        driverSlot = ++drivenCount;
        const int32_t frame = KolviEngine::Time::get_frameCount();
        if (!s_Loop.leader)
        {
            // The first in the loop leads it: its step of this frame stands for the loop's.
            s_Loop.leader = this;
            s_Loop.lastFrame = frame;
            skipNextLoop = false;
            return;
        }
        skipNextLoop = s_Loop.lastFrame != frame;
        SetUpdateIdle(true);
    }

    void HashtableTween::LeaveSharedLoop()
    {
        if (driverSlot == 0)
            return;
        const int32_t slot = driverSlot - 1;
        (*drivenTweens)[slot] = nullptr;
        driverSlot = 0;
        if (s_Loop.leader != this)
            return;
        s_Loop.leader = nullptr;
        // The next tween after the leader's slot, then from the front: objects that go
        // together go in the order they were made or in its reverse, and a search from the
        // front alone would cross every hole the earlier ones left.
        for (int32_t n = 1; n < drivenCount; ++n)
            if (Ref<HashtableTween> next = (*drivenTweens)[(slot + n) % drivenCount])
            {
                MakeLeader(*next);
                break;
            }
        if (!s_Loop.leader)
            return;
        // Left before this frame's loop ran: the update pass under way may be past the new
        // leader's place, which it takes from the next pass on.
        if (s_Loop.lastFrame != KolviEngine::Time::get_frameCount())
        {
            s_Loop.catchUp = true;
            if (s_Loop.leader->lateUpdateIdle)
                s_Loop.leader->SetLateWork(true);
        }
    }

    void HashtableTween::StepSharedLoopIfLeader()
    {
        if (s_Loop.leader == this)
            StepSharedLoop();
    }

    void HashtableTween::CatchUpSharedLoopIfLeader()
    {
        if (s_Loop.leader != this || !s_Loop.catchUp)
            return;
        s_Loop.catchUp = false;
        if (s_Loop.lastFrame != KolviEngine::Time::get_frameCount())
            StepSharedLoop();
    }

    void HashtableTween::StepSharedLoop()
    {
        s_Loop.lastFrame = KolviEngine::Time::get_frameCount();
        s_Loop.catchUp = false;
        // One reading of the frame's times for every tween.
        const float now = KolviEngine::Time::get_realtimeSinceStartup();
        const float deltaTime = KolviEngine::Time::get_deltaTime();
        // The holes left since the last pass are closed as it goes; a tween that leaves during
        // the pass leaves a hole for the next one.
        const int32_t count = drivenCount;
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            // Read again each step: a step may change the array.
            Ref<HashtableTween>* items = drivenTweens->data();
            PrefetchAhead(items, i, count);
            Ref<HashtableTween> t = items[i];
            if (!t)
                continue;
            if (kept != i)
            {
                (*drivenTweens)[kept] = t;
                (*drivenTweens)[i] = nullptr;
                t->driverSlot = kept + 1;
            }
            ++kept;
            if (t->skipNextLoop)
            {
                t->skipNextLoop = false;
                continue;
            }
            if (t->usesPhysics)
            {
                // Moved to the physics steps by a script: its own updates take it from here.
                t->LeaveSharedLoop();
                t->SetUpdateIdle(false);
                continue;
            }
            // As the update pass does for each behaviour: one tween's fault stops only its step.
            try
            {
                t->StepOrFinish(now, deltaTime);
            }
            catch (const xk::Thrown<System::Exception>& e)
            {
                KolviEngine::Debug::LogException(Ref<System::Exception>(e.get()), t);
            }
        }
        // None joins during a pass but through an update of its own; any that did follows.
        for (int32_t i = count; i < drivenCount; ++i)
            if (Ref<HashtableTween> t = (*drivenTweens)[i])
            {
                (*drivenTweens)[i] = nullptr;
                (*drivenTweens)[kept] = t;
                t->driverSlot = ++kept;
            }
        drivenCount = kept;
    }

    void HashtableTween::SetSharedStepping(bool on)
    {
        s_Loop.on = on;
        if (on)
            return;
        for (int32_t i = 0; i < drivenCount; ++i)
            if (Ref<HashtableTween> t = (*drivenTweens)[i])
            {
                (*drivenTweens)[i] = nullptr;
                t->driverSlot = 0;
                t->SetUpdateIdle(false);
            }
        drivenCount = 0;
        s_Loop.leader = nullptr;
        s_Loop.catchUp = false;
    }
} // namespace Tween
