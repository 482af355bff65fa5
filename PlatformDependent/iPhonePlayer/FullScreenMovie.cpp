#include "PlatformDependent/iPhonePlayer/FullScreenMovie.h"

#include "Runtime/Core/Services/IAudio.h"
#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/VideoPlayer.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/Serialize/StreamPath.h"
#include "platform/hostkit/Application.h"

#include <algorithm>
#include <string>

namespace
{
    // One showing of a movie: the player, the view its picture shows through, and what the
    // caller asked for. The player's notifications only mark the showing ended: it ends
    // within the shell's frame, never inside the player's own update.
    struct Showing final : iphone::VideoPlayerDelegate
    {
        // The view goes after the player, which lets it go first.
        iphone::VideoPlayerView view;
        iphone::VideoPlayer player;
        ColorRGBAf background{0, 0, 0, 1};
        int controlMode = 0;
        int scalingMode = 0;
        bool ended = false;
        // Tells a start posted for this showing from one posted for an earlier one.
        uint64_t serial = 0;

        void onPlayerReady() override;
        void onPlayerDidFinishPlayingVideo() override { ended = true; }
        void onPlayerError(const char* error) override
        {
            ErrorString((std::string("Full-screen movie: ") + error).c_str());
            ended = true;
        }
    };

    // The controls bar, in 0..1 of the screen from its top left, and its two buttons.
    constexpr float kBarLeft = 0.04f, kBarRight = 0.96f, kBarTop = 0.88f, kBarBottom = 0.95f;
    constexpr float kButtonWidth = 0.12f;

    // One solid rectangle of the controls, (u0, v0)..(u1, v1) in 0..1 of the screen from its
    // top left.
    void FillControlRect(GfxDevice& device, const RectInt& viewport, float u0, float v0, float u1, float v1, float grey)
    {
        const int x0 = viewport.x + int(u0 * float(viewport.width) + 0.5f);
        const int x1 = viewport.x + int(u1 * float(viewport.width) + 0.5f);
        const int y0 = viewport.y + int((1.0f - v1) * float(viewport.height) + 0.5f);
        const int y1 = viewport.y + int((1.0f - v0) * float(viewport.height) + 0.5f);
        if (x1 <= x0 || y1 <= y0)
            return;
        device.SetScissorRect(RectInt(x0, y0, x1 - x0, y1 - y0));
        device.Clear(kGfxClearColor, ColorRGBAf(grey, grey, grey, 1.0f), 1.0f, 0);
    }

    // The bar: a dark band, the play/pause glyph at the left (two bars while playing, a
    // solid block while paused), the elapsed part of the movie as a light track over a grey
    // one, and a light block for done at the right.
    void DrawControls(iphone::VideoPlayer& player)
    {
        GfxDevice& device = GetGfxDevice();
        const RectInt viewport = device.GetViewport();
        const float dark = 40.0f / 255.0f, light = 230.0f / 255.0f, track = 110.0f / 255.0f;
        const float h = kBarBottom - kBarTop, inset = h * 0.2f;
        FillControlRect(device, viewport, kBarLeft, kBarTop, kBarRight, kBarBottom, dark);
        const float g0 = kBarLeft + kButtonWidth * 0.2f, g1 = kBarLeft + kButtonWidth * 0.8f;
        if (player.isPlaying())
        {
            const float third = (g1 - g0) / 3.0f;
            FillControlRect(device, viewport, g0, kBarTop + inset, g0 + third, kBarBottom - inset, light);
            FillControlRect(device, viewport, g1 - third, kBarTop + inset, g1, kBarBottom - inset, light);
        }
        else
            FillControlRect(device, viewport, g0, kBarTop + inset, g1, kBarBottom - inset, light);
        const float t0 = kBarLeft + kButtonWidth + 0.02f, t1 = kBarRight - kButtonWidth - 0.02f;
        const float duration = player.durationSeconds();
        const float elapsed =
            duration > 0.0f ? std::clamp(float(player.CurrentTime().Seconds()) / duration, 0.0f, 1.0f) : 0.0f;
        FillControlRect(device, viewport, t0, kBarTop + h * 0.4f, t1, kBarBottom - h * 0.4f, track);
        FillControlRect(device, viewport, t0, kBarTop + h * 0.4f, t0 + (t1 - t0) * elapsed, kBarBottom - h * 0.4f,
                        light);
        FillControlRect(device, viewport, kBarRight - kButtonWidth * 0.8f, kBarTop + inset,
                        kBarRight - kButtonWidth * 0.2f, kBarBottom - inset, light);
        device.DisableScissor();
    }

