/*
 * Drives a StudioEditor against a fake screen that stands pictures in as short texts, so a whole
 * edit history can be checked by comparing strings. Most tests build a document, a fake canvas and
 * an editor in that order, make or load a project, run commands and then compare statuses, frames,
 * strip and canvas. Edits that animate need their finish reported before the next edit is
 * accepted, so the tests call SlideFinished or FeedbackFinished between them. The fake can also
 * queue its encodes and release them later, which lets the same expectations cover pictures that
 * arrive late. After nearly every scenario CheckStudioInvariants has to come back empty.
 */
#include "app/StudioEditor.h"
#include "app/StudioTestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace studio;
using namespace studio::test;

namespace
{
    // The screen as the editor sees it: a shown picture ("w" is the working texture) with live
    // strokes on top. A capture's picture is the shown picture followed by "+id" for every
    // visible stroke; a thumbnail is "t:" and the picture it shows. With `deferred` a capture
    // hands out stand-ins whose bytes come with TakeEncoded: at once when waited for, else the
    // `finishing` oldest ones (a bytes-less one is an encode that failed).
    class FakeCanvas final : public StudioCanvas
    {
      public:
        bool deferred = false;
        // A budget that TakeEncoded spends, not a lasting rate: once that many encodes have been
        // handed over, further calls without wait return nothing until a test sets it again.
        size_t finishing = 0;
        // Looked at when a capture is queued, not when it is handed over, so it marks the encodes
        // started while it is set and leaves earlier ones in the queue alone.
        bool failing = false;
        std::vector<EncodedPicture> encoding;
        struct Stroke
        {
            StrokeId id;
            // An undone stroke stays in the list with this cleared, so a redo can show it again
            // under the same id.
            bool visible;
        };
        std::vector<Stroke> strokes;
        PngBytes shown;
        // Texts fixed at the moment ShowOnions is called. They don't change when an encode ends
        // later, so a test reads what the onion showed at that call.
        std::string previousOnion, nextOnion;
        bool onionsVisible = true;
        // Starts at -1 because 0 already has a meaning, a label that shows nothing; -1 tells that
        // no label was ever set.
        int32_t label = -1;
        std::vector<std::string> events;
        // Kept apart from the events, so the edit scripts can compare toasts, notices and feedback
        // without listing every change of the strip.
        std::vector<StripEdit> stripEdits;
        int32_t captures = 0;

        StrokeId Draw()
        {
            // The id is raised before it is used, so the first stroke is 1. That keeps 0 free,
            // which TakeUndoSnapshot takes to mean an edit that ended no stroke.
            strokes.push_back({++m_Next, true});
            return m_Next;
        }
        // What a picture shows, its stand-in's bytes included.
        std::string Shows(const PngBytes& p) const
        {
            for (const EncodedPicture& e : encoding)
                if (e.standIn == p)
                    return Text(e.bytes);
            return Text(p);
        }
        std::string Picture() const
        {
            // A baked stroke and a live one read the same. With strokes 1 and 2 live over the
            // blank canvas this gives w+1+2; after a capture is shown and the strokes are
            // destroyed, the picture itself reads w+1+2. Tests can therefore check what the user
            // sees without knowing which way it is held.
            std::string s = shown ? Shows(shown) : "w";
            for (const Stroke& st : strokes)
                if (st.visible)
                    s += "+" + std::to_string(st.id);
            return s;
        }

        // Hidden strokes count too: after an undo the stroke is invisible but still on the canvas,
        // and only DestroyStrokes removes it.
        int32_t LiveStrokeCount() const override { return static_cast<int32_t>(strokes.size()); }
        bool IsStrokeAlive(StrokeId id) const override
        {
            return std::any_of(strokes.begin(), strokes.end(), [id](const Stroke& s) { return s.id == id; });
        }
        void SetStrokeVisible(StrokeId id, bool visible) override
        {
            // An id that is no longer in the list changes nothing, so a call for a destroyed
            // stroke passes without effect.
            for (Stroke& s : strokes)
                if (s.id == id)
                    s.visible = visible;
        }
        void DestroyStrokes() override { strokes.clear(); }
        CanvasCapture Capture(bool picture, bool thumbnail) override
        {
            ++captures;
            CanvasCapture c;
            // Picture and thumbnail are queued as two encodes, the picture first. A test that lets
            // one finish at a time can therefore see a frame with its picture in and its thumbnail
            // still outstanding.
            if (picture)
                c.picture = Deferred(Pic(Picture()));
            if (thumbnail)
                c.thumbnail = Deferred(Pic("t:" + Picture()));
            return c;
        }
        std::vector<EncodedPicture> TakeEncoded(bool wait) override
        {
            // With wait the budget is ignored and the whole queue goes. Without it the smaller
            // number wins: a budget of 2 and three queued encodes hand over two, one stays, and
            // the budget falls to 0.
            const size_t n = wait ? encoding.size() : std::min(finishing, encoding.size());
            std::vector<EncodedPicture> done(encoding.begin(), encoding.begin() + ptrdiff_t(n));
            encoding.erase(encoding.begin(), encoding.begin() + ptrdiff_t(n));
            finishing -= std::min(finishing, n);
            for (const EncodedPicture& e : done)
                if (shown == e.standIn)
                    shown = e.bytes;
            return done;
        }
        // Answers at once even when captures are deferred, and reads the picture's own bytes
        // instead of searching the queue. Making a thumbnail from a stored picture is thus never a
        // pending encode in these tests.
        PngBytes Thumbnail(const PngBytes& picture) override { return Pic("t:" + Text(picture)); }
        // The fake's working texture never changes, so a blank frame, an erased frame and a canvas
        // copy all read w.
        PngBytes EncodeWorkingTexture() override { return Pic("w"); }
        void ShowPicture(const PngBytes& picture) override { shown = picture; }
        void ShowOnions(const PngBytes& previous, const PngBytes& next) override
        {
            // The null test is on the handle: no neighbour reads "working". A neighbour whose
            // queued encode failed has a handle but null bytes, and goes through Shows instead,
            // which gives the different text that the encode test expects.
            previousOnion = previous ? Shows(previous) : "working";
            nextOnion = next ? Shows(next) : "working";
        }
        void SetOnionsVisible(bool visible) override { onionsVisible = visible; }
        void SetFrameLabel(int32_t n) override { label = n; }
        void StripChanged(StripEdit edit, int32_t) override { stripEdits.push_back(edit); }
        void ShowFrameLimitNotice() override { events.push_back("limit"); }
        void ShowToast(Toast toast, int32_t frame) override
        {
            // Indexed by the value of Toast, so the entries must stay in the order of that enum; a
            // new toast needs its name at the same position.
            const char* names[] = {"added", "duplicated", "canvas copied", "deleted"};
            events.push_back(std::string(names[static_cast<int>(toast)]) + " " + std::to_string(frame));
        }
        void ShowItemFeedback(int32_t frame, ItemFeedback f) override
        {
            events.push_back(std::string(f == ItemFeedback::Copied ? "copied " : "pasted ") + std::to_string(frame));
        }

