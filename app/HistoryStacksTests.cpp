#include "app/HistoryStacks.h"
#include "app/StudioTestPictures.h"

#include <gtest/gtest.h>

#include <string>

using namespace studio;
using namespace studio::test;

namespace
{
    std::string SnapshotTexts(const HistoryStack& stack)
    {
        std::string out;
        for (const Snapshot& s : stack.snapshots())
            out += (out.empty() ? "" : " ") + Text(s.image);
        return out;
    }
} // namespace

// An append over the cap drops the oldest pictures but never the one just appended; the bytes
// counted follow what is kept.
TEST(HistoryStacksTest, TheCapDropsTheOldestButNeverTheNewest)
{
    struct Case
    {
        const char* name;
        size_t cap;
        std::vector<std::string> pushed;
        const char* kept;
    };
    const Case cases[] = {
        {"under the cap", 100, {"aa", "bb", "cc"}, "aa bb cc"},
        {"over by one picture", 5, {"aa", "bb", "cc"}, "bb cc"},
        {"one picture over the cap alone", 2, {"aa", "bbbbbb"}, "bbbbbb"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UndoStack undo(c.cap);
        for (const std::string& p : c.pushed)
            undo.PushSnapshot(Snapshot{1, Pic(p)});
        EXPECT_EQ(SnapshotTexts(undo), c.kept);
        size_t bytes = 0;
        for (const Snapshot& s : undo.snapshots())
            bytes += PngSize(s.image);
        EXPECT_EQ(undo.snapshotBytes(), bytes);
    }
}

// A picture that travels with its stroke is kept whole, even over the receiving side's cap.
TEST(HistoryStacksTest, APictureReceivedWithItsStrokeIsNotTrimmed)
{
    RedoStack redo(3);
    redo.PushSnapshot(Snapshot{1, Pic("aa")});
    redo.ReceiveSnapshot(Snapshot{1, Pic("bb"), 7});
    EXPECT_EQ(SnapshotTexts(redo), "aa bb");
    EXPECT_TRUE(redo.NewestTakenAfter(7));
    EXPECT_EQ(Text(redo.PopSnapshot().image), "bb");
    EXPECT_EQ(redo.snapshotBytes(), 2u);
}

// Strokes destroyed behind the history's back are skipped and dropped, never handed out.
TEST(HistoryStacksTest, DeadStrokesAreDroppedOnTheWay)
{
    UndoStack undo(100);
    for (StrokeId s : {1, 2, 3})
        undo.PushStroke(s);
    auto alive = [](StrokeId s) { return s != 3 && s != 2; };
    EXPECT_EQ(undo.PopLiveStroke(alive), 1u);
    EXPECT_TRUE(undo.strokes().empty());
    EXPECT_EQ(undo.PopLiveStroke(alive), 0u);
}

// Only the pictures of the frame kept stay, and the bytes with them; a failed encode's entry goes.
TEST(HistoryStacksTest, PicturesOfOtherFramesAndFailedEncodesGo)
{
    UndoStack undo(100);
    undo.PushSnapshot(Snapshot{1, Pic("one")});
    undo.PushSnapshot(Snapshot{2, Pic("twotwo")});
    undo.PushSnapshot(Snapshot{1, Pic("stand-in")});
    EXPECT_EQ(undo.SnapshotsOf(1), 2u);
    undo.KeepOnly(1);
    EXPECT_EQ(SnapshotTexts(undo), "one stand-in");
    EXPECT_EQ(undo.snapshotBytes(), 3u + 8u);
    undo.ResolvePictures(
        [](PngBytes& p)
        {
            if (Text(p) != "stand-in")
                return false;
            p = nullptr; // its encode failed
            return true;
        });
    EXPECT_EQ(SnapshotTexts(undo), "one");
    EXPECT_EQ(undo.snapshotBytes(), 3u);
}
