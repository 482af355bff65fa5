#pragma once
// The studio's editing logic: the frame navigator, the frame strip's model and commands, the
// undo histories and playback state, over one StudioDocument. The behaviours of the drawing
// screen (the frame strip, the undo and redo buttons, the UI manager) are thin shells around
// one StudioEditor, which keeps the frames model (FrameManager) and the navigator
// (FrameNavigator); what they draw, render and read back goes through the
// StudioCanvas they implement, so every rule here runs without the engine.
//
// Every command checks its frame numbers and its guards first and answers with a status;
// anything but Done changed nothing (beyond the capture a frame change commits first, as the
// user expects: leaving a frame never loses a stroke). Flags that span a command are cleared on
// every exit path. Commands that animate the strip (insert, delete, add) stay `blocked` until the
// screen reports SlideFinished; copy and paste until FeedbackFinished.
//
// Main thread only.

#include "app/CanvasEncodes.h"
#include "app/EditHistory.h"
#include "app/FrameManager.h"
#include "app/FrameNavigator.h"
#include "app/StudioCover.h"
#include "app/StudioDocument.h"

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

namespace studio
{
    enum class InsertMode
    {
        DuplicateFrame = 100, // the inserted frame repeats a stored frame
        CanvasCopy = 101,     // the inserted frame copies the working texture
    };

    enum class Toast
    {
        FrameAdded,
        FrameDuplicated,
        CanvasCopied,
        FrameDeleted,
    };

    enum class ItemFeedback
    {
        Copied,
        Pasted,
    };

    // Changes of the strip the screen mirrors in its items.
    enum class StripEdit
    {
        Rebuilt,          // every item and thumbnail anew
        Inserted,         // an item at the frame; later ones renumbered
        Deleted,          // the item of the frame removed; later ones renumbered
        Appended,         // an item at the end
        ThumbnailChanged, // the frame's thumbnail picture
        Highlighted,      // the frame became current
    };

    struct CanvasCapture
    {
        PngBytes picture;   // the canvas at the stored resolution
        PngBytes thumbnail; // the same scaled to 400 x 225
    };

    // What the editor asks of the screen. Implemented by the drawing screen's behaviours and by
    // the tests' recording fake.
    class StudioCanvas
    {
      public:
        virtual ~StudioCanvas() = default;

        virtual int32_t LiveStrokeCount() const = 0;
        virtual bool IsStrokeAlive(StrokeId stroke) const = 0;
        virtual void SetStrokeVisible(StrokeId stroke, bool visible) = 0;
        virtual void DestroyStrokes() = 0;
        // Renders the canvas with its live strokes; each half only when asked for. Either half may
        // be a stand-in (IsStandIn) whose bytes TakeEncoded hands over once its encode ended.
        virtual CanvasCapture Capture(bool picture, bool thumbnail) = 0;
        // The stand-ins of finished encodes with their bytes (every one still running when wait
        // is set). A canvas that encodes on the calling thread has none.
        virtual std::vector<EncodedPicture> TakeEncoded(bool /*wait*/) { return {}; }
        // The 400 x 225 thumbnail of a stored picture.
        virtual PngBytes Thumbnail(const PngBytes& picture) = 0;
        // The working texture (the blank canvas unless a commit wrote it) as a picture.
        virtual PngBytes EncodeWorkingTexture() = 0;
        // The canvas shows the picture; null shows the working texture.
        virtual void ShowPicture(const PngBytes& picture) = 0;
        // The onion skins show these pictures (null: the working texture) ...
        virtual void ShowOnions(const PngBytes& previous, const PngBytes& next) = 0;
        // ... and are shown or hidden (playback and the eyedropper hide them).
        virtual void SetOnionsVisible(bool visible) = 0;
        // The frame label shows n; 0 shows nothing (background mode).
        virtual void SetFrameLabel(int32_t n) = 0;
        virtual void StripChanged(StripEdit edit, int32_t frame) = 0;
        virtual void ShowFrameLimitNotice() = 0;
        virtual void ShowToast(Toast toast, int32_t frame) = 0;
        virtual void ShowItemFeedback(int32_t frame, ItemFeedback feedback) = 0;
    };

