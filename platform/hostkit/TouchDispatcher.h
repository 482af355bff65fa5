#pragma once
// Turns touch samples into touch events for views, as the system would: each sample
// changes one finger's touch; samples are grouped into one event until a finger
// repeats; a began touch goes to the key window's hit-test view and stays with that
// view; unchanged touches are stationary in the event; handlers are called per view in
// the order began, moved, ended, cancelled. Tap counts continue when a touch begins
// within kTapMaxInterval seconds of the previous tap's end and kTapMaxDistance points
// of where it began.
// A finger's began is delivered alone in its turn: whatever follows it for that finger
// (moves, the end, a new press) waits for the next turn. The engine reads touches once
// per display refresh and reports a touch that began and moved in one refresh as began
// where it moved to; holding the rest back keeps the press where it was.
// Samples for fingers that are not down (or that no view took) are ignored.
// Thread: main thread.
#include "platform/hostkit/Touch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hk
{
    class TouchDispatcher
    {
      public:
        // `now` gives the timestamp of delivered events (host clock seconds); `turn` the
        // run loop's turn (display refresh) that is running.
        TouchDispatcher(std::function<double()> now, std::function<uint64_t()> turn);
        ~TouchDispatcher();

        void enqueue(const TouchSample& sample);
        size_t pendingCount() const { return m_Queue.size(); }
        void discardPending() { m_Queue.clear(); }
        // Delivers the queued samples in order, but for those of a finger whose began was
        // delivered in this turn, which stay queued; true when any event was delivered.
        bool deliver();
        // Cancels every active touch (focus lost), delivered at once.
        void cancelAll();
        size_t activeCount() const { return m_Active.size(); }
        // A view is going away: its touches are no longer delivered.
        void forgetView(const View* view);

      private:
        bool deliverBatch(const std::vector<TouchSample>& batch);
        Touch* find(int finger) const;

        std::function<double()> m_Now;
        std::function<uint64_t()> m_Turn;
        std::vector<TouchSample> m_Queue;
        // Fingers whose began was delivered in turn m_BeganTurn.
        std::vector<int> m_BeganThisTurn;
        uint64_t m_BeganTurn = 0;
        std::vector<std::shared_ptr<Touch>> m_Active;
        std::vector<int> m_Dropped; // fingers whose began no view took
        struct LastTap
        {
            bool valid = false;
            Point location;
            double endTime = 0;
            int count = 0;
        } m_LastTap;
    };
} // namespace hk
