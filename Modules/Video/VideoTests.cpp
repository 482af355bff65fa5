#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Modules/Video/Public/Base/VideoPresentationClock.h"
#include "Modules/Video/Public/VideoCameraPlane.h"
#include "Modules/Video/Public/VideoCubeUnfolding.h"
#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/VideoModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
    struct Pixel
    {
        uint8_t y, cb, cr;
        std::array<uint8_t, 3> rgb;
    };

    std::vector<uint8_t> ConvertOne(uint8_t y, uint8_t cb, uint8_t cr)
    {
        YUV420Planes p;
        p.y = &y;
        p.yStride = 1;
        p.cb = &cb;
        p.cbStride = 1;
        p.cr = &cr;
        p.crStride = 1;
        p.width = p.height = 1;
        std::vector<uint8_t> out(4 + 4, 0xEE);
        ConvertYUV420ToRGBA(p, out.data(), 4);
        return out;
    }

    class StepClock final : public Video::VideoSourceClock
    {
      public:
        double GetTime() const override { return now; }
        double now = 10.0;
    };
} // namespace

TEST(VideoYUV420Convert, ConvertsBT601LimitedRangeInSixtyFourthSteps)
{
    const Pixel cases[] = {
        {16, 128, 128, {0, 0, 0}},        {235, 128, 128, {253, 253, 253}},
        {255, 128, 255, {255, 173, 255}}, // R and B clamp
        {81, 90, 240, {253, 0, 0}},       // red as the recorder writes it
        {145, 54, 34, {0, 254, 2}},       // green
        {41, 240, 110, {0, 0, 251}},      // blue: B uses 127, not 129
        {0, 0, 0, {0, 135, 0}},           // below black: G alone survives the clamp
    };
    for (const Pixel& c : cases)
    {
        const std::vector<uint8_t> out = ConvertOne(c.y, c.cb, c.cr);
        const int y = c.y;
        EXPECT_EQ(out[0], c.rgb[0]) << "Y=" << y;
        EXPECT_EQ(out[1], c.rgb[1]) << "Y=" << y;
        EXPECT_EQ(out[2], c.rgb[2]) << "Y=" << y;
        EXPECT_EQ(out[3], 255);
        EXPECT_EQ(out[4], 0xEE) << "wrote past the row";
    }
}

TEST(VideoYUV420Convert, SharesChromaBetweenNeighboursAndTakesAlphaFromBesideOrItsOwnPlane)
{
    // 3 x 2 with the luma row holding the alpha picture to its right.
    const uint8_t y[2][6] = {{16, 235, 16, 10, 20, 30}, {235, 16, 235, 40, 50, 60}};
    const uint8_t cb[2] = {128, 128}, cr[2] = {128, 255};
    YUV420Planes p;
    p.y = &y[0][0];
    p.yStride = 6;
    p.cb = cb;
    p.cbStride = 2;
    p.cr = cr;
    p.crStride = 2;
    p.width = 3;
    p.height = 2;
    p.hasAlpha = true;
    std::vector<uint8_t> out(3 * 4 * 2);
    ConvertYUV420ToRGBA(p, out.data(), 12);
    // Column 2 (odd width) uses chroma sample 1, whose Cr is 255: red pushed up.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 253);
    EXPECT_EQ(out[8], 202); // (102 x 127) >> 6
    EXPECT_EQ(out[3], 10);
    EXPECT_EQ(out[7], 20);
    EXPECT_EQ(out[12 + 11], 60);
    const uint8_t alpha[2][3] = {{1, 2, 3}, {4, 5, 6}};
    p.separateAlpha = true;
    p.alpha = &alpha[0][0];
    p.alphaStride = 3;
    ConvertYUV420ToRGBA(p, out.data(), 12);
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(out[12 + 11], 6);
}