    // Keyboard shortcuts of the drawing screen, in the order they are polled within a frame.
    enum class StudioCommand
    {
        PreviousFrame,
        NextFrame,
        TogglePlay,
        EraseFrame,
        QuickSave,
        RequestClearAll,
        UndoSnapshot,
        RedoSnapshot,
        CopyFrame,
        PasteFrame,
        AddFrame,
        Duplicate,
        InsertCanvasCopy,
        DeleteCurrent,
        FirstFrame,
        LastFrame,
        LargerBrush,
        SmallerBrush,
    };

    // The engine's key codes, one for each row of the host's key table.
    enum class Key : int32_t
    {
#define KOLVI_KEY(Name, code, engine, script, keysym) Name = code,
#include "platform/hostkit/KeyCodes.inc"
    };

    // One frame's keys: held and pressed this frame.
    struct KeyInput
    {
        std::vector<Key> held, pressed;
        bool Held(Key k) const;
        bool Pressed(Key k) const;
    };

    // The keyboard as the engine reports it this frame.
    class KeyboardSource
    {
      public:
        virtual ~KeyboardSource() = default;
        virtual bool AnyKeyDown() = 0;
        virtual bool Held(Key k) = 0;
        virtual bool Pressed(Key k) = 0;
    };

    // This frame's keys the shortcuts use. Most frames no key goes down and no shortcut can
    // match, so the keyboard is asked once; only a frame with a press reads the keys one by one.
    KeyInput ReadShortcutKeys(KeyboardSource& keyboard);

    // The commands the keys ask for, in polling order; each key press asks once whichever
    // modifier is held. The commands' own guards decide whether they run.
    std::vector<StudioCommand> MatchShortcuts(const KeyInput& keys);

    class StudioEditor
    {
      public:
        StudioEditor(StudioDocument& document, StudioCanvas& canvas, size_t snapshotByteCap = size_t(64) << 20);

        StudioDocument& document() { return m_Doc; }
        const StudioDocument& document() const { return m_Doc; }
        const EditHistory& history() const { return m_History; }
        const std::vector<PngBytes>& thumbnails() const { return m_Thumbnails; }
        const FrameManager& frames() const { return m_Frames; }
        const FrameNavigator& navigator() const { return m_Navigator; }
        int32_t currentFrame() const { return m_Navigator.currentFrame(); }
        int32_t highlightedFrame() const { return m_Highlighted; }
        int32_t labelShown() const { return m_Navigator.labelShown(); }
        int32_t shownFrame() const { return m_ShownFrame; }
        // The picture the last copy took; a paste needs it and the flag the copy set.
        const PngBytes& clipboardImage() const { return m_ClipboardImage; }
        bool clipboardFull() const { return m_ClipboardFull; }

        // ---- state other features set
        void SetDemonstrationRunning(bool running) { m_Demo = running; }
        bool demonstrationRunning() const { return m_Demo; }
        // A save, load or export is under way (the project store's and exporter's flags).
        void SetStoreBusy(bool busy) { m_StoreBusy = busy; }
        void SetCovered(Cover cover, bool open) { m_Covers.set(size_t(cover), open); }
        bool covered(Cover cover) const { return m_Covers.test(size_t(cover)); }
        bool suspended() const { return m_Covers.any(); }
        // A panel other than `past` holds the strip (Cover::Count: any panel). A panel's own
        // buttons act past its hold, not past another's.
        bool heldPast(Cover past) const
        {
            std::bitset<size_t(Cover::Count)> others = m_Covers;
            if (past != Cover::Count)
                others.reset(size_t(past));
            return others.any();
        }
        bool isPlaying() const { return m_Frames.isPlaying(); }
        bool backgroundMode() const { return m_Frames.backgroundMode(); }
        // Every editing command tests this before it acts.
        bool blocked() const { return blockedPast(Cover::Count); }
        // As blocked, with the hold of the panel `past` left out.
        bool blockedPast(Cover past) const;
        // No flag of a step that runs within one call (navigator step, undo and redo steps,
        // thumbnail refresh, reset) is left set.
        bool stepFlagsClear() const
        {
            return !m_Navigator.busy() && !m_UndoBusy && !m_RedoBusy && !m_Refreshing && !m_Resetting;
        }