    Showing* g_Showing = nullptr;
    uint64_t g_ShowingSerial = 0;

    // Scaling mode 1 fits the picture inside the screen; a movie of the screen's own aspect
    // fills it instead, so that no border of rounding shows.
    void Showing::onPlayerReady()
    {
        const ScreenManager* screen = GetScreenManagerPtr();
        if (scalingMode == 1 && screen != nullptr && screen->GetWidth() > 0 && screen->GetHeight() > 0 &&
            iphone::VideoPlayer::CheckScalingModeAspectFill(
                player.videoSize(), iphone::VideoSize{double(screen->GetWidth()), double(screen->GetHeight())}))
            scalingMode = 0;
        view.setPlayer(&player);
        player.playVideoPlayer();
    }

    void EndShowing()
    {
        if (g_Showing == nullptr)
            return;
        g_Showing->player.unloadPlayer();
        delete g_Showing;
        g_Showing = nullptr;
        LogString("[Movie] full-screen movie ended");
        if (iphone::IsPlayerPaused())
            KolviPause(0);
    }

    // The player of the showing, made and loading on the run loop's turn after the request
    // (never inside the script call that asked for the movie). A movie that cannot be loaded
    // ends its showing at the next frame, the player having said why.
    void StartShowing(uint64_t serial, const std::string& movie, const std::string& asked)
    {
        if (g_Showing == nullptr || g_Showing->serial != serial)
            return;
        Showing& showing = *g_Showing;
        showing.player.setDelegate(&showing);
        if (!showing.player.loadVideo(movie))
        {
            ErrorString(("Full-screen movie: cannot play " + movie).c_str());
            showing.ended = true;
            return;
        }
        if (showing.ended)
            return;
        LogString(("[Movie] full-screen movie playing " + asked).c_str());
        if (iphone::FullScreenMovieShowsControls(showing.controlMode))
            LogString("[Movie] full-screen movie controls shown");
    }

    void Play(const char* path, const float color[4], int controlMode, int scalingMode)
    {
        if (path == nullptr || path[0] == '\0')
            return;
        std::string movie;
        if (const char* problem = iphone::ResolveFullScreenMoviePath(path, KolviDataBundleDir(), movie))
        {
            ErrorString(("Full-screen movie: cannot play " + std::string(path) + ": " + problem).c_str());
            return;
        }
        // A second movie ends the one that shows (the engine resumes, then pauses again).
        EndShowing();
        g_Showing = new Showing();
        g_Showing->serial = ++g_ShowingSerial;
        g_Showing->background = ColorRGBAf(color[0], color[1], color[2], color[3]);
        g_Showing->controlMode = controlMode;
        g_Showing->scalingMode = scalingMode >= 0 && scalingMode <= 3 ? scalingMode : 0;
        KolviPause(1);
        const uint64_t serial = g_Showing->serial;
        const std::string asked = path;
        if (hk::Application* app = hk::Application::Shared())
            app->runLoop().post([serial, movie, asked] { StartShowing(serial, movie, asked); });
        else
            StartShowing(serial, movie, asked);
    }

    bool MovieShowing()
    {
        return g_Showing != nullptr;
    }

    // The picture's rectangle in 0..1 of the screen.
    void Fit(int mode, float videoAspect, float screenAspect, float& x0, float& y0, float& x1, float& y1)
    {
        x0 = y0 = 0.0f;
        x1 = y1 = 1.0f;
        if (mode == 3 || !(videoAspect > 0.0f) || !(screenAspect > 0.0f))
            return;
        const bool fill = mode == 0 || mode == 2;
        const bool wider = videoAspect > screenAspect;
        if (wider != fill)
        {
            const float h = screenAspect / videoAspect;
            y0 = 0.5f - h / 2;
            y1 = 0.5f + h / 2;
        }
        else
        {
            const float w = videoAspect / screenAspect;
            x0 = 0.5f - w / 2;
            x1 = 0.5f + w / 2;
        }
    }
} // namespace

namespace iphone
{
    const char* ResolveFullScreenMoviePath(const char* path, const char* bundleFolder, std::string& movie)
    {
        movie = path;
        if (movie.find("://") != std::string::npos)
            return nullptr;
        // A file of the bundle: a path that begins with "/" is below the bundle's folder, any
        // other is one of its streaming assets (Data/Raw). The path comes from a script or a
        // stored string, so it never leads out of the bundle's folder.
        const size_t start = movie.find_first_not_of('/');
        const std::string below =
            movie[0] == '/' ? movie.substr(start == std::string::npos ? movie.size() : start) : "Data/Raw/" + movie;
        core::string resolved;
        if (const char* problem = ResolvePathBelowFolder(below.c_str(), core::string(bundleFolder), resolved))
            return problem;
        movie = resolved.c_str();
        return nullptr;
    }

