#pragma once
// The two sides of the studio's edit history: what an undo can take back (UndoStack) and what
// a redo can bring again (RedoStack). Each side keeps its stroke objects, oldest first, and its
// pictures of the current frame, capped by bytes: an append over the cap drops the oldest
// pictures, never the one just appended, so the newest edit can always be undone. EditHistory
// moves entries between the two sides. Main thread only.

#include "app/StudioDocument.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace studio
{
    using StrokeId = uint64_t;

    struct Snapshot
    {
        int32_t frame = 0;
        PngBytes image;
        // The stroke whose end it was taken after (0: another edit). Undoing that stroke by
        // hiding it moves this entry to the redo side with it, so both histories keep telling
        // the same story.
        StrokeId stroke = 0;
    };

    struct DeletedFrame
    {
        int32_t position = 0; // where the frame stood, and stands again after the undo
        int32_t leftFor = 0;  // the frame current after the delete
        PngBytes image, thumbnail;
    };

    class HistoryStack
    {
      public:
        explicit HistoryStack(size_t snapshotByteCap) : m_Cap(snapshotByteCap) {}

        const std::vector<StrokeId>& strokes() const { return m_Strokes; }
        const std::vector<Snapshot>& snapshots() const { return m_Snapshots; }
        size_t snapshotBytes() const { return m_Bytes; }
        size_t snapshotByteCap() const { return m_Cap; }

        void PushStroke(StrokeId stroke) { m_Strokes.push_back(stroke); }
        // The newest stroke still alive, taken off; dead entries met on the way are dropped.
        // 0 when none is left.
        StrokeId PopLiveStroke(const std::function<bool(StrokeId)>& alive);
        void ClearStrokes() { m_Strokes.clear(); }

        void PushSnapshot(Snapshot s);
        // A picture that travels with its stroke from the other side: not trimmed, as it was
        // counted against the cap where it came from.
        void ReceiveSnapshot(Snapshot s)
        {
            m_Bytes += PngSize(s.image);
            m_Snapshots.push_back(std::move(s));
        }
        // The newest picture, taken off (the list must not be empty).
        Snapshot PopSnapshot();
        // Whether the newest picture was taken after `stroke`.
        bool NewestTakenAfter(StrokeId stroke) const
        {
            return !m_Snapshots.empty() && m_Snapshots.back().stroke == stroke;
        }
        // Drops the pictures of every frame but `frame`.
        void KeepOnly(int32_t frame);
        size_t SnapshotsOf(int32_t frame) const;
        void ClearSnapshots();
        // Stand-ins replaced by their bytes; an entry whose encode failed (null) goes.
        void ResolvePictures(const std::function<bool(PngBytes&)>& resolve);

      private:
        size_t m_Cap;
        std::vector<StrokeId> m_Strokes;
        std::vector<Snapshot> m_Snapshots;
        size_t m_Bytes = 0;
    };

    // The undo side; it also keeps the record of a deleted frame, which an undo brings back.
    class UndoStack final : public HistoryStack
    {
      public:
        using HistoryStack::HistoryStack;
        std::optional<DeletedFrame> deleted;
    };

    // The redo side; it also keeps the record of a frame an undo brought back, which a redo
    // deletes again.
    class RedoStack final : public HistoryStack
    {
      public:
        using HistoryStack::HistoryStack;
        std::optional<DeletedFrame> restored;
    };
} // namespace studio