TEST(VideoPlaybackMgr, ChoosesTheFormatByTheExtensionWithoutCaseOrQuery)
{
    const struct
    {
        const char* path;
        VideoMediaFormat format;
    } cases[] = {
        {"movie.mp4", VideoMediaFormat::kPlatform},
        {"a/b/MOVIE.MOV", VideoMediaFormat::kPlatform},
        {"clip.m4v?x=1.webm", VideoMediaFormat::kWebM},
        {"clip.MP4?t=1", VideoMediaFormat::kPlatform},
        {"clip.mp4?a=1?b=2", VideoMediaFormat::kUndetermined},
        {"dir?x/clip.ogv", VideoMediaFormat::kOgg},
        {"x.dv", VideoMediaFormat::kPlatform},
        {"x.mpg", VideoMediaFormat::kPlatform},
        {"x.mpeg", VideoMediaFormat::kPlatform},
        {"x.ogv", VideoMediaFormat::kOgg},
        {"x.webm", VideoMediaFormat::kWebM},
        {"x.VP8", VideoMediaFormat::kWebM},
        {"sharedassets0.resource", VideoMediaFormat::kWebM},
        {"folder.mp4/movie", VideoMediaFormat::kUndetermined},
        {"noextension", VideoMediaFormat::kUndetermined},
        {"x.avi", VideoMediaFormat::kUndetermined},
        // A stream of another scheme than file goes to the platform's decoder whatever its name.
        {"https://host/live/stream", VideoMediaFormat::kPlatform},
        {"HTTP://host/a.avi", VideoMediaFormat::kPlatform},
        {"rtsp://host/cam", VideoMediaFormat::kPlatform},
        {"https://host/a.webm", VideoMediaFormat::kWebM},
        {"file:///data/a.avi", VideoMediaFormat::kUndetermined},
        {"FILE:///data/noextension", VideoMediaFormat::kUndetermined},
        {"c:/movies/a.avi", VideoMediaFormat::kUndetermined},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Video::DetectMediaFormat(c.path), c.format) << c.path;
}

TEST(VideoPlaybackMgr, AFailedDownloadIsANetworkErrorAndAMissingFileCannotBeRead)
{
    std::string message;
    Video::PlaybackCallbacks callbacks;
    callbacks.userData = &message;
    callbacks.error = [](void* user, const char* text) { *static_cast<std::string*>(user) = text; };
    Video::PlaybackStatus status = Video::PlaybackStatus::kNone;
    // Nothing listens on port 1: the download fails at once.
    Video::VideoPlayback* web = Video::CreateVideoPlayback("http://127.0.0.1:1/a.mp4", callbacks, &status);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(status, Video::PlaybackStatus::kNone);
    Video::CompleteVideoPlaybackWork(web);
    web->Update();
    EXPECT_EQ(web->GetStatus(), Video::PlaybackStatus::kNetworkError);
    EXPECT_EQ(message, "Player failed to load \"http://127.0.0.1:1/a.mp4\"");
    Video::ReleaseAllVideoPlaybacks();
    EXPECT_EQ(Video::CreateVideoPlayback("/no/such/movie.mp4", {}, &status), nullptr);
    EXPECT_EQ(status, Video::PlaybackStatus::kCannotReadFile);
    EXPECT_EQ(Video::GetVideoPlaybackCount(), 0u);
}

TEST(VideoPresentationClock, KeepsTimeContinuousAcrossPauseRateAndSeek)
{
    StepClock source;
    Video::VideoClipPresentationClock clock(&source);
    // Script of (operation, advance of the source before it, time after it).
    enum Op
    {
        kStart,
        kPause,
        kRate2,
        kRate0,
        kSeek5,
        kStop,
        kNothing
    };
    const struct
    {
        Op op;
        double advance;
        double time;
    } steps[] = {
        {kNothing, 3.0, 0.0}, // stopped: no time passes
        {kStart, 0.0, 0.0},
        {kNothing, 1.5, 1.5},
        {kPause, 1.0, 2.5},
        {kNothing, 4.0, 2.5},
        {kStart, 0.0, 2.5},
        {kRate2, 1.0, 3.5},
        {kNothing, 1.0, 5.5},
        {kRate0, 0.0, 5.5},
        // A clock at rate 0 reads its held time whatever its state, stopped too.
        {kNothing, 7.0, 5.5},
        {kSeek5, 0.0, 5.0},
        {kStop, 1.0, 5.0},
        {kNothing, 1.0, 5.0},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        source.now += steps[i].advance;
        switch (steps[i].op)
        {
        case kStart:
            clock.Start();
            break;
        case kPause:
            clock.Pause();
            break;
        case kRate2:
            clock.SetRate(2.0);
            break;
        case kRate0:
            clock.SetRate(0.0);
            break;
        case kSeek5:
            clock.SetTime(5.0);
            break;
        case kStop:
            clock.Stop();
            break;
        case kNothing:
            break;
        }
        EXPECT_NEAR(clock.GetTime(), steps[i].time, 1e-9) << "step " << i;
    }
}

