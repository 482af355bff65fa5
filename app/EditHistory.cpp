/*
 * Moves strokes, snapshots and deleted-frame records between an undo stack and a redo stack.
 * Undoing pops from one side and pushes onto the other, and redoing does the reverse, while a new
 * edit empties the redo side. Snapshot calls name the current frame and first drop whatever
 * belongs to another one. Strokes carry no frame, so clearing snapshots leaves them alone.
 */
#include "app/EditHistory.h"

namespace studio
{
    // Id 0 means "no stroke" in the results of undo and redo, so it is never stored. Redo
    // snapshots stay until PushSnapshot clears them.
    void EditHistory::PushStroke(StrokeId stroke)
    {
        if (stroke == 0)
            return;
        m_Undo.PushStroke(stroke);
        m_Redo.ClearStrokes();
    }

    StrokeId EditHistory::UndoStroke(const std::function<bool(StrokeId)>& alive)
    {
        // With strokes 5 and 7 on the list and 7 dead, 7 is dropped and 5 is returned and moved to
        // redo.
        const StrokeId s = m_Undo.PopLiveStroke(alive);
        if (s == 0)
            return 0;
        m_Redo.PushStroke(s);
        // The snapshot moves along with its stroke, so the two histories stay in step.
        if (m_Undo.NewestTakenAfter(s))
            m_Redo.ReceiveSnapshot(m_Undo.PopSnapshot());
        return s;
    }

    StrokeId EditHistory::RedoStroke(const std::function<bool(StrokeId)>& alive)
    {
        const StrokeId s = m_Redo.PopLiveStroke(alive);
        if (s == 0)
            return 0;
        m_Undo.PushStroke(s);
        if (m_Redo.NewestTakenAfter(s))
            m_Undo.ReceiveSnapshot(m_Redo.PopSnapshot());
        return s;
    }

    void EditHistory::ClearStrokes()
    {
        m_Undo.ClearStrokes();
        m_Redo.ClearStrokes();
    }

    void EditHistory::DropForeign(int32_t frame)
    {
        // The sides match on different fields: a record with position 4 and leftFor 3 survives on
        // the undo side while frame 3 is current, on the redo side while frame 4 is.
        if (m_Undo.deleted && m_Undo.deleted->leftFor != frame)
            m_Undo.deleted.reset();
        if (m_Redo.restored && m_Redo.restored->position != frame)
            m_Redo.restored.reset();
        m_Undo.KeepOnly(frame);
        m_Redo.KeepOnly(frame);
    }

    void EditHistory::PushSnapshot(int32_t frame, PngBytes image, bool keepRedo, StrokeId stroke)
    {
        // A null picture returns before anything is dropped, so both histories stay as they were.
        if (!image)
            return;
        DropForeign(frame);
        m_Undo.PushSnapshot(Snapshot{frame, std::move(image), stroke});
        if (!keepRedo)
        {
            m_Redo.ClearSnapshots();
            // A new edit of the restored frame: deleting it again would lose the edit.
            m_Redo.restored.reset();
        }
    }

    PngBytes EditHistory::UndoSnapshot(int32_t frame)
    {
        DropForeign(frame);
        const std::vector<Snapshot>& undo = m_Undo.snapshots();
        if (undo.size() < 2)
            return nullptr;
        // The newest entry is the frame as it stands, so the one below is wanted. From A, B, C
        // this returns B and moves C to redo; read after the pop, the same index would give A.
        PngBytes restored = undo[undo.size() - 2].image;
        m_Redo.PushSnapshot(m_Undo.PopSnapshot());
        return restored;
    }

    PngBytes EditHistory::RedoSnapshot(int32_t frame)
    {
        DropForeign(frame);
        if (m_Redo.snapshots().empty())
            return nullptr;
        Snapshot entry = m_Redo.PopSnapshot();
        // Copied out first, since the entry is moved from on the next line.
        PngBytes image = entry.image;
        m_Undo.PushSnapshot(std::move(entry));
        return image;
    }

    void EditHistory::ClearSnapshots()
    {
        m_Undo.ClearSnapshots();
        m_Redo.ClearSnapshots();
        m_Undo.deleted.reset();
        m_Redo.restored.reset();
    }

    void EditHistory::ResolvePictures(const std::function<bool(PngBytes&)>& resolve)
    {
        m_Undo.ResolvePictures(resolve);
        m_Redo.ResolvePictures(resolve);
        for (std::optional<DeletedFrame>* d : {&m_Undo.deleted, &m_Redo.restored})
            if (*d)
            {
                resolve((*d)->thumbnail); // a failed one is made again from the picture
                // The record goes only when its picture was resolved to null; one still unresolved
                // is kept for a later call.
                if (resolve((*d)->image) && !(*d)->image)
                    d->reset();
            }
    }

    bool EditHistory::CanUndoSnapshot(int32_t frame) const
    {
        // Being const, this counts the frame's own entries instead of dropping foreign ones. One
        // entry alone has nothing below it to return to.
        return m_Undo.SnapshotsOf(frame) >= 2 || (m_Undo.deleted && m_Undo.deleted->leftFor == frame);
    }

    bool EditHistory::CanRedoSnapshot(int32_t frame) const
    {
        return m_Redo.SnapshotsOf(frame) > 0 || (m_Redo.restored && m_Redo.restored->position == frame);
    }

    void EditHistory::FrameDeleted(DeletedFrame d)
    {
        // Clearing also resets both records, so it has to come before the new one is stored.
        ClearSnapshots();
        if (d.image)
            m_Undo.deleted = std::move(d);
    }

    void EditHistory::FrameRestored(DeletedFrame d)
    {
        ClearSnapshots();
        m_Redo.restored = std::move(d);
    }

    std::optional<DeletedFrame> EditHistory::TakeDeleted(int32_t frame)
    {
        DropForeign(frame);
        std::optional<DeletedFrame> d;
        // Swapping leaves the member empty, so the record is handed out once; a moved-from
        // optional would still count as set.
        d.swap(m_Undo.deleted);
        return d;
    }

    std::optional<DeletedFrame> EditHistory::TakeRestored(int32_t frame)
    {
        DropForeign(frame);
        std::optional<DeletedFrame> d;
        d.swap(m_Redo.restored);
        return d;
    }
} // namespace studio
