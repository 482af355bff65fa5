/*
 * Queued samples become handler calls on views in two stages. deliver() splits the queue into
 * batches in which no finger occurs twice and puts back what has to wait for a later turn;
 * deliverBatch() applies one batch to the active touches, builds a single event and calls the
 * views. cancelAll() skips the queue and hands deliverBatch() a batch of its own. The active list
 * owns the touches, while events, sets and find() pass bare pointers into it, so ended touches
 * leave the list after the handlers have run. forgetView() must be called before a view dies,
 * because touches point to their views without owning them.
 */
#include "platform/hostkit/TouchDispatcher.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"

#include <algorithm>
#include <cmath>

namespace hk
{
    // The conversion runs at the time of the call, with a null source view standing for window
    // points, so `view` has to be alive here. A touch at 110,60 reads as 10,10 in a view whose
    // origin is at 100,50.
    Point Touch::locationInView(const View* view) const
    {
        return view ? view->convertPointFromView(m_Location, nullptr) : m_Location;
    }

    Point Touch::previousLocationInView(const View* view) const
    {
        return view ? view->convertPointFromView(m_Previous, nullptr) : m_Previous;
    }

    // Matches the view a touch has now, in the order the fingers went down. Passing null finds the
    // touches whose view has been forgotten.
    TouchSet TouchEvent::touchesForView(const View* view) const
    {
        TouchSet out;
        for (Touch* t : m_All)
            if (t->view() == view)
                out.push_back(t);
        return out;
    }

    // Either function may be empty. Without `now` the timestamps are 0; without `turn` each
    // deliver() call counts as a new turn.
    TouchDispatcher::TouchDispatcher(std::function<double()> now, std::function<uint64_t()> turn)
        : m_Now(std::move(now)), m_Turn(std::move(turn))
    {
    }

    TouchDispatcher::~TouchDispatcher() = default;

    void TouchDispatcher::enqueue(const TouchSample& sample)
    {
        m_Queue.push_back(sample);
    }

    // Null means the finger has no active touch. The pointer is borrowed from m_Active and is good
    // until that touch is removed after its end.
    Touch* TouchDispatcher::find(int finger) const
    {
        for (const auto& t : m_Active)
            if (t->m_Finger == finger)
                return t.get();
        return nullptr;
    }

    // The touch itself stays active with a null view, so later samples for its finger still find
    // it and its end still removes it, but no handler is called. A window is a view too, so the
    // same call serves for both.
    void TouchDispatcher::forgetView(const View* view)
    {
        for (auto& t : m_Active)
        {
            if (t->m_View == view)
                t->m_View = nullptr;
            if (t->m_Window == view)
                t->m_Window = nullptr;
        }
    }

    bool TouchDispatcher::deliver()
    {
        if (m_Queue.empty())
            return false;
        // With no turn source this differs from m_BeganTurn by construction, which empties the
        // list of pressed fingers below.
        const uint64_t turn = m_Turn ? m_Turn() : m_BeganTurn + 1;
        if (turn != m_BeganTurn)
        {
            m_BeganThisTurn.clear();
            m_BeganTurn = turn;
        }
        // The queue is taken out first, so a handler that enqueues during delivery appends to a
        // fresh m_Queue and does not disturb this loop.
        std::vector<TouchSample> queue;
        queue.swap(m_Queue);
        std::vector<TouchSample> held;
        bool delivered = false;
        std::vector<TouchSample> batch;
        auto inBatch = [&](int finger)
        { return std::any_of(batch.begin(), batch.end(), [&](const TouchSample& s) { return s.finger == finger; }); };
        auto pressedThisTurn = [&](int finger)
        { return std::find(m_BeganThisTurn.begin(), m_BeganThisTurn.end(), finger) != m_BeganThisTurn.end(); };
        for (const TouchSample& s : queue)
        {
            // Once one sample of a finger is held, the rest of that finger's samples are held too,
            // which keeps their order. For began, ended, began, moved on one finger, turn 1
            // delivers the first began, turn 2 the end and the second began, turn 3 the move.
            if (pressedThisTurn(s.finger))
            {
                held.push_back(s);
                continue;
            }
            if (inBatch(s.finger))
            {
                // The call stands left of || so that it runs even when something was delivered
                // before.
                delivered = deliverBatch(batch) || delivered;
                batch.clear();
            }
            batch.push_back(s);
            // Recorded whether or not a view takes the touch.
            if (s.phase == TouchPhase::Began)
                m_BeganThisTurn.push_back(s.finger);
        }
        if (!batch.empty())
            delivered = deliverBatch(batch) || delivered;
        // What handlers queued meanwhile comes after what was held back.
        held.insert(held.end(), m_Queue.begin(), m_Queue.end());
        m_Queue.swap(held);
        return delivered;
    }