      private:
        PngBytes Deferred(PngBytes bytes)
        {
            if (!deferred)
                return bytes;
            PngBytes standIn = MakePng({});
            // A failure keeps its entry in the queue with null bytes. The editor thus still hears
            // that the encode ended and can stop waiting for it.
            encoding.push_back({standIn, failing ? nullptr : std::move(bytes)});
            return standIn;
        }
        // Never set back, not even when the strokes are destroyed. An id is used once for each
        // canvas, so w+1 w+2 shows which stroke went to which frame.
        StrokeId m_Next = 0;
    };

    enum class Op
    {
        Draw,     // a stroke begins
        Add,      // the Return key / add tile
        Append,   // the UI manager's add
        Slide,    // the strip's slide ended
        Feedback, // the item feedback ended
        Prev,
        Next,
        GoToFrame, // arg: frame
        Select,    // arg: frame * 10 + taps
        UndoStroke,
        RedoStroke,
        Snap,      // an undo snapshot of the canvas
        FrameSnap, // the stored picture as the first snapshot
        UndoSnap,
        RedoSnap,
        Duplicate,
        CanvasCopy,
        DeleteCurrent,
        DeleteFrame, // arg: frame
        Copy,
        Paste,
        Play,
        PlayFrame, // arg: frame
        Stop,
        Jump, // text
        New,
        Discard,
        Erase,
        Background,
        Capture,
        Store, // arg 1: a save starts, 0: it ends
    };

    struct Step
    {
        Op op;
        // Defaults to success, so a step written as its op alone also asserts that the command was
        // carried out. Refusals have to be spelled out in the script.
        EditStatus status = EditStatus::Done;
        int32_t arg = 0;
        const char* text = "";
    };

    struct Sequence
    {
        const char* name;
        // Given to the document as its frame limit. Rows that test the limit set it to 1 or 2, so
        // that the notice is reached after one add or none.
        int32_t maxFrames;
        std::vector<Step> steps;
        const char* pictures; // frames 1..n after the last step
        int32_t current;
        // Compared whole and in order, so an extra toast fails as well as a missing one. In the
        // row where a deleted frame returns and goes again, "deleted 2" stands twice: the redo
        // announces the deletion, while the undo that brings the frame back announces nothing.
        std::vector<std::string> events;
    };

    constexpr EditStatus kDone = EditStatus::Done;
    constexpr EditStatus kBlocked = EditStatus::Blocked;
    constexpr EditStatus kNone = EditStatus::NothingToDo;

    EditStatus RunStep(StudioEditor& e, FakeCanvas& c, const Step& s)
    {
        switch (s.op)
        {
        case Op::Draw:
            // Must run before the fake adds the stroke. It takes the canvas as the state to return
            // to; called after Draw it would already contain the new stroke, and a snapshot undo
            // could not get back to w.
            e.StrokeBeginning();
            e.BeginStroke(c.Draw());
            return kDone;
        case Op::Add:
            return e.AddFrame();
        case Op::Append:
            return e.AppendAndAdvance();
        case Op::Slide:
            // Reports the end of the strip's animation. A script that leaves this out after an
            // add, insert or delete gets Blocked from the next editing command, which several rows
            // use on purpose. Commands without a result answer Done here to match the default of a
            // step.
            e.SlideFinished();
            return kDone;
        case Op::Feedback:
            e.FeedbackFinished();
            return kDone;
        case Op::Prev:
            return e.Previous();
        case Op::Next:
            return e.Next();
        case Op::GoToFrame:
            return e.GoToFrame(s.arg);
        case Op::Select:
            // Splits the packed argument: 21 is frame 2 with one tap, 12 is frame 1 with two. The
            // tap count has to stay below ten.
            return e.SelectFrame(s.arg / 10, s.arg % 10);
        case Op::UndoStroke:
            return e.UndoStroke();
        case Op::RedoStroke:
            return e.RedoStroke();
        case Op::Snap:
            return e.TakeUndoSnapshot();
        case Op::FrameSnap:
            return e.PushCurrentFrameSnapshot();
        case Op::UndoSnap:
            return e.UndoSnapshot();
        case Op::RedoSnap:
            return e.RedoSnapshot();
        case Op::Duplicate:
            return e.Duplicate();
        case Op::CanvasCopy:
            return e.InsertCanvasCopy();
        case Op::DeleteCurrent:
            return e.DeleteCurrent();
        case Op::DeleteFrame:
            return e.DeleteFrame(s.arg);
        case Op::Copy:
            return e.CopyCurrent();
        case Op::Paste:
            return e.PasteCurrent();
        case Op::Play:
            return e.Play();
        case Op::PlayFrame:
            return e.ShowPlaybackFrame(s.arg);
        case Op::Stop:
            return e.Stop();
        case Op::Jump:
            return e.JumpTo(s.text);
        case Op::New:
            return e.NewProject();
        case Op::Discard:
            return e.DiscardStrokes();
        case Op::Erase:
            return e.EraseFrame();
        case Op::Background:
            return e.ToggleBackgroundMode();
        case Op::Capture:
            e.CaptureCurrent();
            return kDone;
        case Op::Store:
            e.SetStoreBusy(s.arg != 0);
            return kDone;
        }
        // Reached by no named op, since every case returns. Leaving out a default lets a compiler
        // warn when an op is added without its case.
        return kNone;
    }

    // A stroke drawn and ended as the screen does it: the canvas before it and with it go to
    // the snapshot history.
    EditStatus DrawStroke(StudioEditor& e, FakeCanvas& c)
    {
        // Same order as a stroke on the screen: base state, stroke object, registration, then the
        // picture with the stroke in it. Passing the id with the snapshot ties that picture to its
        // stroke, which the tests mixing buttons and keys depend on.
        e.StrokeBeginning();
        const StrokeId id = c.Draw();
        e.BeginStroke(id);
        return e.TakeUndoSnapshot(id);
    }

    // Thumbnails must show what their frame holds whenever the canvas is not mid-edit.
    void ExpectThumbnailsFollowFrames(const StudioEditor& e)
    {
        // Reads bytes on both sides, so the encodes must be settled before the call. Frame n's
        // thumbnail is entry n - 1; a frame holding w+1 must have t:w+1.
        for (int32_t n = 1; n <= e.document().frameCount(); ++n)
            EXPECT_EQ(Text(e.thumbnails()[size_t(n - 1)]), "t:" + Text(e.document().GetFrame(n)->image))
                << "frame " << n;
    }
} // namespace

