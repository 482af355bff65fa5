/*
 * Checks the timing managers through a subclass that numbers its frames, so each copied report
 * shows which frame filled it, and checks the life cycle of the two renderer pools. The timing
 * tests each build their own managers and share nothing. The pool test works on process-wide
 * pointers and therefore puts back the state it found.
 */
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"

#include <gtest/gtest.h>

namespace
{
    // Reports the frame number as its present time.
    class CountingTimingManager : public FrameTimingManagerBuffered
    {
      public:
        void FillFrameReport(FrameTimingReport& report) override
        {
            // Ring slots are reused, so the whole report is reset first; nothing of the frame that
            // held the slot before remains.
            report = FrameTimingReport();
            // Counts from 1, which keeps the first frame distinct from a zeroed slot that reads 0.
            report.presentTime = ++m_Frames;
            report.widthScale = m_WidthScale;
        }

      private:
        uint64_t m_Frames = 0;
    };
} // namespace

TEST(FrameTimingManager, PlainManagerAnswersNothing)
{
    FrameTimingManager manager;
    manager.SnapshotFrameReports();
    manager.CopyLatestFrameReports(3);
    EXPECT_EQ(manager.GetLatestCount(), 0u);
    EXPECT_EQ(manager.GetDisplayRefreshRate(), 0.0f);
    EXPECT_EQ(manager.GetReservedValueA(), 0u);
    EXPECT_EQ(manager.GetReservedValueB(), 0u);
}

TEST(FrameTimingManager, BufferedCapturesNewestFirst)
{
    struct Case
    {
        int frames;
        uint32_t limit;
        uint32_t expectedCount;
        // Present times expected at indices 0 to 2. Five frames leave 5, 4, 3, because frames 4
        // and 5 overwrote the slots of frames 1 and 2.
        uint64_t newest[3];
    } cases[] = {{0, 3, 0, {0, 0, 0}}, {2, 3, 2, {2, 1, 0}}, {5, 3, 3, {5, 4, 3}}, {3, 1, 1, {3, 2, 1}}};
    for (const Case& c : cases)
    {
        // A new manager for each row restarts both the ring and the frame numbers.
        CountingTimingManager manager;
        for (int i = 0; i < c.frames; ++i)
            manager.RecordFrame();
        manager.CopyLatestFrameReports(c.limit);
        EXPECT_EQ(manager.GetLatestCount(), c.expectedCount) << c.frames;
        // All three reports are copied even when the limit is lower.
        for (int i = 0; i < 3 && i < c.frames; ++i)
            EXPECT_EQ(manager.GetLatestReport(i).presentTime, c.newest[i]) << c.frames << " " << i;
    }
}

TEST(FrameTimingManager, ScalesReachOnlyLaterReports)
{
    CountingTimingManager manager;
    manager.RecordFrame();
    manager.SetFrameScales(0.5f, 0.75f, 2);
    manager.RecordFrame();
    manager.SnapshotFrameReports();
    EXPECT_EQ(manager.GetLatestReport(0).widthScale, 0.5f);
    // The older report was filled before the scales changed, so it holds the default 1.0.
    EXPECT_EQ(manager.GetLatestReport(1).widthScale, 1.0f);
}

TEST(FrameTimingManager, SlotsNoFrameFilledAreZeroedReports)
{
    CountingTimingManager manager;
    manager.RecordFrame();
    manager.SnapshotFrameReports();
    ASSERT_EQ(manager.GetLatestCount(), 1u);
    // Reads past the count of 1 on purpose: these two reports come from slots that RecordFrame
    // never touched. Their scales must be 0 although a default FrameTimingReport has 1.
    for (int i = 1; i < 3; ++i)
    {
        const FrameTimingReport& report = manager.GetLatestReport(i);
        EXPECT_EQ(report.presentTime, 0u) << i;
        EXPECT_EQ(report.completeTime, 0u) << i;
        EXPECT_EQ(report.cpuFrameTime, 0.0) << i;
        EXPECT_EQ(report.gpuFrameTime, 0.0) << i;
        EXPECT_EQ(report.heightScale, 0.0f) << i;
        EXPECT_EQ(report.widthScale, 0.0f) << i;
        EXPECT_EQ(report.syncInterval, 0u) << i;
    }
}

TEST(IntermediateRendererPools, CreatedAndDestroyedOnce)
{
    // Remembers whether the pools were there before the test, so that they can be created again at
    // the end.
    const bool existed = GetInstancedMeshIntermediateRendererPool() != nullptr;
    DestroyInstancedMeshIntermediateRendererPool();
    DestroyIndirectMeshIntermediateRendererPool();
    EXPECT_EQ(GetInstancedMeshIntermediateRendererPool(), nullptr);
    DestroyInstancedMeshIntermediateRendererPool(); // without a pool: nothing
    CreateInstancedMeshIntermediateRendererPool();
    CreateIndirectMeshIntermediateRendererPool();
    ASSERT_NE(GetInstancedMeshIntermediateRendererPool(), nullptr);
    ASSERT_NE(GetIndirectMeshIntermediateRendererPool(), nullptr);
    void* element = GetInstancedMeshIntermediateRendererPool()->Allocate();
    EXPECT_NE(element, nullptr);
    // The element goes back before its pool is destroyed.
    GetInstancedMeshIntermediateRendererPool()->Deallocate(element);
    DestroyInstancedMeshIntermediateRendererPool();
    DestroyIndirectMeshIntermediateRendererPool();
    EXPECT_EQ(GetIndirectMeshIntermediateRendererPool(), nullptr);
    // These are new pools, so a pool pointer fetched before this test no longer refers to a live
    // one.
    if (existed)
    {
        CreateInstancedMeshIntermediateRendererPool();
        CreateIndirectMeshIntermediateRendererPool();
    }
}
