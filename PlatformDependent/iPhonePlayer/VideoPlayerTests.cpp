/*
 * Drives iphone::VideoPlayer with a hand-operated playback in place of a real movie decoder. A
 * test sets fields of the fake such as ready, time or audioTracks, lets the player look at them
 * through Update() or curFrameTexture(), then checks what the player asked of the fake and what it
 * told its delegate. The player reaches the fake through a pair of factory lambdas, one that opens
 * a movie and one that releases it. The fake is a member of the test fixture, so it outlives a
 * player declared in the test body, and its state carries over from one load to the next within a
 * test.
 */
#include "PlatformDependent/iPhonePlayer/VideoPlayer.h"

#include "Modules/Video/Public/Base/VideoPlayback.h"
#include "Runtime/Graphics/TextureGLESTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // A playback that does what it is told and remembers it.
    class FakePlayback final : public Video::VideoPlayback
    {
      public:
        bool IsReady() const override { return ready; }
        Video::PlaybackStatus GetStatus() const override { return Video::PlaybackStatus::kNone; }
        uint32_t GetWidth() const override { return 1920; }
        uint32_t GetHeight() const override { return 1080; }
        // Agrees with the frame count and duration around it: 60 frames at 30 per second last 2
        // seconds. UpdateTexture uses the same rate to turn time into a frame number.
        float GetFrameRate() const override { return 30.0f; }
        uint64_t GetFrameCount() const override { return 60; }
        float GetDuration() const override { return 2.0f; }
        double GetTime() const override { return time; }
        void Play() override { playing = true; }
        void Pause() override { playing = false; }
        void Stop() override { playing = false; }
        bool IsPlaying() const override { return playing; }
        bool IsPlayingOrPaused() const override { return true; }
        void SetLoop(bool l) override { loop = l; }
        bool GetLoop() const override { return loop; }
        void SetPlaybackSpeed(float) override {}
        // Records the request and nothing more: time stays where it was and the callback is not
        // called, so a test that needs the clock elsewhere sets time itself.
        void SeekWithCallback(double seconds, Video::PlaybackCallback, void*) override { seeks.push_back(seconds); }
        // Appends instead of overwriting, so a test can check both the order of the tracks and,
        // with back(), the latest volume.
        void SetAudioTrackOutput(uint16_t track, Video::TrackOutput o, float volume) override
        {
            outputs.push_back({track, o, volume});
        }
        // Known once the movie is open, as a real playback's.
        uint16_t GetAudioTrackCount() const override { return ready ? audioTracks : 0; }
        uint16_t audioTracks = 1;
        // A new picture whenever the clock moved on since the last one (`frames` of them).
        bool UpdateTexture(RenderTexture*, int64_t& frame) override
        {
            // Counts calls that yield no picture too, which lets a test tell "the player did not
            // ask" from "the player asked and got nothing new".
            ++updates;
            frame = -1;
            // Rounds to the nearest frame: 0.05 s gives 1.5 + 0.5, frame 2; 0.1 s gives 3.5, cut
            // to frame 3; 2.5 s gives frame 75, past the 60 there are.
            const int64_t due = int64_t(time * 30.0 + 0.5);
            if (due == shownFrame || due >= frames)
                return false;
            frame = shownFrame = due;
            return true;
        }
        // shownFrame starts at -1 because 0 is a real frame, which must count as new the first
        // time it is due.
        int64_t updates = 0, shownFrame = -1, frames = 60;
        void Update() override
        {
            // Setting ready does not notify anyone by itself; the callback goes out on the next
            // Update, and told keeps it to a single call for the life of the fake.
            if (ready && !told && callbacks.ready != nullptr)
            {
                told = true;
                callbacks.ready(callbacks.userData);
            }
        }

        struct Output
        {
            uint16_t track;
            Video::TrackOutput output;
            float volume;
        };
        // Filled in by the factory. Tests also call error and reachedEnd through it, with its
        // userData, to play the part of a failing or finishing movie.
        Video::PlaybackCallbacks callbacks;
        std::vector<double> seeks;
        std::vector<Output> outputs;
        double time = 0.0;
        // loop starts as true so that finding it false later proves that the player switched it
        // off.
        bool ready = false, told = false, playing = false, loop = true;
    };

    // Flattens the delegate calls into one list of strings, so a single comparison checks which
    // calls came, with what text and in what order.
    struct VideoRecorder final : iphone::VideoPlayerDelegate
    {
        void onPlayerReady() override { events.push_back("ready"); }
        void onPlayerDidFinishPlayingVideo() override { events.push_back("end"); }
        void onPlayerError(const char* error) override { events.push_back(std::string("error ") + error); }
        std::vector<std::string> events;
    };

    struct VideoPlayerFixture : ::testing::Test
    {
        // The lambdas capture this, so the player built from them must not outlive the fixture.
        iphone::VideoPlayer::PlaybackFactory Factory()
        {
            return {[this](const std::string& url, const Video::PlaybackCallbacks& callbacks,
                           Video::PlaybackStatus& status) -> Video::VideoPlayback*
                    {
                        urls.push_back(url);
                        // Both failures return null and differ in the status alone: refuse leaves
                        // kNone, which the player reports as an item that cannot be played, while
                        // unreadable gives kCannotReadFile, which it reports with the path.
                        status = unreadable ? Video::PlaybackStatus::kCannotReadFile : Video::PlaybackStatus::kNone;
                        if (refuse || unreadable)
                            return nullptr;
                        // Stored before the playback is handed over, so the fake can report back
                        // as soon as it is updated. Loading again returns the same object with
                        // told unchanged, so a second movie in one test gets no ready callback
                        // from the fake.
                        playback.callbacks = callbacks;
                        return &playback;
                    },
                    [this](Video::VideoPlayback* p) { released.push_back(p); }};
        }
        // A player whose movie is loaded and ready.
        void LoadReady(iphone::VideoPlayer& player, const std::string& url = "/movies/a.mp4")
        {
            // The delegate is set before loading so that the recorder sees the "ready" event. A
            // failed ASSERT in here ends this helper but not the test that called it.
            player.setDelegate(&recorder);
            ASSERT_TRUE(player.loadVideo(url));
            playback.ready = true;
            player.Update();
            ASSERT_TRUE(player.readyToPlay());
        }

        FakePlayback playback;
        VideoRecorder recorder;
        std::vector<std::string> urls;
        std::vector<Video::VideoPlayback*> released;
        bool refuse = false;
        bool unreadable = false;
    };

    TEST(VideoPlayerAspect, FillsExactlyWhenTheAspectsAgreeWithinRounding)
    {
        struct Case
        {
            double sw, sh;
            bool fill;
        };
        // The first screen matches exactly, 2208 / 1920 and 1242 / 1080 both being 1.15. The last
        // is the video's size turned on its side, 0.56 wide to high against 1.78.
        const Case cases[] = {
            {2208, 1242, true},
            {1334, 750, true},  // 1919.04 x 1079.46 round up to the video's own size
            {1024, 768, false}, // 2560 x 1440
            {1080, 1920, false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(iphone::VideoPlayer::CheckScalingModeAspectFill({1920, 1080}, {c.sw, c.sh}), c.fill)
                << c.sw << "x" << c.sh;
    }

    TEST(VideoPlayerTexture, OnlyFilesAndFileUrlsPlayToATexture)
    {
        EXPECT_TRUE(iphone::VideoPlayer::CanPlayToTexture("/bundle/Data/Raw/a.mp4"));
        EXPECT_TRUE(iphone::VideoPlayer::CanPlayToTexture("file:///bundle/a.mp4"));
        // A host that is the local machine makes no difference: the url is still not a file url.
        EXPECT_FALSE(iphone::VideoPlayer::CanPlayToTexture("https://localhost/a.mp4"));
    }

    TEST_F(VideoPlayerFixture, IsReadyOnceTheItemAndTheMovieAreAndPlaysItsOwnSound)
    {
        iphone::VideoPlayer player(Factory());
        player.setDelegate(&recorder);
        ASSERT_TRUE(player.loadVideo("/movies/a.mp4"));
        // Loading succeeds before the movie is open. Until then the duration reads 0 and a request
        // to play is turned down.
        EXPECT_FALSE(player.readyToPlay());
        EXPECT_EQ(player.durationSeconds(), 0.0f);
        EXPECT_FALSE(player.playVideoPlayer());
        // An update while the movie is still opening must not announce anything.
        player.Update();
        EXPECT_TRUE(recorder.events.empty());
        playback.ready = true;
        player.Update();
        ASSERT_EQ(recorder.events, std::vector<std::string>{"ready"});
        EXPECT_EQ(player.videoSize().width, 1920.0);
        EXPECT_EQ(player.durationSeconds(), 2.0f);
        // The sound is routed as part of becoming ready, before anyone asks to play: one track,
        // sent directly to the output at full volume.
        ASSERT_EQ(playback.outputs.size(), 1u);
        EXPECT_EQ(playback.outputs[0].output, Video::TrackOutput::kDirect);
        EXPECT_EQ(playback.outputs[0].volume, 1.0f);
        EXPECT_FALSE(playback.loop);
        EXPECT_TRUE(player.playVideoPlayer());
        EXPECT_TRUE(player.isPlaying());
        EXPECT_TRUE(player.setAudioVolume(0.5f));
        EXPECT_EQ(playback.outputs.back().volume, 0.5f);
    }

    TEST_F(VideoPlayerFixture, EveryAudioTrackOfTheMoviePlaysAtThePlayersVolume)
    {
        iphone::VideoPlayer player(Factory());
        // The fake reports 0 tracks until it is ready, so a player that asked for the count at
        // load time would route none of the three.
        playback.audioTracks = 3;
        ASSERT_TRUE(player.loadVideo("/movies/three-languages.mp4"));
        playback.ready = true;
        player.Update();
        ASSERT_TRUE(player.readyToPlay());
        std::vector<uint16_t> tracks;
        for (const FakePlayback::Output& o : playback.outputs)
        {
            tracks.push_back(o.track);
            EXPECT_EQ(o.output, Video::TrackOutput::kDirect);
            EXPECT_EQ(o.volume, 1.0f);
        }
        EXPECT_EQ(tracks, (std::vector<uint16_t>{0, 1, 2}));
    }

    TEST_F(VideoPlayerFixture, SeeksInWholeSecondsAndRewindsToZero)
    {
        iphone::VideoPlayer player(Factory());
        LoadReady(player);
        // The fraction is cut, not rounded: 1.75 becomes 1.0. The rewind shows up as an ordinary
        // seek to 0.0.
        player.seekTo(1.75f);
        player.rewind();
        EXPECT_EQ(playback.seeks, (std::vector<double>{1.0, 0.0}));
    }

    TEST_F(VideoPlayerFixture, ResumesAPausedPlayerAtItsOwnTime)
    {
        iphone::VideoPlayer player(Factory());
        LoadReady(player);
        ASSERT_TRUE(player.playVideoPlayer());
        playback.time = 0.5;
        player.pause();
        EXPECT_FALSE(player.isPlaying());
        player.resume();
        EXPECT_TRUE(player.isPlaying());
        // Resuming seeks to the exact 0.5 at which the player was paused, where seekTo would have
        // cut it to 0.
        EXPECT_EQ(playback.seeks, std::vector<double>{0.5});
        // A playing player is not resumed again.
        player.resume();
        EXPECT_EQ(playback.seeks.size(), 1u);
    }

    TEST_F(VideoPlayerFixture, ReportsFailuresToTheDelegate)
    {
        iphone::VideoPlayer player(Factory());
        player.setDelegate(&recorder);
        // An empty url is refused by the return value alone. The list compared below holds one
        // event, which shows that this call added none.
        EXPECT_FALSE(player.loadVideo(""));
        refuse = true;
        // Here loadVideo returns true although the movie did not open; the failure arrives through
        // the delegate, so callers cannot rely on the result alone.
        EXPECT_TRUE(player.loadVideo("/movies/a.ogv"));
        EXPECT_EQ(recorder.events, std::vector<std::string>{"error Item cannot be played"});
        refuse = false;
        unreadable = true;
        EXPECT_TRUE(player.loadVideo("/movies/gone.mp4"));
        EXPECT_EQ(recorder.events.back(), "error Cannot read movie /movies/gone.mp4");
        unreadable = false;
        recorder.events.clear();
        // A network movie loads and becomes ready like another; it is playing to a texture that is
        // refused, with an error event and a texture of 0.
        LoadReady(player, "https://localhost/a.mp4");
        EXPECT_FALSE(player.playToTexture());
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"ready", "error non-file url. no video to texture."}));
        EXPECT_EQ(player.curFrameTexture(), 0);
        playback.callbacks.error(playback.callbacks.userData, "Cannot read movie");
        EXPECT_EQ(recorder.events.back(), "error Cannot read movie");
        playback.callbacks.reachedEnd(playback.callbacks.userData);
        EXPECT_EQ(recorder.events.back(), "end");
    }

    TEST_F(VideoPlayerFixture, UnloadingReleasesThePlaybackAndForgetsTheMovie)
    {
        iphone::VideoPlayer player(Factory());
        LoadReady(player);
        iphone::VideoPlayerView view;
        // View and player are linked here. Unloading has to undo the link, or the view would go on
        // pointing to a player without a movie.
        ASSERT_TRUE(player.playToView(&view));
        EXPECT_EQ(view.player(), &player);
        player.unloadPlayer();
        // Checked while the player still exists, so the release comes from unloadPlayer and not
        // from the destructor. Comparing the whole list also shows that it happened once.
        EXPECT_EQ(released, std::vector<Video::VideoPlayback*>{&playback});
        EXPECT_EQ(view.player(), nullptr);
        EXPECT_FALSE(player.readyToPlay());
        EXPECT_EQ(player.videoSize().width, 0.0);
        EXPECT_EQ(player.player(), nullptr);
    }

    // Builds on the texture device fixture because converting frames needs a graphics device. The
    // playback is a member, so the release lambda has nothing to free.
    struct VideoPlayerTextureTest : glestest::TextureDeviceTest
    {
        FakePlayback playback;
        iphone::VideoPlayer::PlaybackFactory Factory()
        {
            return {[this](const std::string&, const Video::PlaybackCallbacks& callbacks,
                           Video::PlaybackStatus&) -> Video::VideoPlayback*
                    {
                        playback.callbacks = callbacks;
                        return &playback;
                    },
                    [](Video::VideoPlayback*) {}};
        }
    };

    TEST_F(VideoPlayerTextureTest, ConvertsOneFramePerAdvanceOfTheClock)
    {
        iphone::VideoPlayer player(Factory());
        ASSERT_TRUE(player.loadVideo("/movies/a.mp4"));
        EXPECT_EQ(player.curFrameTexture(), 0);
        playback.ready = true;
        player.Update();
        ASSERT_TRUE(player.playToTexture());
        // The clock has not moved from where the player last looked (zero): no frame yet.
        EXPECT_EQ(player.curFrameTexture(), 0);
        EXPECT_EQ(playback.updates, 0);
        playback.time = 0.05;
        // At 0.05 s frame 2 is due, the first picture this player converts.
        const intptr_t first = player.curFrameTexture();
        ASSERT_NE(first, 0);
        EXPECT_EQ(playback.updates, 1);
        // The same player time again: the same texture, nothing read.
        EXPECT_EQ(player.curFrameTexture(), first);
        EXPECT_EQ(playback.updates, 1);
        playback.time = 0.1;
        // Frame 3 is a new picture, yet the texture handle stays the same: later frames are
        // written to the texture that already exists.
        EXPECT_EQ(player.curFrameTexture(), first);
        EXPECT_EQ(playback.updates, 2);
        EXPECT_EQ(playback.shownFrame, 3);
        EXPECT_EQ(player.videoSize().width, 1920.0);

        // After an audio-route change a paused player whose frames are still asked for plays on.
        player.pause();
        player.audioRouteChanged();
        // Asked of the class, not of this player: the route change is not a property of one
        // object.
        EXPECT_TRUE(iphone::VideoPlayer::AudioRouteChanged());
        // The result is ignored on purpose. Asking for a frame is what makes the paused player
        // start again.
        player.curFrameTexture();
        EXPECT_TRUE(playback.playing);

        // Out of frames at the end: the texture goes and none is handed out.
        playback.playing = false;
        // Frame 75 would be due here, beyond the 60 available, so the fake has no picture to give.
        playback.time = 2.5;
        playback.callbacks.reachedEnd(playback.callbacks.userData);
        EXPECT_EQ(player.curFrameTexture(), 0);
        // Asked twice to show that the texture stays gone after the call that dropped it.
        EXPECT_EQ(player.curFrameTexture(), 0);
        player.unloadPlayer();
    }

} // namespace
