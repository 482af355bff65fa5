#pragma once
// Turns touch samples into touch events for views, as the system would: each sample
// changes one finger's touch; samples are grouped into one event until a finger
// repeats; a began touch goes to the key window's hit-test view and stays with that
// view; unchanged touches are stationary in the event; handlers are called per view in
// the order began, moved, ended, cancelled. Tap counts continue when a touch begins
// within kTapMaxInterval seconds of the previous tap's end and kTapMaxDistance points
// of where it began.
// Samples for fingers that are not down (or that no view took) are ignored.
// Thread: main thread.
#include "platform/hostkit/Touch.h"

#include <functional>
#include <memory>
#include <vector>

namespace hk
{
    class TouchDispatcher
    {
      public:
        // `now` gives the timestamp of delivered events (host clock seconds).
        explicit TouchDispatcher(std::function<double()> now);
        ~TouchDispatcher();

        void enqueue(const TouchSample& sample);
        size_t pendingCount() const { return m_Queue.size(); }
        void discardPending() { m_Queue.clear(); }
        // Delivers every queued sample; true when any event was delivered.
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
        std::vector<TouchSample> m_Queue;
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
