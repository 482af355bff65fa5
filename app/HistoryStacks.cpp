/*
 * Keeps strokes and picture snapshots in two stacks, newest at the back. m_Bytes tracks the summed
 * PNG sizes of the snapshots, and the methods here that add, remove or replace them must keep it
 * exact, because PushSnapshot trims by it.
 */
#include "app/HistoryStacks.h"

#include <algorithm>

namespace studio
{
    StrokeId HistoryStack::PopLiveStroke(const std::function<bool(StrokeId)>& alive)
    {
        while (!m_Strokes.empty())
        {
            const StrokeId s = m_Strokes.back();
            m_Strokes.pop_back();
            // Zero or dead ids are discarded for good; without a predicate, any nonzero id counts
            // as live.
            if (s != 0 && (!alive || alive(s)))
                return s;
        }
        return 0;
    }

    void HistoryStack::PushSnapshot(Snapshot s)
    {
        m_Bytes += PngSize(s.image);
        m_Snapshots.push_back(std::move(s));
        size_t drop = 0;
        // Drops the oldest first but never the newest, even if it alone exceeds the cap. With cap
        // 10 and sizes 4, 5, 6, the total falls from 15 to 11 to 6.
        while (m_Bytes > m_Cap && drop + 1 < m_Snapshots.size())
            m_Bytes -= PngSize(m_Snapshots[drop++].image);
        m_Snapshots.erase(m_Snapshots.begin(), m_Snapshots.begin() + static_cast<std::ptrdiff_t>(drop));
    }

    // There must be a snapshot to pop.
    Snapshot HistoryStack::PopSnapshot()
    {
        Snapshot newest = std::move(m_Snapshots.back());
        m_Snapshots.pop_back();
        m_Bytes -= PngSize(newest.image);
        return newest;
    }

    void HistoryStack::KeepOnly(int32_t frame)
    {
        std::erase_if(m_Snapshots, [frame](const Snapshot& s) { return s.frame != frame; });
        m_Bytes = 0;
        for (const Snapshot& s : m_Snapshots)
            m_Bytes += PngSize(s.image);
    }

    size_t HistoryStack::SnapshotsOf(int32_t frame) const
    {
        return static_cast<size_t>(std::count_if(m_Snapshots.begin(), m_Snapshots.end(),
                                                 [frame](const Snapshot& s) { return s.frame == frame; }));
    }

    void HistoryStack::ClearSnapshots()
    {
        m_Snapshots.clear();
        m_Bytes = 0;
    }

    void HistoryStack::ResolvePictures(const std::function<bool(PngBytes&)>& resolve)
    {
        bool changed = false;
        // resolve stands left of || so it runs for each snapshot, even after one has changed.
        for (Snapshot& e : m_Snapshots)
            changed = resolve(e.image) || changed;
        if (!changed)
            return;
        std::erase_if(m_Snapshots, [](const Snapshot& e) { return !e.image; });
        m_Bytes = 0;
        for (const Snapshot& s : m_Snapshots)
            m_Bytes += PngSize(s.image);
    }
} // namespace studio
