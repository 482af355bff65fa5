/*
 * Drives the host's frame loop: each turn moves the clock on by one frame, then runs the callbacks
 * in a fixed order against that single time value. Tasks wait in a mutex-guarded queue and carry a
 * due time and a sequence number, while links are raw pointers that the loop does not own and
 * keeps without a lock. A link and its loop point at each other, so the destructor clears the
 * link's side. Callbacks may post tasks and add or remove links in mid-turn, which is why runTurn
 * works from its own lists of both.
 */
#include "platform/hostkit/RunLoop.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/HostClock.h"

#include <algorithm>
#include <iterator>

namespace hk
{
    RunLoop::RunLoop(HostClock* clock, int maxFps) : m_Clock(clock), m_MaxFps(maxFps > 0 ? maxFps : 60) {}

    RunLoop::~RunLoop()
    {
        for (DisplayLink* l : m_Links)
            l->m_Loop = nullptr;
    }

    RunLoop& RunLoop::Main()
    {
        if (Application* app = Application::Shared())
            return app->runLoop();
        static RunLoop builtin;
        return builtin;
    }

    HostClock& RunLoop::clock() const
    {
        return m_Clock ? *m_Clock : MainClock();
    }

    void RunLoop::post(Task task, double delaySeconds)
    {
        if (!task)
            return;
        int64_t due = clock().nowNanoseconds();
        if (delaySeconds > 0)
            due += int64_t(delaySeconds * 1e9);
        std::lock_guard<std::mutex> lock(m_TaskMutex);
        m_Tasks.push_back({std::move(task), due, m_Seq++});
    }

    size_t RunLoop::pendingTaskCount() const
    {
        std::lock_guard<std::mutex> lock(m_TaskMutex);
        return m_Tasks.size();
    }

    void RunLoop::add(DisplayLink* link)
    {
        if (std::find(m_Links.begin(), m_Links.end(), link) == m_Links.end())
            m_Links.push_back(link);
    }

    void RunLoop::remove(DisplayLink* link)
    {
        m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), link), m_Links.end());
    }

    bool RunLoop::acceptInput()
    {
        return m_Input ? m_Input() : false;
    }

    void RunLoop::runTurn()
    {
        HostClock& c = clock();
        int fps = 0;
        for (DisplayLink* l : m_Links)
            if (l->isValid() && !l->paused())
                fps = std::max(fps, l->effectiveFramesPerSecond(m_MaxFps));
        const int64_t now = c.advanceToNextFrame(fps > 0 ? fps : m_MaxFps);
        const uint64_t turn = m_Turns++;

        if (m_TurnHook)
            m_TurnHook(turn);

        std::vector<Pending> due;
        {
            std::lock_guard<std::mutex> lock(m_TaskMutex);
            const uint64_t limit = m_Seq;
            // The predicate is true for tasks that stay, so the ones to run gather at the tail and
            // are moved out. They run after the lock is released, because a task that calls post()
            // would otherwise lock the same non-recursive mutex twice.
            auto it = std::stable_partition(m_Tasks.begin(), m_Tasks.end(),
                                            [&](const Pending& p) { return !(p.seq < limit && p.dueNs <= now); });
            due.assign(std::make_move_iterator(it), std::make_move_iterator(m_Tasks.end()));
            m_Tasks.erase(it, m_Tasks.end());
        }
        std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.seq < b.seq; });
        for (auto& p : due)
            p.task();

        acceptInput();
        if (m_Layout)
            m_Layout();

        // Links added by this turn's tasks fire from this turn on; ones removed during a
        // callback do not fire afterwards.
        // The snapshot sits on the stack for the usual few links, so a turn allocates nothing.
        DisplayLink* fewLinks[8];
        std::vector<DisplayLink*> manyLinks;
        const size_t linkCount = m_Links.size();
        DisplayLink* const* links = fewLinks;
        if (linkCount <= std::size(fewLinks))
            std::copy(m_Links.begin(), m_Links.end(), fewLinks);
        else
            links = (manyLinks = m_Links).data();
        for (size_t i = 0; i < linkCount; ++i)
        {
            DisplayLink* l = links[i];
            // An earlier callback may have removed this link, so the pointer is looked up before
            // it is dereferenced.
            if (std::find(m_Links.begin(), m_Links.end(), l) == m_Links.end())
                continue;
            if (!l->isValid() || l->paused())
                continue;
            // At 60 turns a second, a 30 fps link has an interval near 33.3 ms and a threshold
            // near 25 ms: it is skipped 16.7 ms after firing and fires at 33.3 ms. A negative last
            // fire time bypasses the check.
            const int64_t li = l->intervalNanoseconds(m_MaxFps);
            // A quarter interval of slack keeps a real clock's jitter from skipping frames.
            if (l->m_LastFireNs >= 0 && now - l->m_LastFireNs < li - li / 4)
                continue;
            ++m_Frames;
            l->fire(now, li, m_MaxFps);
        }
    }
} // namespace hk
