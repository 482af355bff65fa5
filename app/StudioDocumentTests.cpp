/*
 * Checks the frame document and the edit history with pictures made from short texts, so that a
 * whole list can be compared as a string. The document tests run one edit on a fresh document and
 * compare its status, its pictures and its keys. The history tests replay small scripts of pushes,
 * undos and redos, then compare what was handed out along the way and what both lists hold at the
 * end. Stroke history and snapshot history are scripted separately.
 */
#include "app/EditHistory.h"
#include "app/StudioDocument.h"
#include "app/StudioTestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace studio;
using namespace studio::test;

namespace
{
    // Builds a document whose frames are numbered from 1, with "w" as the blank picture, so a "w"
    // in a result marks a frame filled with the blank.
    StudioDocument Make(const std::vector<std::string>& pictures, int32_t max = 10)
    {
        StudioDocument d(max);
        d.SetBlankImage(Pic("w"));
        std::vector<FrameEntry> frames;
        for (size_t i = 0; i < pictures.size(); ++i)
            frames.push_back(FrameEntry{int32_t(i + 1), Pic(pictures[i])});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(d.Load(frames), EditStatus::Done);
        return d;
    }
} // namespace

TEST(StudioDocumentTest, EditsMovePicturesAndKeepEveryKey)
{
    enum class Op
    {
        Insert,
        Delete,
        Append,
        Set,
        Reset
    };
    // `position` is the frame number, except that Reset takes it as the number of frames and
    // Append ignores it. `after` lists the pictures in key order, separated by spaces; for a
    // refused edit it repeats `start`.
    struct Case
    {
        const char* name;
        std::vector<std::string> start;
        Op op;
        int32_t position;
        const char* picture;
        EditStatus status;
        const char* after;
    };
    const Case cases[] = {
        {"insert at n + 1 appends", {"a", "b"}, Op::Insert, 3, "x", EditStatus::Done, "a b x"},
        {"insert at 1 moves every picture up", {"a", "b"}, Op::Insert, 1, "x", EditStatus::Done, "x a b"},
        {"insert in the middle", {"a", "b", "c"}, Op::Insert, 2, "x", EditStatus::Done, "a x b c"},
        {"insert past n + 1 refused", {"a", "b"}, Op::Insert, 4, "x", EditStatus::NoSuchFrame, "a b"},
        {"insert at 0 refused", {"a"}, Op::Insert, 0, "x", EditStatus::NoSuchFrame, "a"},
        {"insert at the limit refused", {"a", "b", "c"}, Op::Insert, 2, "x", EditStatus::FrameLimit, "a b c"},
        {"delete the last frame", {"a", "b", "c"}, Op::Delete, 3, "", EditStatus::Done, "a b"},
        {"delete frame 1 of three", {"a", "b", "c"}, Op::Delete, 1, "", EditStatus::Done, "b c"},
        {"delete the only frame refused", {"a"}, Op::Delete, 1, "", EditStatus::LastFrame, "a"},
        {"delete frame 0 refused", {"a", "b"}, Op::Delete, 0, "", EditStatus::NoSuchFrame, "a b"},
        {"delete past the end refused", {"a", "b"}, Op::Delete, 3, "", EditStatus::NoSuchFrame, "a b"},
        {"append a blank record", {"a"}, Op::Append, 0, "", EditStatus::Done, "a w"},
        {"append at the limit refused", {"a", "b", "c"}, Op::Append, 0, "", EditStatus::FrameLimit, "a b c"},
        {"set frame 2", {"a", "b"}, Op::Set, 2, "x", EditStatus::Done, "a x"},
        {"set frame 3 of two refused", {"a", "b"}, Op::Set, 3, "x", EditStatus::NoSuchFrame, "a b"},
        {"set frame -1 refused", {"a", "b"}, Op::Set, -1, "x", EditStatus::NoSuchFrame, "a b"},
        {"reset to three blanks", {"a", "b"}, Op::Reset, 3, "", EditStatus::Done, "w w w"},
        {"reset to zero refused", {"a"}, Op::Reset, 0, "", EditStatus::BadArgument, "a"},
        {"reset past the limit refused", {"a"}, Op::Reset, 4, "", EditStatus::FrameLimit, "a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The limit is chosen by row name: the three rows listed here get 3, the others 10.
        // Renaming one of them in the table alone would give it a limit of 10, and its edit would
        // no longer be refused. The std::string makes this a comparison of text instead of
        // pointers.
        StudioDocument d = Make(c.start, c.name == std::string("insert at the limit refused") ||
                                                 c.name == std::string("append at the limit refused") ||
                                                 c.name == std::string("reset past the limit refused")
                                             ? 3
                                             : 10);
        EditStatus s = EditStatus::Done;
        switch (c.op)
        {
        case Op::Insert:
            s = d.InsertFrame(c.position, Pic(c.picture));
            break;
        case Op::Delete:
            s = d.DeleteFrame(c.position);
            break;
        case Op::Append:
            s = d.AddBlankFrame();
            break;
        case Op::Set:
            s = d.SetImage(c.position, Pic(c.picture));
            break;
        case Op::Reset:
            s = d.CreateBlankFrames(c.position);
            break;
        }
        EXPECT_EQ(s, c.status);
        EXPECT_EQ(Pictures(d), c.after);
        // Whatever the edit did, the keys from 1 to the count must be present and the ones just
        // outside must give null.
        for (int32_t n = 1; n <= d.frameCount(); ++n)
            EXPECT_NE(d.GetFrame(n), nullptr);
        EXPECT_EQ(d.GetFrame(0), nullptr);
        EXPECT_EQ(d.GetFrame(d.frameCount() + 1), nullptr);
    }
}

TEST(StudioDocumentTest, RecordsCarryTheirIndexAndBlankFramesShareOnePicture)
{
    StudioDocument d(10);
    d.SetBlankImage(Pic("w"));
    ASSERT_EQ(d.CreateBlankFrames(3), EditStatus::Done);
    for (int32_t n = 1; n <= 3; ++n)
    {
        // Blank frames made together all carry index 1, not their own key.
        EXPECT_EQ(d.GetFrame(n)->index, 1);
        // Comparing shared pointers compares addresses, so this proves that the buffer is shared,
        // not merely equal.
        EXPECT_EQ(d.GetFrame(n)->image, d.blankImage());
    }
    // Three frames and the document's own blank pointer lead to one buffer of one byte.
    EXPECT_EQ(d.PictureBytes(), 1u);
    ASSERT_EQ(d.InsertFrame(2, Pic("xy")), EditStatus::Done);
    // The inserted record gets its position as index. The record added at the end was made for key
    // 4 and keeps that index, though it now shows a picture moved up from key 3.
    EXPECT_EQ(d.GetFrame(2)->index, 2);
    EXPECT_EQ(d.GetFrame(4)->index, 4);
    ASSERT_EQ(d.AddBlankFrame(), EditStatus::Done);
    EXPECT_EQ(d.GetFrame(5)->index, 5);
    ASSERT_EQ(d.FlagFrameCleared(5), EditStatus::Done);
    EXPECT_EQ(d.GetFrame(5)->index, -1);
    EXPECT_EQ(d.FlagFrameCleared(6), EditStatus::NoSuchFrame);
    // One byte for the shared "w" and two for "xy". Flagging frame 5 took away neither its record
    // nor its picture.
    EXPECT_EQ(d.PictureBytes(), 3u);
    EXPECT_EQ(d.GetAllFrames().size(), 5u);
}

TEST(StudioDocumentTest, LoadRefusesNoFramesAndTooMany)
{
    // With a limit of 2, three records are one too many. Both refusals must leave the document
    // without frames.
    StudioDocument d(2);
    EXPECT_EQ(d.Load({}), EditStatus::BadArgument);
    EXPECT_EQ(d.Load({{1, Pic("a")}, {2, Pic("b")}, {3, Pic("c")}}), EditStatus::FrameLimit);
    EXPECT_EQ(d.frameCount(), 0);
}

TEST(EditHistoryTest, StrokesTravelBetweenTheListsAndDeadOnesAreSkipped)
{
    // `pushed` is oldest first, and `dead` holds the strokes already destroyed when the steps
    // begin. `handedOut` has one entry per step, with 0 where no stroke was handed out, so the
    // strokes used here are numbered from 1.
    struct Case
    {
        const char* name;
        std::vector<StrokeId> pushed;
        std::vector<StrokeId> dead;
        std::vector<char> steps; // u: undo, r: redo
        std::vector<StrokeId> handedOut;
        std::vector<StrokeId> undoAfter, redoAfter;
    };
    const Case cases[] = {
        {"undo hides the newest", {1, 2}, {}, {'u'}, {2}, {1}, {2}},
        {"undo then redo returns the same stroke", {1, 2}, {}, {'u', 'r'}, {2, 2}, {1, 2}, {}},
        {"undo on empty hands out nothing", {}, {}, {'u', 'r'}, {0, 0}, {}, {}},
        {"a dead newest is dropped and the next one undone", {1, 2, 3}, {3}, {'u'}, {2}, {1}, {2}},
        {"all dead: nothing handed out, list emptied", {1, 2}, {1, 2}, {'u'}, {0}, {}, {}},
        {"a stroke that died in the redo list is skipped", {1, 2}, {}, {'u', 'u', 'R', 'r'}, {2, 1, 0, 2}, {2}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditHistory h;
        // A copy that can grow during the run. The lambda below captures it by reference, so a
        // stroke destroyed halfway through a script counts as dead from the next step on.
        std::vector<StrokeId> dead = c.dead;
        auto alive = [&](StrokeId s) { return std::find(dead.begin(), dead.end(), s) == dead.end(); };
        for (StrokeId s : c.pushed)
            h.PushStroke(s);
        std::vector<StrokeId> out;
        for (char step : c.steps)
        {
            if (step == 'u')
                out.push_back(h.UndoStroke(alive));
            else if (step == 'r')
                out.push_back(h.RedoStroke(alive));
            else // 'R': the stroke waiting in the redo list last (1) is destroyed
            {
                dead.push_back(1);
                // Keeps `out` in line with the steps, one entry for each.
                out.push_back(0);
            }
        }
        EXPECT_EQ(out, c.handedOut);
        EXPECT_EQ(h.undoStrokes(), c.undoAfter);
        EXPECT_EQ(h.redoStrokes(), c.redoAfter);
    }
}

TEST(EditHistoryTest, NewStrokeEmptiesRedoAndClearEmptiesBoth)
{
    EditHistory h;
    h.PushStroke(1);
    h.PushStroke(2);
    // With a null check no stroke counts as dead, so the newest is handed out.
    EXPECT_EQ(h.UndoStroke(nullptr), 2u);
    h.PushStroke(3);
    EXPECT_TRUE(h.redoStrokes().empty());
    // Undoing 3 leaves 1 in the undo list and 3 in the redo list, so the clearing that follows has
    // something to empty on both sides.
    EXPECT_EQ(h.UndoStroke(nullptr), 3u);
    h.ClearStrokes();
    EXPECT_TRUE(h.undoStrokes().empty());
    EXPECT_TRUE(h.redoStrokes().empty());
}

TEST(EditHistoryTest, SnapshotStepsAndCaps)
{
    // One picture per letter; the lists as letters, oldest first.
    auto letters = [](const std::vector<Snapshot>& list)
    {
        std::string s;
        for (const Snapshot& e : list)
            s += Text(e.image);
        return s;
    };
    // `restored` joins the results of the undo and redo steps in order, with "-" for a step that
    // gave no picture.
    struct Case
    {
        const char* name;
        size_t cap;
        const char* script; // lower case: push that picture on frame 1; U/R: undo/redo on frame 1;
                            // 2: an undo on frame 2; F: the frame changes
        const char* restored;
        const char* undoAfter;
        const char* redoAfter;
    };
    // The newest entry of the undo list is the picture now showing, so an undo moves it to redo
    // and returns the one before it. That is why a single snapshot cannot be undone. In "abcUR"
    // the undo returns b and leaves ab and c; the redo returns c and the undo list is abc again.
    const Case cases[] = {
        {"one snapshot: undo does nothing", 100, "aU", "-", "a", ""},
        {"two: undo restores the first", 100, "abU", "a", "a", "b"},
        {"undo then redo keeps the length", 100, "abcUR", "bc", "abc", ""},
        {"redo with nothing undone does nothing", 100, "abR", "-", "ab", ""},
        {"a new snapshot empties redo", 100, "abcUd", "b", "abd", ""},
        {"two undos then two redos", 100, "abcUURR", "babc", "abc", ""},
        {"the cap drops the oldest", 2, "abc", "", "bc", ""},
        {"the cap keeps the newest even alone over it", 0, "ab", "", "b", ""},
        {"a frame change empties both", 100, "abcUF", "b", "", ""},
        {"an undo on another frame finds nothing", 100, "ab2", "-", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditHistory h(c.cap);
        std::string restored;
        for (const char* p = c.script; *p; ++p)
        {
            if (*p == 'U' || *p == 'R' || *p == '2')
            {
                // The snapshots are all pushed for frame 1, so '2' asks for a frame that has none.
                PngBytes r = *p == 'U' ? h.UndoSnapshot(1) : *p == 'R' ? h.RedoSnapshot(1) : h.UndoSnapshot(2);
                restored += r ? Text(r) : "-";
            }
            else if (*p == 'F')
                h.FrameChanged();
            else
                h.PushSnapshot(1, Pic(std::string(1, *p)));
        }
        EXPECT_EQ(restored, c.restored);
        EXPECT_EQ(letters(h.undoSnapshots()), c.undoAfter);
        EXPECT_EQ(letters(h.redoSnapshots()), c.redoAfter);
        // The floor of 1 is for the row with cap 0, where the newest picture stays although it is
        // over the cap.
        EXPECT_LE(h.undoSnapshotBytes(), std::max<size_t>(c.cap, 1));
        // One letter is one byte, so the length of the expected text is also the expected byte
        // count. This catches a running total that drifts away from the list.
        EXPECT_EQ(h.undoSnapshotBytes(), std::string(c.undoAfter).size());
        EXPECT_EQ(h.redoSnapshotBytes(), std::string(c.redoAfter).size());
    }
}