    void TouchDispatcher::cancelAll()
    {
        // The batch is complete before delivery starts, because deliverBatch() erases from
        // m_Active. Locations can stay at their default, as a cancelled touch keeps its last one.
        std::vector<TouchSample> batch;
        for (const auto& t : m_Active)
        {
            TouchSample s;
            s.finger = t->m_Finger;
            s.phase = TouchPhase::Cancelled;
            batch.push_back(s);
        }
        if (!batch.empty())
            deliverBatch(batch);
    }

    bool TouchDispatcher::deliverBatch(const std::vector<TouchSample>& batch)
    {
        // Read once, so the event and its changed touches share one timestamp.
        const double now = m_Now ? m_Now() : 0.0;
        std::vector<Touch*> changed;
        for (const TouchSample& s : batch)
        {
            Touch* t = find(s.finger);
            if (s.phase == TouchPhase::Began)
            {
                m_Dropped.erase(std::remove(m_Dropped.begin(), m_Dropped.end(), s.finger), m_Dropped.end());
                if (t)
                    continue; // already down: a second began for one finger means nothing
                Window* w = Window::KeyWindow();
                View* target = (w && !w->hidden) ? w->hitTest(s.location) : nullptr;
                if (target && !target->multipleTouchEnabled)
                {
                    // Touches begun earlier in this same batch are already in m_Active and count
                    // as well. The refused finger is dropped, not offered to a view below.
                    bool busy = std::any_of(m_Active.begin(), m_Active.end(),
                                            [&](const std::shared_ptr<Touch>& a) { return a->m_View == target; });
                    if (busy)
                        target = nullptr;
                }
                if (!target)
                {
                    m_Dropped.push_back(s.finger);
                    continue;
                }
                auto touch = std::make_shared<Touch>();
                touch->m_Finger = s.finger;
                touch->m_Phase = TouchPhase::Began;
                touch->m_Location = touch->m_Previous = touch->m_Start = s.location;
                touch->m_View = target;
                touch->m_Window = w;
                // Fixed at the began: moving the window to another screen later does not change
                // how this touch reports force.
                touch->m_SensesForce =
                    w->screen() != nullptr && w->screen()->forceTouchCapability == ForceTouchCapability::Available;
                int taps = 1;
                // There is one last tap for all fingers and views. The distance is measured from
                // where that tap began, so a third tap is compared with the second, not with the
                // first.
                if (m_LastTap.valid && now - m_LastTap.endTime <= kTapMaxInterval &&
                    std::hypot(s.location.x - m_LastTap.location.x, s.location.y - m_LastTap.location.y) <=
                        kTapMaxDistance)
                    taps = m_LastTap.count + 1;
                touch->m_TapCount = taps;
                t = touch.get();
                m_Active.push_back(std::move(touch));
            }
            else
            {
                if (!t)
                    continue;
                // Must come before the location changes. For a cancelled or stationary sample both
                // end up equal.
                t->m_Previous = t->m_Location;
                if (s.phase == TouchPhase::Moved || s.phase == TouchPhase::Ended)
                    t->m_Location = s.location;
                t->m_Phase = s.phase;
                if (s.phase == TouchPhase::Ended)
                {
                    // Straight-line distance from start to end, not the length of the path. A
                    // touch from 100,100 to 200,100 travelled 100, more than 45, and so breaks the
                    // tap count.
                    double travelled = std::hypot(t->m_Location.x - t->m_Start.x, t->m_Location.y - t->m_Start.y);
                    if (travelled <= kTapMaxDistance)
                        m_LastTap = {true, t->m_Start, now, t->m_TapCount};
                    else
                        m_LastTap.valid = false;
                }
                else if (s.phase == TouchPhase::Cancelled)
                    m_LastTap.valid = false;
            }
            t->m_Timestamp = now;
            t->m_Type = s.type;
            // A stylus senses its own force on any screen; a finger's is sensed only by a
            // force-sensing screen, which reads a plain press as an average one and a lifted
            // finger as none. Other screens report no force at all.
            const bool ownForce = s.maximumPossibleForce > 0;
            const bool lifted = s.phase == TouchPhase::Ended || s.phase == TouchPhase::Cancelled;
            if (s.type == TouchType::Stylus)
            {
                t->m_Force = s.force;
                t->m_MaxForce = s.maximumPossibleForce;
            }
            else if (t->m_SensesForce)
            {
                // A plain finger gives 1 while down and 0 once lifted; a sample with force 0.25
                // and a maximum above 0 gives 0.25 in any phase.
                t->m_Force = ownForce ? s.force : lifted ? 0.0 : 1.0;
                t->m_MaxForce = ownForce ? s.maximumPossibleForce : kForceTouchMaximumForce;
            }
            else
            {
                t->m_Force = 0;
                t->m_MaxForce = 0;
            }
            t->m_MajorRadius = s.majorRadius;
            t->m_Altitude = s.altitudeAngle;
            t->m_Azimuth = s.azimuthAngle;
            if (std::find(changed.begin(), changed.end(), t) == changed.end())
                changed.push_back(t);
        }
        // Happens when all samples were for fingers that are not down, repeated a began, or found
        // no view.
        if (changed.empty())
            return false;

        TouchEvent event;
        event.m_Timestamp = now;
        for (auto& t : m_Active)
        {
            if (std::find(changed.begin(), changed.end(), t.get()) == changed.end())
            {
                // Without this a finger that moved in the last event would still read as moved,
                // with its old step between previous and current location.
                t->m_Phase = TouchPhase::Stationary;
                t->m_Previous = t->m_Location;
            }
            event.m_All.push_back(t.get());
        }

        std::vector<View*> views;
        for (Touch* t : changed)
            if (t->m_View && std::find(views.begin(), views.end(), t->m_View) == views.end())
                views.push_back(t->m_View);
        for (View* v : views)
        {
            // A stationary sample refreshes its touch and counts as delivered, but matches none of
            // these phases, so it calls no handler.
            const TouchPhase order[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled};
            for (TouchPhase phase : order)
            {
                // Rebuilt for each phase from the touches' current views: after a handler destroys
                // v and forgetView() has cleared the pointers, the set is empty and v is not
                // called.
                TouchSet set;
                for (Touch* t : changed)
                    if (t->m_View == v && t->m_Phase == phase)
                        set.push_back(t);
                if (set.empty())
                    continue;
                // A handler may destroy views; re-check that v still has touches.
                if (std::none_of(changed.begin(), changed.end(), [&](Touch* t) { return t->m_View == v; }))
                    break;
                switch (phase)
                {
                case TouchPhase::Began:
                    v->touchesBegan(set, event);
                    break;
                case TouchPhase::Moved:
                    v->touchesMoved(set, event);
                    break;
                case TouchPhase::Ended:
                    v->touchesEnded(set, event);
                    break;
                default:
                    v->touchesCancelled(set, event);
                    break;
                }
            }
        }

        // Dropping the list's reference frees a touch unless someone retained it.
        m_Active.erase(std::remove_if(m_Active.begin(), m_Active.end(),
                                      [](const std::shared_ptr<Touch>& t) {
                                          return t->m_Phase == TouchPhase::Ended || t->m_Phase == TouchPhase::Cancelled;
                                      }),
                       m_Active.end());
        return true;
    }
} // namespace hk