    bool FullScreenMovieShowsControls(int controlMode)
    {
        return controlMode == 0 || controlMode == 1;
    }

    FullScreenMovieControl FullScreenMovieControlAt(float u, float v)
    {
        if (!(v >= kBarTop && v <= kBarBottom && u >= kBarLeft && u <= kBarRight))
            return FullScreenMovieControl::kNone;
        if (u <= kBarLeft + kButtonWidth)
            return FullScreenMovieControl::kPlayPause;
        if (u >= kBarRight - kButtonWidth)
            return FullScreenMovieControl::kDone;
        return FullScreenMovieControl::kNone;
    }

    void FullScreenMovieTouched(float u, float v)
    {
        if (g_Showing == nullptr)
            return;
        Showing& s = *g_Showing;
        if (s.controlMode == 2)
        {
            s.ended = true;
            return;
        }
        if (!FullScreenMovieShowsControls(s.controlMode))
            return;
        switch (FullScreenMovieControlAt(u, v))
        {
        case FullScreenMovieControl::kPlayPause:
            if (s.player.isPlaying())
            {
                s.player.pause();
                LogString("[Movie] full-screen movie paused");
            }
            else
            {
                s.player.resume();
                LogString("[Movie] full-screen movie resumed");
            }
            break;
        case FullScreenMovieControl::kDone:
            LogString("[Movie] full-screen movie done");
            s.ended = true;
            break;
        case FullScreenMovieControl::kNone:
            break;
        }
    }

    void PauseFullScreenMovie()
    {
        if (g_Showing != nullptr)
            g_Showing->player.pause();
    }

    void DrawFullScreenMovieFrame()
    {
        if (g_Showing == nullptr || !HasGfxDevice())
            return;
        Showing& s = *g_Showing;
        s.player.Update();
        if (s.ended)
        {
            EndShowing();
            return;
        }
        // The engine is paused: the movie's decode work is handed out here, and its sound,
        // which the engine's frame would mix, is mixed here too.
        Video::ScheduleVideoDecoding();
        IAudio::Get().Update();
        GfxDevice& device = GetGfxDevice();
        const bool began = !device.IsInsideFrame();
        if (began)
            device.BeginFrame();
        const bool presented = s.view.UpdatePicture();
        SetupPixelCorrectViewport(0);
        device.Clear(kGfxClearAll, s.background, 1.0f, 0);
        if (presented)
        {
            RenderTexture* picture = s.view.GetPictureTexture();
            ScopedDeviceMatrices matrices(device);
            LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
            const RectInt viewport = device.GetViewport();
            const iphone::VideoSize size = s.player.videoSize();
            float x0, y0, x1, y1;
            Fit(s.scalingMode, float(size.width) / float(std::max(1.0, size.height)),
                float(viewport.width) / float(std::max(1, viewport.height)), x0, y0, x1, y1);
            DrawVideoQuad(picture, x0, y0, x1, y1, 0.0f, 0, 0, 1, 1);
            if (FullScreenMovieShowsControls(s.controlMode))
                DrawControls(s.player);
        }
        if (began)
            device.EndFrame();
    }

    void InstallFullScreenMovie()
    {
        class MoviePlayer : public FullScreenMovieService
        {
          public:
            bool IsPlaying() override { return KolviIsFullScreenMoviePlaying(); }
            void Play(const char* path, const float color[4], int controlMode, int scalingMode) override
            {
                KolviPlayFullScreenMovie(path, color[0], color[1], color[2], color[3], uint32_t(controlMode),
                                         uint32_t(scalingMode));
            }
        };
        static MoviePlayer s_MoviePlayer;
        FullScreenMovieService::Set(&s_MoviePlayer);
    }
} // namespace iphone

void KolviPlayFullScreenMovie(const char* path, float red, float green, float blue, float alpha, uint32_t controlMode,
                              uint32_t scalingMode)
{
    const float color[4] = {red, green, blue, alpha};
    Play(path, color, int(controlMode), int(scalingMode));
}

bool KolviIsFullScreenMoviePlaying()
{
    return MovieShowing();
}

void KolviTryResumeFullScreenMovie()
{
    if (g_Showing == nullptr || g_Showing->player.isPlaying())
        return;
    g_Showing->player.resume();
    LogString("[Movie] full-screen movie resumed");
}