// The clock's own edge cases: a stopped clock reads 0, a paused one the same time on every
// call, a rate of 0 holds and 1 resumes, a seek at rate 2 anchors the start at half the time.
TEST(VideoPresentationClock, StoppedPausedHeldAndSeekAtRate)
{
    StepClock source;
    source.now = 100.0;
    Video::VideoClipPresentationClock clock(&source);
    EXPECT_EQ(clock.GetTime(), 0.0);
    clock.Start();
    source.now += 2.0;
    clock.Pause();
    const double paused = clock.GetTime();
    source.now += 3.0;
    EXPECT_EQ(clock.GetTime(), paused);
    EXPECT_EQ(clock.GetTime(), paused);
    clock.Start();
    source.now += 1.0;
    EXPECT_NEAR(clock.GetTime(), 3.0, 1e-9);
    clock.SetRate(0.0);
    source.now += 10.0;
    EXPECT_NEAR(clock.GetTime(), 3.0, 1e-9);
    clock.SetRate(1.0);
    source.now += 0.5;
    EXPECT_NEAR(clock.GetTime(), 3.5, 1e-9);
    clock.SetRate(2.0);
    clock.SetTime(5.0);
    source.now += 0.25;
    EXPECT_NEAR(clock.GetTime(), 5.5, 1e-9);
    clock.Stop();
    EXPECT_EQ(clock.GetTime(), 0.0);
}

// Drift against a master: none without one, none while held at rate 0 or while a correction
// runs; across a loop point the shorter way; what the master says stays anchored through
// pauses and seeks.
TEST(VideoPresentationClock, DriftAgainstTheMasterTimeline)
{
    StepClock source;
    Video::VideoClipPresentationClock clock(&source);
    double drift = 0.0;
    clock.Start();
    EXPECT_FALSE(clock.ComputeDrift(false, drift, 10.0));
    clock.Stop();

    // The master is given before playing (as a player prepares); starting anchors it.
    Video::VideoMasterTime master;
    master.seconds = 50.0;
    clock.SetMaster(&master);
    clock.Start();
    ASSERT_TRUE(clock.ComputeDrift(false, drift, 10.0));
    EXPECT_NEAR(drift, 0.0, 1e-9);

    // The master runs on while the playback stalls: positive drift.
    master.seconds += 2.0;
    source.now += 1.5;
    ASSERT_TRUE(clock.ComputeDrift(false, drift, 10.0));
    EXPECT_NEAR(drift, 0.5, 1e-9);
    // Past the end, the expected time stops at the duration.
    master.seconds += 20.0;
    ASSERT_TRUE(clock.ComputeDrift(false, drift, 10.0));
    EXPECT_NEAR(drift, 10.0 - 1.5, 1e-9);

    clock.SetCorrectionInProgress(true);
    EXPECT_FALSE(clock.ComputeDrift(false, drift, 10.0));
    clock.SetCorrectionInProgress(false);

    // A seek re-anchors the master timeline at the new time.
    clock.SetTime(9.9);
    ASSERT_TRUE(clock.ComputeDrift(true, drift, 10.0));
    EXPECT_NEAR(drift, 0.0, 1e-9);
    // The playback wrapped to 0.1 while the master still says 9.9 (a seek made during a
    // correction moves the playback only): -0.2 the short way round the loop point, not 9.8.
    clock.SetCorrectionInProgress(true);
    clock.SetTime(0.1);
    clock.SetCorrectionInProgress(false);
    ASSERT_TRUE(clock.ComputeDrift(true, drift, 10.0));
    EXPECT_NEAR(drift, -0.2, 1e-9);
    // And the other way: the master wrapped ahead.
    clock.SetTime(0.2);
    clock.SetCorrectionInProgress(true);
    clock.SetTime(9.8);
    clock.SetCorrectionInProgress(false);
    ASSERT_TRUE(clock.ComputeDrift(true, drift, 10.0));
    EXPECT_NEAR(drift, 0.4, 1e-9);

    clock.SetRate(0.0);
    EXPECT_FALSE(clock.ComputeDrift(false, drift, 10.0));
}

