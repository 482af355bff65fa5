#include "app/EditHistory.h"

#include <algorithm>

namespace studio
{
    namespace
    {
        StrokeId PopLive(std::vector<StrokeId>& from, const std::function<bool(StrokeId)>& alive)
        {
            while (!from.empty())
            {
                const StrokeId s = from.back();
                from.pop_back();
                if (s != 0 && (!alive || alive(s)))
                    return s;
            }
            return 0;
        }

        // The newest entry of one list goes to the end of the other.
        void MoveNewest(std::vector<Snapshot>& from, size_t& fromBytes, std::vector<Snapshot>& to, size_t& toBytes)
        {
            toBytes += PngSize(from.back().image);
            fromBytes -= PngSize(from.back().image);
            to.push_back(std::move(from.back()));
            from.pop_back();
        }

        size_t Bytes(const std::vector<Snapshot>& list)
        {
            size_t total = 0;
            for (const Snapshot& s : list)
                total += PngSize(s.image);
            return total;
        }
    } // namespace

    void EditHistory::PushStroke(StrokeId stroke)
    {
        if (stroke == 0)
            return;
        m_UndoStrokes.push_back(stroke);
        m_RedoStrokes.clear();
    }

    StrokeId EditHistory::UndoStroke(const std::function<bool(StrokeId)>& alive)
    {
        const StrokeId s = PopLive(m_UndoStrokes, alive);
        if (s == 0)
            return 0;
        m_RedoStrokes.push_back(s);
        if (!m_UndoSnapshots.empty() && m_UndoSnapshots.back().stroke == s)
            MoveNewest(m_UndoSnapshots, m_UndoBytes, m_RedoSnapshots, m_RedoBytes);
        return s;
    }

    StrokeId EditHistory::RedoStroke(const std::function<bool(StrokeId)>& alive)
    {
        const StrokeId s = PopLive(m_RedoStrokes, alive);
        if (s == 0)
            return 0;
        m_UndoStrokes.push_back(s);
        if (!m_RedoSnapshots.empty() && m_RedoSnapshots.back().stroke == s)
            MoveNewest(m_RedoSnapshots, m_RedoBytes, m_UndoSnapshots, m_UndoBytes);
        return s;
    }

    void EditHistory::ClearStrokes()
    {
        m_UndoStrokes.clear();
        m_RedoStrokes.clear();
    }

    void EditHistory::Append(std::vector<Snapshot>& list, size_t& bytes, Snapshot s)
    {
        bytes += PngSize(s.image);
        list.push_back(std::move(s));
        size_t drop = 0;
        while (bytes > m_Cap && drop + 1 < list.size())
            bytes -= PngSize(list[drop++].image);
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(drop));
    }

    void EditHistory::DropForeign(int32_t frame)
    {
        if (m_Deleted && m_Deleted->leftFor != frame)
            m_Deleted.reset();
        if (m_Restored && m_Restored->position != frame)
            m_Restored.reset();
        auto foreign = [frame](const Snapshot& s) { return s.frame != frame; };
        m_UndoSnapshots.erase(std::remove_if(m_UndoSnapshots.begin(), m_UndoSnapshots.end(), foreign),
                              m_UndoSnapshots.end());
        m_RedoSnapshots.erase(std::remove_if(m_RedoSnapshots.begin(), m_RedoSnapshots.end(), foreign),
                              m_RedoSnapshots.end());
        m_UndoBytes = Bytes(m_UndoSnapshots);
        m_RedoBytes = Bytes(m_RedoSnapshots);
    }

    void EditHistory::PushSnapshot(int32_t frame, PngBytes image, bool keepRedo, StrokeId stroke)
    {
        if (!image)
            return;
        DropForeign(frame);
        Append(m_UndoSnapshots, m_UndoBytes, Snapshot{frame, std::move(image), stroke});
        if (!keepRedo)
        {
            m_RedoSnapshots.clear();
            m_RedoBytes = 0;
            // A new edit of the restored frame: deleting it again would lose the edit.
            m_Restored.reset();
        }
    }

    PngBytes EditHistory::UndoSnapshot(int32_t frame)
    {
        DropForeign(frame);
        if (m_UndoSnapshots.size() < 2)
            return nullptr;
        PngBytes restored = m_UndoSnapshots[m_UndoSnapshots.size() - 2].image;
        Snapshot newest = std::move(m_UndoSnapshots.back());
        m_UndoSnapshots.pop_back();
        m_UndoBytes -= PngSize(newest.image);
        Append(m_RedoSnapshots, m_RedoBytes, std::move(newest));
        return restored;
    }

    PngBytes EditHistory::RedoSnapshot(int32_t frame)
    {
        DropForeign(frame);
        if (m_RedoSnapshots.empty())
            return nullptr;
        Snapshot entry = std::move(m_RedoSnapshots.back());
        m_RedoSnapshots.pop_back();
        m_RedoBytes -= PngSize(entry.image);
        PngBytes image = entry.image;
        Append(m_UndoSnapshots, m_UndoBytes, std::move(entry));
        return image;
    }

    void EditHistory::ClearSnapshots()
    {
        m_UndoSnapshots.clear();
        m_RedoSnapshots.clear();
        m_UndoBytes = m_RedoBytes = 0;
        m_Deleted.reset();
        m_Restored.reset();
    }

    void EditHistory::ResolvePictures(const std::function<bool(PngBytes&)>& resolve)
    {
        auto settle = [&](std::vector<Snapshot>& list, size_t& bytes)
        {
            bool changed = false;
            for (Snapshot& e : list)
                changed = resolve(e.image) || changed;
            if (!changed)
                return;
            std::erase_if(list, [](const Snapshot& e) { return !e.image; });
            bytes = Bytes(list);
        };
        settle(m_UndoSnapshots, m_UndoBytes);
        settle(m_RedoSnapshots, m_RedoBytes);
        for (std::optional<DeletedFrame>* d : {&m_Deleted, &m_Restored})
            if (*d)
            {
                resolve((*d)->thumbnail); // a failed one is made again from the picture
                if (resolve((*d)->image) && !(*d)->image)
                    d->reset();
            }
    }

    bool EditHistory::CanUndoSnapshot(int32_t frame) const
    {
        const auto own = std::count_if(m_UndoSnapshots.begin(), m_UndoSnapshots.end(),
                                       [frame](const Snapshot& s) { return s.frame == frame; });
        return own >= 2 || (m_Deleted && m_Deleted->leftFor == frame);
    }

    bool EditHistory::CanRedoSnapshot(int32_t frame) const
    {
        return std::any_of(m_RedoSnapshots.begin(), m_RedoSnapshots.end(),
                           [frame](const Snapshot& s) { return s.frame == frame; }) ||
               (m_Restored && m_Restored->position == frame);
    }

    void EditHistory::FrameDeleted(DeletedFrame d)
    {
        ClearSnapshots();
        if (d.image)
            m_Deleted = std::move(d);
    }

    void EditHistory::FrameRestored(DeletedFrame d)
    {
        ClearSnapshots();
        m_Restored = std::move(d);
    }

    std::optional<DeletedFrame> EditHistory::TakeDeleted(int32_t frame)
    {
        DropForeign(frame);
        std::optional<DeletedFrame> d;
        d.swap(m_Deleted);
        return d;
    }

    std::optional<DeletedFrame> EditHistory::TakeRestored(int32_t frame)
    {
        DropForeign(frame);
        std::optional<DeletedFrame> d;
        d.swap(m_Restored);
        return d;
    }
} // namespace studio