        // Pictures of encodes that ended take their stand-ins' places (in the frames, the
        // background and the clipboard) and their thumbnails go to the strip; with wait, the
        // encodes still running are waited for first, so no stand-in is left. Saves and exports
        // call it with wait before they read the pictures; the screen without, once a frame.
        void SettleEncodes(bool wait);
        // Pictures and thumbnails still being encoded.
        size_t encodesPending() const { return m_PendingThumbs.size() + m_PendingPictures.size(); }
        bool thumbnailsPending() const { return !m_PendingThumbs.empty(); }
        // An add, copy, paste, insert or delete waits for its strip animation: an editing command
        // now is refused though it would run a moment later.
        bool settling() const { return m_Copying || m_Pasting || m_Inserting || m_Deleting || m_Adding; }

        // ---- project
        // One blank frame, current; the strip rebuilt; every history empty.
        EditStatus NewProject();
        // A loaded project's frames; frame 1 current. The strip takes the stored thumbnails
        // (entry k is frame k + 1's); a frame without one gets it made from its picture.
        EditStatus LoadFrames(std::vector<FrameEntry> frames, std::vector<PngBytes> thumbnails = {});

        // ---- navigator
        EditStatus GoTo(int32_t n);
        EditStatus Previous();
        EditStatus Next();
        // Bakes the canvas into the current frame (or the background) and refreshes its thumbnail.
        void CaptureCurrent();
        // The UI manager's add: the frame-limit notice at the limit, else what AddFrame does.
        EditStatus AppendAndAdvance();
        EditStatus JumpTo(std::string_view text);

        // ---- strip commands
        EditStatus SelectFrame(int32_t n, int32_t tapCount);
        EditStatus GoToFrame(int32_t n);
        EditStatus CopyCurrent();
        EditStatus PasteCurrent();
        EditStatus CopyFrame(int32_t n);
        EditStatus PasteFrame(int32_t n);
        EditStatus Duplicate();
        EditStatus InsertCanvasCopy();
        EditStatus InsertCopy(int32_t a, InsertMode mode);
        EditStatus AddFrame();
        // What the demonstration player drives: the same without its own refusal.
        EditStatus AddFrameForDemo();
        EditStatus DuplicateForDemo();
        EditStatus DeleteCurrent();
        EditStatus DeleteFrame(int32_t n);
        // The screen's animations ended.
        void SlideFinished();
        // The strip made anew over the frames as they stand (the demonstration's start); a slide
        // in flight ends with it, as any rebuild ends it.
        void RebuildStrip();
        void FeedbackFinished();

        // ---- strokes and undo
        // Destroys the live strokes; both stroke histories empty with them.
        void DestroyStrokes();
        // Before a stroke's object exists: the canvas as it stands becomes the state the
        // stroke's undo returns to, unless the frame's history already holds a picture.
        void StrokeBeginning();
        void BeginStroke(StrokeId stroke);
        EditStatus UndoStroke();
        EditStatus RedoStroke();
        // The undo and redo buttons: the newest live stroke when there is one, else the
        // snapshot history (a committed picture, a deleted frame).
        EditStatus Undo();
        EditStatus Redo();
        // Whether the buttons (and so the shortcuts and the double tap) have anything to do.
        bool undoInteractable() const
        {
            return !m_History.undoStrokes().empty() || m_History.CanUndoSnapshot(m_Navigator.currentFrame());
        }
        bool redoInteractable() const
        {
            return !m_History.redoStrokes().empty() || m_History.CanRedoSnapshot(m_Navigator.currentFrame());
        }
        // The canvas's picture as it stands, for the snapshot history; `after` names the stroke
        // that just ended (0 for any other edit).
        EditStatus TakeUndoSnapshot(StrokeId after = 0);
        // Hands a rendered picture to the history: nothing during an undo step; the redo list
        // empties unless a redo step is under way.
        EditStatus PushUndoSnapshot(PngBytes image, StrokeId after = 0);
        // The current frame's stored picture, the state a first undo returns to.
        EditStatus PushCurrentFrameSnapshot();
        EditStatus UndoSnapshot();
        EditStatus RedoSnapshot();
        // The double tap on the canvas: a snapshot undo once per double tap (its second touch
        // beginning), under the keyboard undo's conditions.
        EditStatus PollDoubleTap(int32_t touchCount, int32_t firstTapCount, bool firstTouchBegan);
        // The current frame's thumbnail rendered from the canvas as it stands.
        EditStatus RefreshCurrentThumbnail() { return RefreshThumbnail(m_Navigator.currentFrame()); }
        // Drops the live strokes; the next capture stores the canvas even without a stroke.
        EditStatus DiscardStrokes();
        // The working texture becomes the current frame's picture.
        EditStatus EraseFrame();