// Where the master says playback should be: it stands still through a pause and goes on
// from there, freezes at rate 0 (no drift asked for then) and resumes from the frozen time,
// runs twice as fast at rate 2 from where it was (not from twice where it was: the drift
// correction would then jump the picture ahead); a seek in flight declines the drift until
// the next seek or start. A new time source keeps the start offset.
TEST(VideoPresentationClock, TheMasterFollowsPausesRatesAndSeeks)
{
    StepClock source;
    Video::VideoClipPresentationClock clock(&source);
    Video::VideoMasterTime master;
    master.seconds = 50.0;
    clock.SetMaster(&master);
    clock.Start();
    double drift = 0.0;
    // Script of (advance of both timelines, operation, expected time after it).
    enum Op
    {
        kNothing,
        kPause,
        kPlay,
        kRate0,
        kRate1,
        kRate2,
    };
    const struct
    {
        double advance;
        Op op;
        double expected;
    } steps[] = {
        {2.0, kNothing, 2.0}, {0.0, kPause, 2.0}, {5.0, kNothing, 2.0}, {0.0, kPlay, 2.0},
        {1.0, kNothing, 3.0}, {0.0, kRate0, 3.0}, {4.0, kNothing, 3.0}, {0.0, kRate1, 3.0},
        {1.0, kNothing, 4.0}, {0.0, kRate2, 4.0}, {0.5, kNothing, 5.0},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        master.seconds += steps[i].advance;
        source.now += steps[i].advance;
        switch (steps[i].op)
        {
        case kPause:
            clock.Pause();
            break;
        case kPlay:
            clock.Start();
            break;
        case kRate0:
            clock.SetRate(0.0);
            break;
        case kRate1:
            clock.SetRate(1.0);
            break;
        case kRate2:
            clock.SetRate(2.0);
            break;
        case kNothing:
            break;
        }
        EXPECT_NEAR(clock.ExpectedTime(), steps[i].expected, 1e-9) << "step " << i;
        EXPECT_EQ(clock.ComputeDrift(false, drift, 100.0), steps[i].op != kRate0 && i != 6) << "step " << i;
    }

    clock.SetSeekInFlight(true);
    EXPECT_FALSE(clock.ComputeDrift(false, drift, 100.0));
    clock.SetTime(1.0);
    EXPECT_TRUE(clock.ComputeDrift(false, drift, 100.0));
    clock.SetSeekInFlight(true);
    clock.Start();
    EXPECT_TRUE(clock.ComputeDrift(false, drift, 100.0));

    Video::VideoClipPresentationClock moved(&source);
    source.now = 10.0;
    moved.Start();
    source.now = 12.0;
    StepClock other;
    other.now = 25.0;
    moved.SetSourceClock(&other);
    EXPECT_NEAR(moved.GetTime(), 15.0, 1e-9);
}

