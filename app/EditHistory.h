#pragma once
// The studio's two undo histories, each with its redo history.
//
// Strokes: the live stroke objects not yet baked into the frame, oldest first. Undo hides the
// newest, redo shows it again; the same stroke travels between the lists. A stroke that was
// destroyed behind the history's back (a capture, a frame change) is a dead entry: the steps
// skip and drop it instead of handing it out.
//
// Snapshots: pictures of the current frame taken after edits. Every entry carries the frame it
// was taken on, and both snapshot lists are emptied whenever the current frame changes (and on
// new, load, insert, delete and background-mode switches), so a snapshot never lands in another
// frame. An undo writes the entry below the newest back and moves the newest to the redo list; a
// redo puts it back, so undo then redo keeps the length. Each list is capped by bytes: a push
// over the cap drops the oldest entries (never the one just pushed).
//
// Main thread only.

#include "app/StudioDocument.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace studio
{
    using StrokeId = uint64_t;

    struct Snapshot
    {
        int32_t frame = 0;
        PngBytes image;
    };

    class EditHistory
    {
      public:
        explicit EditHistory(size_t snapshotByteCap = size_t(64) << 20) : m_Cap(snapshotByteCap) {}

        // ---- strokes
        // A new stroke begins: it joins the undo list and the redo list empties.
        void PushStroke(StrokeId stroke);
        // The newest live stroke of the undo list, moved to the redo list; 0 when none is left.
        // Dead entries met on the way are dropped.
        StrokeId UndoStroke(const std::function<bool(StrokeId)>& alive);
        StrokeId RedoStroke(const std::function<bool(StrokeId)>& alive);
        void ClearStrokes();
        const std::vector<StrokeId>& undoStrokes() const { return m_UndoStrokes; }
        const std::vector<StrokeId>& redoStrokes() const { return m_RedoStrokes; }

        // ---- snapshots
        // A snapshot of `frame`; entries of another frame are dropped first. The redo list
        // empties unless `keepRedo`.
        void PushSnapshot(int32_t frame, PngBytes image, bool keepRedo = false);
        // The picture to write back into `frame` (the entry below the newest), or null when
        // fewer than two entries of that frame exist.
        PngBytes UndoSnapshot(int32_t frame);
        // The picture the last undo replaced, put back on the undo list; null when none.
        PngBytes RedoSnapshot(int32_t frame);
        void ClearSnapshots();
        const std::vector<Snapshot>& undoSnapshots() const { return m_UndoSnapshots; }
        const std::vector<Snapshot>& redoSnapshots() const { return m_RedoSnapshots; }
        size_t undoSnapshotBytes() const { return m_UndoBytes; }
        size_t redoSnapshotBytes() const { return m_RedoBytes; }
        size_t snapshotByteCap() const { return m_Cap; }

        // The current frame changed: both snapshot lists empty (the stroke lists are the
        // caller's, which destroys or bakes the strokes).
        void FrameChanged() { ClearSnapshots(); }

      private:
        void Append(std::vector<Snapshot>& list, size_t& bytes, Snapshot s);
        void DropForeign(int32_t frame);

        size_t m_Cap;
        std::vector<StrokeId> m_UndoStrokes, m_RedoStrokes;
        std::vector<Snapshot> m_UndoSnapshots, m_RedoSnapshots;
        size_t m_UndoBytes = 0, m_RedoBytes = 0;
    };
} // namespace studio
