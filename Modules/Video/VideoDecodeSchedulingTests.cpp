// The frame pool, the decode scheduler's choice and the decode/seek/loop jobs of a playback,
// on a movie source made of numbered pictures.
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioTestSupport.h"
#include "Modules/Video/Public/Base/VideoMediaOutput.h"
#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Modules/Video/Public/Media/Movie/MoviePlayback.h"
#include "Modules/Video/VideoTestSupport.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    using video_test::NumberedPicturesMovie;

    // Pictures as above with sound on `channels.size()` tracks: 100 frames of sound a
    // picture on each, every sample of track t the value t + 1.
    class SoundTracksMovie final : public media::MovieSource
    {
      public:
        // One sound queue is made for each entry of `channels`, and every track runs at 8000 Hz.
        // The picture source gets the same count as the movie info.
        SoundTracksMovie(uint64_t count, std::vector<int> channels) : m_Pictures(count), m_Queues(channels.size())
        {
            for (int c : channels)
                m_Info.audioTracks.push_back({c, 8000, ""});
            m_Info.width = m_Info.height = 2;
            m_Info.frameRate = 30.0;
            m_Info.frameCount = count;
            m_Info.duration = double(count) / 30.0;
        }
        const media::MovieInfo& Info() const override { return m_Info; }
        media::ReadResult ReadPicture(media::Picture& out) override
        {
            // Sound grows only with a picture actually delivered, not at the end or on an error. A
            // two-channel track 1 gains 200 floats of value 2 for each picture.
            const media::ReadResult r = m_Pictures.ReadPicture(out);
            if (r == media::ReadResult::kPicture)
                for (size_t t = 0; t < m_Queues.size(); ++t)
                    m_Queues[t].insert(m_Queues[t].end(), size_t(100 * m_Info.audioTracks[t].channels), float(t + 1));
            return r;
        }
        // Swapping hands over everything queued and leaves the queue empty, because `out` was
        // cleared first. An unknown track yields no sound, and the time argument is left
        // untouched.
        void TakeAudio(uint16_t track, std::vector<float>& out, double*) override
        {
            out.clear();
            if (track < m_Queues.size())
                out.swap(m_Queues[track]);
        }
        bool Seek(double seconds) override
        {
            // Sound from before the seek must not be heard after it.
            for (std::vector<float>& q : m_Queues)
                q.clear();
            return m_Pictures.Seek(seconds);
        }
        // Counts single floats, not sample frames: one picture's worth on a stereo track is 200.
        size_t Undelivered(size_t track) const { return m_Queues[track].size(); }

      private:
        media::MovieInfo m_Info;
        NumberedPicturesMovie m_Pictures;
        std::vector<std::vector<float>> m_Queues;
    };

    // Time moves only when a test adds to `now`, so results do not depend on how fast the test
    // runs. It starts at 100, which keeps a mix-up of clock time and movie time visible.
    class PoolClock final : public Video::VideoSourceClock
    {
      public:
        double GetTime() const override { return now; }
        double now = 100.0;
    };

    // Builds a playback that is given its movie directly, with no loader to wait for.
    std::unique_ptr<Video::MoviePlayback> OpenNumberedMovie(uint64_t count, NumberedPicturesMovie** movie = nullptr)
    {
        auto source = std::make_unique<NumberedPicturesMovie>(count);
        // The pointer is taken before the source is moved away. The playback owns the movie, so
        // the pointer is good only while that playback lives.
        if (movie != nullptr)
            *movie = source.get();
        auto playback = std::make_unique<Video::MoviePlayback>(std::move(source), std::string(), "numbered",
                                                               Video::PlaybackCallbacks());
        return playback;
    }

    // One whole frame of work. Update comes after CompleteJobs so that it meets finished jobs;
    // tests rely on pictures being ready and seek callbacks having run once this returns.
    void RunOneVideoSchedulingPass(Video::MoviePlayback& playback)
    {
        BatchedJobs batch;
        playback.ScheduleFrameJobs(batch);
        batch.KickJobs();
        playback.CompleteJobs();
        playback.Update();
    }

    // Keeps the queue's order, so the first entry is the ready frame that stands at the front.
    std::vector<uint64_t> ReadyIndices(const Video::VideoFramePool& pool)
    {
        std::vector<uint64_t> out;
        for (const Video::VideoClipImage* frame : pool.QueueForTests())
            if (frame->ready)
                out.push_back(frame->frameIndex);
        return out;
    }

    // Every frame is in the queue or held, once; the ready frames lead the queue.
    void ExpectPoolHolds(const Video::VideoFramePool& pool)
    {
        std::vector<const Video::VideoClipImage*> queue = pool.QueueForTests();
        // A frame taken for decoding still counts as part of the queue; only a held one is outside
        // it.
        EXPECT_EQ(queue.size() + pool.GetHeldCountForTests(), pool.GetSize());
        std::vector<const Video::VideoClipImage*> sorted = queue;
        // Sorting the pointers brings equal ones side by side. Their order has no other meaning.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        // Latches at the first frame that is not ready; any ready frame after it breaks the order.
        bool pastReady = false;
        for (const Video::VideoClipImage* frame : queue)
        {
            if (!frame->ready)
                pastReady = true;
            else
                EXPECT_FALSE(pastReady) << "a ready frame behind a free one";
        }
    }

    // Walks one pool through a fixed list of steps, each starting from the state the one before it
    // left. Inserting or moving a step therefore changes what every later step should expect.
    TEST(VideoFramePool, FramesCycleThroughDecodePresentAndRecycle)
    {
        // An edit script over a pool of four frames: each step acts, then the ready frames'
        // indices, the free count and the invariants are checked.
        enum class Op
        {
            kDecode,  // take a free frame and make it ready with the next index
            kPresent, // find the frame for `time`, present it while playing (held), release it
            kRecycle, // find the frame for `time`, recycle up to it without presenting
            kDrop,    // a seek: everything free
        };
        struct Step
        {
            Op op;
            double time;
            int64_t found; // index FindFrame chose (-1 none), for present/recycle
            std::vector<uint64_t> ready;
            // Counted after a released frame has been taken back, so the frame just presented is
            // included.
            int free;
        };
        const double d = 1.0 / 30.0;
        // Worked through: presenting frame 1 frees 0 and 1, leaving {2, 3} and two free. Recycling
        // at 3 * d chooses frame 3 and frees 2 and 3, leaving {4} and three free.
        const Step steps[] = {
            {Op::kDecode, 0, -1, {0}, 3},
            {Op::kDecode, 0, -1, {0, 1}, 2},
            {Op::kDecode, 0, -1, {0, 1, 2}, 1},
            {Op::kDecode, 0, -1, {0, 1, 2, 3}, 0},
            {Op::kDecode, 0, -1, {0, 1, 2, 3}, 0}, // nothing free: no frame taken
            // Exactly at 1% of a frame past frame 1 is still frame 1... and 1% before frame 2's
            // time plus that share is frame 1 too: the target is strictly below.
            {Op::kPresent, 2 * d - 0.01 * d, 1, {2, 3}, 2},
            {Op::kDecode, 0, -1, {2, 3, 4}, 1},
            {Op::kRecycle, 3 * d, 3, {4}, 3},
            {Op::kPresent, 0.0, -1, {4}, 3}, // nothing due yet
            {Op::kDecode, 0, -1, {4, 5}, 2},
            {Op::kDrop, 0, -1, {}, 4},
            {Op::kDecode, 0, -1, {6}, 3},
        };
        Video::VideoFramePool pool(4);
        // Advances only when a frame was really taken. The full pool of the fifth step uses up no
        // index, and a drop does not reset it, so the last step decodes frame 6.
        uint64_t next = 0;
        for (size_t i = 0; i < std::size(steps); ++i)
        {
            const Step& s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.op)
            {
            case Op::kDecode:
                if (Video::VideoClipImage* frame = pool.TakeFreeFrame())
                {
                    pool.MarkReady(frame, double(next) * d, next);
                    ++next;
                }
                break;
            case Op::kPresent:
            case Op::kRecycle:
            {
                // `time` is compared with the frames' presentation times; with nothing due the
                // selection holds a null frame, written as -1 in the steps.
                Video::VideoFramePool::Selection found = pool.FindFrame(s.time, d);
                EXPECT_EQ(found.frame != nullptr ? int64_t(found.frame->frameIndex) : -1, s.found);
                if (found.frame != nullptr)
                {
                    // Everything up to and including the found frame leaves the ready part. The
                    // flag decides whether the found frame is held or becomes free at once.
                    pool.RecycleUpTo(found.frame, s.op == Op::kPresent);
                    if (s.op == Op::kPresent)
                    {
                        // Held until the release that follows, as while a picture is being drawn.
                        EXPECT_EQ(pool.GetHeldCountForTests(), 1u);
                        pool.ReleaseHeld(found.frame);
                    }
                }
                break;
            }
            case Op::kDrop:
                pool.DropAll();
                break;
            }
            // Compared before the extra FindFrame below. That call asks for -1.0, earlier than any
            // frame here, so it chooses nothing and only takes back what was released.
            EXPECT_EQ(ReadyIndices(pool), s.ready);
            // A released held frame counts as free once FindFrame took it back.
            pool.FindFrame(-1.0, d);
            EXPECT_EQ(pool.GetFreeFrameCount(), s.free);
            EXPECT_EQ(pool.GetHeldCountForTests(), 0u);
            ExpectPoolHolds(pool);
        }
    }

    TEST(VideoFramePool, HeldFramesStayOutOfReachUntilLetGoAndCountSkippedOnes)
    {
        const double d = 1.0 / 30.0;
        Video::VideoFramePool pool(3);
        // Fills all three frames, at 0, d and 2 * d.
        for (uint64_t i = 0; i < 3; ++i)
            pool.MarkReady(pool.TakeFreeFrame(), double(i) * d, i);
        // Presenting frame 2 skips the two before it, never shown.
        Video::VideoFramePool::Selection found = pool.FindFrame(2 * d, d);
        ASSERT_NE(found.frame, nullptr);
        // The selection also reports the times of the first ready frame and of the chosen one.
        EXPECT_DOUBLE_EQ(found.first, 0.0);
        EXPECT_DOUBLE_EQ(found.last, 2 * d);
        // Returns how many ready frames were passed over, here frames 0 and 1. The chosen frame is
        // not counted.
        EXPECT_EQ(pool.RecycleUpTo(found.frame, true), 2);
        // Held: no decode job may take it, nor may FindFrame choose it.
        EXPECT_EQ(pool.GetHeldCountForTests(), 1u);
        // Two of the three frames can be taken. The third call finds only the held one left and
        // gets null.
        EXPECT_NE(pool.TakeFreeFrame(), found.frame);
        EXPECT_NE(pool.TakeFreeFrame(), found.frame);
        EXPECT_EQ(pool.TakeFreeFrame(), nullptr);
        pool.ReleaseHeld(found.frame);
        // Releasing alone does not put the frame back within reach; the next FindFrame does.
        pool.FindFrame(0.0, d);
        EXPECT_EQ(pool.GetHeldCountForTests(), 0u);
        // The other two are still out for decoding, so this is the only frame that can be given.
        EXPECT_EQ(pool.TakeFreeFrame(), found.frame);
        ExpectPoolHolds(pool);
    }

    TEST(VideoFramePool, LoopOffsetsMoveWithTheClock)
    {
        Video::VideoFramePool pool(2);
        // Marked before the loop offset grows, so it keeps its own time of 0.9.
        pool.MarkReady(pool.TakeFreeFrame(), 0.9, 27);
        pool.AddLoopOffset(1.0);
        // Picture 0 of the second round: its own time 0.0 plus the offset 1.0 places it after the
        // picture at 0.9.
        pool.MarkReady(pool.TakeFreeFrame(), 0.0, 0);
        // The list holds pointers to the pool's frames, so the checks after the shift read the
        // moved times through it.
        std::vector<const Video::VideoClipImage*> queue = pool.QueueForTests();
        EXPECT_DOUBLE_EQ(queue[0]->PresentationTime(), 0.9);
        EXPECT_DOUBLE_EQ(queue[1]->PresentationTime(), 1.0);
        // The clock wrapped back by one duration: so do the pictures.
        pool.ShiftTimeOffsets(-1.0);
        EXPECT_DOUBLE_EQ(queue[0]->PresentationTime(), -0.1);
        EXPECT_DOUBLE_EQ(queue[1]->PresentationTime(), 0.0);
        // The offset given to pictures still to come moves back too, 1.0 - 1.0 = 0. Otherwise the
        // next ones would land a whole duration late.
        EXPECT_DOUBLE_EQ(pool.GetLoopOffset(), 0.0);
        pool.DropAll();
        EXPECT_DOUBLE_EQ(pool.GetLoopOffset(), 0.0);
        EXPECT_EQ(pool.GetReadyFrameCount(), 0u);
    }

    TEST(VideoFramePool, LeadFramesAndSeconds)
    {
        struct Case
        {
            double scale, decodeSeconds, frameRate;
            uint32_t poolSize;
            double frames;
        };
        // The lead is scale x pool size x decode seconds x frame rate, kept within 5 and 50
        // frames. The first case gives 0.48 and is raised to 5; the fourth gives 480 and is cut to
        // 50.
        const Case cases[] = {
            {1.0, 0.001, 30.0, 16, 5.0},  // a fast decoder: the floor
            {1.0, 0.02, 30.0, 16, 9.6},   // 16 x 0.02 x 30
            {1.25, 0.02, 30.0, 16, 12.0}, // after one skip
            {1.0, 1.0, 30.0, 16, 50.0},   // the ceiling
            {1.0, 0.0, 0.0, 16, 5.0},     // no rate
        };
        for (const Case& c : cases)
            EXPECT_NEAR(Video::VideoLeadFrames(c.scale, c.poolSize, c.decodeSeconds, c.frameRate), c.frames, 1e-9);
        // Frames become seconds by dividing by the rate and multiplying by the speed. The speed's
        // sign is kept, so playing backwards gives a negative lead.
        EXPECT_NEAR(Video::VideoLeadSeconds(5.0, 30.0, 1.0), 5.0 / 30.0, 1e-12);
        EXPECT_NEAR(Video::VideoLeadSeconds(5.0, 30.0, 0.5), 5.0 / 30.0, 1e-12); // slower than 1 counts as 1
        EXPECT_NEAR(Video::VideoLeadSeconds(5.0, 30.0, 2.0), 10.0 / 30.0, 1e-12);
        EXPECT_NEAR(Video::VideoLeadSeconds(5.0, 30.0, -2.0), -10.0 / 30.0, 1e-12);
        // A rate of 0 gives 0 instead of a division by zero.
        EXPECT_EQ(Video::VideoLeadSeconds(5.0, 0.0, 1.0), 0.0);
        // The averages the lead and the skip target read: the first sample whole, then the
        // newest weighing 0.9.
        EXPECT_NEAR(Video::VideoMovingAverage(0.0, 0.02), 0.02, 1e-12);
        // 0.1 x 0.01 + 0.9 x 0.05 = 0.046. An average of 0.0 stands for no sample so far, which is
        // why the first check expects 0.02 and not 0.018.
        EXPECT_NEAR(Video::VideoMovingAverage(0.01, 0.05), 0.046, 1e-12);
        EXPECT_NEAR(Video::VideoMovingAverage(0.05, 0.01), 0.014, 1e-12);
    }

    // Each candidate lists its weight, what it has buffered and its recent picks. The result is an
    // index into the list, -1 when the list is empty, and the lowest index on a tie.
    TEST(VideoDecodeScheduler, PicksTheLeastBufferedAndLeastPickedPlayback)
    {
        struct Case
        {
            const char* what;
            std::vector<Video::VideoDecodeCandidate> candidates;
            int winner;
        };
        const Case cases[] = {
            {"none", {}, -1},
            {"one", {{1.0, 3.0, 50}}, 0},
            {"equal claims: the first", {{1.0, 0.5, 0}, {1.0, 0.5, 0}}, 0},
            {"less buffered", {{1.0, 1.0, 0}, {1.0, 0.2, 0}}, 1},
            {"fewer recent picks", {{1.0, 0.5, 10}, {1.0, 0.5, 2}}, 1},
            {"picks outweigh a small buffer lead", {{1.0, 0.3, 30}, {1.0, 0.4, 0}}, 1},
            {"a heavier weight", {{1.0, 0.5, 0}, {3.0, 0.5, 0}}, 1},
            {"nothing buffered anywhere", {{1.0, 0.0, 0}, {1.0, 0.0, 0}, {1.0, 0.0, 0}}, 0},
            {"the emptiest of three", {{1.0, 2.0, 1}, {1.0, 0.0, 1}, {1.0, 1.0, 1}}, 1},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Video::PickVideoDecodeCandidate(c.candidates), c.winner) << c.what;
    }

    // The two ints serve only as distinct addresses to record under. The second argument of Record
    // is the number of playbacks competing.
    TEST(VideoDecodeScheduler, PickHistoryIsEmptyForOnePlaybackAndBoundedForMore)
    {
        int a = 0, b = 0;
        Video::VideoPickHistory history;
        for (int i = 0; i < 100; ++i)
            history.Record(&a, 1);
        // With a single playback there is nothing to share out, so no pick is stored.
        EXPECT_EQ(history.GetSize(), 0u);
        EXPECT_EQ(history.GetPicks(&a), 0);
        for (int i = 0; i < 200; ++i)
            history.Record(i % 4 == 0 ? &b : &a, 2);
        // Only the newest 120 of the 200 picks remain, those with i from 80 to 199. Every fourth
        // is b's, which makes 30 for b and 90 for a.
        EXPECT_EQ(history.GetSize(), 120u);
        EXPECT_EQ(history.GetPicks(&a) + history.GetPicks(&b), 120);
        EXPECT_EQ(history.GetPicks(&b), 30);
        history.Forget(&a);
        // Forgetting a playback removes its picks and leaves the others' in place: 120 - 90 = 30.
        EXPECT_EQ(history.GetSize(), 30u);
        EXPECT_EQ(history.GetPicks(&a), 0);
    }

    // A movie of 5 frames gets a pool of 5, while the 40-frame movies in the other tests get 16.
    TEST(VideoDecodeJobs, APoolOfTheFrameCountFillsInDecodeOrder)
    {
        auto playback = OpenNumberedMovie(5);
        ASSERT_TRUE(playback->IsPrepared());
        // Prepared means the movie is open; ready needs decoded pictures, so it turns true only
        // after the first pass.
        EXPECT_FALSE(playback->IsReady());
        ASSERT_EQ(playback->GetFramePool()->GetSize(), 5u);
        RunOneVideoSchedulingPass(*playback);
        EXPECT_TRUE(playback->IsReady());
        EXPECT_EQ(ReadyIndices(*playback->GetFramePool()), (std::vector<uint64_t>{0, 1, 2, 3, 4}));
        // With the whole movie in the pool there is no free frame left to decode into.
        EXPECT_FALSE(playback->NeedsDecodeWork());
    }

    TEST(VideoDecodeJobs, SeeksDropTheFramesAndLandOnThePictureDueAtTheTarget)
    {
        struct Case
        {
            double target;
            uint64_t first; // the first ready frame after the seek
            bool atOnce;    // the frame shown or the next one: no seek job, the callback runs at once
            double time;    // the time after it
        };
        // Key pictures every 8: the pictures between the key one and the target are not kept; a
        // target past the last frame lands on the last frame.
        const Case cases[] = {{1.0, 30, false, 1.0},
                              {0.51, 15, false, 0.51},
                              {1.3, 39, false, 1.3},
                              {5.0, 39, false, 39.0 / 30.0},
                              {0.0, 0, true, 0.0},
                              {0.01, 0, true, 0.01},
                              {1.0 / 30.0, 1, true, 1.0 / 30.0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.target);
            NumberedPicturesMovie* movie = nullptr;
            auto playback = OpenNumberedMovie(40, &movie);
            PoolClock clock;
            playback->SetClockSource(&clock);
            RunOneVideoSchedulingPass(*playback);
            ASSERT_EQ(playback->GetFramePool()->GetReadyFrameCount(), 16u);
            // Playing and pausing leaves the playback started but standing still, so the time
            // checked at the end is the seek's own.
            playback->Play();
            playback->Pause();
            int done = 0;
            playback->SeekWithCallback(
                c.target, [](void* n) { ++*static_cast<int*>(n); }, &done);
            // A target within the frame shown or the next one is already in the pool: the callback
            // runs inside the call and the playback stays ready. For the others both wait for the
            // decode pass.
            EXPECT_EQ(done, c.atOnce ? 1 : 0);
            EXPECT_EQ(playback->IsReady(), c.atOnce);
            if (!c.atOnce)
            {
                EXPECT_TRUE(playback->NeedsDecodeWork());
                RunOneVideoSchedulingPass(*playback);
            }
            EXPECT_EQ(done, 1);
            // Tells a real seek of the movie from a move within the pool.
            EXPECT_EQ(movie->seeks, c.atOnce ? 0 : 1);
            std::vector<uint64_t> ready = ReadyIndices(*playback->GetFramePool());
            ASSERT_FALSE(ready.empty());
            // Frames before the target are dropped either way. Going to 1 / 30 removes frame 0 and
            // leaves frame 1 in front.
            EXPECT_EQ(ready.front(), c.first);
            EXPECT_TRUE(playback->IsReady());
            EXPECT_NEAR(playback->GetTime(), c.time, 1e-9);
        }
    }

    // Both requests are made before any job is scheduled, so the second replaces the first while
    // it is still waiting.
    TEST(VideoDecodeJobs, ALaterSeekMakesTheEarlierOnesJobsStale)
    {
        NumberedPicturesMovie* movie = nullptr;
        auto playback = OpenNumberedMovie(40, &movie);
        PoolClock clock;
        playback->SetClockSource(&clock);
        playback->Play();
        playback->Pause();
        int calls = 0;
        auto count = [](void* n) { ++*static_cast<int*>(n); };
        playback->SeekWithCallback(0.2, count, &calls);
        playback->SeekWithCallback(0.8, count, &calls);
        RunOneVideoSchedulingPass(*playback);
        // Only the later caller is told; the movie seeks once, to the later target.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(movie->seeks, 1);
        // 0.8 x 30 = 24.
        EXPECT_EQ(ReadyIndices(*playback->GetFramePool()).front(), 24u);
    }

    // Differs from the test before in that the first seek's jobs have already been kicked when the
    // next request arrives.
    TEST(VideoDecodeJobs, ASeekSupersededInFlightOrByStopTellsNobody)
    {
        auto count = [](void* n) { ++*static_cast<int*>(n); };
        struct Case
        {
            const char* name;
            bool stop;  // else a second seek with a callback of its own
            int first;  // calls of the first seek's callback
            int second; // of the second's
        };
        const Case cases[] = {{"a later seek", false, 0, 1}, {"a stop", true, 0, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto playback = OpenNumberedMovie(40);
            PoolClock clock;
            playback->SetClockSource(&clock);
            playback->Play();
            playback->Pause();
            int first = 0, second = 0;
            playback->SeekWithCallback(0.5, count, &first);
            // The first seek's jobs are scheduled but not finished when the next request comes.
            BatchedJobs batch;
            playback->ScheduleFrameJobs(batch);
            batch.KickJobs();
            // A stop cancels without a successor, so neither callback may run; a second seek gets
            // only its own.
            if (c.stop)
                playback->Stop();
            else
                playback->SeekWithCallback(1.0, count, &second);
            // Two passes, so that a stale callback delivered one frame late would still be
            // counted.
            RunOneVideoSchedulingPass(*playback);
            RunOneVideoSchedulingPass(*playback);
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(second, c.second);
        }
    }

    // The flag is normally cleared by the correction's own seek callback, and a superseded seek
    // never runs its callback. The later seek has to end the correction, or the flag would stay
    // set.
    TEST(VideoDecodeJobs, ADriftCorrectionWhoseSeekIsSupersededEndsWithTheLaterSeek)
    {
        auto playback = OpenNumberedMovie(40);
        PoolClock clock;
        playback->SetClockSource(&clock);
        playback->Play();
        Video::VideoPresentationClock& presentation = *playback->GetPresentationClock();
        // Set by hand, as if the clock had just started a correction; the seek after it plays the
        // part of the correcting one.
        presentation.SetCorrectionInProgress(true);
        playback->SeekWithCallback(
            0.5, [](void* p) { static_cast<Video::VideoPresentationClock*>(p)->SetCorrectionInProgress(false); },
            &presentation);
        playback->SeekWithCallback(1.0, nullptr, nullptr);
        RunOneVideoSchedulingPass(*playback);
        EXPECT_FALSE(presentation.IsCorrectionInProgress());
    }

    // The movie has 20 frames and the pool 16, so the second pass must cross the end while
    // decoding.
    TEST(VideoDecodeJobs, ALoopingMovieWrapsInsideThePoolAndTheClockWrapsWithIt)
    {
        auto playback = OpenNumberedMovie(20);
        PoolClock clock;
        playback->SetClockSource(&clock);
        playback->SetLoop(true);
        RunOneVideoSchedulingPass(*playback);
        playback->Play();
        // The accessor gives a const pool. The test needs to recycle frames itself, in place of
        // drawing them.
        Video::VideoFramePool& pool = const_cast<Video::VideoFramePool&>(*playback->GetFramePool());
        // Frames 0..15 were shown: the decoder runs on past the end into the second loop.
        Video::VideoFramePool::Selection found = pool.FindFrame(15.0 / 30.0, 1.0 / 30.0);
        ASSERT_NE(found.frame, nullptr);
        // Frees all sixteen frames without holding any, which makes room for 16 to 19 and then 0
        // to 11.
        pool.RecycleUpTo(found.frame, false);
        RunOneVideoSchedulingPass(*playback);
        std::vector<const Video::VideoClipImage*> queue = pool.QueueForTests();
        ASSERT_EQ(ReadyIndices(pool), (std::vector<uint64_t>{16, 17, 18, 19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        // Entry 4 is frame 0 of the second round. It follows frame 19, so it is due at 20 / 30 and
        // not at 0.
        EXPECT_NEAR(queue[4]->PresentationTime(), 20.0 / 30.0, 1e-9);
        // The clock passes the end: it wraps, and so do the pictures' times.
        clock.now += 21.0 / 30.0;
        // The time 21 / 30 passes the duration 20 / 30 and becomes 1 / 30. The pictures move back
        // by the same 20 / 30, so frame 16 goes from 16 / 30 to -4 / 30 and stays due.
        playback->Update();
        EXPECT_NEAR(playback->GetTime(), 1.0 / 30.0, 1e-9);
        queue = pool.QueueForTests();
        EXPECT_NEAR(queue[4]->PresentationTime(), 0.0, 1e-9);
        EXPECT_NEAR(queue[0]->PresentationTime(), -4.0 / 30.0, 1e-9);
    }

    TEST(VideoDecodeJobs, StepForwardMovesOneFrameAndDropsThePicturesBefore)
    {
        auto playback = OpenNumberedMovie(40);
        PoolClock clock;
        playback->SetClockSource(&clock);
        // Pictures are decoded before the step, because a step moves to a picture that is already
        // in the pool.
        RunOneVideoSchedulingPass(*playback);
        playback->Play();
        playback->Pause();
        ASSERT_TRUE(playback->CanStep());
        playback->StepForward();
        EXPECT_NEAR(playback->GetTime(), 1.0 / 30.0, 1e-9);
        playback->StepForward();
        EXPECT_NEAR(playback->GetTime(), 2.0 / 30.0, 1e-9);
        // The pictures of the frames stepped over are gone; the one now due stays.
        EXPECT_EQ(ReadyIndices(*playback->GetFramePool()).front(), 2u);
    }

    // A step drops one frame's share of the queued sound (8000 / 30 frames), by StepForward and
    // by a seek to the next frame alike; the rest was decoded once and plays after the step.
    TEST(VideoDecodeJobs, AStepSkipsOneFramesShareOfTheQueuedSound)
    {
        // Both ways of stepping must leave the same time and the same amount of sound.
        for (const bool bySeek : {false, true})
        {
            // The loader moves the source out of this local through a reference, so the local has
            // to outlive the opening. CompleteJobs below waits for it.
            auto source = std::make_unique<SoundTracksMovie>(40, std::vector<int>{1});
            Video::MoviePlayback playback([&source](std::string&, Video::PlaybackStatus&)
                                          { return std::unique_ptr<media::MovieSource>(std::move(source)); },
                                          "step.mp4", Video::PlaybackCallbacks());
            // Requested before the movie is open; the playback keeps the request until it knows
            // the tracks.
            playback.SetAudioTrackOutput(0, Video::TrackOutput::kProviderOnly, 1.0f);
            PoolClock clock;
            playback.SetClockSource(&clock);
            playback.CompleteJobs();
            playback.Update();
            ASSERT_TRUE(playback.IsPrepared());
            RunOneVideoSchedulingPass(playback);
            playback.Play();
            playback.Pause();
            AudioSampleProvider* provider = nullptr;
            // Acquire is matched by the Release at the end of the loop.
            ASSERT_TRUE(AudioSampleProvider::Acquire(playback.GetAudioTrackSampleProviderId(0), &provider));
            const uint32_t queued = provider->GetAvailableSampleFrameCount();
            // There must be clearly more sound queued than the step removes, or the difference
            // checked below would mean nothing.
            ASSERT_GT(queued, 1000u);
            if (bySeek)
                playback.SeekWithCallback(1.0 / 30.0, nullptr, nullptr);
            else
                playback.StepForward();
            EXPECT_NEAR(playback.GetTime(), 1.0 / 30.0, 1e-9) << bySeek;
            // One float per sample frame is enough because the track is mono.
            std::vector<float> heard(queued);
            // 8000 / 30 = 266.67, cut to 266. The share follows the length of a frame, not the 100
            // sample frames this movie supplies with a picture.
            EXPECT_EQ(provider->ConsumeSampleFrames(heard.data(), heard.size()), queued - 266u) << bySeek;
            provider->Release();
        }
    }

    // The loader's reason picks the report. A missing video track has its own sentence, reasons
    // about decoding are quoted under "Error decoding", and the rest, an empty reason included,
    // give the general message without the reason.
    TEST(VideoDecodeJobs, AMovieThatFailedToOpenFailsWithStatusTwoAndTheLoadersReport)
    {
        struct Case
        {
            const char* reason;
            const char* report;
        };
        const Case cases[] = {
            {"no video track", "No video tracks found in broken.mp4"},
            {"unsupported video codec 'VP9'", "Error decoding broken.mp4\nunsupported video codec 'VP9'"},
            {"no decoder for prores", "Error decoding broken.mp4\nno decoder for prores"},
            {"picture size 9000x9000 is outside 1..8192",
             "Error decoding broken.mp4\npicture size 9000x9000 is outside 1..8192"},
            {"not a movie: Invalid data found when processing input", "Player failed to load \"broken.mp4\""},
            {"HTTP status 404", "Player failed to load \"broken.mp4\""},
            {"", "Player failed to load \"broken.mp4\""},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.reason);
            std::string message;
            Video::PlaybackCallbacks callbacks;
            callbacks.userData = &message;
            callbacks.error = [](void* user, const char* text) { *static_cast<std::string*>(user) = text; };
            // Copied into a string that the loader captures by value, so the loader does not
            // depend on the case table.
            const std::string reason = c.reason;
            Video::MoviePlayback playback(
                [reason](std::string& error, Video::PlaybackStatus&)
                {
                    // Failure is a null source together with a filled-in reason; the status
                    // argument is left alone.
                    error = reason;
                    return std::unique_ptr<media::MovieSource>();
                },
                "broken.mp4", callbacks);
            // Nothing is known of the movie before it opened: no frame rate either.
            EXPECT_EQ(playback.GetFrameRate(), 0.0f);
            // The opening is waited for first, then Update turns its failure into the status and
            // the error callback.
            playback.CompleteJobs();
            playback.Update();
            EXPECT_EQ(playback.GetStatus(), Video::PlaybackStatus::kCannotReadFile);
            EXPECT_FALSE(playback.IsPrepared());
            EXPECT_EQ(playback.GetFrameRate(), 0.0f);
            EXPECT_EQ(message, c.report);
        }
    }

    // A movie whose stream breaks off after its pictures began: the report names the movie it
    // failed to play to its end.
    TEST(VideoDecodeJobs, AStreamThatBreaksOffWhilePlayingIsReportedAsFailingToPlayToItsEnd)
    {
        // Passes everything on to a 30-picture movie until its fourth read, so the failure comes
        // well before the real end.
        class BreaksAfterThree final : public media::MovieSource
        {
          public:
            BreaksAfterThree() : m_Pictures(30) {}
            const media::MovieInfo& Info() const override { return m_Pictures.Info(); }
            media::ReadResult ReadPicture(media::Picture& out) override
            {
                // The count goes up before it is compared: reads 1 to 3 deliver pictures, and each
                // later one fails.
                return ++m_Reads > 3 ? media::ReadResult::kError : m_Pictures.ReadPicture(out);
            }
            void TakeAudio(uint16_t track, std::vector<float>& out, double* time) override
            {
                m_Pictures.TakeAudio(track, out, time);
            }
            bool Seek(double seconds) override { return m_Pictures.Seek(seconds); }

          private:
            NumberedPicturesMovie m_Pictures;
            int m_Reads = 0;
        };
        std::vector<std::string> reports;
        Video::PlaybackCallbacks callbacks;
        callbacks.userData = &reports;
        callbacks.error = [](void* user, const char* text)
        { static_cast<std::vector<std::string>*>(user)->push_back(text); };
        // The third argument is the path that appears in the report.
        Video::MoviePlayback playback(std::make_unique<BreaksAfterThree>(), std::string(), "movies/a.mp4", callbacks);
        RunOneVideoSchedulingPass(playback);
        // A further Update must not repeat the report, hence exactly one entry.
        playback.Update();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "Player failed to play to end \"movies/a.mp4\"\nthe stream is damaged");
        EXPECT_EQ(playback.GetStatus(), Video::PlaybackStatus::kCannotReadFile);
    }

    TEST(VideoDecodeJobs, AStreamWithoutNewPicturesIsReportedOnceAfterFiveSeconds)
    {
        std::vector<std::string> reports;
        Video::PlaybackCallbacks callbacks;
        callbacks.userData = &reports;
        callbacks.error = [](void* user, const char* text)
        { static_cast<std::vector<std::string>*>(user)->push_back(text); };
        struct Case
        {
            const char* path;
            float speed;
            size_t reports;
        };
        // A file never streams; the scheme is compared without case. A stream held at speed 0
        // waits for no next picture.
        const Case cases[] = {{"http://host/a.mp4", 1.0f, 1},
                              {"HTTPS://host/a.mp4", 1.0f, 1},
                              {"movies/a.mp4", 1.0f, 0},
                              {"http://host/a.mp4", 0.0f, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.path) + " at speed " + std::to_string(c.speed));
            // The list is shared by all cases through the callback's user data.
            reports.clear();
            // 300 pictures last 10 seconds, so the 8.1 seconds that pass here never reach the end
            // of the movie.
            Video::MoviePlayback playback(std::make_unique<NumberedPicturesMovie>(300), std::string(), c.path,
                                          callbacks);
            PoolClock clock;
            playback.SetClockSource(&clock);
            // The only decode pass of the case. No picture is presented afterwards, so the wait
            // grows with the clock alone.
            RunOneVideoSchedulingPass(playback);
            playback.SetPlaybackSpeed(c.speed);
            playback.Play();
            // Within five seconds (two frames at 30 per second are far less) nothing is said.
            clock.now += 5.0;
            // At exactly 5.0 seconds the limit is not yet passed; the next 0.1 takes it over.
            playback.Update();
            EXPECT_TRUE(reports.empty());
            clock.now += 0.1;
            playback.Update();
            clock.now += 3.0;
            // Three seconds later the wait still lasts, and the report must not come again.
            playback.Update();
            ASSERT_EQ(reports.size(), c.reports);
            if (c.reports > 0)
            {
                EXPECT_EQ(reports[0], std::string("Player having difficulty streaming video \"") + c.path + "\"");
            }
            // A report is no failure: the movie may still come.
            EXPECT_EQ(playback.GetStatus(), Video::PlaybackStatus::kNone);
        }
    }

    TEST(VideoDecodeJobs, EachAudioTrackGivenAnOutputFillsAProviderOfItsOwn)
    {
        auto source = std::make_unique<SoundTracksMovie>(40, std::vector<int>{1, 2, 1});
        // Taken before the loader moves the source away, and valid as long as the playback lives.
        SoundTracksMovie* movie = source.get();
        Video::MoviePlayback playback([&source](std::string&, Video::PlaybackStatus&)
                                      { return std::unique_ptr<media::MovieSource>(std::move(source)); },
                                      "tracks.mp4", Video::PlaybackCallbacks());
        // Asked before the movie is open: tracks 0 and 2 for their providers, 1 not at all, 5
        // (which the movie does not have) forgotten once it is open.
        playback.SetAudioTrackOutput(0, Video::TrackOutput::kProviderOnly, 1.0f);
        playback.SetAudioTrackOutput(2, Video::TrackOutput::kProviderOnly, 1.0f);
        playback.SetAudioTrackOutput(5, Video::TrackOutput::kProviderOnly, 1.0f);
        // The requests for the tracks take effect once the opening has finished.
        playback.CompleteJobs();
        playback.Update();
        ASSERT_TRUE(playback.IsPrepared());
        ASSERT_EQ(playback.GetAudioTrackCount(), 3u);
        RunOneVideoSchedulingPass(playback);
        const uint32_t first = playback.GetAudioTrackSampleProviderId(0);
        const uint32_t third = playback.GetAudioTrackSampleProviderId(2);
        EXPECT_NE(first, 0u);
        EXPECT_NE(third, 0u);
        EXPECT_NE(first, third);
        // An id of 0 means no provider, both for a track without an output and for one the movie
        // lacks.
        EXPECT_EQ(playback.GetAudioTrackSampleProviderId(1), 0u);
        EXPECT_EQ(playback.GetAudioTrackSampleProviderId(5), 0u);
        struct Expected
        {
            uint32_t id;
            float value;
        };
        // Track t carries the value t + 1, so track 2 must be heard as 3.0. Any other value would
        // mean that the tracks' sound got mixed up.
        for (const Expected& e : {Expected{first, 1.0f}, Expected{third, 3.0f}})
        {
            AudioSampleProvider* provider = nullptr;
            ASSERT_TRUE(AudioSampleProvider::Acquire(e.id, &provider));
            EXPECT_EQ(provider->GetChannelCount(), 1u);
            ASSERT_GT(provider->GetAvailableSampleFrameCount(), 0u);
            // Both tracks checked are mono, so one float per sample frame holds everything
            // available.
            std::vector<float> heard(provider->GetAvailableSampleFrameCount());
            provider->ConsumeSampleFrames(heard.data(), heard.size());
            // The provider fades its first frames in: the loudest is the track's own value.
            EXPECT_EQ(*std::max_element(heard.begin(), heard.end()), e.value)
                << "track of " << e.value << " heard another's sound";
            provider->Release();
        }
        // The track nobody hears does not pile up in the movie either.
        EXPECT_EQ(movie->Undelivered(1), 0u);
    }

    TEST(VideoPlaybackMgr, BackslashesInAUrlBecomeForwardSlashesWithOneWarning)
    {
        AudioTest::LogCapture log;
        EXPECT_EQ(Video::ForwardSlashedVideoUrl("http://host/a/b.mp4"), "http://host/a/b.mp4");
        // An address without backslashes is returned unchanged and logs nothing.
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(Video::ForwardSlashedVideoUrl("http://host\\a\\b.mp4"), "http://host/a/b.mp4");
        const std::vector<std::string> messages = log.Messages();
        // Two backslashes are replaced but only one message appears, and it quotes the address as
        // it was passed in.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  "URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They "
                  "were changed to '/'.\nhttp://host\\a\\b.mp4\n");
    }

    // Decode jobs on worker threads while the main thread presents, seeks and wraps.
    class VideoDecodeOnWorkers : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Any job system left from before is shut down first, so that these tests run with the
            // one created here.
            ShutdownJobSystem();
            CreateJobSystem(3);
        }
        void TearDown() override { ShutdownJobSystem(); }
    };

    TEST_F(VideoDecodeOnWorkers, PresentingSeekingAndLoopingWhileJobsRun)
    {
        // The loader creates the movie itself, so nothing local has to stay alive for it.
        Video::MoviePlayback playback([](std::string&, Video::PlaybackStatus&)
                                      { return std::unique_ptr<media::MovieSource>(new NumberedPicturesMovie(40)); },
                                      "numbered", Video::PlaybackCallbacks());
        PoolClock clock;
        playback.SetClockSource(&clock);
        playback.SetLoop(true);
        playback.CompleteJobs();
        // Called once the open job is done, before the playback is used.
        playback.FinishOpen();
        ASSERT_TRUE(playback.IsPrepared());
        playback.Play();
        Video::VideoFramePool& pool = const_cast<Video::VideoFramePool&>(*playback.GetFramePool());
        int seeksDone = 0;
        int presented = 0;
        for (int frame = 0; frame < 200; ++frame)
        {
            // The frame's jobs start and run while the main thread presents, seeks and wraps; the
            // frame ends once they are done (the jobs' own signal, no sleeping).
            BatchedJobs batch;
            playback.ScheduleFrameJobs(batch);
            batch.KickJobs();
            clock.now += 1.0 / 30.0;
            // Runs while decode jobs may be marking frames ready in the same pool, which is the
            // overlap this test is about.
            Video::VideoFramePool::Selection found = pool.FindFrame(playback.GetTime(), 1.0 / 30.0);
            if (found.frame != nullptr)
            {
                ++presented;
                pool.RecycleUpTo(found.frame, true);
                // Held and let go within the same frame; a later FindFrame makes it free again.
                pool.ReleaseHeld(found.frame);
            }
            // True for frames 36, 73, 110, 147 and 184, which seek to 0, 0.25, 0.5, 0.75 and 0
            // seconds. They lie far enough apart that no seek replaces one before it.
            if (frame % 37 == 36)
                playback.SeekWithCallback(
                    0.25 * double(frame % 4), [](void* n) { ++*static_cast<int*>(n); }, &seeksDone);
            playback.Update();
            // Waits for this frame's jobs before the next round schedules more.
            playback.CompleteJobs();
        }
        playback.CompleteJobs();
        playback.Update();
        // Only a lower bound, since how many frames find a picture due depends on how the jobs
        // run. The number of finished seeks does not, so it is checked exactly.
        EXPECT_GT(presented, 100);
        EXPECT_EQ(seeksDone, 5);
        // Checked after the last jobs are complete, when no worker can change the queue any more.
        ExpectPoolHolds(pool);
    }

} // namespace