// Each row is a script of steps with the status expected from each, then the stored pictures, the
// current frame and the events. A new rule for a command usually needs only another row. A status
// checked at the step itself shows that a refusal happened there, not merely that the end result
// came out right.
TEST(StudioEditorTest, EditScriptsKeepTheInvariants)
{
    using O = Op;
    // Expected pictures hold only what was committed. In the second row the closing Draw puts
    // stroke 2 on frame 2, but nothing captures it, so frame 2 still reads w. A refused command
    // may commit all the same: adding at a limit of 1 answers FrameLimit, yet frame 1 ends as w+1.
    // During a store a capture writes the picture but leaves the strokes live, so the undo that
    // follows it still finds one, while after an ordinary capture it finds nothing.
    const Sequence sequences[] = {
        {"a new project is one blank frame", 10, {}, "w", 1, {}},
        {"drawing then adding a frame bakes the stroke",
         10,
         {{O::Draw}, {O::Add}, {O::Slide}, {O::Draw}},
         "w+1 w",
         2,
         {"added 2"}},
        {"return adds exactly one frame per press and blocks until the slide ends",
         10,
         {{O::Add}, {O::Add, kBlocked}, {O::Slide}, {O::Add}, {O::Slide}},
         "w w w",
         3,
         {"added 2", "added 3"}},
        {"the UI manager's add makes a record before the count rises",
         10,
         {{O::Draw}, {O::Append}, {O::Slide}, {O::Draw}, {O::Prev}},
         "w+1 w+2",
         1,
         {"added 2"}},
        {"the UI manager's add at the limit only shows the notice",
         2,
         {{O::Add}, {O::Slide}, {O::Append, EditStatus::FrameLimit}},
         "w w",
         2,
         {"added 2", "limit"}},
        {"adding at the limit shows the notice and leaves nothing blocked",
         1,
         {{O::Draw}, {O::Add, EditStatus::FrameLimit}, {O::Add, EditStatus::FrameLimit}},
         "w+1",
         1,
         {"limit", "limit"}},
        {"previous on frame 1 captures and stays", 10, {{O::Draw}, {O::Prev}, {O::Prev}}, "w+1", 1, {}},
        {"next on the last frame stays", 10, {{O::Add}, {O::Slide}, {O::Draw}, {O::Next}}, "w w+1", 2, {"added 2"}},
        {"undo then redo of a stroke",
         10,
         {{O::Draw}, {O::Draw}, {O::UndoStroke}, {O::RedoStroke}, {O::UndoStroke}, {O::Add}, {O::Slide}},
         "w+1 w",
         2,
         {"added 2"}},
        {"undo with nothing drawn does nothing", 10, {{O::UndoStroke, kNone}, {O::RedoStroke, kNone}}, "w", 1, {}},
        {"a capture leaves no stroke for undo to reach",
         10,
         {{O::Draw}, {O::Capture}, {O::UndoStroke, kNone}, {O::RedoStroke, kNone}},
         "w+1",
         1,
         {}},
        {"snapshot undo needs two snapshots",
         10,
         {{O::FrameSnap}, {O::UndoSnap, kNone}, {O::Draw}, {O::Snap}, {O::UndoSnap}},
         "w",
         1,
         {}},
        {"snapshot undo then redo",
         10,
         {{O::FrameSnap}, {O::Draw}, {O::Snap}, {O::UndoSnap}, {O::RedoSnap}},
         "w+1",
         1,
         {}},
        {"snapshots never cross to another frame",
         10,
         {{O::FrameSnap},
          {O::Draw},
          {O::Snap},
          {O::Add},
          {O::Slide},
          {O::UndoSnap, kNone},
          {O::Prev},
          {O::UndoSnap, kNone},
          {O::RedoSnap, kNone}},
         "w+1 w",
         1,
         {"added 2"}},
        {"duplicate inserts after the current frame",
         10,
         {{O::Draw},
          {O::Add},
          {O::Slide},
          {O::Draw},
          {O::Add},
          {O::Slide},
          {O::GoToFrame, kDone, 2},
          {O::Duplicate},
          {O::Slide}},
         "w+1 w+2 w+2 w",
         3,
         {"added 2", "added 3", "duplicated 3"}},
        {"a double tap on the current item duplicates; on another it selects",
         10,
         {{O::Add},
          {O::Slide},
          {O::Select, kNone, 21},
          {O::Select, kDone, 11},
          {O::Select, kDone, 12},
          {O::Select, kBlocked, 12},
          {O::Slide}},
         "w w w",
         2,
         {"added 2", "duplicated 2"}},
        {"selecting a frame that is not there is refused",
         10,
         {{O::Select, EditStatus::NoSuchFrame, 21},
          {O::GoToFrame, EditStatus::NoSuchFrame, 0},
          {O::DeleteFrame, EditStatus::NoSuchFrame, 5}},
         "w",
         1,
         {}},
        {"duplicate at the limit shows the notice",
         2,
         {{O::Add}, {O::Slide}, {O::Duplicate, EditStatus::FrameLimit}, {O::CanvasCopy, EditStatus::FrameLimit}},
         "w w",
         2,
         {"added 2", "limit", "limit"}},
        {"a canvas copy inserts the working texture",
         10,
         {{O::Draw}, {O::CanvasCopy}, {O::Slide}},
         "w+1 w",
         2,
         {"canvas copied 2"}},
        {"delete refuses the only frame",
         10,
         {{O::DeleteCurrent, EditStatus::LastFrame}, {O::DeleteFrame, EditStatus::LastFrame, 1}},
         "w",
         1,
         {}},
        {"deleting the last of several makes the new last current",
         10,
         {{O::Draw}, {O::Add}, {O::Slide}, {O::Draw}, {O::Add}, {O::Slide}, {O::Draw}, {O::DeleteCurrent}, {O::Slide}},
         "w+1 w+2",
         2,
         {"added 2", "added 3", "deleted 3"}},
        {"deleting frame 1 of 3 makes the former frame 2 current",
         10,
         {{O::Draw},
          {O::Add},
          {O::Slide},
          {O::Draw},
          {O::Add},
          {O::Slide},
          {O::Draw},
          {O::GoToFrame, kDone, 1},
          {O::DeleteCurrent},
          {O::Slide}},
         "w+2 w+3",
         1,
         {"added 2", "added 3", "deleted 1"}},
        {"a deleted frame comes back with undo as it was seen, strokes and all, and goes again with redo",
         10,
         {{O::Add},
          {O::Slide},
          {O::FrameSnap},
          {O::Draw},
          {O::Snap},
          {O::DeleteCurrent},
          {O::Slide},
          {O::UndoStroke, kNone},
          {O::UndoSnap},
          {O::Add, kBlocked},
          {O::Slide},
          {O::RedoSnap},
          {O::Slide},
          {O::RedoSnap, kNone}},
         "w",
         1,
         {"added 2", "deleted 2", "deleted 2"}},
        {"a middle frame comes back at its place and current",
         10,
         {{O::Draw},
          {O::Add},
          {O::Slide},
          {O::Draw},
          {O::Add},
          {O::Slide},
          {O::Draw},
          {O::GoToFrame, kDone, 2},
          {O::DeleteCurrent},
          {O::Slide},
          {O::UndoSnap},
          {O::Slide}},
         "w+1 w+2 w+3",
         2,
         {"added 2", "added 3", "deleted 2"}},
        {"the undo steps back over the edits made after the delete, then brings the frame back",
         10,
         {{O::Draw},
          {O::Add},
          {O::Slide},
          {O::DeleteCurrent},
          {O::Slide},
          {O::Draw},
          {O::Snap},
          {O::UndoSnap},
          {O::UndoSnap},
          {O::Slide}},
         "w+1 w",
         2,
         {"added 2", "deleted 2"}},
        {"an edit of the restored frame, or leaving the frame, drops the way back",
         10,
         {{O::Add},
          {O::Slide},
          {O::DeleteCurrent},
          {O::Slide},
          {O::UndoSnap},
          {O::Slide},
          {O::Draw},
          {O::Snap},
          {O::RedoSnap, kNone},
          {O::DeleteCurrent},
          {O::Slide},
          {O::Add},
          {O::Slide},
          {O::GoToFrame, kDone, 1},
          {O::UndoSnap, kNone}},
         "w w",
         1,
         {"added 2", "deleted 2", "deleted 2", "added 2"}},
        {"copy on frame 2, paste on frame 4",
         10,
         {{O::Add},
          {O::Slide},
          {O::Draw},
          {O::Add},
          {O::Slide},
          {O::Add},
          {O::Slide},
          {O::GoToFrame, kDone, 2},
          {O::Copy},
          {O::Feedback},
          {O::GoToFrame, kDone, 4},
          {O::Paste},
          {O::Paste, kBlocked},
          {O::Feedback}},
         "w w+1 w w+1",
         4,
         {"added 2", "added 3", "added 4", "copied 2", "pasted 4"}},
        {"paste without a copy does nothing", 10, {{O::Paste, kNone}}, "w", 1, {}},
        {"the strip is blocked while copy feedback runs",
         10,
         {{O::Copy},
          {O::Add, kBlocked},
          {O::Duplicate, kBlocked},
          {O::DeleteCurrent, kBlocked},
          {O::Select, kBlocked, 11},
          {O::Prev, kBlocked},
          {O::Feedback},
          {O::Add},
          {O::Slide}},
         "w w",
         2,
         {"copied 1", "added 2"}},
        {"a save keeps the strokes on the canvas",
         10,
         {{O::Draw}, {O::Store, kDone, 1}, {O::Capture}, {O::Add, kBlocked}, {O::Store, kDone, 0}, {O::UndoStroke}},
         "w+1",
         1,
         {}},
        {"jump clamps and refuses text that is no number",
         10,
         {{O::Add},
          {O::Slide},
          {O::Add},
          {O::Slide},
          {O::Jump, kDone, 0, "0"},
          {O::Jump, kDone, 0, "99"},
          {O::Jump, EditStatus::BadArgument, 0, "two"},
          {O::Jump, EditStatus::BadArgument, 0, ""},
          {O::Jump, kDone, 0, " 2 "}},
         "w w w",
         2,
         {"added 2", "added 3"}},
        {"play needs two frames; stop returns to the frame shown",
         10,
         {{O::Play, kNone},
          {O::Draw},
          {O::Add},
          {O::Slide},
          {O::Draw},
          {O::Play},
          {O::PlayFrame, kDone, 1},
          {O::PlayFrame, kDone, 2},
          {O::PlayFrame, kDone, 1},
          {O::Add, kBlocked},
          {O::Stop},
          {O::Stop, kNone}},
         "w+1 w+2",
         1,
         {"added 2"}},
        {"discard makes the next capture store the working texture",
         10,
         {{O::Draw}, {O::Capture}, {O::Draw}, {O::Discard}, {O::Add}, {O::Slide}},
         "w w",
         2,
         {"added 2"}},
        {"a jump after a discard stores the cleared canvas in the frame left",
         10,
         {{O::Draw}, {O::Add}, {O::Slide}, {O::Prev}, {O::Discard}, {O::Jump, kDone, 0, "2"}},
         "w w",
         2,
         {"added 2"}},
        {"a discard in background mode clears the background, never the frame shown after it",
         10,
         {{O::Draw}, {O::Add}, {O::Slide}, {O::Prev}, {O::Background}, {O::Discard}, {O::Background}},
         "w+1 w",
         1,
         {"added 2"}},
        {"erase writes the working texture into the frame", 10, {{O::Draw}, {O::Capture}, {O::Erase}}, "w", 1, {}},
        {"background mode stores the drawing as the background and leaves frames alone",
         10,
         {{O::Draw}, {O::Background}, {O::Draw}, {O::Add, kDone}, {O::Slide}},
         "w+1 w",
         2,
         {"added 2"}},
        {"a new project drops every frame, stroke and history",
         10,
         {{O::Draw},
          {O::Add},
          {O::Slide},
          {O::FrameSnap},
          {O::Draw},
          {O::Snap},
          {O::New},
          {O::UndoSnap, kNone},
          {O::UndoStroke, kNone}},
         "w",
         1,
         {"added 2"}},
    };
    // Encoded at once, and on workers whose pictures arrive only when waited for.
    std::vector<std::pair<const Sequence*, bool>> runs;
    // Every script runs twice against the same expectations, because late pictures must not change
    // any status, frame or event. The runs hold pointers into the table above, which outlives
    // them.
    for (const bool deferred : {false, true})
        for (const Sequence& seq : sequences)
            runs.emplace_back(&seq, deferred);
    for (const auto& [run, deferred] : runs)
    {
        const Sequence& seq = *run;
        SCOPED_TRACE(std::string(seq.name) + (deferred ? ", encoded later" : ""));
        StudioDocument doc(seq.maxFrames);
        FakeCanvas canvas;
        canvas.deferred = deferred;
        StudioEditor editor(doc, canvas);
        // Part of the setup for every script: it supplies the one blank frame that the steps start
        // from. The first row has no steps at all and so checks just this.
        ASSERT_EQ(editor.NewProject(), kDone);
        ASSERT_TRUE(CheckStudioInvariants(editor).empty());
        int index = 0;
        for (const Step& step : seq.steps)
        {
            // Numbered from 0, so a failure at "step 2" means the third entry of the script.
            SCOPED_TRACE("step " + std::to_string(index++));
            EXPECT_EQ(RunStep(editor, canvas, step), step.status);
            // Checked after every step and not just at the end, so the rules also have to hold
            // after a refusal, in the middle of a slide and while encodes are still running.
            for (std::string_view breach : CheckStudioInvariants(editor))
                ADD_FAILURE() << breach;
        }
        // What a save does first.
        editor.SettleEncodes(true);
        EXPECT_EQ(editor.encodesPending(), 0u);
        EXPECT_EQ(Pictures(doc), seq.pictures);
        EXPECT_EQ(editor.currentFrame(), seq.current);
        EXPECT_EQ(canvas.events, seq.events);
        // Skipped while a stroke is on the canvas, since a thumbnail may then show the stroke and
        // the stored picture not. The list counts undone strokes as well, so a script that ends on
        // an undo is skipped too. Playback is left out for the same reason of being between
        // states.
        if (!editor.isPlaying() && canvas.strokes.empty())
            ExpectThumbnailsFollowFrames(editor);
    }
}