        // ---- playback and background mode
        EditStatus Play();
        // The play loop shows frame n (onions hidden).
        EditStatus ShowPlaybackFrame(int32_t n);
        EditStatus Stop();
        EditStatus ToggleBackgroundMode();

        // ---- shortcuts: runs the editing commands; UI-level ones (play, save, clear, brush
        // sizes) answer NothingToDo for the caller to carry out.
        EditStatus Run(StudioCommand command);

      private:
        struct Flag;
        void ShowFrame(int32_t n);
        void ShowOnionSkins(int32_t n);
        void SetLabel(int32_t n);
        void Highlight(int32_t n);
        void ClearHistories();
        // After the document's frames were replaced: fresh histories, the strip rebuilt, frame 1 shown.
        EditStatus ShowFromFirstFrame();
        EditStatus AddFrameRoutine();
        // The deleted frame back at its place, or deleted once more; both current afterwards.
        EditStatus RestoreDeletedFrame();
        EditStatus DeleteRestoredFrame();
        void RemoveFrame(int32_t n);
        // A button's step: the stroke history first, then the snapshot history.
        EditStatus ButtonStep(bool undo);
        EditStatus InsertAt(int32_t position, PngBytes picture, InsertMode mode);
        EditStatus RefreshThumbnail(int32_t n);
        PngBytes BlankThumbnail();
        // What a thumbnail shows: the frame's stored picture, or the canvas as it stood (the
        // picture with live strokes over it, which no other frame holding that picture shows).
        enum class ThumbnailOf
        {
            Picture,
            Canvas,
        };
        // The thumbnail of frame n (holding `picture`), now or (for a stand-in) once it is encoded.
        void SetThumbnail(int32_t n, PngBytes thumbnail, const PngBytes& picture, ThumbnailOf of);
        // The picture itself for a stand-in, waiting for the encodes (anything else as it is).
        PngBytes Settled(PngBytes picture);
        // The strip's commands refuse during the demonstration, an edit and playback.
        bool Refused() const { return m_Demo || m_Frames.isPlaying() || blocked(); }

        StudioDocument& m_Doc;
        StudioCanvas& m_Canvas;
        FrameManager m_Frames;
        FrameNavigator m_Navigator;
        EditHistory m_History;
        std::vector<PngBytes> m_Thumbnails; // entry k is frame k + 1's
        PngBytes m_BlankThumbnail;
        const std::vector<uint8_t>* m_BlankThumbnailOf = nullptr;
        PngBytes m_ClipboardImage;
        bool m_ClipboardFull = false;
        struct PendingThumbnail
        {
            PngBytes thumbnail; // a stand-in
            int32_t frame;      // the frame it was made for ...
            PngBytes picture;   // ... while it held this picture
            ThumbnailOf of;
        };
        std::vector<PendingThumbnail> m_PendingThumbs;
        // A stored stand-in and the picture it replaced, kept should its encode fail.
        std::vector<std::pair<PngBytes, PngBytes>> m_PendingPictures;
        std::vector<EncodedPicture> m_LastSettled;
        int32_t m_Highlighted = 0;
        int32_t m_ShownFrame = 1;
        bool m_CanvasChanged = false;
        bool m_Demo = false, m_StoreBusy = false;
        std::bitset<size_t(Cover::Count)> m_Covers;
        bool m_Resetting = false;
        bool m_UndoBusy = false, m_RedoBusy = false;
        bool m_Copying = false, m_Pasting = false, m_Inserting = false, m_Deleting = false, m_Adding = false,
             m_Refreshing = false;
    };

    // The invariants every edit keeps; empty when they hold, else one line per breach.
    //  - frames 1..frameCount each hold a picture; the current frame is one of them;
    //  - one thumbnail per frame, each present; the highlighted item is the current frame;
    //  - the label shows the current frame (nothing in background mode);
    //  - every snapshot belongs to the current frame;
    //  - no flag of a finished command is left set.
    std::vector<std::string_view> CheckStudioInvariants(const StudioEditor& editor);
} // namespace studio