// A cube-map target takes the layout the picture's aspect ratio asks for, at the bounds too,
// and every face samples its own grid cell.
TEST(VideoCubeUnfolding, LayoutsByAspectAndTheCellsOfTheirFaces)
{
    using Video::VideoCubeLayout;
    const struct
    {
        float aspect;
        VideoCubeLayout layout;
        int columns, rows;
    } cases[] = {
        {4.0f / 3.0f, VideoCubeLayout::kHorizontalCross, 4, 3}, {1.0f, VideoCubeLayout::kHorizontalCross, 4, 3},
        {6.0f, VideoCubeLayout::kHorizontalStrip, 6, 1},        {3.6666667f, VideoCubeLayout::kHorizontalStrip, 6, 1},
        {3.6f, VideoCubeLayout::kHorizontalCross, 4, 3},        {0.75f, VideoCubeLayout::kVerticalCross, 3, 4},
        {0.4583333f, VideoCubeLayout::kVerticalStrip, 1, 6},    {0.46f, VideoCubeLayout::kVerticalCross, 3, 4},
        {1.0f / 6.0f, VideoCubeLayout::kVerticalStrip, 1, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.aspect);
        const Video::VideoCubeUnfolding u = Video::GetVideoCubeUnfolding(c.aspect);
        EXPECT_EQ(u.layout, c.layout);
        EXPECT_EQ(u.columns, c.columns);
        EXPECT_EQ(u.rows, c.rows);
        for (const Video::VideoCubeFace& f : u.faces)
        {
            EXPECT_NEAR(f.u1 - f.u0, 1.0f / float(c.columns), 1e-6f);
            EXPECT_NEAR(f.v1 - f.v0, 1.0f / float(c.rows), 1e-6f);
        }
    }
    // The horizontal cross: the faces at their grid cells, every one drawn upside down.
    const Video::VideoCubeUnfolding cross = Video::GetVideoCubeUnfolding(4.0f / 3.0f);
    const float cells[6][2] = {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {1, 1}, {3, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(cross.faces[i].u0, cells[i][0] / 4.0f) << i;
        EXPECT_FLOAT_EQ(cross.faces[i].v0, cells[i][1] / 3.0f) << i;
        EXPECT_EQ(cross.faces[i].y0, 1.0f);
        EXPECT_EQ(cross.faces[i].y1, 0.0f);
    }
    // The vertical cross's top cell is mirrored left to right instead.
    const Video::VideoCubeUnfolding vertical = Video::GetVideoCubeUnfolding(0.75f);
    EXPECT_EQ(vertical.faces[5].x0, 1.0f);
    EXPECT_EQ(vertical.faces[5].x1, 0.0f);
    EXPECT_EQ(vertical.faces[5].y0, 0.0f);
    EXPECT_FLOAT_EQ(vertical.faces[2].v0, 3.0f / 4.0f);
}

TEST(VideoCameraPlane, DepthAndEyeHalvesByPlanePackingAndStereo)
{
    using Video::CameraPlanePacking;
    struct Case
    {
        const char* what;
        float nearClip, farClip;
        bool nearPlane, stereo;
        CameraPlanePacking packing;
        float depth;
        float umax, vmin;
        float offsetU, offsetV;
    };
    const Case cases[] = {
        {"far plane, mono camera", 0.3f, 1000.0f, false, false, CameraPlanePacking::kMono, 990.003f, 1, 0, 0, 0},
        {"far plane, stereo camera", 0.3f, 1000.0f, false, true, CameraPlanePacking::kMono, 950.015f, 1, 0, 0, 0},
        {"near plane, mono camera", 0.3f, 1000.0f, true, false, CameraPlanePacking::kMono, 0.34998f, 1, 0, 0, 0},
        {"near plane, stereo camera: at least half a unit", 0.3f, 1000.0f, true, true, CameraPlanePacking::kMono, 0.5f,
         1, 0, 0, 0},
        {"side by side: the left half", 0.3f, 1000.0f, false, false, CameraPlanePacking::kLeftRight, 990.003f, 0.5f, 0,
         0.5f, 0},
        {"over and under: the upper half", 0.3f, 1000.0f, false, false, CameraPlanePacking::kTopBottom, 990.003f, 1,
         0.5f, 0, -0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Video::CameraPlaneLayout layout =
            Video::LayOutCameraPlane(c.nearClip, c.farClip, c.nearPlane, c.stereo, c.packing);
        EXPECT_NEAR(layout.depth, c.depth, 1e-3f);
        EXPECT_EQ(layout.uv[0], Vector2f(0, c.vmin));
        EXPECT_EQ(layout.uv[1], Vector2f(0, 1));
        EXPECT_EQ(layout.uv[2], Vector2f(c.umax, 1));
        EXPECT_EQ(layout.uv[3], Vector2f(c.umax, c.vmin));
        EXPECT_EQ(layout.rightEyeUVOffset.x, c.offsetU);
        EXPECT_EQ(layout.rightEyeUVOffset.y, c.offsetV);
    }
}

// In the player's type tree only the URL's characters are hidden from an editor: the target
// property's name is a string whose "Array" node carries no flag.
TEST(VideoPlayerStoredForm, OnlyTheUrlsCharactersAreHiddenFromAnEditor)
{
    RegisterObjectModelClasses();
    VideoModule::RegisterClasses();
    VideoPlayer* player = Object::Produce<VideoPlayer>();
    ASSERT_NE(nullptr, player);
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", "VideoPlayer", nullptr, kNoTransferFlags);
        player->VirtualRedirectTransfer(builder);
        builder.EndTransfer();
    }
    auto field = [&](const char* name) -> TypeTreeIterator
    {
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            if (std::string(it.Name()) == name)
                return it;
        return TypeTreeIterator(nullptr, nullptr, 0);
    };
    const TypeTreeIterator url = field("m_Url"), property = field("m_TargetMaterialProperty");
    ASSERT_FALSE(url.IsNull());
    ASSERT_FALSE(property.IsNull());
    EXPECT_EQ(std::string(property.Type()), "string");
    EXPECT_EQ(std::string(property.Children().Name()), "Array");
    EXPECT_NE(0u, url.Children().GetNode().m_MetaFlag & kHideInEditorMask);
    EXPECT_EQ(0u, property.Children().GetNode().m_MetaFlag & kHideInEditorMask);
    Object::DestroyAndFree(player);
}