TEST(StudioEditorTest, OnionSkinsAroundTheFrame)
{
    struct Case
    {
        int32_t frames;
        int32_t goTo;
        const char* previous;
        const char* next;
    };
    // The neighbours come from the frames on either side, and an end of the strip has the working
    // texture there. With three frames, frame 2 shows f1 and f3, while frame 3 shows f2 and
    // nothing stored after it; a single frame has neither neighbour.
    const Case cases[] = {
        {1, 1, "working", "working"}, {3, 1, "working", "f2"}, {3, 2, "f1", "f3"},
        {3, 3, "f2", "working"},      {2, 2, "f1", "working"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, frame " + std::to_string(c.goTo));
        StudioDocument doc(10);
        FakeCanvas canvas;
        StudioEditor editor(doc, canvas);
        std::vector<FrameEntry> frames;
        // Each picture carries its frame number in its text, so an onion or canvas taken from the
        // wrong neighbour shows at once which frame it came from.
        for (int32_t n = 1; n <= c.frames; ++n)
            frames.push_back({n, Pic("f" + std::to_string(n))});
        ASSERT_EQ(editor.LoadFrames(frames), kDone);
        ASSERT_EQ(editor.GoTo(c.goTo), kDone);
        EXPECT_EQ(canvas.previousOnion, c.previous);
        EXPECT_EQ(canvas.nextOnion, c.next);
        EXPECT_EQ(Text(canvas.shown), "f" + std::to_string(c.goTo));
        EXPECT_EQ(canvas.label, c.goTo);
        EXPECT_TRUE(CheckStudioInvariants(editor).empty());
    }
}

// A loaded project's strip shows the thumbnails the file stored; only a frame without one (or
// with an empty one) gets it made from its picture, and a picture that makes none gets the blank's.
TEST(StudioEditorTest, LoadTakesTheStoredThumbnails)
{
    StudioDocument doc(10);
    FakeCanvas canvas;
    StudioEditor editor(doc, canvas);
    ASSERT_EQ(editor.NewProject(), kDone);
    std::vector<FrameEntry> frames;
    for (int32_t n = 1; n <= 4; ++n)
        frames.push_back({n, Pic("f" + std::to_string(n))});
    // Covers three ways of having no stored thumbnail: frame 2's entry is null, frame 3's has no
    // bytes, and the list ends before frame 4. Only s1 is taken over; the others are made from f2,
    // f3 and f4.
    ASSERT_EQ(editor.LoadFrames(frames, {Pic("s1"), nullptr, MakePng({})}), kDone);
    std::string strip;
    for (const PngBytes& t : editor.thumbnails())
        strip += Text(t) + " ";
    EXPECT_EQ(strip, "s1 t:f2 t:f3 t:f4 ");
    EXPECT_TRUE(CheckStudioInvariants(editor).empty());
}

// The background belongs to the document and not to its frames, so starting over keeps it. It is
// set after the first project was made, so the second NewProject is the call that could lose it.
TEST(StudioEditorTest, NewProjectKeepsTheBackground)
{
    StudioDocument doc(10);
    FakeCanvas canvas;
    StudioEditor editor(doc, canvas);
    ASSERT_EQ(editor.NewProject(), kDone);
    ASSERT_EQ(editor.AddFrame(), kDone);
    editor.SlideFinished();
    doc.SetBackgroundImage(Pic("bg"));
    ASSERT_EQ(editor.NewProject(), kDone);
    EXPECT_EQ(doc.frameCount(), 1);
    EXPECT_EQ(Text(doc.backgroundImage()), "bg");
    EXPECT_FALSE(editor.backgroundMode());
    EXPECT_TRUE(CheckStudioInvariants(editor).empty());
}

TEST(StudioEditorTest, LoadRefusesFramesWithoutPictures)
{
    StudioDocument doc(10);
    FakeCanvas canvas;
    StudioEditor editor(doc, canvas);
    ASSERT_EQ(editor.NewProject(), kDone);
    // One bad entry refuses the whole load. Frame 1 has a valid picture, but the document must
    // still read w afterwards and not a, so the check has to come before anything is replaced.
    EXPECT_EQ(editor.LoadFrames({{1, Pic("a")}, {2, nullptr}}), EditStatus::BadArgument);
    EXPECT_EQ(Pictures(doc), "w");
    EXPECT_TRUE(CheckStudioInvariants(editor).empty());
}

TEST(StudioEditorTest, BlankFramesShareOneThumbnail)
{
    // The limit lies well above the 1000 frames made here, so no add runs into the frame-limit
    // notice.
    StudioDocument doc(2000);
    FakeCanvas canvas;
    StudioEditor editor(doc, canvas);
    ASSERT_EQ(editor.NewProject(), kDone);
    for (int i = 0; i < 999; ++i)
    {
        ASSERT_EQ(editor.AddFrame(), kDone);
        // Without this the second add would answer Blocked, as the first one's slide would still
        // count as running.
        editor.SlideFinished();
    }
    EXPECT_EQ(doc.frameCount(), 1000);
    // The thumbnail of the frame left at each add is rendered anew; the new frames share one.
    EXPECT_EQ(doc.PictureBytes(), 1u);
    EXPECT_TRUE(CheckStudioInvariants(editor).empty());
}

// The screen refreshes the thumbnail after every stroke, from the canvas with the stroke live
// over the frame's stored picture; blank frames all hold one picture. Finished one encode at a
// time, that thumbnail must land on its own frame only: neither on the blank frame added
// while it was encoding, nor on the other blank frames.
TEST(StudioEditorTest, AStrokesThumbnailStaysOnItsFrame)
{
    struct Case
    {
        const char* name;
        // With 2, the project has three blank frames and the third is current, which is why the
        // test goes back to frame 1 before drawing.
        int32_t blankFramesFirst; // added (and left) before drawing on frame 1
        bool addAfter;            // the Return key right after the stroke
        const char* strip;        // the thumbnails once every encode is in
    };
    const Case cases[] = {
        {"a frame added while the thumbnail encodes", 0, true, "t:w+1 t:w"},
        {"other blank frames", 2, false, "t:w+1 t:w t:w"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StudioDocument doc(10);
        FakeCanvas canvas;
        canvas.deferred = true;
        StudioEditor editor(doc, canvas);
        ASSERT_EQ(editor.NewProject(), kDone);
        for (int32_t i = 0; i < c.blankFramesFirst; ++i)
        {
            ASSERT_EQ(editor.AddFrame(), kDone);
            editor.SlideFinished();
        }
        ASSERT_EQ(editor.GoTo(1), kDone);
        // Empties the queue of what the adds and the frame change started. The encodes that remain
        // afterwards come from the stroke and from the steps that follow it.
        editor.SettleEncodes(true);
        ASSERT_EQ(DrawStroke(editor, canvas), kDone);
        // Queues a thumbnail of the canvas with the stroke live, while frame 1 still stores the
        // plain w. The stored picture alone therefore can't tell which frame this thumbnail
        // belongs to.
        ASSERT_EQ(editor.RefreshCurrentThumbnail(), kDone);
        if (c.addAfter)
        {
            // The slide is left running on purpose: finished encodes have to find their frames
            // while the strip is still moving.
            ASSERT_EQ(editor.AddFrame(), kDone);
        }
        // One encode ends for each pass, oldest first, so the editor goes through every partly
        // finished state. Granting one each time also makes the loop end, as the queue gets
        // shorter with each settle.
        while (!canvas.encoding.empty())
        {
            canvas.finishing = 1;
            editor.SettleEncodes(false);
        }
        std::string strip;
        for (const PngBytes& t : editor.thumbnails())
            strip += (strip.empty() ? "" : " ") + Text(t);
        EXPECT_EQ(strip, c.strip);
        EXPECT_TRUE(CheckStudioInvariants(editor).empty());
    }
}

// A new project or an open rebuilds the strip while an add may still be sliding: the slide's
// finish never comes, and the editor must not wait for it.
TEST(StudioEditorTest, ARebuiltStripEndsTheSlideInFlight)
{
    for (const bool open : {false, true})
    {
        SCOPED_TRACE(open ? "an open" : "a new project");
        StudioDocument doc(10);
        FakeCanvas canvas;
        StudioEditor editor(doc, canvas);
        ASSERT_EQ(editor.NewProject(), kDone);
        ASSERT_EQ(editor.AddFrame(), kDone);
        // Makes sure that a slide really is in flight; otherwise the checks after the rebuild
        // would pass without testing anything.
        ASSERT_TRUE(editor.settling());
        if (open)
        {
            // The entries get a picture and nothing else, which is enough for the load to answer
            // Done.
            std::vector<FrameEntry> frames(2);
            for (FrameEntry& f : frames)
                f.image = doc.blankImage();
            ASSERT_EQ(editor.LoadFrames(std::move(frames), {}), kDone);
        }
        else
            ASSERT_EQ(editor.NewProject(), kDone);
        EXPECT_FALSE(editor.settling());
        // The real proof that nothing stays blocked: with the old add still pending this would
        // answer Blocked, and no SlideFinished is coming for a strip that no longer exists.
        EXPECT_EQ(editor.AddFrame(), kDone);
    }
}

// The demonstration's start makes the strip anew over the frames as they stand; the frames,
// the current one and the histories stay, and a slide in flight ends with the rebuild.
TEST(StudioEditorTest, RebuildingTheStripKeepsTheFramesAndEndsTheSlide)
{
    StudioDocument doc(10);
    FakeCanvas canvas;
    StudioEditor editor(doc, canvas);
    ASSERT_EQ(editor.NewProject(), kDone);
    ASSERT_EQ(editor.AddFrame(), kDone);
    ASSERT_TRUE(editor.settling());
    // Drops the edits of the new project and the add, so that the list compared below holds just
    // what the rebuild itself reports.
    canvas.stripEdits.clear();
    editor.RebuildStrip();
    // Compared as a whole list: one Rebuilt and nothing after it, not even a Highlighted, although
    // the current frame stays 2.
    EXPECT_EQ(canvas.stripEdits, std::vector<StripEdit>{StripEdit::Rebuilt});
    EXPECT_FALSE(editor.settling());
    EXPECT_EQ(doc.frameCount(), 2);
    EXPECT_EQ(editor.currentFrame(), 2);
}

TEST(StudioEditorTest, ShortcutsMatchTheirKeys)
{
    using K = Key;
    using C = StudioCommand;
    struct Case
    {
        const char* name;
        // A pressed key isn't repeated under held in these rows, so a match may depend on a
        // modifier being held but not on the pressed key being held as well.
        std::vector<Key> held, pressed;
        std::vector<StudioCommand> commands;
    };
    // Pairs of rows pin down which modifier changes a key. D alone steps on but with Command it
    // duplicates, and only that; the arrows and Return act the same with a modifier. Backspace and
    // Delete pressed together give one DeleteCurrent, because they are two keys for the same
    // request.
    const Case cases[] = {
        {"A steps back", {}, {K::A}, {C::PreviousFrame}},
        {"Control+A is the canvas copy, not a step back", {K::LeftControl}, {K::A}, {C::InsertCanvasCopy}},
        {"Left Arrow steps back with a modifier too", {K::LeftCommand}, {K::LeftArrow}, {C::PreviousFrame}},
        {"D steps on; Command+D duplicates", {K::LeftCommand}, {K::D}, {C::Duplicate}},
        {"D alone", {}, {K::D}, {C::NextFrame}},
        {"Space plays", {}, {K::Space}, {C::TogglePlay}},
        {"Control+Z undoes a snapshot", {K::LeftControl}, {K::Z}, {C::UndoSnapshot}},
        {"Command+Z too", {K::LeftCommand}, {K::Z}, {C::UndoSnapshot}},
        {"Control+Shift+Z redoes", {K::LeftControl, K::LeftShift}, {K::Z}, {C::RedoSnapshot}},
        {"Z alone is nothing", {}, {K::Z}, {}},
        {"Control+C copies", {K::LeftControl}, {K::C}, {C::CopyFrame}},
        {"Control+Shift+C asks to clear all", {K::LeftControl, K::LeftShift}, {K::C}, {C::RequestClearAll}},
        {"Control+V pastes", {K::LeftControl}, {K::V}, {C::PasteFrame}},
        {"Return adds, whatever the modifier", {K::LeftControl}, {K::Return}, {C::AddFrame}},
        {"Backspace and Delete delete once each", {}, {K::Backspace, K::Delete}, {C::DeleteCurrent}},
        {"Up and W go to the first frame", {}, {K::UpArrow}, {C::FirstFrame}},
        {"W", {}, {K::W}, {C::FirstFrame}},
        {"S alone goes to the last frame", {}, {K::S}, {C::LastFrame}},
        {"Control+S saves and does not go to the last frame", {K::LeftControl}, {K::S}, {C::QuickSave}},
        {"Command+S too", {K::LeftCommand}, {K::S}, {C::QuickSave}},
        {"Down goes to the last frame", {K::LeftControl}, {K::DownArrow}, {C::LastFrame}},
        {"Control+E erases", {K::LeftControl}, {K::E}, {C::EraseFrame}},
        {"brackets step the brush", {}, {K::RightBracket, K::LeftBracket}, {C::LargerBrush, C::SmallerBrush}},
        {"held keys alone ask for nothing", {K::A, K::Return, K::LeftControl}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The whole list has to match, so a key that triggers its plain command on top of the
        // modified one fails. With several commands the order counts too, and it is that of the
        // StudioCommand enum.
        EXPECT_EQ(MatchShortcuts(KeyInput{c.held, c.pressed}), c.commands);
    }
}

// The shortcut keys are read from a keyboard that counts the questions asked of it: a frame
// without a press asks once, and what it reads matches as the keys given directly do.
TEST(StudioEditorTest, ShortcutKeysAskTheKeyboardOnceAFrameWithoutAPress)
{
    using K = Key;
    class CountingKeyboard final : public KeyboardSource
    {
      public:
        std::vector<Key> held, pressed;
        // Every call of the three methods adds one, whatever the answer, so this measures how
        // often the keyboard was asked and not how many keys were down.
        int questions = 0;
        bool AnyKeyDown() override
        {
            ++questions;
            // True only for a new press. A modifier that is merely held gives false, which is what
            // lets a frame with Control and Shift down end after a single question.
            return !pressed.empty();
        }
        bool Held(Key k) override
        {
            ++questions;
            return std::find(held.begin(), held.end(), k) != held.end();
        }
        bool Pressed(Key k) override
        {
            ++questions;
            return std::find(pressed.begin(), pressed.end(), k) != pressed.end();
        }
    };
    struct Case
    {
        const char* name;
        std::vector<Key> held, pressed;
        std::vector<StudioCommand> commands;
        bool onlyOneQuestion;
    };
    const Case cases[] = {
        {"nothing held", {}, {}, {}, true},
        {"a modifier held and nothing pressed", {K::LeftControl, K::LeftShift}, {}, {}, true},
        {"Control+Shift+Z", {K::LeftControl, K::LeftShift, K::Z}, {K::Z}, {StudioCommand::RedoSnapshot}, false},
        {"Space", {K::Space}, {K::Space}, {StudioCommand::TogglePlay}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingKeyboard keyboard;
        keyboard.held = c.held;
        keyboard.pressed = c.pressed;
        const KeyInput keys = ReadShortcutKeys(keyboard);
        EXPECT_EQ(MatchShortcuts(keys), c.commands);
        // A frame with a press has no fixed number of questions, so there only the keys read are
        // compared. The number is checked just where the early exit must happen.
        if (c.onlyOneQuestion)
            EXPECT_EQ(keyboard.questions, 1);
        else
            EXPECT_EQ(keys.pressed, c.pressed);
    }
}

TEST(StudioEditorTest, ButtonsAndKeysWalkOneHistory)
{
    // Ops: s a stroke drawn and ended; u/r the undo and redo buttons; U/R Control+Z and
    // Control+Shift+Z; d a double tap's second touch; x a delete of the current frame (its slide
    // run out). After each op: what the canvas shows, the frame count, whether the buttons are
    // live.
    struct Case
    {
        const char* name;
        const char* ops;
        const char* shown;
        int32_t frames;
        bool undo, redo;
    };
    // Trace of "ssUs": two strokes show w+1+2, the key takes the second back to w+1, and the new
    // stroke gets id 3, as ids aren't reused. The canvas reads w+1+3 and stroke 2 can't be redone.
    // In "ssuU" the button hides stroke 2, so the key has to go on to stroke 1 and reach w, not
    // undo stroke 2 a second time.
    const Case cases[] = {
        {"nothing drawn: both buttons grey", "", "w", 1, false, false},
        {"a stroke: undo live", "s", "w+1", 1, true, false},
        {"the button hides the stroke and greys itself", "su", "w", 1, false, true},
        {"the key undoes the committed picture", "sU", "w", 1, false, true},
        {"the key redoes it", "sUR", "w+1", 1, true, false},
        {"button undo, key redo", "suR", "w+1", 1, true, false},
        {"two strokes, two key undos", "ssUU", "w", 1, false, true},
        {"a button undo keeps the keys in step", "ssuU", "w", 1, false, true},
        {"redo of two", "ssUURR", "w+1+2", 1, true, false},
        {"a new stroke drops the redo", "ssUs", "w+1+3", 1, true, false},
        {"the double tap undoes", "sd", "w", 1, false, true},
        {"a double tap with nothing to undo does nothing", "d", "w", 1, false, false},
    };
    for (const bool deferred : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (deferred ? ", encoded later" : ""));
            StudioDocument doc(10);
            FakeCanvas canvas;
            canvas.deferred = deferred;
            StudioEditor editor(doc, canvas);
            ASSERT_EQ(editor.NewProject(), kDone);
            for (const char* p = c.ops; *p; ++p)
            {
                switch (*p)
                {
                case 's':
                    EXPECT_EQ(DrawStroke(editor, canvas), kDone);
                    break;
                case 'u':
                    // The button may undo a live stroke while the key's command works on the
                    // snapshots. Mixing both in one script shows whether the two histories stay
                    // aligned.
                    EXPECT_EQ(editor.Undo(), kDone);
                    break;
                case 'r':
                    EXPECT_EQ(editor.Redo(), kDone);
                    break;
                case 'U':
                    EXPECT_EQ(editor.Run(StudioCommand::UndoSnapshot), kDone);
                    break;
                case 'R':
                    EXPECT_EQ(editor.Run(StudioCommand::RedoSnapshot), kDone);
                    break;
                case 'd':
                    // The status isn't checked, because the same op appears with and without
                    // something to undo. What the canvas shows at the end tells whether it acted.
                    editor.PollDoubleTap(1, 2, true);
                    break;
                }
                EXPECT_TRUE(CheckStudioInvariants(editor).empty());
            }
            EXPECT_EQ(canvas.Picture(), c.shown);
            EXPECT_EQ(doc.frameCount(), c.frames);
            EXPECT_EQ(editor.undoInteractable(), c.undo);
            EXPECT_EQ(editor.redoInteractable(), c.redo);
            // A greyed button's key does nothing.
            if (!c.undo)
            {
                // Ties the button's state to the command: whenever undo is reported as
                // unavailable, the key must answer NothingToDo. This comes after the comparisons
                // above, so they see the state the script left.
                EXPECT_EQ(editor.Run(StudioCommand::UndoSnapshot), kNone);
            }
            if (!c.redo)
            {
                EXPECT_EQ(editor.Run(StudioCommand::RedoSnapshot), kNone);
            }
        }
}

TEST(StudioEditorTest, DoubleTapUndoesOncePerDoubleTap)
{
    struct Case
    {
        const char* name;
        int32_t touches, taps;
        bool began, panelOpen;
        EditStatus status;
    };
    const Case cases[] = {
        {"the second tap's touch beginning", 1, 2, true, false, kDone},
        {"a single tap", 1, 1, true, false, kNone},
        {"a triple tap is no double tap", 1, 3, true, false, kNone},
        {"the second tap held or ending acts no more", 1, 2, false, false, kNone},
        {"no touch", 0, 2, true, false, kNone},
        {"an open panel blocks it, as it blocks the keys", 1, 2, true, true, kNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StudioDocument doc(10);
        FakeCanvas canvas;
        StudioEditor editor(doc, canvas);
        ASSERT_EQ(editor.NewProject(), kDone);
        // Gives the tap something to undo in every row. A NothingToDo below is then due to the
        // gesture or the panel, not to an empty history.
        ASSERT_EQ(DrawStroke(editor, canvas), kDone);
        editor.SetCovered(Cover::CanvasPanel, c.panelOpen);
        EXPECT_EQ(editor.PollDoubleTap(c.touches, c.taps, c.began), c.status);
        // The same open panel gives two answers: the double tap reports NothingToDo, the add
        // reports Blocked. In the other rows the add must go through, so a tap, whether it acted
        // or not, leaves nothing blocked.
        EXPECT_EQ(editor.Run(StudioCommand::AddFrame), c.panelOpen ? kBlocked : kDone);
    }
}

// Every panel over the canvas holds the strip back on its own: closing one while another stands
// open leaves Return and Backspace refused, and the strokes too.
TEST(StudioEditorTest, EachOpenPanelHoldsTheStrip)
{
    struct Case
    {
        const char* name;
        std::vector<Cover> opened, closed;
        // The second value leaves out the frame panel's own hold. With only that panel open it is
        // false while the first is true; add the options panel and both are true, because its hold
        // still counts.
        bool blocked, blockedPastFramePanel;
    };
    const Case cases[] = {
        {"no panel", {}, {}, false, false},
        {"the options panel", {Cover::OptionsPanel}, {}, true, true},
        {"the frame panel: its own buttons act past it", {Cover::FramePanel}, {}, true, false},
        {"the video panel", {Cover::VideoPanel}, {}, true, true},
        {"the frame panel's buttons act not past the options",
         {Cover::FramePanel, Cover::OptionsPanel},
         {},
         true,
         true},
        {"the picker closed over the options panel",
         {Cover::OptionsPanel, Cover::ColourPicker},
         {Cover::ColourPicker},
         true,
         true},
        {"the canvas panel closed under the video panel",
         {Cover::CanvasPanel, Cover::VideoPanel},
         {Cover::CanvasPanel},
         true,
         true},
        {"both closed",
         {Cover::FramePanel, Cover::ColourPicker},
         {Cover::ColourPicker, Cover::FramePanel},
         false,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StudioDocument doc(10);
        FakeCanvas canvas;
        StudioEditor editor(doc, canvas);
        ASSERT_EQ(editor.NewProject(), kDone);
        // A second frame is needed so that an allowed delete isn't refused as the last one.
        ASSERT_EQ(editor.AddFrame(), kDone);
        editor.SlideFinished();
        for (Cover cover : c.opened)
            editor.SetCovered(cover, true);
        for (Cover cover : c.closed)
            editor.SetCovered(cover, false);
        // Covers are the only thing that can block here, since the setup's slide has been
        // finished, so one expected value serves for both the covers and the commands.
        EXPECT_EQ(editor.suspended(), c.blocked);
        EXPECT_EQ(editor.blockedPast(Cover::FramePanel), c.blockedPastFramePanel);
        EXPECT_EQ(editor.Run(StudioCommand::AddFrame), c.blocked ? kBlocked : kDone);
        // Called whether or not the add went through. After an accepted add it frees the delete
        // below; after a refused one there is no slide to end.
        editor.SlideFinished();
        EXPECT_EQ(editor.DeleteCurrent(), c.blocked ? kBlocked : kDone);
        // Holds in both cases: a blocked row stays at 2 frames, an open one goes to 3 with the add
        // and back to 2 with the delete.
        EXPECT_EQ(doc.frameCount(), 2);
    }
}

TEST(StudioEditorTest, DemonstrationRefusesTheEdits)
{
    StudioDocument doc(10);
    FakeCanvas canvas;
    StudioEditor editor(doc, canvas);
    ASSERT_EQ(editor.NewProject(), kDone);
    // Drawn before the demonstration starts, so the stroke undo would have something to do and its
    // Blocked comes from the demonstration alone.
    editor.BeginStroke(canvas.Draw());
    editor.SetDemonstrationRunning(true);
    EXPECT_EQ(editor.UndoStroke(), kBlocked);
    EXPECT_EQ(editor.AddFrame(), kBlocked);
    EXPECT_EQ(editor.Duplicate(), kBlocked);
    // The project has a single frame, yet the answer is Blocked and not LastFrame: the
    // demonstration is tested before the command's other guards.
    EXPECT_EQ(editor.DeleteCurrent(), kBlocked);
    EXPECT_EQ(editor.CopyCurrent(), kBlocked);
    EXPECT_EQ(editor.SelectFrame(1, 1), kBlocked);
    EXPECT_EQ(editor.UndoSnapshot(), kBlocked);
    // The refused undo must leave the stroke in its history, so it can still be undone once the
    // demonstration is over.
    EXPECT_EQ(editor.history().undoStrokes().size(), 1u);
    EXPECT_EQ(doc.frameCount(), 1);
}

TEST(StudioEditorTest, FrameNumbersParse)
{
    struct Case
    {
        const char* text;
        bool ok;
        int64_t n;
    };
    // Spaces around the number and a sign are accepted; anything left over after the digits is
    // not. A number too large for 64 bits counts as parsed and stops at INT64_MAX, so a caller can
    // clamp it to the last frame instead of refusing it.
    const Case cases[] = {{"7", true, 7},    {" 12 ", true, 12},
                          {"+3", true, 3},   {"-2", true, -2},
                          {"0", true, 0},    {"", false, 0},
                          {"1.5", false, 0}, {"x", false, 0},
                          {"3x", false, 0},  {"99999999999999999999", true, INT64_MAX}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        int64_t n = 0;
        EXPECT_EQ(ParseFrameNumber(c.text, n), c.ok);
        // After a refusal the output isn't looked at, so this test promises callers nothing about
        // its value.
        if (c.ok)
        {
            EXPECT_EQ(n, c.n);
        }
    }
}

TEST(StudioEditorTest, EncodedPicturesFindTheirFrames)
{
    // Frames 1 "f1" and 2 "f2" loaded; the canvas encodes on workers.
    struct Case
    {
        const char* name;
        bool failing;
        bool duplicateFirst; // frame 1 duplicated before the encodes end: frame 2 moves to 3
        const char* pictures;
    };
    const Case cases[] = {
        {"a stroke on frame 2 lands in frame 2", false, false, "f1 f2+1"},
        {"frame 2 moved by an insert before it", false, true, "f1 f1 f2+1"},
        {"a failed encode keeps the frame's picture", true, false, "f1 f2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StudioDocument doc(10);
        FakeCanvas canvas;
        StudioEditor editor(doc, canvas);
        ASSERT_EQ(editor.LoadFrames({{1, Pic("f1")}, {2, Pic("f2")}}), kDone);
        // Switched on only after the load, so f1 and f2 are ordinary pictures and the encodes
        // counted below all come from the moves between the frames.
        canvas.deferred = true;
        canvas.failing = c.failing;
        ASSERT_EQ(editor.GoToFrame(2), kDone);
        editor.BeginStroke(canvas.Draw());
        ASSERT_EQ(editor.GoToFrame(1), kDone);
        EXPECT_TRUE(IsStandIn(doc.GetFrame(2)->image)) << "the frame holds a stand-in while it encodes";
        // Frame 2 is the next neighbour of frame 1. The onion text is taken from the queued bytes,
        // f2+1, before the encode has ended. In the failing row those bytes are null while the
        // handle is not, hence the text in angle brackets.
        EXPECT_EQ(canvas.nextOnion, c.failing ? "<working>" : "f2+1") << "the onion shows the pixels at once";
        EXPECT_EQ(editor.encodesPending(), 3u);
        // The screen's settle takes only what has ended.
        editor.SettleEncodes(false);
        EXPECT_TRUE(IsStandIn(doc.GetFrame(2)->image));
        if (c.duplicateFirst)
        {
            // The copy goes in as frame 2 and pushes the drawn frame to 3 while its encode is
            // still out. Bytes delivered by the old frame number would overwrite the copy; the
            // expected f1 f1 f2+1 rules that out.
            ASSERT_EQ(editor.Duplicate(), kDone);
            editor.SlideFinished();
        }
        canvas.finishing = 2;
        editor.SettleEncodes(false);
        EXPECT_FALSE(IsStandIn(doc.GetFrame(c.duplicateFirst ? 3 : 2)->image));
        editor.SettleEncodes(true);
        EXPECT_EQ(editor.encodesPending(), 0u);
        EXPECT_EQ(Pictures(doc), c.pictures);
        // Left out for failed encodes, whose thumbnails bring no bytes; for those just the frames'
        // pictures, the pending count and the invariants are checked.
        if (!c.failing)
            ExpectThumbnailsFollowFrames(editor);
        EXPECT_TRUE(CheckStudioInvariants(editor).empty());
    }
}
