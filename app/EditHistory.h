#pragma once
// The studio's two undo histories, each with its redo history, kept on the undo side
// (UndoStack) and the redo side (RedoStack).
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
// A deleted frame: the delete leaves a record of the frame (where it stood, its picture and
// thumbnail) for the frame that became current. When no picture of that frame is left to undo,
// an undo brings the deleted frame back and a redo deletes it again. The record lives as long
// as the snapshots of the frame it was left for: any other frame change drops it.
//
// Main thread only.

#include "app/HistoryStacks.h"
#include "app/StudioDocument.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace studio
{
    class EditHistory
    {
      public:
        explicit EditHistory(size_t snapshotByteCap = size_t(64) << 20)
            : m_Undo(snapshotByteCap), m_Redo(snapshotByteCap)
        {
        }

        const UndoStack& undo() const { return m_Undo; }
        const RedoStack& redo() const { return m_Redo; }

        // ---- strokes
        // A new stroke begins: it joins the undo list and the redo list empties.
        void PushStroke(StrokeId stroke);
        // The newest live stroke of the undo list, moved to the redo list; 0 when none is left.
        // Dead entries met on the way are dropped. The snapshot taken after it goes with it.
        StrokeId UndoStroke(const std::function<bool(StrokeId)>& alive);
        StrokeId RedoStroke(const std::function<bool(StrokeId)>& alive);
        void ClearStrokes();
        const std::vector<StrokeId>& undoStrokes() const { return m_Undo.strokes(); }
        const std::vector<StrokeId>& redoStrokes() const { return m_Redo.strokes(); }

        // ---- snapshots
        // A snapshot of `frame`; entries of another frame are dropped first. The redo list
        // empties unless `keepRedo`.
        void PushSnapshot(int32_t frame, PngBytes image, bool keepRedo = false, StrokeId stroke = 0);
        // The picture to write back into `frame` (the entry below the newest), or null when
        // fewer than two entries of that frame exist.
        PngBytes UndoSnapshot(int32_t frame);
        // The picture the last undo replaced, put back on the undo list; null when none.
        PngBytes RedoSnapshot(int32_t frame);
        void ClearSnapshots();
        // Whether an undo or a redo of `frame` would change anything.
        bool CanUndoSnapshot(int32_t frame) const;
        bool CanRedoSnapshot(int32_t frame) const;

        // ---- a deleted frame
        // Empties both snapshot lists, then keeps the record for `d.leftFor`.
        void FrameDeleted(DeletedFrame d);
        // The frame to bring back when `frame` has no picture left to undo; the record moves
        // to the redo side, where it waits for `position` to be current.
        const DeletedFrame* deletedFrame() const { return m_Undo.deleted ? &*m_Undo.deleted : nullptr; }
        const DeletedFrame* restoredFrame() const { return m_Redo.restored ? &*m_Redo.restored : nullptr; }
        std::optional<DeletedFrame> TakeDeleted(int32_t frame);
        std::optional<DeletedFrame> TakeRestored(int32_t frame);
        // After the undo brought the frame back (its snapshots emptied by the frame change).
        void FrameRestored(DeletedFrame d);

        const std::vector<Snapshot>& undoSnapshots() const { return m_Undo.snapshots(); }
        const std::vector<Snapshot>& redoSnapshots() const { return m_Redo.snapshots(); }
        size_t undoSnapshotBytes() const { return m_Undo.snapshotBytes(); }
        size_t redoSnapshotBytes() const { return m_Redo.snapshotBytes(); }
        size_t snapshotByteCap() const { return m_Undo.snapshotByteCap(); }

        // Pictures still being encoded (stand-ins) get their bytes: `resolve` replaces a
        // stand-in it knows and says so. An entry whose encode failed (null) goes.
        void ResolvePictures(const std::function<bool(PngBytes&)>& resolve);

        // The current frame changed: both snapshot lists empty (the stroke lists are the
        // caller's, which destroys or bakes the strokes).
        void FrameChanged() { ClearSnapshots(); }

      private:
        void DropForeign(int32_t frame);

        UndoStack m_Undo;
        RedoStack m_Redo;
    };
} // namespace studio
