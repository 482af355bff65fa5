#pragma once
// The main run loop, driven by the host clock. One turn:
//   1. the clock advances to the next tick (interval: the fastest active display link,
//      else one frame at the screen's maximum rate);
//   2. the turn hook runs (scripts inject this tick's input here);
//   3. tasks posted before this turn, and delayed tasks now due, run in post order;
//   4. pending input is delivered (the input handler);
//   5. the layout hook runs (views marked for layout are laid out);
//   6. every active display link whose frame is due fires.
// acceptInput() is the "accept input now, don't wait" pass: it runs step 4 at once.
// Thread: main thread only, except post(), which any thread may call.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace hk
{
    class DisplayLink;
    class HostClock;

    class RunLoop
    {
      public:
        using Task = std::function<void()>;

        // Null `clock`: the process clock (MainClock) at each use.
        explicit RunLoop(HostClock* clock = nullptr, int maximumFramesPerSecond = 60);
        ~RunLoop();

        // The application's run loop (or a built-in one on the process clock).
        static RunLoop& Main();

        HostClock& clock() const;
        void setMaximumFramesPerSecond(int fps) { m_MaxFps = fps > 0 ? fps : 60; }
        int maximumFramesPerSecond() const { return m_MaxFps; }

        // Runs `task` in the next turn (after `delaySeconds` on the clock when > 0).
        void post(Task task, double delaySeconds = 0);

        void setTurnHook(std::function<void(uint64_t turn)> hook) { m_TurnHook = std::move(hook); }
        // Returns whether anything was delivered.
        void setInputHandler(std::function<bool()> handler) { m_Input = std::move(handler); }
        void setLayoutHook(Task hook) { m_Layout = std::move(hook); }

        void runTurn();
        bool acceptInput();

        uint64_t turnCount() const { return m_Turns; }
        // Display-link callbacks made so far (all links).
        uint64_t framesFired() const { return m_Frames; }
        size_t pendingTaskCount() const;

      private:
        friend class DisplayLink;
        void add(DisplayLink* link);
        void remove(DisplayLink* link);

        struct Pending
        {
            Task task;
            int64_t dueNs;
            uint64_t seq;
        };

        HostClock* m_Clock;
        int m_MaxFps;
        mutable std::mutex m_TaskMutex;
        std::vector<Pending> m_Tasks;
        uint64_t m_Seq = 0;
        std::vector<DisplayLink*> m_Links;
        std::function<void(uint64_t)> m_TurnHook;
        std::function<bool()> m_Input;
        Task m_Layout;
        uint64_t m_Turns = 0;
        uint64_t m_Frames = 0;
    };
} // namespace hk
